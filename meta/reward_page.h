#pragma once
// The reward page (the popup GameData::ShowRewardPage opens) and its row, ShowRewardObj, the
// reward-entry tile that the shop preview, the first-purchase banner and the other reward
// screens fill through the same Init. RegisterRewardScreens makes this page and the shell's
// RewardIcon what the game data hands its rewards to.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"

#include <string>

namespace meta {
// The game data's reward-page and reward-icon presenter; the client calls it at start-up.
void RegisterRewardScreens();
}  // namespace meta

class ShowRewardObj : public engine::Component {
  ENGINE_COMPONENT(ShowRewardObj)
 public:
  ShowRewardObj() = default;
  ShowRewardObj(const ShowRewardObj& o)
      : Component(o),
        Overlay(o.Overlay),
        SSS(o.SSS),
        Total(o.Total),
        Rarity(o.Rarity),
        Icon(o.Icon),
        Json(o.Json),
        ItemName(o.ItemName) {}

  engine::Ref<engine::GameObject> Overlay;
  engine::Ref<engine::GameObject> SSS;
  engine::Ref<engine::ui::Text> Total;
  engine::Ref<engine::ui::Text> Rarity;
  engine::Ref<engine::ui::Image> Icon;
  moxa::JSONNode Json;
  std::string ItemName;

  // Shows the entry in Json.
  void Init();
  // The base table an item id names by its part before the first "_"; "" for another.
  static std::string ItemTable(std::string_view itemId);
  // One row from the template under the parent showing the entry.
  static ShowRewardObj* Create(const engine::GameObject* prefab, engine::GameObject* parent,
                               const moxa::JSONNode& entry);

  bool WantsUpdate() const override { return false; }
};

class ShowReward : public engine::Component {
  ENGINE_COMPONENT(ShowReward)
 public:
  static constexpr float kRowInterval = 0.1f;  // real seconds between two rows

  ShowReward() = default;
  ShowReward(const ShowReward& o)
      : Component(o),
        ShowRewardObj(o.ShowRewardObj),
        ContentLayer(o.ContentLayer),
        CloseBtn(o.CloseBtn),
        DataJson(o.DataJson),
        CloseBtnDelay(o.CloseBtnDelay) {}

  engine::Ref<engine::GameObject> ShowRewardObj;
  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> CloseBtn;
  moxa::JSONNode DataJson;
  // Real seconds after Init at which the template shows CloseBtn (its opening); below 0: never.
  float CloseBtnDelay = -1;

  void Init();
  void _BtnCloseMe();

  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override { Init(); }
};
