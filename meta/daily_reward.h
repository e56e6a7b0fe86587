#pragma once
// The daily log-in reward: seven day icons claimed one at a time, in order, at least 24 hours
// apart; after the seventh the cycle starts again at day 1. While the next day is ahead the
// popup counts down and reopens itself when the wait ends. Also the currency overview, the
// wallet balances the configuration names.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"

#include <cstdint>
#include <string>

namespace meta {
inline constexpr const char* kCheckTimeTag = "CheckTimeMCE";
// Whether the last claim ("DailyRewardCollectedDate") lies 24 hours or more back; false for a
// date that does not parse (logged).
bool DailyRewardClaimable();
}  // namespace meta

class DailyReward : public engine::Component {
  ENGINE_COMPONENT(DailyReward)
 public:
  static inline engine::Ref<DailyReward> Instance;
  static constexpr const char* kTemplate = "DailyReward";
  static constexpr int kDays = 7;

  DailyReward() = default;
  DailyReward(const DailyReward& o)
      : Component(o),
        ContentLayer(o.ContentLayer),
        DailyRewardIconPrefab(o.DailyRewardIconPrefab),
        TimeText(o.TimeText) {}

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> DailyRewardIconPrefab;
  engine::Ref<engine::ui::Text> TimeText;
  engine::Ref<engine::GameObject> obj;
  std::int32_t Days = 3;
  std::string PayloadStr;
  std::int32_t TotalClaimed = 0;
  bool Existing = false;

  void Init();
  void TimeLeft();
  void _CheckTime();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override { Instance = this; }
  void Start() override { Init(); }
};

class DailyRewardIcon : public engine::Component {
  ENGINE_COMPONENT(DailyRewardIcon)
 public:
  DailyRewardIcon() = default;
  DailyRewardIcon(const DailyRewardIcon& o)
      : Component(o),
        RewardItemLayer(o.RewardItemLayer),
        RewardIcon(o.RewardIcon),
        Locked(o.Locked),
        Collected(o.Collected),
        ReadyCollectedFx(o.ReadyCollectedFx),
        DayText(o.DayText) {}

  engine::Ref<engine::GameObject> RewardItemLayer;
  engine::Ref<engine::GameObject> RewardIcon;
  engine::Ref<engine::GameObject> Locked;
  engine::Ref<engine::GameObject> Collected;
  engine::Ref<engine::GameObject> ReadyCollectedFx;
  std::string PayloadStr;
  bool IsCollected = false;
  bool ReadyCollected = false;
  bool IsLocked = true;
  std::int32_t Day = 0;
  engine::Ref<engine::ui::Text> DayText;
  engine::Ref<engine::GameObject> obj;

  void _BtnClaim();
  void ProcessReward();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

class CurrencyOverview : public engine::Component {
  ENGINE_COMPONENT(CurrencyOverview)
 public:
  static constexpr const char* kConfig = "CurrencyOverview";

  CurrencyOverview() = default;
  CurrencyOverview(const CurrencyOverview& o) : Component(o), ContentLayer(o.ContentLayer), ItemPrefab(o.ItemPrefab) {}

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> ItemPrefab;

  void _BtnCloseMe();
  // " " and the balance: "GLD" in the short form, the others with thousands separators.
  static std::string TotalText(const std::string& currency, std::int64_t balance);
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

class CurrencyOverviewItem : public engine::Component {
  ENGINE_COMPONENT(CurrencyOverviewItem)
 public:
  CurrencyOverviewItem() = default;
  CurrencyOverviewItem(const CurrencyOverviewItem& o) : Component(o), Icon(o.Icon), Total(o.Total), Desc(o.Desc) {}

  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> Total;
  engine::Ref<engine::ui::Text> Desc;
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};
