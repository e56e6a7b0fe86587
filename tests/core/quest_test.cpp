// Quests as the scripts use them: typed reads of the definition, the collected and collectible
// states kept in the player's journal, and the registry with its category index.
#include "core/quest.h"
#include "engine/log.h"
#include "tests/core/player_account_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Drives quests from Lua against an account whose clock and journal the tests control. A quest
// carries its definition table, while its collected mark is a number in the journal under the
// quest's ID, so the tests change the journal from C++ and watch the answers in Lua move. The
// snippets of one test share an interpreter: globals such as q, daily and hub pass from one to the
// next, so their order matters. The registry test then covers how QuestHub refuses quests and when
// it renews its category maps.
class QuestTest : public PlayerAccountTest {
 protected:
  void SetUp() override {
    // Goes first because it provides the interpreter and the quest exports that the Lua code below
    // needs.
    PlayerAccountTest::SetUp();
    // Handlers attached with OnChanged raise the global changes, which starts at 0 for each test.
    Eval(R"(
      Quest = CS.MOXA.Quest
      function NewQuest(def) local q = Quest(); q.Definition = def; return q end
      changes = 0
    )");
  }
  double JournalEntry(const std::string& id) { return account_->Journal()->GetProperty<double>(id); }
};

TEST_F(QuestTest, DefinitionIsReadAtEveryAccess) {
  ExpectSnippets({
      {R"(q = NewQuest({ID = "daily_1", Order = 3, Category = "Daily", Group = "G", Prefab = 2, Title = "T",
                       Description = "D", Auto = true, Pin = true, Prerequisite = {"daily_0"},
                       Requirement = {{Tracker = "kills", Threshold = 1}}, Payload = {{Currency = "GLD", Amount = 5}}})
          return q.ID, q.Order, q.Category, q.Group, q.Prefab, q.Title, q.Description, q.Auto, q.Pin)",
       "daily_1 3 Daily G 2 T D true true"},
      {"return q.Prerequisite[1], q.Requirement[1].Threshold, q.Payload[1].Amount", "daily_0 1 5"},
      {"q.Definition.Order = 7.0; q.Definition.Title = nil; return q.Order, q.Title", "7 nil"},
      {"q.Definition = {}; return q.ID, q.Order, q.Category, q.Prefab, q.Auto, q.Pin, q.Requirement, q.Payload",
       "nil 0 nil 0 false false nil nil"},
      // Values of another type read as absent.
      {"q.Definition = {ID = 5, Order = 'x', Auto = 1}; return q.ID, q.Order, q.Auto", "nil 0 false"},
      {"return Quest().ID, Quest().Collected, Quest().Collectible", "nil false false"},
      {"q.Definition = 5", "error: a quest definition must be a table or nil"},
  });
}

TEST_F(QuestTest, CollectedAndCollectibleLiveInTheJournal) {
  // q waits for ten kills, while free has no requirement and is collectible from the start.
  Eval(R"(
    q = NewQuest({ID = "q1", Requirement = {{Tracker = "kills", Threshold = 10}}})
    free = NewQuest({ID = "q2"})
    q:OnChanged("+", function() changes = changes + 1 end)
  )");
  account_->Journal()->SetProperty("kills", 10);
  EXPECT_EQ(Eval("return q.Collected, q.Collectible, free.Collected, free.Collectible"), "false true false true");
  // Half collected: collected, and still collectible while the requirement holds.
  account_->Journal()->SetProperty("q1", 0.5);
  EXPECT_EQ(Eval("return q.Collected, q.Collectible"), "true true");
  account_->Journal()->SetProperty("kills", 9);
  // The entry under q1 is still 0.5: losing the requirement ends collectible but leaves collected
  // as it is.
  EXPECT_EQ(Eval("return q.Collected, q.Collectible"), "true false");
  account_->Journal()->SetProperty("kills", 10);

  // Any value written marks it collected once and for all.
  EXPECT_EQ(Eval("q.Collected = false; return changes, q.Collected, q.Collectible"), "1 true false");
  EXPECT_EQ(JournalEntry("q1"), 1);
  // Writing to a quest that is already collected runs its handler again. free has no handler, so
  // both changes belong to q.
  EXPECT_EQ(Eval("q.Collected = true; free.Collected = nil; return changes, free.Collectible"), "2 false");
  EXPECT_EQ(JournalEntry("q2"), 1);

  // The marks are account data: a persisted account logs them for its save.
  account_->SetPersisted(true);
  EXPECT_EQ(Eval("NewQuest({ID = 'q3'}).Collected = 1; return 0"), "0");
  ASSERT_NE(account_->ChangeLog(), nullptr);
  // The log names the Journal as a whole, not the single quest entry.
  EXPECT_TRUE(account_->ChangeLog()->Contains("Journal"));
}

TEST_F(QuestTest, WithoutAnAccountNothingIsCollectedOrCollectible) {
  // SetUp has inserted an account, so it is taken out before anything is read.
  RemoveAccount();
  engine::LogCapture log;
  ExpectSnippets({
      {R"(q = NewQuest({ID = "q1"}); q:OnChanged("+", function() changes = changes + 1 end)
          return q.Collected, q.Collectible)",
       "false false"},
      {"q.Collected = true; return changes, q.Collected", "0 false"},
  });
  // The write is dropped: the handler does not run and the quest stays uncollected. The error line
  // is the trace it leaves.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no account to mark quest q1 collected"));
}

TEST_F(QuestTest, RegistryAndItsCategoryIndex) {
  // A quest without an ID is refused, while one without a category is kept but appears in no
  // category map. A refused repeat leaves the Daily map as it was. A successful add makes the next
  // GetQuests return a new table, and the old one is not updated, so daily.b stays nil; a script
  // that keeps a map has to ask again to see new quests.
  ExpectSnippets({
      {"return CS.MOXA.QuestHub.Instance == CS.MOXA.QuestHub.Instance", "true"},
      {R"(hub = CS.MOXA.QuestHub()
          a = NewQuest({ID = "a", Category = "Daily", Title = "first"})
          return hub:AddQuest(a), hub:AddQuest(NewQuest({ID = "a", Category = "Daily", Title = "second"})),
                 hub:AddQuest(NewQuest({Category = "Daily"})), hub:AddQuest(NewQuest({ID = "loose"})))",
       "true false false true"},
      // The first of a repeated id stays.
      {"daily = hub:GetQuests('Daily'); return daily.a.Title, daily.a == a, daily.loose", "first true nil"},
      // Same map until a quest is added.
      {"return rawequal(hub:GetQuests('Daily'), daily), hub:GetQuests('Weekly'), hub:GetQuests(nil)", "true nil nil"},
      {"hub:AddQuest(a)  return rawequal(hub:GetQuests('Daily'), daily)", "true"},
      {R"(hub:AddQuest(NewQuest({ID = "b", Category = "Daily"}))
          hub:AddQuest(NewQuest({ID = "w", Category = "Weekly"}))
          local again = hub:GetQuests('Daily')
          return rawequal(again, daily), again.a == a, again.b.ID, daily.b, hub:GetQuests('Weekly').w.ID)",
       "false true b nil w"},
  });
}

}  // namespace
}  // namespace moxa::test
