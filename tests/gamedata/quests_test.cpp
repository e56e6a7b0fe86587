// Quest counts, the daily reset and the claim rules of listed and segmented quests over a
// small "tbl_quest" that mixes text-keyed and whole-number-keyed entries, as the content does.
#include "engine/log.h"
#include "engine/runtime.h"
#include "gamedata/game_data.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Drives the quest rules through plain profile counters: tests write counts and "_collected" flags
// with Set, call a reset or claim check, and compare the answer. The quest table mixes text-keyed
// rows, used by the daily, repeatable and newbie checks, with whole-number-keyed rows that form
// the segmented quests. Flags pile up within a test, so each expectation depends on all the writes
// above it.
class QuestsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    account_->SetPersisted(true);
    // Ten daily quests quest_1 .. quest_10 of target 5, two repeatable, seven newbie, one
    // daily with a bad target, and a segmented quest of thresholds 10, 50, 100.
    Define(R"(
      tbl_quest = {}
      for i = 1, 10 do tbl_quest["quest_" .. i] = { id = "quest_" .. i, daily = "yes", max = "5" } end
      tbl_quest.quest_r1 = { id = "quest_r1", daily = "no", max = "3" }
      tbl_quest.quest_r2 = { id = "quest_r2", daily = "no", max = "8" }
      for i = 1, 7 do tbl_quest["quest_n" .. i] = { id = "quest_n" .. i, daily = "newbie", max = "1" } end
      tbl_quest.quest_bad = { id = "quest_bad", daily = "yes", max = "lots" }
      tbl_quest[1] = { index = 1, name = "quest_stage", max = 10, value = { { Currency = "GLD", Amount = 10 } } }
      tbl_quest[2] = { index = 2, name = "quest_stage", max = 100, value = { { Currency = "GLD", Amount = 100 } } }
      tbl_quest[3] = { index = 3, name = "quest_stage", max = 50, value = { { Currency = "GLD", Amount = 50 } } }
      tbl_quest[4] = { index = 4, name = "quest_summon", max = 5, value = { { Currency = "GEM", Amount = 1 } } }
      tbl_quest[5] = { index = 5, name = "quest_summon", max = 5, value = { { Currency = "GEM", Amount = 9 } } }
    )");
    // An hour in the afternoon lets the reset test show that the stored date is cut to midnight.
    At(2024, 3, 5, 15);
  }
  static void Set(const std::string& key, std::int64_t v) { GameData::SetProfile(key, v); }
  static std::int64_t Get(const std::string& key) { return GameData::GetProfile<std::int64_t>(key); }
};

TEST_F(QuestsTest, TheDailyResetClearsDailyQuestsAndTiersOnly) {
  // One daily quest gets a count and both collected flags. The repeatable, newbie and newbie tier
  // values beside it must survive the reset.
  Set("quest_3", 4);
  Set("quest_3_collected", 1);
  Set("quest_3_collected_ad", 1);
  Set("quest_accumulated_102_collected", 1);
  Set("quest_r1", 2);
  Set("quest_n1", 1);
  Set("quest_accumulated_newbie_101_collected", 1);
  GameData::QuestReset();
  EXPECT_EQ(GameData::GetProfile<std::string>("QuestDailyDate"), "2024-03-05 00:00:00");
  // Tiers 101 and 103 were not set before, so the reset has to create them. Presence is tested
  // apart from the value, so a key that was merely removed fails here.
  for (const char* key : {"quest_3", "quest_3_collected", "quest_3_collected_ad", "quest_accumulated_101_collected",
                          "quest_accumulated_102_collected", "quest_accumulated_103_collected"})
    EXPECT_TRUE(GameData::GetProfile<std::optional<std::string>>(key) && Get(key) == 0) << key;
  EXPECT_EQ(Get("quest_r1"), 2);
  EXPECT_EQ(Get("quest_n1"), 1);
  EXPECT_EQ(Get("quest_accumulated_newbie_101_collected"), 1);
}

TEST_F(QuestsTest, ClaimChecksOfDailyRepeatableAndNewbieQuests) {
  LogCapture log;
  EXPECT_FALSE(GameData::QuestDailyCanGetReward());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "lots"));  // the bad target is never claimable

  // Six collected, none waiting, tier 1 collected, tier 2 not: nothing; a seventh: tier 2.
  for (int i = 1; i <= 6; ++i) Set("quest_" + std::to_string(i) + "_collected", 1);
  Set("quest_accumulated_101_collected", 1);
  EXPECT_FALSE(GameData::QuestDailyCanGetReward());
  Set("quest_7_collected", 1);
  EXPECT_TRUE(GameData::QuestDailyCanGetReward());
  // With seven collected and tiers 1 and 2 taken nothing is left, so the third tier needs more
  // than seven.
  Set("quest_accumulated_102_collected", 1);
  EXPECT_FALSE(GameData::QuestDailyCanGetReward());
  // At its target but collected: no; at its target and not collected: yes.
  Set("quest_1", 5);
  EXPECT_FALSE(GameData::QuestDailyCanGetReward());
  // A count of 6 is past the target of 5 and still claimable: the comparison is "at least", not
  // "equal".
  Set("quest_8", 6);
  EXPECT_TRUE(GameData::QuestDailyCanGetReward());

  EXPECT_FALSE(GameData::QuestRepeatCanGetReward());
  // One quest at its target is enough; quest_r1 still has no progress.
  Set("quest_r2", 8);
  EXPECT_TRUE(GameData::QuestRepeatCanGetReward());

  // Six collected newbie quests are one short of the tier. quest_n7 is first claimable by its own
  // count of 1, then as the seventh collected one.
  for (int i = 1; i <= 6; ++i) Set("quest_n" + std::to_string(i) + "_collected", 1);
  EXPECT_FALSE(GameData::QuestNewbieCanGetReward());
  Set("quest_n7", 1);
  EXPECT_TRUE(GameData::QuestNewbieCanGetReward());  // the quest itself
  Set("quest_n7_collected", 1);
  EXPECT_TRUE(GameData::QuestNewbieCanGetReward());  // seven collected: the tier
  Set("quest_accumulated_newbie_101_collected", 1);
  EXPECT_FALSE(GameData::QuestNewbieCanGetReward());
}

TEST_F(QuestsTest, SegmentsAreClaimedOneAfterAnother) {
  // Five whole-number rows give two names, since rows of one name are merged. The text-keyed
  // quests do not appear.
  EXPECT_EQ(GameData::GetQuestList(), (std::vector<std::string>{"quest_stage", "quest_summon"}));
  // The result is keyed and sorted by threshold, so 10, 100, 50 in row order becomes 10, 50, 100.
  auto stage = GameData::GetQuestListByName("quest_stage");
  ASSERT_EQ(stage.size(), 3u);
  EXPECT_EQ(stage.begin()->first, 10);
  EXPECT_EQ(stage[50][0]["Amount"], 50);
  LogCapture log;
  // Both rows have max = 5. The one with Amount 1 is kept, the one with Amount 9 is dropped, and
  // the clash costs one error line.
  auto summon = GameData::GetQuestListByName("quest_summon");
  ASSERT_EQ(summon.size(), 1u);
  EXPECT_EQ(summon[5][0]["Amount"], 1);  // the first of a repeated threshold stays
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);

  // An amount of -1 marks a row that expects an empty object as payload.
  struct Case {
    std::vector<int> claimed;
    int count;
    int previous, current, amount;
    bool claimable;
  };
  // The current segment is the lowest threshold not yet claimed. With 10 claimed and a count of 60
  // it is 50, which is reached; with 50 claimed too it is 100, which is not. Once all are claimed,
  // current is 0 and previous stays at 100.
  const Case cases[] = {
      {{}, 5, 0, 10, 10, false},
      {{10}, 60, 10, 50, 50, true},
      {{10, 50}, 60, 50, 100, 100, false},
      {{10, 50, 100}, 120, 100, 0, -1, false},
  };
  // Claim flags stay set from one case to the next, so each row must list at least the thresholds
  // of the row before it.
  for (const Case& c : cases) {
    for (int t : c.claimed) Set("quest_stage_" + std::to_string(t), 1);
    auto s = GameData::GetQuestSegmentData("quest_stage", c.count);
    EXPECT_EQ(s.previous, c.previous) << c.count;
    EXPECT_EQ(s.current, c.current) << c.count;
    EXPECT_EQ(s.claimable, c.claimable) << c.count;
    if (c.amount < 0)
      EXPECT_TRUE(s.payload.is_object() && s.payload.empty());
    else
      EXPECT_EQ(s.payload[0]["Amount"], c.amount) << c.count;
  }
  // 50 is a threshold whose flag the loop has already set, and it answers true; 60 is no threshold
  // of this quest and answers false.
  EXPECT_TRUE(GameData::QuestRewardClaim("quest_stage", 50));
  EXPECT_FALSE(GameData::QuestRewardClaim("quest_stage", 60));

  // Scripts see the segment as numbered items: Item1 is previous, Item2 current and Item4
  // claimable. The reward list counts from 1 there, while the C++ checks above index it from 0.
  ExpectSnippets({
      {"local s = CS.GameData.GetQuestSegmentData('quest_stage', 120) return s.Item1, s.Item2, s.Item4", "100 0 false"},
      {"return CS.GameData.GetQuestListByName('quest_stage')[50][1].Amount, #CS.GameData.GetQuestList()", "50 2"},
      {"return CS.GameData.QuestRepeatCanGetReward(), CS.GameData.QuestNewbieCanGetReward()", "false false"},
  });
}

}  // namespace
}  // namespace moxa::test
