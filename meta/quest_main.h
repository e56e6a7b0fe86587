#pragma once
// The lobby's quest lists: the popup QuestMain with its daily (QuestDaily) and repeatable
// (QuestRepeat) tabs, and the newbie popup QuestNewbie. A row compares the profile counter of
// its quest id with the "max" of its "tbl_quest" row. Daily and newbie rows pay once, and once
// more for an advert; their screens pay milestones for the number collected. A repeatable row
// pays one copy per whole goal reached and keeps the remainder.
//
// Every collect is judged again on the profile at the tap (meta::Claim): progress the idle
// battle added meanwhile counts, a reward collected by another tap in the same frame is not
// paid twice, and a grant that gives nothing takes its marks back.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "meta/rewarded_ad_flow.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meta {
inline constexpr const char* kQuestDailyDate = "QuestDailyDate";
inline constexpr const char* kRemoveAdItem = "shopitem_remove_ad";
inline constexpr const char* kAdvertQuest = "quest_1007";  // adverts watched
inline constexpr const char* kAccumulatedTable = "tbl_quest_accumulated";
inline constexpr const char* kAccumulatedCount = "accumulated_count";
inline constexpr const char* kCollectedSuffix = "_collected";
inline constexpr const char* kCollectedAdSuffix = "_collected_ad";
inline constexpr const char* kAdKeySuffix = "_Ad";
inline constexpr float kScrollDelay = 0.5f;
inline constexpr float kScrollSpeed = 5;
// Development builds (MOXA_DEVELOPMENT_EDITOR) count every advert as available and watched.
#ifdef MOXA_DEVELOPMENT_EDITOR
inline constexpr bool kDevelopmentEditor = true;
#else
inline constexpr bool kDevelopmentEditor = false;
#endif
// Grants a payload given as JSON (no chest name); null, granting nothing, for anything but a
// non-empty list.
moxa::JSONNode GrantPayload(const moxa::JSONNode& payload);
// The cell's whole number ("12", 12); nothing for anything else.
std::optional<std::int64_t> IntCell(const moxa::JSONNode& cell);
// The sprite a payload entry shows: its "Currency", or its "Item" when that is empty.
std::string EntryIcon(const moxa::JSONNode& entry);
}  // namespace meta

class QuestListScreen;

// A daily or newbie row. The screen sets ItemId before Init.
class QuestListItem : public engine::Component {
 public:
  std::string ItemId;
  engine::Ref<engine::ui::Text> Title, Total, Amount, AmountAd;
  engine::Ref<engine::ui::Slider> slider;
  engine::Ref<engine::ui::Image> CurrencyIcon, CurrencyIconAd;
  engine::Ref<engine::GameObject> RewardDisabled, RewardAdDisabled, RewardCollected, RewardAdCollected;
  engine::Ref<engine::ui::Button> BtnReward, BtnRewardAd;
  bool CanGetReward = false;

  void Init();
  void _Btn_Reward();
  void _BtnAdClick();
  void CompleteMethod(bool completed);
  bool WantsUpdate() const override { return false; }

 protected:
  QuestListItem() = default;
  QuestListItem(const QuestListItem& o)
      : Component(o),
        ItemId(o.ItemId),
        Title(o.Title),
        Total(o.Total),
        Amount(o.Amount),
        AmountAd(o.AmountAd),
        slider(o.slider),
        CurrencyIcon(o.CurrencyIcon),
        CurrencyIconAd(o.CurrencyIconAd),
        RewardDisabled(o.RewardDisabled),
        RewardAdDisabled(o.RewardAdDisabled),
        RewardCollected(o.RewardCollected),
        RewardAdCollected(o.RewardAdCollected),
        BtnReward(o.BtnReward),
        BtnRewardAd(o.BtnRewardAd) {}
  // The screen the row belongs to, through its Instance; null once it is gone.
  virtual QuestListScreen* Screen() const = 0;

 private:
  // The row's goal reached, with its reward under the suffix not yet collected.
  bool Collectable(const char* suffix) const;
  meta::RewardedAdFlow flow_;
};

class QuestDailyItem : public QuestListItem {
  ENGINE_COMPONENT(QuestDailyItem)
 protected:
  QuestListScreen* Screen() const override;
};

class QuestNewbieItem : public QuestListItem {
  ENGINE_COMPONENT(QuestNewbieItem)
 protected:
  QuestListScreen* Screen() const override;
};

// What the daily and the newbie screen share: the rows, claim-all and the milestones.
class QuestListScreen : public engine::Component {
 public:
  engine::Ref<engine::GameObject> QuestItem;
  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::ui::Slider> AccumulatedRewardSlider;
  engine::Ref<engine::ui::Text> AccumulatedRewardTotal;
  std::vector<engine::Ref<engine::ui::Button>> AccumulatedRewardBtn;
  std::vector<engine::Ref<engine::ui::Image>> AccumulatedRewardIcon;
  std::vector<engine::Ref<engine::ui::Text>> AccumulatedRewardTxt;
  std::vector<engine::Ref<engine::GameObject>> AccumulatedRewardDisabled, AccumulatedRewardCollected;
  engine::Ref<engine::ui::Button> ClaimAllBtn;
  engine::Ref<engine::ui::Text> ClaimAllTotal;

  moxa::JSONNode QuestJson;
  std::vector<std::string> canUpgradeObjs;
  std::vector<std::pair<std::string, moxa::JSONNode>> ClaimAllPayload;  // in insertion order
  int TotalQuest = 0;

  void Init();
  void ScrollToCanUpgradeObj();
  void CheckAccumulatedQuest();
  void _Btn_ClaimAll();
  void _Btn_AccumulatedReward(int Pos);
  // The "daily" value of the screen's rows.
  virtual const char* Kind() const = 0;
  // The screen's dot, then the "UI"/"RedDot" signal.
  void RefreshDot() const;
  bool WantsUpdate() const override { return false; }

 protected:
  QuestListScreen() = default;
  QuestListScreen(const QuestListScreen& o)
      : Component(o),
        QuestItem(o.QuestItem),
        ContentLayer(o.ContentLayer),
        scrollRect(o.scrollRect),
        AccumulatedRewardSlider(o.AccumulatedRewardSlider),
        AccumulatedRewardTotal(o.AccumulatedRewardTotal),
        AccumulatedRewardBtn(o.AccumulatedRewardBtn),
        AccumulatedRewardIcon(o.AccumulatedRewardIcon),
        AccumulatedRewardTxt(o.AccumulatedRewardTxt),
        AccumulatedRewardDisabled(o.AccumulatedRewardDisabled),
        AccumulatedRewardCollected(o.AccumulatedRewardCollected),
        ClaimAllBtn(o.ClaimAllBtn),
        ClaimAllTotal(o.ClaimAllTotal) {}
  void Start() override { Init(); }
  // The milestone keys, each with the number of collected rows that opens it.
  virtual std::vector<std::pair<std::string, int>> Milestones() const = 0;
  virtual void DotOnly() const = 0;
  virtual bool IconFallsBackToItem() const { return false; }
  int Collected() const;
};

class QuestDaily : public QuestListScreen {
  ENGINE_COMPONENT(QuestDaily)
 public:
  static engine::Ref<QuestDaily>& Instance();
  engine::Ref<engine::ui::Text> CountdownTxt;

  QuestDaily() = default;
  QuestDaily(const QuestDaily& o) : QuestListScreen(o), CountdownTxt(o.CountdownTxt) {}
  const char* Kind() const override { return "yes"; }
  bool WantsUpdate() const override { return true; }

 protected:
  void Awake() override;
  void Update() override;
  std::vector<std::pair<std::string, int>> Milestones() const override;
  void DotOnly() const override;
};

class QuestNewbie : public QuestListScreen {
  ENGINE_COMPONENT(QuestNewbie)
 public:
  static engine::Ref<QuestNewbie>& Instance();
  engine::Ref<engine::ui::Text> AccumulatedMarkTotal;

  QuestNewbie() = default;
  QuestNewbie(const QuestNewbie& o) : QuestListScreen(o), AccumulatedMarkTotal(o.AccumulatedMarkTotal) {}
  const char* Kind() const override { return "newbie"; }
  void _BtnCloseMe();

 protected:
  void Awake() override;
  std::vector<std::pair<std::string, int>> Milestones() const override;
  void DotOnly() const override;
  bool IconFallsBackToItem() const override { return true; }
};

class QuestRepeatItem : public engine::Component {
  ENGINE_COMPONENT(QuestRepeatItem)
 public:
  QuestRepeatItem() = default;
  QuestRepeatItem(const QuestRepeatItem& o)
      : Component(o),
        ItemId(o.ItemId),
        Title(o.Title),
        Amount(o.Amount),
        Accumulated(o.Accumulated),
        Total(o.Total),
        BtnCollect(o.BtnCollect),
        CurrencyIcon(o.CurrencyIcon),
        slider(o.slider) {}
  std::string ItemId;
  engine::Ref<engine::ui::Text> Title, Amount, Accumulated, Total;
  engine::Ref<engine::ui::Button> BtnCollect;
  engine::Ref<engine::ui::Image> CurrencyIcon;
  engine::Ref<engine::ui::Slider> slider;
  std::int64_t Current = 0, Max = 0, FinalCount = 0;
  moxa::JSONNode Payload, FinalPayload;

  void Init();
  void _Btn_Reward();
  bool WantsUpdate() const override { return false; }
};

class QuestRepeat : public engine::Component {
  ENGINE_COMPONENT(QuestRepeat)
 public:
  static engine::Ref<QuestRepeat>& Instance();
  QuestRepeat() = default;
  QuestRepeat(const QuestRepeat& o)
      : Component(o),
        ContentLayer(o.ContentLayer),
        ItemPrefab(o.ItemPrefab),
        ClaimAllBtn(o.ClaimAllBtn),
        ClaimAllTotal(o.ClaimAllTotal) {}
  engine::Ref<engine::GameObject> ContentLayer, ItemPrefab;
  engine::Ref<engine::ui::Button> ClaimAllBtn;
  engine::Ref<engine::ui::Text> ClaimAllTotal;
  moxa::JSONNode QuestJson;
  std::vector<std::string> canUpgradeObjs;
  std::vector<std::pair<std::string, moxa::JSONNode>> ClaimAllPayload;
  std::vector<std::pair<std::string, std::int64_t>> ClaimAllPayloadFinalCount;

  void Init();
  void _Btn_ClaimAll();
  // Whole goals in the quest's progress now; 0 for a row without a whole-number goal.
  static std::int64_t GetAccumulatedCount(const std::string& ItemId);
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override { Init(); }
};

class QuestMain : public engine::Component {
  ENGINE_COMPONENT(QuestMain)
 public:
  static engine::Ref<QuestMain>& Instance();
  QuestMain() = default;
  QuestMain(const QuestMain& o)
      : Component(o), ContentLayer(o.ContentLayer), QuestDaily(o.QuestDaily), QuestRepeat(o.QuestRepeat) {}
  engine::Ref<engine::GameObject> ContentLayer, QuestDaily, QuestRepeat;

  void _BtnCloseMe();
  void _BtnQuestDaily();
  void _BtnQuestRepeat();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void ShowTab(const engine::GameObject* tab);
};
