#pragma once
// The hero profile panel: one hero, owned or not, with its stats and a preview of their growth
// by level, in-battle level and merges, the level-up by gold ("GLD") and spare copies ("QTY"),
// the team-swap screen and the account portrait. HeroIcon is the hero tile of rosters and team
// bars; HeroData makes tiles and panels and hands them their hero through HeroScreens, which
// HeroScreensPresenter answers.
//
// The free grant (_BtnBuy, on DevBuy and BuyBtn) exists only in the development editor:
// elsewhere both buttons are destroyed when the panel starts and the handler refuses.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/reflection.h"
#include "gamedata/hero_data.h"
#include "gamedata/hero_screens.h"

#include <map>
#include <string>
#include <vector>

namespace engine::ui {
class Image;
class Slider;
class Text;
}  // namespace engine::ui

class HeroProfile : public engine::Component {
  ENGINE_COMPONENT(HeroProfile)
 public:
  static constexpr const char* kGold = "GLD";
  static constexpr const char* kMaxLevelKey = "HeroMaxLevel";
  static constexpr const char* kRosterScene = "HeroMenu";
  static constexpr const char* kLobbyScene = "Lobby";
  static constexpr const char* kShortText = "insufficient_balance";
  static constexpr const char* kLevelQuest = "quest006";
  static constexpr const char* kPortraitKey = "PORTRAIT";
  static constexpr int kTutorialStep = 8;
  static constexpr int kInGameLevels = 5;

  std::string HeroId;
  engine::Ref<engine::ui::Image> HeroPortraitBg, HeroPortrait, RarityTxtBg;
  engine::Ref<engine::ui::Text> RarityTxt, HeroName, HeroDesc, UpgradeCost;
  engine::Ref<engine::GameObject> HeroIconLayer;
  engine::Ref<engine::GameObject> HeroReplacePrefab;  // the team-swap screen; none yet
  engine::Ref<engine::GameObject> DevBuy, BuyBtn, UpgradeBtn, UseBtn, NotEnough;
  engine::Ref<engine::GameObject> HeroProfileValueContainer, HeroProfileValuePrefab;
  engine::Ref<engine::ui::Text> LvOutGameTxt, MergeGameTxt, LvInGameTxt;
  engine::Ref<engine::GameObject> UiViewLayer;
  int CurrentHeroLv = 1;
  int CurrentLvOutGame = 1;
  int CurrentMergeGame = 1;
  int CurrentLvInGame = 1;
  std::string Identifier;
  int upgradeCost = 0;
  int requiredPart = 0;
  int HeroMaxLevel = 5;
  HeroInfo heroInfo;
  moxa::JSONNode HeroDataJson;
  std::vector<engine::Ref<engine::GameObject>> HeroProfileValuePrefabs;

  void _BtnUpgrade();
  void _BtnUse();
  void _BtnSetPortrait();
  void _BtnBuy();
  void _BtnLvOutGame();
  void _BtnLvInGame();
  void _BtnMerge();
  void _BtnCloseMe();
  void InitProfileValue();
  // Fills the panel from the account (again after a change).
  void Fill();

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  // After a level or a copy was granted: the roster reloads, the panel shows the new state.
  void AfterChange();
  // Below "HeroMaxLevel" with a gold cost for the level.
  bool CanRise(int level) const;
};

class HeroProfileValue : public engine::Component {
  ENGINE_COMPONENT(HeroProfileValue)
 public:
  static constexpr const char* kTargetKey = "target";
  static constexpr const char* kTargetTexts = "hero_target_json";

  std::string ValueName;
  int HeroLv = 1;
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> ValueNameTxt, Value1, Value2;
  engine::AssetRef target, atk, atkinterval, morale, critical;  // sprites
  std::map<std::string, engine::AssetRef> IconList;

  void Init(const HeroInfo& info, const moxa::JSONNode& row, int outGame, int inGame, int merge,
            const std::string& valueName);
  // The preview text of an extra value: "+X", "-X" or "" for 0, at two decimals.
  static std::string ExtraText(double extra);

  bool WantsUpdate() const override { return false; }
};

class HeroIcon : public engine::Component {
  ENGINE_COMPONENT(HeroIcon)
 public:
  static constexpr int kNoNextLevel = 999999;
  std::string Identifier;
  std::string HeroId;
  engine::Ref<engine::ui::Image> Icon, BG;
  engine::Ref<engine::ui::Text> LvTxt, QtyTxt;
  engine::Ref<engine::GameObject> UpArrow, Unowned, InTeam;
  engine::Ref<engine::ui::Slider> ProgressBar;
  int HeroLv = 0;
  bool DisableClick = false;

  void Init(const std::string& heroId);
  void ChangeRarityColor(const std::string& rarity);
  void TweenStart();
  void TweenStop();

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override { Init(HeroId); }
};

// The hero screens behind HeroData's tiles and panels.
class HeroScreensPresenter final : public HeroScreens::Presenter {
 public:
  void SetTileHero(engine::GameObject* tile, const std::string& heroId) override;
  void SetPanelHero(engine::GameObject* panel, const std::string& heroId) override;
};
