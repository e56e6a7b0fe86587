// Requirement conditions against the player's account on a fixed clock, as the scripts call
// them: the condition table, time windows, status queries and script functions, the progress
// and purchase-limit texts, bad input, and no account at all.
#include "engine/log.h"
#include "tests/core/player_account_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

class RequirementTest : public PlayerAccountTest {
 protected:
  void SetUp() override {
    PlayerAccountTest::SetUp();
    account_->Journal()->SetProperty("kills", 9);
    account_->Journal()->SetProperty("bought", 2);
    account_->Wallet()->SetProperty("GLD", 100.0);
    env().SetGlobal("now", kNow);
    Eval(R"(
      V = CS.MOXA.Requirement.Validate
      Rules = { Yes = function() return true end, No = function() return false end,
                Nothing = function() end, One = function() return 1 end }
      CS.MOXA.Requirement.RegisterStatusQuery("arena", function() return 2 end)
    )");
  }
};

TEST_F(RequirementTest, ConditionTable) {
  ExpectSnippets({
      // Nothing to meet.
      {"return V(nil)", "true"},
      {"return V({})", "true"},
      // Journal trackers; a caller's parameter of the same name wins.
      {"return V({{Tracker = 'kills', Threshold = 10}})", "false"},
      {"return V({{Tracker = 'kills', Threshold = 9}})", "true"},
      {"return V({{Tracker = 'kills', Threshold = 10}}, {kills = 10})", "true"},
      {"return V({{Tracker = 'kills', Threshold = 9}}, {kills = 0})", "false"},
      {"return V({{Tracker = 'kills', Threshold = 9}}, {other = 0})", "true"},
      {"return V({{Tracker = 'absent', Equal = 0}})", "true"},
      // "Limit" holds below it.
      {"return V({{Tracker = 'bought', Limit = 3}}, {bought = 0})", "true"},
      {"return V({{Tracker = 'bought', Limit = 3}}, {bought = 2})", "true"},
      {"return V({{Tracker = 'bought', Limit = 3}}, {bought = 3})", "false"},
      // Wallet; it comes before the tracker and before the window.
      {"return V({{Currency = 'GLD', Limit = 100}})", "false"},
      {"return V({{Currency = 'GLD', Equal = 100, Threshold = 100, Limit = 101}})", "true"},
      {"return V({{Currency = 'DIA', Equal = 0}})", "true"},
      {"return V({{Currency = 'GLD', Tracker = 'kills', Threshold = 10}})", "true"},
      {"return V({{Currency = 'GLD', Onset = now + 1000, Threshold = 100}})", "true"},
      // No value source: the value is 0.
      {"return V({{Equal = 1}})", "false"},
      {"return V({{Equal = 0}})", "true"},
      // Every condition must hold.
      {"return V({{Tracker = 'kills', Threshold = 1}, {Currency = 'GLD', Threshold = 101}})", "false"},
      {"return V({{Tracker = 'kills', Threshold = 1}, {Currency = 'GLD', Threshold = 100}})", "true"},
      // Status queries.
      {"return V({{Status = 'arena', Equal = 2}})", "true"},
      {"return V({{Status = 'arena', Threshold = 3}})", "false"},
      {"return V({{Status = 'unknown', Equal = 0}})", "true"},
      {"return V({{Status = 'unknown', Equal = 1}})", "false"},
      // Script functions decide alone: only a boolean true holds.
      {"return V({{Script = 'Rules.Yes', Threshold = 100}})", "true"},
      {"return V({{Script = 'Rules.No'}})", "false"},
      {"return V({{Script = 'Rules.Nothing'}})", "false"},
      {"return V({{Script = 'Rules.One'}})", "false"},
      {"return V({{Script = 'Rules.Missing'}})", "false"},
      {"return V({{Script = 'Rules.Yes'}, {Script = 'Rules.No'}})", "false"},
  });
}

TEST_F(RequirementTest, TimeWindowsOnTheFixedClock) {
  ExpectSnippets({
      // Without "Duration" only the very second of the onset holds.
      {"return V({{Onset = now}})", "true"},
      {"return V({{Onset = now - 1}})", "false"},
      // Both bounds are inclusive.
      {"return V({{Onset = now - 50, Duration = 50}})", "true"},
      {"return V({{Onset = now - 51, Duration = 50}})", "false"},
      {"return V({{Onset = now - 100, Duration = 50}})", "false"},
      // Repeating: elapsed 100 is 20 into the second period of 80.
      {"return V({{Onset = now - 100, Duration = 50, Interval = 80}})", "true"},
      {"return V({{Onset = now - 170, Duration = 10, Interval = 80}})", "true"},
      {"return V({{Onset = now - 171, Duration = 10, Interval = 80}})", "false"},
      {"return V({{Onset = now - 100, Duration = 50, Interval = 0}})", "false"},
      // Before the onset nothing holds, repeating or not.
      {"return V({{Onset = now + 10, Duration = 50}})", "false"},
      {"return V({{Onset = now + 10, Duration = 50, Interval = 80}})", "false"},
      // Fractional seconds are rounded to the nearest whole second, halves to even.
      {"return V({{Onset = now - 100.4, Duration = 100}})", "true"},
      {"return V({{Onset = now - 100.6, Duration = 100}})", "false"},
      {"return V({{Onset = now - 0.5}})", "true"},
      {"return V({{Onset = now - 1.5, Duration = 1}})", "false"},
      // Value tests do not apply to a window.
      {"return V({{Onset = now, Equal = 5}})", "true"},
  });
  // The clock is the engine's wall clock: an hour later the first window is closed.
  rt().clock().SetUtcSource([] { return std::chrono::system_clock::time_point(std::chrono::seconds(kNow + 3600)); });
  EXPECT_EQ(Eval("return V({{Onset = now, Duration = 3599}}), V({{Onset = now, Duration = 100, Interval = 1800}})"),
            "false true");
  // Far-off onsets do not overflow into a window.
  EXPECT_FALSE(Requirement::InWindow(std::numeric_limits<std::int64_t>::min(), 10, 0, kNow));
  EXPECT_FALSE(Requirement::InWindow(std::numeric_limits<std::int64_t>::max(), 10, -1, -kNow));
  EXPECT_TRUE(Requirement::InWindow(kNow - 5, 10, -1, kNow));
}

TEST_F(RequirementTest, StatusQueriesAndTheirMissingOnes) {
  engine::LogCapture log;
  EXPECT_EQ(Eval("return V({{Status = 'unknown', Threshold = 0}})"), "true");
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "<Requirement.Validate> No query function for status variable unknown."));
  // A second registration under a name replaces the first.
  EXPECT_EQ(Eval(R"(
    CS.MOXA.Requirement.RegisterStatusQuery("arena", function() return 7 end)
    return V({{Status = 'arena', Equal = 7}}), V({{Status = 'arena', Equal = 2}}))"),
            "true false");
  // A script error inside a query or a script function reaches the caller.
  EXPECT_NE(Eval(R"(
    CS.MOXA.Requirement.RegisterStatusQuery("broken", function() error("no arena today") end)
    return V({{Status = 'broken'}}))")
                .find("no arena today"),
            std::string::npos);
}

TEST_F(RequirementTest, ProgressAndLimitTexts) {
  ExpectSnippets({
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, {{Tracker = 'bought', Threshold = 10}})", "true 2 / 10 0.2"},
      // The first condition with a value and a threshold; windows and scripts have no value,
      // and parameters play no part.
      {"return CS.MOXA.Requirement.ToProgressTuple('{0}-{1}', {{Onset = now, Threshold = 1}, "
       "{Script = 'Rules.Yes', Threshold = 1}, {Currency = 'GLD'}, {Tracker = 'kills', Threshold = 12}})",
       "true 9-12 0.75"},
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, {{Status = 'arena', Threshold = 4}})", "true 2 / 4 0.5"},
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, {{Status = 'unknown', Threshold = 4}})", "false  0"},
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, {{Tracker = 'kills'}})", "false  0"},
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, nil)", "false  0"},
      // Without a term of that name the key itself is the text.
      {"return CS.MOXA.Requirement.ToLimitString({{Tracker = 'bought', Limit = 5}})",
       "UI/Label/Composite/PurchaseLimit"},
      {"return CS.MOXA.Requirement.ToLimitString({{Tracker = 'bought'}})", "nil"},
      {"return CS.MOXA.Requirement.ToLimitString(nil)", "nil"},
      {"return CS.MOXA.Requirement.IsPinned({{Tracker = 'bought', Limit = 5}})", "false"},
  });
  auto& terms = LocalizationTerms::Instance();
  ASSERT_TRUE(
      terms.ImportCsv("Key,Type,Desc,EN\n"
                      "UI/Label/Composite/PurchaseLimit,Text,,{0} of {1} left\n"
                      "{0:0.} / {1:0.},Text,,{0:0.}/{1:0.} done\n"));
  terms.SetCurrentLanguage("EN");
  ExpectSnippets({
      // What is left, and the limit as written.
      {"return CS.MOXA.Requirement.ToLimitString({{Tracker = 'bought', Limit = 5}})", "3 of 5 left"},
      {"return CS.MOXA.Requirement.ToLimitString({{Currency = 'GLD', Threshold = 1}, {Limit = 4}})", "4 of 4 left"},
      // The default format is itself a term key.
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, {{Tracker = 'bought', Threshold = 10}})", "true 2/10 done 0.2"},
  });
}

TEST_F(RequirementTest, BadInputFailsItsConditionWithAnErrorLine) {
  engine::LogCapture log;
  ExpectSnippets({
      {"return V({5})", "false"},
      {"return V({{Tracker = 5, Threshold = 0}})", "false"},
      {"return V({{Tracker = 'kills', Threshold = '1'}})", "false"},
      {"return V({{Onset = 'today'}})", "false"},
      {"return V({{Script = true}})", "false"},
      {"return V(42)", "error: a requirement must be a table or nil"},
      {"return V({}, {kills = 'many'})", "error: the parameters must map names to numbers"},
  });
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "condition 1 is not a table"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Tracker\" must be text"));
}

TEST_F(RequirementTest, WithoutAnAccountNoConditionIsMet) {
  RemoveAccount();
  ExpectSnippets({
      // Nothing to meet is met: a quest without a requirement stays collectible.
      {"return V(nil)", "true"},
      {"return V({})", "true"},
      {"return V({{Tracker = 'kills', Threshold = 1}}, {kills = 5})", "false"},
      {"return V({{Script = 'Rules.Yes'}})", "false"},
      {"return CS.MOXA.Requirement.ToProgressTuple(nil, {{Tracker = 'kills', Threshold = 10}})", "false  0"},
      {"return CS.MOXA.Requirement.ToLimitString({{Limit = 5}})", "nil"},
  });
}

TEST_F(RequirementTest, ReadingTheJournalMakesOneOnAPersistedAccount) {
  auto fresh = std::make_shared<Account>();
  RemoveAccount();
  ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), fresh));
  fresh->SetPersisted(true);
  EXPECT_EQ(Eval("return V({{Tracker = 'kills', Equal = 0}})"), "true");
  EXPECT_NE(fresh->Get(std::string_view("Journal")), nullptr);
  ASSERT_NE(fresh->ChangeLog(), nullptr);
  EXPECT_TRUE(fresh->ChangeLog()->Contains("Journal"));
}

}  // namespace
}  // namespace moxa::test
