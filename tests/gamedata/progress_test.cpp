// The player's recurring rewards over a fixed UTC clock: the daily calendar, the free gifts,
// the advert count, the self-renewing magic buffs, quest counts and the level curve.
#include "engine/log.h"
#include "engine/runtime.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using namespace std::chrono;

class ProgressTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    account_->SetPersisted(true);
    Define(R"(
      tbl_daily_reward = {
        ["1"] = { key = 1, value = { { Currency = "GLD", Amount = 100 } } },
        ["2"] = { key = 2, value = { { Currency = "GEM", Amount = 5 } } },
        ["10"] = { key = 10, value = { { Currency = "GLD", Amount = 900 } } },
        ["x"] = { key = "x", value = { { Currency = "GLD", Amount = 1 } } },
      }
      tbl_freegift_base = {
        fg_ad = { id = "fg_ad", PlayAd = "yes", Max = "3" },
        fg_b = { id = "fg_b", PlayAd = "no", Max = "2" },
        fg_a = { id = "fg_a", PlayAd = "no", Max = "many" },
      }
      tbl_shopitem_base = { shopitem_magic_remove_ad = { id = "shopitem_magic_remove_ad", Stackable = true } }
      calls = {}
      ingame_change = function(what) calls[#calls + 1] = what end
    )");
    GameData::TraitLoad("tbl_shopitem_base");
    now_ = At(2024, 3, 5, 12, 0);
  }
  std::string Buff(const char* id, const char* key) { return GameData::GetTraitValue(id, key).value_or("?"); }

  gamedata::DateTime now_;
};

TEST_F(ProgressTest, TheDailyCalendarOpensAtMidnightAfterTheLastCollection) {
  LogCapture log;
  auto table = GameData::GetDailyRewardTable();
  ASSERT_EQ(table.size(), 3u);  // "x" is no day
  EXPECT_EQ(table.begin()->first, 1);
  EXPECT_EQ(table.rbegin()->first, 10);
  EXPECT_NE(table[10].find("900"), std::string::npos);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);

  EXPECT_TRUE(GameData::CanGetReward());  // never collected
  GameData::SetDailyRewardCollected(1);   // an absent list reads as "0"
  EXPECT_EQ(GameData::GetProfile<std::string>("DailyRewardCollected"), "0,1");

  GameData::SetProfile("DailyRewardCollected", std::string_view("0,1,2"));
  GameData::SetDailyRewardCollected(3);
  EXPECT_EQ(GameData::GetProfile<std::string>("DailyRewardCollected"), "0,1,2,3");
  EXPECT_EQ(GameData::GetDailyRewardCollected(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(GameData::GetProfile<std::string>("DailyRewardCollectedDate"), "2024-03-05");
  EXPECT_EQ(GameData::GetProfile<int>("DailyRewardCollectedTotal"), 2);

  At(2024, 3, 5, 23, 59);
  EXPECT_FALSE(GameData::CanGetReward());
  At(2024, 3, 6, 0, 0);
  EXPECT_TRUE(GameData::CanGetReward());

  // Bad stored values are refused with an error line, never thrown.
  log.Clear();
  GameData::SetProfile("DailyRewardCollectedDate", std::string_view("soon"));
  EXPECT_FALSE(GameData::CanGetReward());
  GameData::SetProfile("DailyRewardCollected", std::string_view("0,two,3"));
  EXPECT_EQ(GameData::GetDailyRewardCollected(), (std::vector<int>{0, 3}));
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

TEST_F(ProgressTest, AFreeGiftWithoutAdvertCanBeTakenUntilItsMax) {
  struct Case {
    const char* a;  // taken counts; "" for none
    const char* b;
    bool expected;
  };
  const Case cases[] = {
      {"", "", true},     // fg_a comes first and has no count
      {"0", "", true},    // fg_a's Max is no number: not claimable; fg_b has no count
      {"0", "1", true},   // fg_b below its Max
      {"0", "2", false},  // fg_b at its Max; the advert gift does not count
  };
  for (const Case& c : cases) {
    GameData::UpdateTrait("freegift", "fg_a", std::string_view(c.a));
    GameData::UpdateTrait("freegift", "fg_b", std::string_view(c.b));
    EXPECT_EQ(GameData::FreeGiftCanGetReward(), c.expected) << c.a << " " << c.b;
  }
}

TEST_F(ProgressTest, QuestCountsAndAdverts) {
  EXPECT_FALSE(GameData::GetProfile<std::optional<std::string>>("quest_107"));
  EXPECT_EQ(GameData::GetQuestValue("quest_107"), 0);
  EXPECT_TRUE(GameData::GetProfile<std::optional<std::string>>("quest_107"));  // created
  GameData::AddQuestAmount("quest_107", 3);
  GameData::AddQuestAmount("quest_107", 2);
  EXPECT_EQ(GameData::GetQuestValue("quest_107"), 5);

  GameData::AdCollectAdd();
  GameData::AdCollectAdd();
  EXPECT_EQ(GameData::GetProfile<int>("AdCollectTotal"), 2);
}

TEST_F(ProgressTest, MagicBuffsRenewOnlyForAnAdvertFreeAccountAndTheFifthWaitsForTheOthers) {
  const std::string past = "2000-1-1 00:00:00", future = gamedata::FormatDateTime(now_ + minutes(10));
  for (const char* buff : GameData::kMagicBuffs) {
    GameData::UpdateTrait(buff, "QTY", std::string_view("0"));
    GameData::UpdateTrait(buff, "EXPIRE", std::string_view(future));
  }
  GameData::UpdateTrait("magic_102", "EXPIRE", std::string_view(past));
  GameData::UpdateTrait("magic_105", "EXPIRE", std::string_view(past));

  GameData::CheckMagic();  // not advert-free: nothing changes
  EXPECT_EQ(Buff("magic_102", "EXPIRE"), past);
  EXPECT_EQ(Eval("return #calls"), "0");

  Own("shopitem_magic_remove_ad", {});
  GameData::CheckMagic();
  EXPECT_EQ(Buff("magic_102", "EXPIRE"), gamedata::FormatDateTime(now_ + minutes(30)));
  EXPECT_EQ(Buff("magic_102", "QTY"), "1");
  EXPECT_EQ(Buff("magic_101", "QTY"), "0");
  EXPECT_EQ(Buff("magic_105", "EXPIRE"), past);  // three were running before this check
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 1);
  EXPECT_EQ(Eval("return #calls, calls[1]"), "1 magic");

  GameData::CheckMagic();  // all four run now: only the fifth starts
  EXPECT_EQ(Buff("magic_105", "QTY"), "1");
  EXPECT_EQ(Buff("magic_102", "QTY"), "1");
  EXPECT_EQ(GameData::GetQuestValue("quest_1007"), 2);
  EXPECT_EQ(Eval("return #calls"), "2");

  GameData::CheckMagic();  // everything runs: no call
  EXPECT_EQ(Eval("return #calls"), "2");

  // A buff whose end is no date is left alone, logged.
  LogCapture log;
  At(2024, 3, 5, 13, 0);
  GameData::UpdateTrait("magic_101", "EXPIRE", std::string_view("later"));
  GameData::CheckMagic();
  EXPECT_EQ(Buff("magic_101", "EXPIRE"), "later");
  EXPECT_EQ(Buff("magic_102", "QTY"), "2");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "later"));
}

TEST_F(ProgressTest, TheLevelCurveAndTheScriptsView) {
  const std::pair<int, int> cases[] = {{1, 116}, {2, 118}, {10, 128}, {100, 277}, {600, 2300}, {1000, 4091}};
  for (auto [level, exp] : cases) EXPECT_EQ(GameData::GetAccountLvExp(level), exp) << level;
  ExpectSnippets({
      {"return CS.GameData.GetAccountLvExp(600)", "2300"},
      {"local t = CS.GameData.GetDailyRewardTable() return type(t[10]), t.x", "string nil"},
      {"CS.GameData.AddQuestAmount('quest_110', 2) return CS.GameData.GetQuestValue('quest_110')", "2"},
      {"return CS.GameData.CanGetReward(), CS.GameData.FreeGiftCanGetReward()", "true true"},
  });
}

}  // namespace
}  // namespace moxa::test
