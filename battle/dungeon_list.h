#pragma once
// The dungeon menu: a lobby panel (DungeonList) of one bar per dungeon (DungeonBar). A bar of
// the diamond, gold, skill or tower dungeon opens the level screen; the elemental bar opens
// the elemental selection. The panel holds the dungeon being chosen, which the level screen,
// the elemental team screen, the dungeon payout and the battle start read.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "gamedata/enums.h"

#include <string>

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

class DungeonList : public engine::Component {
  ENGINE_COMPONENT(DungeonList)
 public:
  static constexpr const char* kLobbyTag = "Lobby";
  static inline engine::Ref<DungeonList> Instance;

  GameMode CurrentSelectGameMode = GameMode::Normal;
  // The elemental selection, the dungeon win popup (opened by the payout) and the lose popup.
  engine::Ref<engine::GameObject> ElementalSelectionPrefab, WinPrefab, LosePrefab;

  void _BtnCloseMe();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};

class DungeonBar : public engine::Component {
  ENGINE_COMPONENT(DungeonBar)
 public:
  static constexpr float kFirstRefresh = 0.001f;
  static constexpr float kRefreshInterval = 1;
  static constexpr const char* kElementalTitle = "elemental_caves";
  static constexpr const char* kLevelScreen = "DungeonLevel";
  static constexpr const char* kElementalTickets[3] = {
      "TokenDungeonTicketElementalFire", "TokenDungeonTicketElementalWater", "TokenDungeonTicketElementalWind"};

  GameMode gameMode = GameMode::Normal;
  engine::Ref<engine::GameObject> DungeonLevelPrefab;
  engine::Ref<engine::ui::Text> Title;
  engine::Ref<engine::GameObject> Token1, Token2, StringLayer;
  engine::Ref<engine::ui::Image> RequiredImg, RequiredImg1, RequiredImg2, RequiredImg3;
  engine::Ref<engine::ui::Text> TokenTxt, TokenTxt1, TokenTxt2, TokenTxt3, StringTxt;
  std::string tokenString;
  engine::Ref<engine::GameObject> obj;

  // Title and ticket counts of the bar's dungeon.
  void Refresh();
  void _BtnClick();

 protected:
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  engine::TimerId refresh_ = 0;
};

// The wallet's count of the ticket, the code created with 0 when the wallet lacks it.
std::int64_t EnsuredTicketCount(const std::string& code);
