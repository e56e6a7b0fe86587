// The quest screens against a guest account on moxa-server: the daily, newbie and repeatable
// lists built from the content's "tbl_quest", collected by taps, by advert and all at once,
// their milestones and the daily reset; every collect read back by a fresh sign-in.
#include "core/lua/host.h"
#include "engine/platform/adverts.h"
#include "engine/ui/driver.h"
#include "meta/purchase.h"
#include "meta/quest_main.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace moxa::test {
namespace {

// Plays the daily, newbie and repeatable quest screens from the stored counters to the payout.
// Cases write progress and collected flags into the profile, open a screen, which builds its list
// from them, and then tap or call the handlers. A handler judges the stored values again at the
// tap, so many cases change them after the list is built. The wallet, the flags and the button
// states tell the outcome, and a fresh sign-in at the end shows that it was kept.
constexpr const char* kMain = "Canvas/CanvasTop/QuestMain";
constexpr const char* kDaily = "Canvas/CanvasTop/QuestMain/Panel/Content/QuestDaily/Panel/";
constexpr const char* kNewbie = "Canvas/CanvasTop/QuestNewbie/Panel/";
constexpr const char* kRepeat = "Canvas/CanvasTop/QuestMain/Panel/Content/QuestRepeat/Panel/";
constexpr const char* kRows = "Scroll/Viewport/Content/";

class QuestScreensTest : public MetaAdvertTest {
 protected:
  void SetUp() override {
    MetaAdvertTest::SetUp();
    // Dates the daily quests to the test's own day, so that opening the tab does not reset the
    // counters a case has just set.
    GameData::SetProfile(meta::kQuestDailyDate, std::string("2026-03-04 00:00:00"));
  }
  // ASSERT_TRUE in a helper leaves only the helper, so after a failed grant the calling test still
  // goes on.
  static void OwnRemoveAd() {
    ASSERT_TRUE(
        GameData::GrandPayload(Lua::Instance().FromJSONString(R"([{"Item": "shopitem_remove_ad", "Amount": 1}])"))
            .is_array());
  }
  // QuestMain opens on the daily tab, so the instance is there without pressing a tab button.
  QuestDaily* OpenDaily() {
    Open("QuestMain");
    rt().RunSeconds(0.5);  // slid in
    return QuestDaily::Instance().Get();
  }
  QuestNewbie* OpenNewbie() {
    Open("QuestNewbie");
    rt().RunSeconds(0.5);
    return QuestNewbie::Instance().Get();
  }
  // Ends with a slash, so the name of a row's child can be appended directly.
  static std::string Row(const char* screen, const std::string& id) { return std::string(screen) + kRows + id + "/"; }
  // The screens closed, then a fresh session: an open daily tab would judge the day on the
  // empty account that the sign-in fills.
  void ReloadClosed() {
    // Takes the first child until none is left. That ends only because DestroyImmediate removes
    // the child at once; a delayed destroy would leave the count unchanged and loop forever.
    while (lobby_->top->transform()->childCount() > 0)
      engine::DestroyImmediate(lobby_->top->transform()->GetChild(0)->gameObject());
    Reload();
  }
  // Closes the reward pages the collects opened.
  void ClosePages() {
    while (auto* page = engine::ui::Find("Canvas/CanvasTop/ShowReward")) engine::DestroyImmediate(page);
  }
};

TEST_F(QuestScreensTest, DailyRowsShowTheirStateAndClaimAllPaysEveryFinishedRowOnce) {
  Set("quest_101", 1);    // goal 1: finished
  Set("quest_102", 150);  // goal 100: shown capped
  Set("quest_103", 2);    // goal 5: not yet
  Set("quest_104", 3);    // goal 3, collected already
  Set("quest_104_collected", 1);
  std::int64_t gold = GameData::GetWallet("GLD");
  QuestDaily* daily = OpenDaily();
  ASSERT_TRUE(daily);
  EXPECT_EQ(daily->TotalQuest, 12);
  EXPECT_EQ(engine::ui::GetText(Row(kDaily, "quest_102") + "Total"), "100/100");
  EXPECT_EQ(engine::ui::GetText(Row(kDaily, "quest_103") + "Total"), "2/5");
  EXPECT_TRUE(engine::ui::IsActive(Row(kDaily, "quest_103") + "RewardDisabled"));
  EXPECT_FALSE(engine::ui::IsActive(Row(kDaily, "quest_102") + "RewardDisabled"));
  EXPECT_TRUE(engine::ui::IsActive(Row(kDaily, "quest_104") + "RewardCollected"));
  EXPECT_EQ(engine::ui::GetText(Row(kDaily, "quest_101") + "BtnReward/Amount"), "x500");
  // The list holds finished rows with an open reward: 103 is short of its goal and 104 is already
  // collected.
  EXPECT_EQ(daily->canUpgradeObjs, (std::vector<std::string>{"quest_101", "quest_102"}));
  EXPECT_EQ(engine::ui::GetText(std::string(kDaily) + "ClaimAllBtn/Total"), "2");
  // A row not reached takes no tap, also not through its button's handler.
  engine::ui::Find(Row(kDaily, "quest_103"))->GetComponent<QuestDailyItem>()->_Btn_Reward();
  EXPECT_EQ(Int("quest_103_collected"), 0);

  ASSERT_TRUE(engine::ui::Tap(std::string(kDaily) + "ClaimAllBtn"));
  rt().RunSeconds(0.5);
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 500 + 800);
  EXPECT_EQ(Int("quest_101_collected"), 1);
  EXPECT_EQ(Int("quest_102_collected"), 1);
  // Without the ad-free item, claim-all leaves the advert reward of the row open.
  EXPECT_EQ(Int("quest_101_collected_ad"), 0);
  EXPECT_EQ(engine::ui::GetText(std::string(kDaily) + "ClaimAllBtn/Total"), "0");
  EXPECT_TRUE(engine::ui::Find("Canvas/CanvasTop/ShowReward"));
  EXPECT_TRUE(box_->texts.empty());
  ReloadClosed();
  EXPECT_EQ(Int("quest_101_collected"), 1);
  EXPECT_EQ(Int("quest_102_collected"), 1);
}

TEST_F(QuestScreensTest, AdFreeOwnersCountAFinishedRowTwiceAndClaimAllMarksBoth) {
  OwnRemoveAd();
  Set("quest_101", 1);
  Set("quest_105", 1);
  Set("quest_105_collected", 1);  // only its advert reward is left
  std::int64_t gold = GameData::GetWallet("GLD"), dia = GameData::GetWallet("DIA");
  QuestDaily* daily = OpenDaily();
  ASSERT_TRUE(daily);
  // A row appears once for each open reward: 101 for its plain and its advert reward, 105 for the
  // advert one only.
  EXPECT_EQ(daily->canUpgradeObjs, (std::vector<std::string>{"quest_101", "quest_101", "quest_105"}));
  ASSERT_EQ(daily->ClaimAllPayload.size(), 3u);
  // The suffix tells the advert entry from the plain one of the same row, as each has its own
  // collected flag.
  EXPECT_EQ(daily->ClaimAllPayload[1].first, "quest_101_Ad");
  EXPECT_EQ(engine::ui::GetText(std::string(kDaily) + "ClaimAllBtn/Total"), "3");
  std::int64_t adverts = Int(meta::kAdvertQuest);
  daily->_Btn_ClaimAll();
  Frames(1);
  // Row 101 pays 500 twice, while 105 pays its 10 DIA once, for the advert part.
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 2 * 500);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 10);
  for (const char* key : {"quest_101_collected", "quest_101_collected_ad", "quest_105_collected_ad"})
    EXPECT_EQ(Int(key), 1) << key;
  EXPECT_EQ(Int(meta::kAdvertQuest), adverts);  // claim-all plays no advert
  EXPECT_EQ(ads_->ShownCount(), 0);
  ReloadClosed();
  EXPECT_EQ(Int("quest_101_collected_ad"), 1);
}

TEST_F(QuestScreensTest, ClaimAllIsJudgedAtTheTapAndAGrantOfNothingTakesItsMarksBack) {
  Set("quest_101", 1);
  Set("quest_102", 100);
  std::int64_t gold = GameData::GetWallet("GLD");
  QuestDaily* daily = OpenDaily();
  ASSERT_TRUE(daily);
  ASSERT_EQ(daily->canUpgradeObjs.size(), 2u);
  // Collected elsewhere since the list was built: not paid again.
  Set("quest_101_collected", 1);
  // The list still names both rows, but only 102 is open at the tap, so 800 is paid and not 1300.
  daily->_Btn_ClaimAll();
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 800);
  EXPECT_TRUE(box_->texts.empty());
  ClosePages();

  // A payload that grants nothing: no marks, and the player is told.
  ASSERT_EQ(Eval("tbl_quest.quest_103.payload = { {} }"), "");
  Set("quest_103", 5);
  // Builds the list again, since row 103 reached its goal only after the screen was opened.
  daily->Init();
  ASSERT_EQ(daily->canUpgradeObjs, (std::vector<std::string>{"quest_103"}));
  daily->_Btn_ClaimAll();
  // The grant gave nothing, so the row is not left marked and can still be collected.
  EXPECT_EQ(Int("quest_103_collected"), 0);
  ASSERT_EQ(box_->texts.size(), 1u);
  EXPECT_EQ(box_->texts[0], GameData::GetTrans(meta::kFailed, "loca_system"));
}

TEST_F(QuestScreensTest, AFinishedRowIsCollectedOnceThenOnceMoreByAdvert) {
  Set("quest_101", 1);
  std::int64_t gold = GameData::GetWallet("GLD");
  ASSERT_TRUE(OpenDaily());
  const std::string row = Row(kDaily, "quest_101");
  auto* item = engine::ui::Find(row)->GetComponent<QuestDailyItem>();
  // Two taps in one frame: the second finds the reward collected.
  InFrame([item] {
    item->_Btn_Reward();
    item->_Btn_Reward();
  });
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 500);
  EXPECT_EQ(Int("quest_101_collected"), 1);
  EXPECT_TRUE(engine::ui::IsActive(row + "RewardCollected"));
  ClosePages();

  std::int64_t adverts = Int(meta::kAdvertQuest);
  // The plain reward is already collected, and the advert reward of the row can still be taken.
  ASSERT_TRUE(engine::ui::Tap(row + "BtnRewardAd"));
  rt().RunSeconds(1.5);
  EXPECT_EQ(ads_->ShownCount(), 1);
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 1000);
  EXPECT_EQ(Int("quest_101_collected_ad"), 1);
  // Besides paying the row again, a finished advert counts on the advert quest.
  EXPECT_EQ(Int(meta::kAdvertQuest), adverts + 1);
  EXPECT_TRUE(engine::ui::IsActive(row + "RewardAdCollected"));
  ReloadClosed();
  EXPECT_EQ(Int("quest_101_collected_ad"), 1);
  EXPECT_EQ(Int(meta::kAdvertQuest), adverts + 1);
}

TEST_F(QuestScreensTest, TheAdvertCollectNeedsTheGoalAWholeVideoAndPaysOnce) {
  Set("quest_103", 2);  // goal 5
  std::int64_t gold = GameData::GetWallet("GLD");
  ASSERT_TRUE(OpenDaily());
  auto* below = engine::ui::Find(Row(kDaily, "quest_103"))->GetComponent<QuestDailyItem>();
  // Calls the handler directly, past the button. With 2 of 5 it stops before any video starts, so
  // nobody watches an advert for nothing.
  below->_BtnAdClick();
  rt().RunSeconds(1.5);
  EXPECT_EQ(ads_->ShownCount(), 0);
  EXPECT_EQ(Int("quest_103_collected_ad"), 0);

  Set("quest_101", 1);
  // The counter was written behind the open screen, so the list is built again before the row is
  // tapped.
  QuestDaily::Instance()->Init();
  Frames(1);
  const std::string row = Row(kDaily, "quest_101");
  ads_->SetCompletes(false);
  ASSERT_TRUE(engine::ui::Tap(row + "BtnRewardAd"));
  rt().RunSeconds(1.5);
  EXPECT_EQ(ads_->ShownCount(), 1);
  EXPECT_EQ(GameData::GetWallet("GLD"), gold);
  // The video was shown but not finished: no gold, no flag and no step on the advert quest.
  EXPECT_EQ(Int("quest_101_collected_ad"), 0);
  EXPECT_EQ(Int(meta::kAdvertQuest), 0);

  // A completion delivered twice grants once.
  auto* item = engine::ui::Find(row)->GetComponent<QuestDailyItem>();
  InFrame([item] {
    // Delivers the result of a finished video by hand. The first call sets the collected flag, and
    // the second finds it and neither pays nor counts.
    item->CompleteMethod(true);
    item->CompleteMethod(true);
  });
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 500);
  EXPECT_EQ(Int(meta::kAdvertQuest), 1);
  EXPECT_TRUE(box_->texts.empty());
}

TEST_F(QuestScreensTest, RepeatableRowsPayWholeGoalsAndKeepTheRemainderAtTheTap) {
  // 25 holds two whole goals of 10, and 60 holds one goal of 50.
  Set("quest_503", 25);  // goal 10, 30 DIA each
  Set("quest_502", 60);  // goal 50, 20 DIA each
  std::int64_t dia = GameData::GetWallet("DIA");
  Open("QuestMain");
  Frames(1);
  // The repeatable list sits on its own tab, so the tab is pressed before its instance is used.
  QuestMain::Instance()->_BtnQuestRepeat();
  rt().RunSeconds(0.5);
  QuestRepeat* repeat = QuestRepeat::Instance().Get();
  ASSERT_TRUE(repeat);
  const std::string row = std::string(kRepeat) + kRows + "quest_503/";
  EXPECT_EQ(engine::ui::GetText(row + "Total"), "25/10");
  EXPECT_EQ(engine::ui::GetText(row + "Accumulated"), GameData::GetTrans("accumulated_count", "loca_system") + ": 2");
  // Counts the rows with at least one whole goal, 503 and 502, and not the three goals they hold
  // together.
  EXPECT_EQ(engine::ui::GetText(std::string(kRepeat) + "ClaimAllBtn/Total"), "2");

  // The idle battle counts on while the list is open: the tap pays on 27.
  Set("quest_503", 27);
  ASSERT_TRUE(engine::ui::Tap(row + "BtnCollect"));
  Frames(1);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 2 * 30);
  // 27 pays two goals and keeps 7. Setting the counter to zero would lose the part already done.
  EXPECT_EQ(Int("quest_503"), 7);
  EXPECT_EQ(engine::ui::GetText(row + "Total"), "7/10");
  ClosePages();

  Set("quest_503", 35);
  // The counter went to 35 with no rebuild, and claim-all still pays on the new value: three goals
  // of 30 and one of 20 for quest_502, keeping 5 and 10.
  repeat->_Btn_ClaimAll();
  Frames(1);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 2 * 30 + 3 * 30 + 20);
  EXPECT_EQ(Int("quest_503"), 5);
  EXPECT_EQ(Int("quest_502"), 10);
  ReloadClosed();
  EXPECT_EQ(Int("quest_503"), 5);
  EXPECT_EQ(Int("quest_502"), 10);
}

TEST_F(QuestScreensTest, DailyMilestonesOpenAtFourSevenAndTen) {
  const std::vector<std::string> ids = {"quest_101", "quest_102", "quest_103", "quest_104", "quest_105",
                                        "quest_106", "quest_107", "quest_108", "quest_109", "quest_110"};
  QuestDaily* daily = OpenDaily();
  ASSERT_TRUE(daily);
  // Milestones are numbered from 1, while the button vector starts at 0.
  auto open = [&](int pos) { return daily->AccumulatedRewardBtn[pos - 1]->interactable(); };
  std::int64_t dia = GameData::GetWallet("DIA");
  // The collected count at which each milestone first opens.
  const std::vector<std::pair<int, std::vector<bool>>> cases = {
      {3, {false, false, false}}, {4, {true, false, false}}, {7, {true, true, false}}, {10, {true, true, true}}};
  for (const auto& [collected, opened] : cases) {
    // Only the collected flags are set and no progress, so it is these flags that the milestones
    // count.
    for (int i = 0; i < collected; ++i) Set(ids[i] + "_collected", 1);
    // The flags were written straight into the profile, so the screen has to be asked to count
    // them again.
    daily->CheckAccumulatedQuest();
    for (int pos = 1; pos <= 3; ++pos) EXPECT_EQ(open(pos), opened[pos - 1]) << collected << " collected, " << pos;
  }
  EXPECT_EQ(engine::ui::GetText(std::string(kDaily) + "Accumulated/Total"), "10/12");
  ASSERT_TRUE(engine::ui::Tap(std::string(kDaily) + "Accumulated/Accumulated1"));
  Frames(1);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 20);
  EXPECT_EQ(Int("quest_accumulated_101_collected"), 1);
  // The count is still high enough, so it is the milestone's own collected flag that shuts the
  // button.
  EXPECT_FALSE(open(1));
  EXPECT_TRUE(engine::ui::IsActive(std::string(kDaily) + "Accumulated/Accumulated1/Collected"));
  // A milestone taken back below its count is refused at the tap.
  Set("quest_110_collected", 0);
  // Nine rows are left collected and the screen was not refreshed, so the handler itself has to
  // count again and refuse the milestone at ten.
  daily->_Btn_AccumulatedReward(3);
  EXPECT_EQ(Int("quest_accumulated_103_collected"), 0);
  ReloadClosed();
  EXPECT_EQ(Int("quest_accumulated_101_collected"), 1);
}

TEST_F(QuestScreensTest, TheNewbieMilestoneNeverOpensWithoutNewbieRows) {
  // Moves the newbie rows to another group, so the screen finds none of them.
  ASSERT_EQ(Eval("for _, row in pairs(tbl_quest) do if row.daily == 'newbie' then row.daily = 'gone' end end"), "");
  QuestNewbie* newbie = OpenNewbie();
  ASSERT_TRUE(newbie);
  EXPECT_EQ(newbie->TotalQuest, 0);
  // None collected out of none must not pass for all collected, or an empty list would give the
  // milestone away.
  EXPECT_FALSE(newbie->AccumulatedRewardBtn[0]->interactable());
  newbie->_Btn_AccumulatedReward(1);
  EXPECT_EQ(Int("quest_accumulated_newbie_101_collected"), 0);
}

TEST_F(QuestScreensTest, TheNewbieMilestoneOpensOnlyWhenEveryRowIsCollected) {
  QuestNewbie* newbie = OpenNewbie();
  ASSERT_TRUE(newbie);
  ASSERT_EQ(newbie->TotalQuest, 8);
  EXPECT_EQ(engine::ui::GetText(std::string(kNewbie) + "Accumulated/MarkTotal"), "8");
  EXPECT_FALSE(newbie->AccumulatedRewardBtn[0]->interactable());
  const std::vector<std::string> ids = {"quest_1000", "quest_1001", "quest_1002", "quest_1003",
                                        "quest_1004", "quest_1005", "quest_1006", "quest_1007"};
  // The bound i + 1 leaves out the last id, so seven of the eight rows are collected.
  for (std::size_t i = 0; i + 1 < ids.size(); ++i) Set(ids[i] + "_collected", 1);
  newbie->CheckAccumulatedQuest();
  EXPECT_FALSE(newbie->AccumulatedRewardBtn[0]->interactable());  // 7 of 8
  Set(ids.back() + "_collected", 1);
  newbie->CheckAccumulatedQuest();
  EXPECT_TRUE(newbie->AccumulatedRewardBtn[0]->interactable());
  // Noted before the tap: if the account already had the hero, the check after the claim says
  // nothing about the grant.
  bool hadHero = GameData::CheckExistingFromId("hero_102");
  ASSERT_TRUE(engine::ui::Tap(std::string(kNewbie) + "Accumulated/Accumulated1"));
  Frames(1);
  EXPECT_EQ(Int("quest_accumulated_newbie_101_collected"), 1);
  EXPECT_TRUE(hadHero || GameData::CheckExistingFromId("hero_102"));
  ReloadClosed();
  EXPECT_EQ(Int("quest_accumulated_newbie_101_collected"), 1);
}

TEST_F(QuestScreensTest, MidnightWithTheDailyTabOpenResetsTheDayAndClosesThePopup) {
  // Progress, collected flag and milestone flag are all set, so that the reset has to clear each
  // of them.
  Set("quest_101", 1);
  Set("quest_101_collected", 1);
  Set("quest_accumulated_101_collected", 1);
  ASSERT_TRUE(OpenDaily());
  // Fourteen hours to midnight put the test clock at 10:00.
  EXPECT_EQ(engine::ui::GetText(std::string(kDaily) + "CountdownTxt"), "14:00:00");
  // Steps the clock exactly onto midnight, so the change of day has to be noticed at zero seconds
  // left and by the open tab itself.
  SetNow("2026-03-05 00:00:00");
  Frames(1);
  // The stored day moves on together with the reset.
  EXPECT_EQ(Profile(meta::kQuestDailyDate), "2026-03-05 00:00:00");
  EXPECT_EQ(Int("quest_101"), 0);
  EXPECT_EQ(Int("quest_101_collected"), 0);
  EXPECT_EQ(Int("quest_accumulated_101_collected"), 0);
  // The data is reset within one frame, while the popup gets half a second to close.
  rt().RunSeconds(0.5);
  EXPECT_FALSE(engine::ui::Find(kMain));
}

}  // namespace
}  // namespace moxa::test
