// Owned items, the profile and the wallet on the sandbox's "Account": templates, lookups,
// the four forms of UpdateTrait and what they log for saving, the signed-in player's own
// account against others, profile reads of every kind, and 64-bit balances.
#include "core/profile.h"
#include "engine/log.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Counts the header's reload signals beside the account's own data, so tests can tell a change
// that was accepted from one that was refused. Balance and Logged look past GameData at the stored
// kind of a value and at what waits to be saved.
class ItemsTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    signal_ = engine::ui::Signals::Subscribe("LobbyHeader", "Reload", [this](const std::string&) { ++signals_; });
  }
  void TearDown() override {
    // The callback captures this, so it has to be gone before the fixture is.
    engine::ui::Signals::Unsubscribe(signal_);
    AccountTest::TearDown();
  }
  // Returns the raw value, since a whole double and an integer can read the same as text and
  // differ just in kind.
  TraitValue Balance(const char* code) { return account_->Wallet()->GetProperty<TraitValue>(code); }
  // A set, so an object changed several times counts once and the order of changes does not
  // matter.
  std::set<std::string> Logged() {
    std::set<std::string> ids;
    for (const auto& e : account_->ChangeLog()->Pending()) ids.insert(e.identifier);
    return ids;
  }
  engine::EventToken signal_ = 0;
  int signals_ = 0;
};

TEST_F(ItemsTest, TemplatesFromTheTables) {
  auto t = std::dynamic_pointer_cast<Trait>(Sandbox::Instance()->Get("w_bow"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetProperty<std::string>("Name"), "w_bow");
  EXPECT_TRUE(t->GetProperty<bool>("Stackable"));
  EXPECT_FALSE(std::dynamic_pointer_cast<Trait>(Sandbox::Instance()->Get("w_odd"))->GetProperty<bool>("Stackable"));
  // A second load is refused by the sandbox and changes nothing.
  GameData::TraitLoad("tbl_weapon_base");
  // Compares pointers, not contents: the object from the first load must still be the one in the
  // sandbox.
  EXPECT_EQ(Sandbox::Instance()->Get("w_bow"), t);
}

// Runs one list of changes against one wallet, checking after each step the return value, the
// signal count and the balance as text.
TEST_F(ItemsTest, Wallet) {
  struct Step {
    const char* code;
    double amount;
    bool ok;
    const char* balance;  // as text after the step
  };
  // The start balances go straight into the wallet object, past UpdateWallet, so they raise no
  // signal and counting begins at 0.
  account_->Wallet()->SetProperty("GLD", std::int64_t{100});
  account_->Wallet()->SetProperty("EXP", std::int64_t{99});
  account_->Wallet()->SetProperty("DIA", std::int64_t{2});
  // Stored as a double and too large for a signed 32-bit integer, so the following steps test both
  // the width and the return to an integer.
  account_->Wallet()->SetProperty("TokenAwake", 3e9);
  // Spending down to exactly 0 is allowed (100 - 100), going to -1 is not (99 - 100), and a change
  // of 0 is refused too. DIA goes from 2 to 2.5 and then to 3, not 3.5: the next change drops the
  // fraction. The last step would end far below zero and leaves the large balance alone.
  const std::vector<Step> steps = {
      {"GLD", -100, true, "0"},
      {"EXP", -100, false, "99"},
      {"DIA", 0, false, "2"},
      {"DIA", 0.5, true, "2.5"},
      {"DIA", 1, true, "3"},
      {"TokenAwake", 1, true, "3000000001"},
      {"TokenAwake", -1e10, false, "3000000001"},
  };
  LogCapture log;
  int expectedSignals = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(GameData::UpdateWallet(std::string_view(s.code), s.amount), s.ok) << s.code << " " << s.amount;
    // A refused change must not redraw the header, so the expected count grows with accepted steps
    // alone.
    expectedSignals += s.ok ? 1 : 0;
    EXPECT_EQ(signals_, expectedSignals) << s.code << " " << s.amount;
    EXPECT_EQ(account_->Wallet()->GetProperty<std::string>(s.code), s.balance) << s.code << " " << s.amount;
  }
  EXPECT_TRUE(log.Contains(LogLevel::Error, "金額不夠"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "金額不可為0"));
  // Whole balances are integers again; a fraction stays a double until the next change.
  EXPECT_EQ(Balance("DIA").kind(), TraitValue::Kind::Integer);
  EXPECT_EQ(Balance("TokenAwake").kind(), TraitValue::Kind::Integer);
  EXPECT_EQ(GameData::GetWallet(std::string_view("TokenAwake")), 3000000001);
  EXPECT_EQ(GameData::GetWallet(std::string_view("Nothing")), 0);

  // Cleared so that the two errors counted below come from the two calls without a code.
  log.Clear();
  EXPECT_EQ(GameData::GetWallet(std::nullopt), 0);
  EXPECT_FALSE(GameData::UpdateWallet(std::nullopt, 5));
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  // Without an "Account" in the sandbox the update returns false and sends no signal. This comes
  // last because GameData can no longer reach the wallet afterwards.
  Sandbox::Instance()->ClearForTests();
  EXPECT_FALSE(GameData::UpdateWallet(std::string_view("GLD"), 5));
  EXPECT_EQ(signals_, expectedSignals);
}

TEST_F(ItemsTest, UpdateTraitForms) {
  // A fixed clock makes the new object's BD predictable: it holds the time of making in Unix
  // seconds.
  rt().clock().SetUtcSource([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1750000000)); });
  // Set before the first update, since the test later reads which changes wait to be saved.
  account_->SetPersisted(true);

  // A template not owned: a new instance whatever QTY and LV were given.
  GameData::UpdateTrait("f_1", 0, 1, "fairy");
  auto fairy = account_->FindExisting("f_1");
  ASSERT_TRUE(fairy);
  EXPECT_EQ(fairy->GetProperty<std::string>("TYPE"), "fairy");
  for (const char* key : {"QTY", "LV"}) EXPECT_EQ(fairy->GetProperty<double>(key), 1) << key;
  for (const char* key : {"USE", "POS"}) EXPECT_EQ(fairy->GetProperty<double>(key), 0) << key;
  EXPECT_EQ(fairy->GetProperty<double>("BD"), 1750000000.0);
  // Owned: QTY grows by QTY, LV becomes LV when it is above 0.
  fairy->SetProperty("LV", 4);
  GameData::UpdateTrait("f_1", 0, 1, "fairy");
  EXPECT_EQ(fairy->GetProperty<double>("QTY"), 1);
  EXPECT_EQ(fairy->GetProperty<double>("LV"), 1);
  // QTY goes from 1 to 3, and an LV of 0 means no change, not level 0.
  GameData::UpdateTrait("f_1", 2, 0, "fairy");
  EXPECT_EQ(fairy->GetProperty<double>("QTY"), 3);
  EXPECT_EQ(fairy->GetProperty<double>("LV"), 1);

  // By identifier: made empty when missing, then the value.
  GameData::UpdateTrait("train", "ATK", std::int64_t{5});
  GameData::UpdateTrait("train", "Note", std::string_view("fast"));
  auto train = std::dynamic_pointer_cast<Trait>(account_->Get("train"));
  ASSERT_TRUE(train);
  EXPECT_EQ(train->GetProperty<TraitValue>("ATK").kind(), TraitValue::Kind::Integer);
  EXPECT_EQ(train->GetProperty<std::string>("Note"), "fast");

  // By JSON: an owned identifier in place; numbers as doubles, other texts as texts.
  std::string fairyId = *fairy->Identifier();
  // The text "7" reads as a number and is stored as the double 7, while "x1" does not and stays
  // text.
  GameData::UpdateTrait(fairyId, JSONNode{{"LV", "7"}, {"TAG", "x1"}, {"USE", 1}});
  EXPECT_EQ(fairy->GetProperty<TraitValue>("LV").kind(), TraitValue::Kind::Number);
  EXPECT_EQ(fairy->GetProperty<double>("LV"), 7);
  EXPECT_EQ(fairy->GetProperty<std::string>("TAG"), "x1");
  EXPECT_EQ(account_->Count(), 2);  // no profile was made on the way

  // Only what was touched waits to be saved.
  EXPECT_EQ(Logged(), (std::set<std::string>{fairyId, "train"}));

  // An unknown id in either form and an empty id are logged and change nothing, so the set of
  // waiting objects is the same as before.
  LogCapture log;
  GameData::UpdateTrait("nothing", JSONNode{{"LV", 1}});
  GameData::UpdateTrait("nothing", 1, 1, "fairy");
  GameData::UpdateTrait("", 1, 1, "fairy");
  EXPECT_TRUE(log.Contains("無此模版資料 Id: nothing"));
  EXPECT_TRUE(log.Contains("ID 不可為空"));
  EXPECT_EQ(Logged(), (std::set<std::string>{fairyId, "train"}));
}

TEST_F(ItemsTest, OnlyTheSignedInAccountGetsNewObjects) {
  // An account of another player held as "Account": nothing is made in it.
  account_->Profile()->SetPID("someone-else");
  // The second argument asks for the object to be made when missing; in another player's account
  // the answer is null instead.
  EXPECT_EQ(GameData::GetTrait("train", true), nullptr);
  GameData::UpdateTrait("train", "ATK", std::int64_t{5});
  EXPECT_EQ(account_->Get("train"), nullptr);
  EXPECT_FALSE(GameData::IsOwnAccount(*account_));
}

TEST_F(ItemsTest, TemplatesOfImportedAccountsAreNotUsed) {
  auto imported = std::make_shared<Account>();
  auto only = std::make_shared<Trait>();
  only->SetIdentifier(std::string("imp_only"));
  imported->Insert(only);
  imported->Profile()->SetPID("pid-2");
  Sandbox::Instance()->Insert("pid-2", imported);
  // The sandbox's own lookup does reach into the imported account, so FindTemplate has to rule
  // such finds out itself.
  ASSERT_EQ(Sandbox::Instance()->Get("imp_only"), only);

  int before = account_->Count();
  // Both the JSON and the counted form have to refuse, or an item of another player would become a
  // template for this one.
  GameData::UpdateTrait("imp_only", JSONNode{{"QTY", 1}});
  GameData::UpdateTrait("imp_only", 1, 1, "weapon");
  EXPECT_EQ(account_->Count(), before);
  EXPECT_EQ(GameData::FindTemplate("imp_only"), nullptr);
  // The counter-check: a template loaded from a table is still found.
  EXPECT_TRUE(GameData::FindTemplate("w_bow"));
}

// Two bows of one template, one in use and one not, plus a sword in use keep template id,
// identifier and property filters apart.
TEST_F(ItemsTest, LookupsAndValues) {
  auto first = Own("w_bow", {{"TYPE", "weapon"}, {"USE", 1}, {"LV", 2}});
  auto second = Own("w_bow", {{"TYPE", "weapon"}, {"USE", 0}});
  auto sword = Own("w_sword", {{"TYPE", "weapon"}, {"USE", 1}});
  // With two instances of the template, the one inserted first is returned.
  EXPECT_EQ(GameData::GetIdentifierFromId("w_bow"), first->Identifier());
  EXPECT_EQ(GameData::GetIdentifierFromId("w_odd"), std::nullopt);
  EXPECT_TRUE(GameData::CheckExistingFromId("w_sword"));
  EXPECT_TRUE(GameData::CheckExisting(*second->Identifier()));
  // CheckExisting takes an identifier, so a template id gives false although two such bows are
  // owned.
  EXPECT_FALSE(GameData::CheckExisting("w_bow"));

  // Inherited from the template, unset on both, and no such object.
  EXPECT_EQ(GameData::GetTraitValue(*first->Identifier(), "Name"), "w_bow");
  EXPECT_EQ(GameData::GetTraitValue(*first->Identifier(), "LV"), "2");
  // A property unset on an existing object gives nullopt, whereas a missing object gives an empty
  // text and a warning. Callers can tell the two cases apart.
  EXPECT_EQ(GameData::GetTraitValue(*first->Identifier(), "Nope"), std::nullopt);
  LogCapture log;
  EXPECT_EQ(GameData::GetTraitValue("missing", "LV"), "");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "GetTraitValue: Identifier:missing"));
  EXPECT_EQ(GameData::GetTraitValue("", "LV"), "");

  auto ids = [](const JSONNode& list) {
    std::string out;
    for (const auto& e : list) out += e.value("id", "") + " ";
    return out;
  };
  EXPECT_EQ(ids(GameData::GetTraitKeywordMatchVal("TYPE", "weapon")), "w_bow w_bow w_sword ");
  // The second pair narrows the list: the bow with USE 0 drops out. The number 1 and the text "1"
  // find the same objects.
  EXPECT_EQ(ids(GameData::GetTraitKeywordMatchVal("TYPE", "weapon", "USE", 1)), "w_bow w_sword ");
  EXPECT_EQ(ids(GameData::GetTraitKeywordMatchVal("TYPE", "weapon", "USE", std::string_view("1"))), "w_bow w_sword ");
  // Index 1 is the sword because the unused bow between them was filtered out.
  EXPECT_EQ(GameData::GetTraitKeywordMatchVal("TYPE", "weapon", "USE", 1)[1].value("identifier", ""),
            *sword->Identifier());

  // The level was set on the instance and its template has none, so after the deletion nothing is
  // left to inherit.
  GameData::DeleteTraitProperty(*first->Identifier(), "LV");
  EXPECT_EQ(GameData::GetTraitValue(*first->Identifier(), "LV"), std::nullopt);
  EXPECT_TRUE(GameData::DeleteIdentifier(std::string_view(*second->Identifier())));
  // The object is already gone, so the same call now reports false.
  EXPECT_FALSE(GameData::DeleteIdentifier(std::string_view(*second->Identifier())));
  EXPECT_FALSE(GameData::DeleteIdentifier(std::nullopt));
}

// One stored value can be read as several types, so each line pairs a kind of value with the type
// asked for.
TEST_F(ItemsTest, ProfileValues) {
  auto profile = account_->Profile();
  profile->SetProperty("Int", std::int64_t{7});
  profile->SetProperty("Half", 2.5);
  profile->SetProperty("Odd", 3.5);
  profile->SetProperty("Digits", "12");
  profile->SetProperty("Word", "twelve");
  EXPECT_EQ(GameData::GetProfile<int>("Int"), 7);
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, so neither cutting off nor
  // rounding up would pass both checks.
  EXPECT_EQ(GameData::GetProfile<int>("Half"), 2);
  EXPECT_EQ(GameData::GetProfile<int>("Odd"), 4);
  EXPECT_EQ(GameData::GetProfile<int>("Digits"), 12);
  EXPECT_EQ(GameData::GetProfile<int>("Unset"), 0);
  EXPECT_EQ(GameData::GetProfile<std::string>("Int"), "7");
  EXPECT_EQ(GameData::GetProfile<std::string>("Half"), "2.5");
  // Read as int, an unset key cannot be told from a stored 0; the optional form keeps that
  // difference.
  EXPECT_EQ(GameData::GetProfile<std::optional<std::string>>("Unset"), std::nullopt);
  EXPECT_EQ(GameData::GetProfile<TraitValue>("Word").AsString(), "twelve");
  LogCapture log;
  // A text that is no number gives 0 like an unset key, but with an error in the log.
  EXPECT_EQ(GameData::GetProfile<int>("Word"), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);

  GameData::SetProfile("Name", std::string_view("Ada"));
  GameData::SetProfile("SCORE", std::int64_t{3});
  EXPECT_EQ(profile->GetProperty<std::string>("Name"), "Ada");
  EXPECT_EQ(profile->GetProperty<TraitValue>("SCORE").kind(), TraitValue::Kind::Integer);
  log.Clear();
  // An empty key is refused with an error and must not be stored under the empty name either.
  GameData::SetProfile("", std::int64_t{3});
  EXPECT_TRUE(log.Contains(LogLevel::Error, "key 不可為空"));
  EXPECT_FALSE(profile->HasOwnProperty(""));
}

TEST_F(ItemsTest, ThroughTheScripts) {
  account_->Profile()->SetProperty("LV", std::int64_t{12});
  // The snippets share one interpreter and one account, so their order matters: the list of
  // weapons has its single entry because an earlier snippet made w_sword. Lists start at 1 on the
  // Lua side, a missing profile value is nil, and a whole number stays an integer.
  ExpectSnippets({
      {"return CS.GameData.GetProfile('LV'), CS.GameData.GetProfile('Nothing')", "12 nil"},
      {"CS.GameData.SetProfile('Name', 'Ada') CS.GameData.SetProfile('STAR', 3) "
       "return CS.GameData.GetProfile('Name'), math.type(CS.GameData.GetProfile('STAR'))",
       "Ada integer"},
      {"return CS.GameData.UpdateWallet('GLD', 30), CS.GameData.UpdateWallet('GLD', -31), CS.GameData.GetWallet('GLD')",
       "true false 30"},
      {"CS.GameData.UpdateTrait('w_sword', { TYPE = 'weapon', LV = 2 }) "
       "return CS.GameData.GetTraitValue(CS.GameData.GetIdentifierFromId('w_sword'), 'LV')",
       "2"},
      {"CS.GameData.UpdateTrait('train', 'ATK', 4) return CS.GameData.GetTraitValue('train', 'ATK')", "4"},
      {"return #CS.GameData.GetTraitKeywordMatchVal('TYPE', 'weapon'), "
       "CS.GameData.GetTraitKeywordMatchVal('TYPE', 'weapon')[1].id",
       "1 w_sword"},
      {"CS.HeroData.UpdateHero('h_bow', 0, 0, 0, 0) local h = CS.HeroData.OwnedHero.h_bow "
       "return h.HeroId, h.Owned, h.Rarity, CS.HeroData.UnownedHero.h_sword.LV",
       "h_bow true SS 3"},
      {"CS.HeroData.AddHeroToTeam('h_bow', 1, 1) return CS.HeroData.TeamHero['1-1']", "h_bow"},
  });
  // The snippets make two wallet changes: 30 is accepted and -31 is refused, since it would leave
  // -1. One signal is therefore expected.
  EXPECT_EQ(signals_, 1);
}

}  // namespace
}  // namespace moxa::test
