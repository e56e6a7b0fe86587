// The quest panel against a guest account on moxa-server: the segmented quests of the content's
// "tbl_quest", each step collected once, the advert's doubled step; read back by a fresh
// sign-in.
#include "engine/platform/adverts.h"
#include "engine/ui/driver.h"
#include "meta/quest_panel.h"
#include "tests/meta/meta_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

// Plays the segmented quests through their panel rows, mostly quest_2001 with its steps at 100,
// 500 and 2000. The cases write the counter and the collected flags first, open the panel, tap or
// call a claim, and then read the wallet, the flags and the advert counters. A collected step is
// kept as its own flag, such as "quest_2001_100", apart from the counter. The trailing slash lets
// child names be appended to the path.
constexpr const char* kRow = "Canvas/CanvasTop/Quest/Panel/Items/quest_2001/";

class QuestPanelTest : public MetaAdvertTest {
 protected:
  // Gives null when the panel built no such row, so callers assert on the result before using it.
  QuestItem* OpenRow() {
    Open("Quest");
    rt().RunSeconds(0.5);  // slid in
    auto* row = engine::ui::Find(kRow);
    return row ? row->GetComponent<QuestItem>() : nullptr;
  }
  // A child that is missing or has no Selectable also reads as not enabled.
  static bool Enabled(const char* child) {
    auto* g = engine::ui::Find(std::string(kRow) + child);
    auto* b = g ? g->GetComponent<engine::ui::Selectable>() : nullptr;
    return b && b->interactable();
  }
};

TEST_F(QuestPanelTest, EachRowShowsItsCurrentStepBetweenTheLastCollectedAndTheNext) {
  struct Case {
    std::int64_t value;
    int collectedUpTo;  // steps 100, 500, 2000 collected up to this threshold
    const char* progress;
    float lower;
    const char* amount;
    bool claimable;
  };
  // The current step is the first one not collected, and the count is not capped, so 150 shows as
  // "150/100". With 600 and step 100 collected, the bar starts at 100, aims at 500 and offers 20.
  // Once all three are collected no goal is left: the upper value is 0, the amount is empty and
  // neither button works.
  const Case cases[] = {{50, 0, "50/100", 0, "1000", false},
                        {150, 0, "150/100", 0, "1000", true},
                        {600, 100, "600/500", 100, "20", true},
                        {600, 500, "600/2000", 500, "50", false},
                        {3000, 2000, "3000/0", 2000, "", false}};
  for (const Case& c : cases) {
    Set("quest_2001", c.value);
    // Writes all three flags each time, because those of the case before are still set.
    for (int step : {100, 500, 2000}) Set("quest_2001_" + std::to_string(step), step <= c.collectedUpTo ? 1 : 0);
    QuestItem* row = OpenRow();
    ASSERT_TRUE(row);
    EXPECT_EQ(engine::ui::GetText(std::string(kRow) + "CurrentProgress"), c.progress);
    EXPECT_EQ(row->Progress->minValue(), c.lower) << c.progress;
    EXPECT_EQ(engine::ui::GetText(std::string(kRow) + "Amount"), c.amount) << c.progress;
    EXPECT_EQ(Enabled("ClaimBtn"), c.claimable) << c.progress;
    EXPECT_EQ(Enabled("ClaimAdBtn"), c.claimable) << c.progress;
    // Removes the panel at once, so the next OpenRow cannot find the old row under the same path.
    engine::DestroyImmediate(engine::ui::Find("Canvas/CanvasTop/Quest"));
  }
  // Both segmented quests have a row, titled from "loca_system".
  Open("Quest");
  EXPECT_EQ(engine::ui::GetText("Canvas/CanvasTop/Quest/Panel/Items/quest_2002/Title"),
            GameData::GetTrans("quest_2002", "loca_system"));
}

TEST_F(QuestPanelTest, AStepIsCollectedOnceAndTheButtonsGoOffAtOnce) {
  Set("quest_2001", 150);
  std::int64_t gold = GameData::GetWallet("GLD");
  QuestItem* row = OpenRow();
  ASSERT_TRUE(row);
  ASSERT_TRUE(engine::ui::Tap(std::string(kRow) + "ClaimBtn"));
  Frames(1);
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 1000);
  EXPECT_EQ(Int("quest_2001_100"), 1);
  EXPECT_FALSE(Enabled("ClaimBtn"));
  EXPECT_FALSE(Enabled("ClaimAdBtn"));
  // A second claim before the row redraws pays nothing.
  row->_BtnClaim();
  // Puts the row back on the paid step and calls Claim directly, past the buttons. Only the stored
  // flag is then left to refuse it.
  row->RewardMaxValue = 100;
  row->Claim();
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 1000);
  EXPECT_FALSE(engine::ui::Find("Canvas/CanvasTop/ShowReward"));  // no reward page
  rt().RunSeconds(0.6);
  EXPECT_EQ(engine::ui::GetText(std::string(kRow) + "CurrentProgress"), "150/500");
  EXPECT_TRUE(box_->texts.empty());
  Reload();
  EXPECT_EQ(Int("quest_2001_100"), 1);
}

TEST_F(QuestPanelTest, TheAdvertDoublesTheStepInOneGrantAndCountsTheAdvert) {
  Set("quest_2001", 600);
  // With step 100 collected, the row stands on step 500, which pays 20 DIA.
  Set("quest_2001_100", 1);
  std::int64_t dia = GameData::GetWallet("DIA");
  ASSERT_TRUE(OpenRow());
  ads_->SetCompletes(false);
  ASSERT_TRUE(engine::ui::Tap(std::string(kRow) + "ClaimAdBtn"));
  rt().RunSeconds(1.5);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia);
  // A broken-off advert is not counted and leaves the step open, so the same button can be tapped
  // again below.
  EXPECT_EQ(Int("AdCollectTotal"), 0);

  ads_->SetCompletes(true);
  ASSERT_TRUE(engine::ui::Tap(std::string(kRow) + "ClaimAdBtn"));
  rt().RunSeconds(1.5);
  // Both videos count as shown, also the one that was not finished.
  EXPECT_EQ(ads_->ShownCount(), 2);
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 2 * 20);
  EXPECT_EQ(Int("quest_2001_500"), 1);
  EXPECT_EQ(Int("AdCollectTotal"), 1);
  // This advert counts on AdCollectTotal and leaves quest_1007 alone.
  EXPECT_EQ(Int("quest_1007"), 0);
  Reload();
  EXPECT_EQ(Int("quest_2001_500"), 1);
  EXPECT_EQ(Int("AdCollectTotal"), 1);
}

TEST_F(QuestPanelTest, AnActivePassSkipsTheVideo) {
  Set("quest_2002", 6);
  // The pass date lies after the day these tests run on, so the pass is active.
  GameData::SetProfile(GameData::kPassKey, std::string("2026-04-01 00:00:00"));
  std::int64_t gold = GameData::GetWallet("GLD");
  Open("Quest");
  rt().RunSeconds(0.5);
  auto* row = engine::ui::Find("Canvas/CanvasTop/Quest/Panel/Items/quest_2002")->GetComponent<QuestItem>();
  row->_BtnClaimWithAd();
  Frames(1);
  EXPECT_EQ(ads_->ShownCount(), 0);
  // The step at 5 still pays double, 2 * 1500, although no video ran.
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 2 * 1500);
  EXPECT_EQ(Int("quest_2002_5"), 1);
}

TEST_F(QuestPanelTest, ASegmentWithoutAWholeNumberOrAPayloadIsNoClaimAndTheListGoesOn) {
  // Two segments of one quest, each broken in its own way: the first has a payload but no number
  // as its goal, the second a goal of 5 but no payload.
  ASSERT_EQ(Eval("tbl_quest[97] = { index = 97, name = 'quest_2003', max = 'x', value = { { Currency = 'DIA', "
                 "Amount = 5 } } }; tbl_quest[98] = { index = 98, name = 'quest_2003', max = 5 }"),
            "");
  // Ten is past the goal of 5, so it is not missing progress that keeps the button off.
  Set("quest_2003", 10);
  std::int64_t dia = GameData::GetWallet("DIA");
  Open("Quest");
  rt().RunSeconds(0.5);
  auto* g = engine::ui::Find("Canvas/CanvasTop/Quest/Panel/Items/quest_2003");
  ASSERT_TRUE(g);
  auto* row = g->GetComponent<QuestItem>();
  EXPECT_FALSE(row->ClaimBtn->GetComponent<engine::ui::Selectable>()->interactable());
  row->_BtnClaim();
  EXPECT_EQ(GameData::GetWallet("DIA"), dia);
  EXPECT_EQ(Int("quest_2003_5"), 0);
  EXPECT_TRUE(engine::ui::Find("Canvas/CanvasTop/Quest/Panel/Items/quest_2002"));
}

}  // namespace
}  // namespace moxa::test
