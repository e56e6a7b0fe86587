// The pass date, the pass's daily chest, the arena and star tracks with their collected lists,
// and the claim rules of the stage and level passes, over a UTC clock the test moves.
#include "engine/log.h"
#include "engine/runtime.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using namespace std::chrono;

// Sets up small reward tables and a movable clock for the pass rules. Progress lives in the
// profile, so a test writes the profile fields and then asks the rule for its answer.
class PassesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Each track contains a flaw on purpose. "100b" and "10x" repeat the threshold of another row
    // with a different amount, so the test can tell which row was kept, and "top" has a key that
    // is no number.
    Define(R"(
      tbl_arena_score = {
        ["100"] = { key = 100, value = { { Currency = "GLD", Amount = 1 } }, BattlePass = { { Currency = "DIA", Amount = 1 } } },
        ["100b"] = { key = 100, value = { { Currency = "GLD", Amount = 99 } }, BattlePass = {} },
        ["200"] = { key = 200, value = { { Currency = "GLD", Amount = 2 } }, BattlePass = { { Currency = "DIA", Amount = 2 } } },
        ["300"] = { key = 300, value = { { Currency = "GLD", Amount = 3 } }, BattlePass = { { Currency = "DIA", Amount = 3 } } },
        ["top"] = { key = "top", value = {} },
      }
      tbl_star = {
        ["30"] = { key = 30, value = { { Currency = "GLD", Amount = 30 } } },
        ["10"] = { key = 10, value = { { Currency = "GLD", Amount = 10 } } },
        ["10x"] = { key = 10, value = { { Currency = "GLD", Amount = 11 } } },
      }
      tbl_shopitem_base = { shopitem_pass_stage = { id = "shopitem_pass_stage", Stackable = true } }
    )");
    // Loads the pass item from the table just defined, so it has to follow Define. The stage pass
    // test needs the item in order to own it.
    GameData::TraitLoad("tbl_shopitem_base");
    // Noon, so that an hour either way is still the same day.
    now_ = At(2024, 3, 5, 12, 0);
  }
  // Two overloads, because the profile stores texts and whole numbers differently. Callers cast
  // where the choice would not be plain.
  static void Set(const char* key, std::string_view v) { GameData::SetProfile(key, v); }
  static void Set(const char* key, std::int64_t v) { GameData::SetProfile(key, v); }

  gamedata::DateTime now_;
};

TEST_F(PassesTest, ThePassIsADateThatMayHaveEnded) {
  struct Case {
    std::optional<std::string> stored;  // nothing: no value
    bool has, expired;
    std::string ends;
  };
  // Both dates are worked out from the test's clock, one an hour behind it and one a day ahead.
  const std::string hourAgo = gamedata::FormatDateTime(now_ - hours(1));
  const std::string inADay = gamedata::FormatDateTime(now_ + days(1));
  // An empty text and an absent value both mean no pass, but their end dates differ: the year 2000
  // for the first and the year 1 for the second. A pass that has ended still counts as had. The
  // last row shows that a date without leading zeros is read, then printed with them.
  const Case cases[] = {
      {"", false, true, "2000-01-01 00:00:00"},
      {hourAgo, true, true, hourAgo},
      {std::nullopt, false, true, "0001-01-01 00:00:00"},
      {inADay, true, false, inADay},
      {"2024-3-6 0:0:0", true, false, "2024-03-06 00:00:00"},
  };
  for (const Case& c : cases) {
    // Absence cannot be written through Set, so the property itself is deleted.
    if (c.stored)
      Set(GameData::kPassKey, std::string_view(*c.stored));
    else
      GameData::GetTrait("Profile", false)->DeleteProperty(GameData::kPassKey);
    std::string what = c.stored.value_or("<none>");
    EXPECT_EQ(GameData::HasPass(), c.has) << what;
    EXPECT_EQ(GameData::IsPassExpired(), c.expired) << what;
    EXPECT_EQ(gamedata::FormatDateTime(GameData::PassExpireDateTime()), c.ends) << what;
  }

  // The capture starts after the table of cases, so it holds only what the unreadable date causes.
  LogCapture log;
  Set(GameData::kPassKey, "forever");
  EXPECT_FALSE(GameData::HasPass());
  EXPECT_TRUE(GameData::IsPassExpired());
  // Each of the two questions reads the date anew and reports it.
  EXPECT_GE(log.Count(LogLevel::Error), 2u);
}

TEST_F(PassesTest, ThePassChestComesBackAtMidnightWhileThePassRuns) {
  Set(GameData::kPassKey, "2024-04-01 00:00:00");
  Set("DailyVipChestCollectedDate", "2024-03-05 08:30:00");
  At(2024, 3, 5, 23, 59);
  // Collected at 08:30 the same day, so one minute before midnight it is not due yet.
  EXPECT_FALSE(GameData::VipChestCheck());
  At(2024, 3, 6, 0, 0);
  // One minute later it is due. The calendar day decides, not 24 hours since 08:30.
  EXPECT_TRUE(GameData::VipChestCheck());
  Set("DailyVipChestCollectedDate", "2000-01-01");  // as the lobby starts it
  EXPECT_TRUE(GameData::VipChestCheck());
  Set(GameData::kPassKey, "2024-03-05 12:00:00");  // ended
  // The chest was last taken long ago, yet it is refused because the pass ended at noon the day
  // before.
  EXPECT_FALSE(GameData::VipChestCheck());
  Set(GameData::kPassKey, "2024-04-01 00:00:00");
  Set("DailyVipChestCollectedDate", "yesterday");
  LogCapture log;
  // A collected date that does not read refuses the chest and logs one error; it is not taken as
  // "not collected yet".
  EXPECT_FALSE(GameData::VipChestCheck());
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(PassesTest, TheTracksRunInThresholdOrderAndKeepTheFirstOfARepeat) {
  LogCapture log;
  auto arena = GameData::GetScoreTable();
  ASSERT_EQ(arena.size(), 3u);  // "100b" repeats 100, "top" is no number
  // The reward is held as JSON text, not as a node. Amount 1 belongs to the first row of threshold
  // 100; the repeat would have shown 99.
  EXPECT_NE(arena[100]["value"].get<std::string>().find("\"Amount\":1"), std::string::npos);
  EXPECT_NE(arena[300]["BattlePass"].get<std::string>().find("DIA"), std::string::npos);
  // One error for the repeated threshold and one for the key that is no number.
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains("tbl_arena_score Key重複: 100"));

  struct Case {
    int score, next, prev;
  };
  // Next is the first threshold strictly above the score, and prev the last one strictly below it.
  // At 250 they are 300 and 200. At 300 nothing is above, so next is 0, and prev is 200 and not
  // 300 itself. At 100 nothing is below, so prev is 0.
  for (const Case& c : {Case{50, 100, 0}, Case{250, 300, 200}, Case{300, 0, 200}, Case{100, 200, 0}}) {
    Set(GameData::kScoreKey, std::int64_t{c.score});
    EXPECT_EQ(GameData::GetScoreNext(), c.next) << c.score;
    EXPECT_EQ(GameData::GetScorePrev(), c.prev) << c.score;
  }

  auto stars = GameData::GetStarTable();
  ASSERT_EQ(stars.size(), 2u);
  EXPECT_NE(stars[10].find("\"Amount\":10"), std::string::npos);  // "10" comes before "10x"
  // Between the two thresholds, so both directions have an answer.
  Set("STAR", std::int64_t{20});
  EXPECT_EQ(GameData::GetStarNext(), 30);
  EXPECT_EQ(GameData::GetStarPrev(), 10);
}

TEST_F(PassesTest, AbsentCollectedListsReadAsZeroAndTakeEveryAppend) {
  EXPECT_EQ(GameData::GetArenaRewardNormalCollected(), std::vector<int>{0});
  EXPECT_EQ(GameData::GetArenaRewardPassCollected(), std::vector<int>{0});
  EXPECT_EQ(GameData::GetAccountStarCollected(), std::vector<int>{0});
  // An append goes on the end of what the list reads as, so the first one turns an absent list
  // into "0,100".
  GameData::SetArenaRewardNormalCollected(100);
  GameData::SetArenaRewardPassCollected(200);
  GameData::SetAccountStarCollected(10);
  GameData::SetAccountStarCollected(10);
  EXPECT_EQ(GameData::GetProfile<std::string>("ArenaRewardNormalCollected"), "0,100");
  EXPECT_EQ(GameData::GetProfile<std::string>("ArenaRewardPassCollected"), "0,200");
  // Duplicates are kept: the append does not check whether 10 is already there.
  EXPECT_EQ(GameData::GetProfile<std::string>("StarRewardCollected"), "0,10,10");
  EXPECT_EQ(GameData::GetAccountStarCollected(), (std::vector<int>{0, 10, 10}));
}

TEST_F(PassesTest, StageAndLevelPassMilestonesAreDueOncePassed) {
  struct StageCase {
    const char* current;
    const char* lane;  // "" leaves the lane empty
    bool due;
  };
  // Milestones are every fifth stage, and one is due once the player stands beyond it. At 2-3 with
  // 1-5 collected, 1-10 is due, because chapter 2 lies beyond all of chapter 1. At 1-6 the
  // milestone 1-5 is due; at 1-5 it is not. Spaces around the entries do not matter, and a stage
  // that does not read makes nothing due.
  const StageCase stages[] = {
      {"2-3", "1-0,1-5", true},        // 1-10 is passed and not collected
      {"2-3", "1-0,1-5,1-10", false},  // 2-5 is not passed yet
      {"1-6", "", true},               // an empty lane reads as 1-0
      {"1-5", "", false},              // 1-5 is reached, not passed
      {"3-1", "1-0, 1-5 ,1-10,2-5,2-10", false},
      {"junk", "", false},
  };
  for (const StageCase& c : stages) {
    Set(GameData::kStageKey, std::string_view(c.current));
    Set("PassStageCollected", std::string_view(c.lane));
    EXPECT_EQ(GameData::PassStageCanGetReward("PassStageCollected"), c.due) << c.current << " | " << c.lane;
  }

  // The paid lane counts only with the stage pass owned.
  Set(GameData::kStageKey, "2-3");
  // The free lane has nothing left at 2-3, so any dot that appears must come from the paid one.
  Set("PassStageCollected", "1-0,1-5,1-10");
  GameData::PassStageRedDot();
  EXPECT_TRUE(Global::State().RedDotList.empty());
  // Nothing was collected in the paid lane, so owning the pass is enough to make it due.
  Own("shopitem_pass_stage", {});
  GameData::PassStageRedDot();
  EXPECT_EQ(Global::State().RedDotList, std::vector<RedDot>{RedDot::PassStage});

  struct LevelCase {
    int lv;
    const char* list;
    bool due;
  };
  // Levels go in steps of five and, unlike stages, are due as soon as they are reached: level 5
  // with an empty list is due. At 14 with 5 collected, 10 is due; with 10 collected, 15 is still
  // ahead. With 15 in the list nothing is due at level 15, even though x stands where 10 would.
  const LevelCase levels[] = {
      {14, "0,5", true}, {14, "0,5,10", false}, {4, "0", false}, {5, "", true}, {15, "0,5,x,15", false},
  };
  for (const LevelCase& c : levels) {
    Set("LV", std::int64_t{c.lv});
    Set("PassLevelCollected", std::string_view(c.list));
    EXPECT_EQ(GameData::PassLevelCanGetReward(), c.due) << c.lv << " | " << c.list;
  }
}

TEST_F(PassesTest, TheScriptsView) {
  Set(GameData::kScoreKey, std::int64_t{250});
  Set(GameData::kPassKey, gamedata::FormatDateTime(now_ + std::chrono::hours(2)));
  // The pass ends two hours ahead, so the difference is 7200 seconds, which also shows that
  // GetTodayDate gives the present moment and not midnight. The score table is keyed by exact
  // threshold, so 150 is nil. The red dot appears although 100 was just collected, because a score
  // of 250 has passed 200 too.
  ExpectSnippets({
      {"return CS.GameData.HasPass(), CS.GameData.IsPassExpired(), CS.GameData.GetScoreNext()", "true false 300"},
      {"return CS.GameData.PassExpireDateTime() - CS.Global.GetTodayDate()", "7200"},
      {"local t = CS.GameData.GetScoreTable() return type(t[100].value), type(t[300].BattlePass), t[150]",
       "string string nil"},
      {"CS.GameData.SetArenaRewardNormalCollected(100) local l = CS.GameData.GetArenaRewardNormalCollected() "
       "return #l, l[2]",
       "2 100"},
      {"CS.GameData.ArenaRewardRedDot() local l = CS.Global.RedDotList return #l, l[1] == CS.RedDot.ArenaReward",
       "1 true"},
      {"return CS.AlbumType.Fairy, CS.GameData.AlbumCanUpgrade('none'), CS.GameData.GetTutorialPosWidthHeight(1)",
       "3 false nil"},
      {"CS.GameData.SetTutorailStep(2) return CS.GameData.IsTutorailComplete(), CS.Global.TutorailCompleteStep",
       "true 2"},
  });
}

}  // namespace
}  // namespace moxa::test
