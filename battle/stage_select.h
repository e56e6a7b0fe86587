#pragma once
// The co-op stage selection (StageSelect): one button (StageSelectBtn) per starting stage up
// to the highest co-op stage reached + 1, the hours left in the season and, in developer mode
// only, a field to jump to any stage. A choice marks the next merge-defense battle as co-op
// and loads the opponent search alone. Also the two card components of the merge-defense
// board: a hero card with a highlight (StageHeroIcon) and a cell marker (GroundIcon).
#include "engine/component.h"
#include "engine/game_object.h"

#include <string>
#include <vector>

namespace engine {
class SpriteRenderer;
}
namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

class StageSelect : public engine::Component {
  ENGINE_COMPONENT(StageSelect)
 public:
  static constexpr const char* kSearchScene = "SearchOpponent";
  static constexpr const char* kMaxLevelKey = "CoopMaxLevel";
  static constexpr const char* kLevelKey = "CoopLevel";
  static constexpr const char* kCoopToken = "TOK";
  static inline engine::Ref<StageSelect> Instance;

  engine::Ref<engine::GameObject> StageSelectBtnLayer, StageSelectBtnPrefab, DevLayer;
  engine::Ref<engine::ui::Text> inputField, CountdownTxt;
  engine::Ref<engine::GameObject> obj;
  std::vector<int> StageSelectNumber{1, 10, 20, 30, 40, 50, 60, 70, 80, 90};

  // The co-op start at that stage; nothing for a stage below 1.
  static void StartCoop(int stage);
  // "0.00h" style: the hours from now to the end of the season, 0 when it is unset or past.
  static std::string CountdownText();
  void _BtnJumpStage();
  void _BtnCloseMe();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};

class StageSelectBtn : public engine::Component {
  ENGINE_COMPONENT(StageSelectBtn)
 public:
  engine::Ref<engine::ui::Text> StageNumber;
  int StageIndex = 1;

  void _StageSelect() { StageSelect::StartCoop(StageIndex); }

 protected:
  void Start() override;
  bool WantsUpdate() const override { return false; }
};

class StageHeroIcon : public engine::Component {
  ENGINE_COMPONENT(StageHeroIcon)
 public:
  std::string HeroId;
  bool isTop = false;
  engine::Ref<engine::GameObject> HightlightIcon;
  engine::Ref<engine::ui::Image> GroundIcon, Icon, ManaIcon, Bg, MVP;
  engine::Ref<engine::ui::Text> LevelTxt, RequiredMana, UnitHeroCount, AtkNumber;

  void HightlightPlay();
  void HightlightStop();
  void ChangeRarityColor(const std::string& rarity);

 protected:
  void Start() override;
  bool WantsUpdate() const override { return false; }
};

class GroundIcon : public engine::Component {
  ENGINE_COMPONENT(GroundIcon)
 public:
  engine::Ref<engine::SpriteRenderer> GroundIconImg;
  engine::Ref<engine::ui::Image> GroundIcon_;

 protected:
  bool WantsUpdate() const override { return false; }
};
