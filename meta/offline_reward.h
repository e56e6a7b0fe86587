#pragma once
// The popup that pays for the time away: the lobby sets the whole minutes since the last play
// (capped here at 12 hours); each configured rate ("OfflineReward") pays rate x level x
// minutes. Collect pays once; collect double pays twice after a rewarded advert. Under a
// tutorial overlay the popup waits, hidden, until the overlay is gone.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "meta/rewarded_ad_flow.h"

#include <cstdint>

class OfflineReward : public engine::Component {
  ENGINE_COMPONENT(OfflineReward)
 public:
  static constexpr int kMaxMinutes = 720;
  static constexpr const char* kConfig = "OfflineReward";
  static constexpr const char* kDoubleItem = "shopitem_offline_reward_double";
  static constexpr const char* kRemoveAd = "shopitem_remove_ad";
  static constexpr const char* kQuest = "quest_1007";

  OfflineReward() = default;
  OfflineReward(const OfflineReward& o)
      : Component(o),
        ContentLayer(o.ContentLayer),
        ShowRewardObj(o.ShowRewardObj),
        TotalMinutesTxt(o.TotalMinutesTxt),
        TotalMinutes(o.TotalMinutes) {}

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> ShowRewardObj;
  engine::Ref<engine::ui::Text> TotalMinutesTxt;
  std::int32_t TotalMinutes = 0;
  moxa::JSONNode Payload = moxa::JSONNode::array();

  void _BtnClick();
  void _BtnAdClick();
  void GiveReward(const moxa::JSONNode& payload);
  void CompleteMethod(bool completed);
  // What the minutes pay at the level: one entry per rate that pays above 0.
  static moxa::JSONNode Amounts(int minutes, int level, bool doubled);
  bool Shown() const { return built_; }
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;

 private:
  void Build();
  bool built_ = false;
  bool paid_ = false;
  meta::RewardedAdFlow flow_;
};
