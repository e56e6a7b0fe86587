#pragma once
// The level screen of one dungeon: its levels as rows (DungeonLevelBar, toggles of one group)
// with their rewards, the player's tickets, and the start (a battle at the chosen level) or
// the sweep (an instant win of a level cleared before). A dungeon's tier, the highest level
// cleared, is the profile's mode name + "_tier"; levels up to the tier + 1 are playable.
#include "engine/component.h"
#include "engine/game_object.h"
#include "gamedata/enums.h"

#include <string>

namespace engine::ui {
class Image;
class ScrollRect;
class Text;
class Toggle;
}  // namespace engine::ui

class DungeonLevel : public engine::Component {
  ENGINE_COMPONENT(DungeonLevel)
 public:
  static constexpr const char* kTierSuffix = "_tier";
  static constexpr const char* kTokenReward = "token_reward";
  static constexpr const char* kSweepItem = "shopitem_dungeon_sweep";
  static constexpr const char* kBuyAtShop = "buy_at_shop";
  static constexpr int kRowsAhead = 20;
  static constexpr float kScrollDelay = 0.5f;  // seconds
  static constexpr float kRebuildDelay = 1;    // real seconds after a sweep
  static constexpr float kLoadingSeconds = 3;
  static constexpr float kReloadDelay = 0.5f;  // real seconds
  static constexpr float kHideLobbyDelay = 1;  // real seconds
  static constexpr float kFocusSpeed = 10;

  static inline engine::Ref<DungeonLevel> Instance;

  engine::Ref<engine::GameObject> DungeonLevelBar;  // the row template
  engine::Ref<engine::GameObject> ContentLayer, StartBtn, SweepBtn;
  engine::Ref<engine::ui::Image> ArtImage, TokenImg;
  engine::Ref<engine::ui::Text> Title, TokenTotal, BuyAtShop;
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  std::string tokenString;

  // The dungeon on screen: the dungeon menu's choice.
  static GameMode Mode();
  void Init();
  void UpdateTicket();
  void CheckSweepBtn();
  void _BtnStart() { LoadGameStart(); }
  void LoadGameStart();
  void _BtnSweep();
  void _BtnCloseMe();
  // Scrolls the list to the row named after the level, at once or at that speed.
  void ScrollToLevel(int level, float speed);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};

class DungeonLevelBar : public engine::Component {
  ENGINE_COMPONENT(DungeonLevelBar)
 public:
  engine::Ref<engine::GameObject> DungeonLevelBar_, Disabled;
  engine::Ref<engine::ui::Text> LevelTxt, RewardTxt;
  engine::Ref<engine::ui::Image> RewardImg1, RewardImg2;
  int Level = 0;
  int TokenReward = 0;
  std::string RewardImgName1, RewardImgName2, RequiredTokenName;

  bool Locked() const;
  void _BtnClick();
  void _ToggleClick(bool on) {
    if (on) _BtnClick();
  }

 protected:
  void Start() override;
  bool WantsUpdate() const override { return false; }
};

// After a dungeon win: the level screen and the elemental selection that still exist redraw.
void RefreshDungeonScreens();
