// The account's store, its change log through insert, change, delete and the save batches,
// the well-known objects, the search by template and item consumption.
#include "core/account.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using moxa::Account;
using moxa::AccountChangeLog;
using moxa::AccountExtension;
using moxa::Kernel;
using moxa::KernelPtr;
using moxa::Sandbox;
using moxa::Trait;

// The identifier is set before any insert, because an account refuses an object without one and
// treats a later change as a rename. The parent acts as the item's template, through which an
// account finds the item by the template's identifier.
std::shared_ptr<Trait> MakeTrait(const std::string& id, std::shared_ptr<Trait> parent = nullptr) {
  auto t = std::make_shared<Trait>();
  t->SetIdentifier(id);
  if (parent) t->SetParent(std::move(parent));
  return t;
}

// What a batch would send: "id=<object's Name>" for held objects, "id=-" for deletions.
std::string Rows(const AccountChangeLog::Batch& batch) {
  std::string out;
  for (const auto& r : batch.rows) {
    if (!out.empty()) out += " ";
    // A trait without a Name prints as "b=", which is not the "b=-" of a deletion; a held object
    // of another class prints as "object".
    auto t = std::dynamic_pointer_cast<Trait>(r.object);
    out += r.identifier + "=" + (r.object ? (t ? t->GetProperty<std::string>("Name") : "object") : "-");
  }
  return out;
}

// The sandbox is one shared instance, so it is emptied on both sides of a test: templates and
// accounts left in it would otherwise be found by the next one. The Lua base is set up first and
// torn down last, around the clearing.
class AccountTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    Sandbox::Instance()->ClearForTests();
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    LuaTest::TearDown();
  }
};

// The cases rest on one rule: the log keeps identifiers, not objects or values, and each
// identifier is looked up in the account when the batch is taken. An identifier that then finds
// nothing becomes a deletion row.
TEST_F(AccountTest, ChangeLogThroughSavesTable) {
  struct Case {
    const char* name;
    std::function<void(Account&)> act;
    const char* sent;  // rows of the batch taken after the act; "" when none is taken
  };
  // Every case starts from a persisted account holding "a" (Name "A1") with nothing logged.
  const std::vector<Case> cases = {
      {"insert", [](Account& acc) { acc.Insert(MakeTrait("b")); }, "b="},
      {"change", [](Account& acc) { std::static_pointer_cast<Trait>(acc.Get("a"))->SetProperty("Name", "A2"); },
       "a=A2"},
      {"two changes log once",
       [](Account& acc) {
         auto a = std::static_pointer_cast<Trait>(acc.Get("a"));
         a->SetProperty("Name", "A2");
         // Both changes log the identifier "a", which is kept once, so the batch has a single row.
         a->SetProperty("LV", 3);
       },
       "a=A2"},
      {"delete", [](Account& acc) { acc.Delete(acc.Get("a")); }, "a=-"},
      {"delete then re-insert sends the new object",
       [](Account& acc) {
         acc.Delete(acc.Get("a"));
         auto fresh = MakeTrait("a");
         fresh->SetProperty("Name", "fresh");
         // The row for "a" was logged by the deletion, but the lookup at batch time finds the new
         // object under it.
         acc.Insert(fresh);
       },
       "a=fresh"},
      {"insert then delete sends the deletion",
       [](Account& acc) {
         auto b = MakeTrait("b");
         acc.Insert(b);
         // The two do not cancel out: "b" stays logged and goes out as a deletion, though it was
         // never sent before.
         acc.Delete(b);
       },
       "b=-"},
      {"a deleted trait's change sends the deletion again",
       [](Account& acc) {
         auto a = std::static_pointer_cast<Trait>(acc.Get("a"));
         acc.Delete(a);
         auto batch = acc.TakeSaveBatch();
         // Without the confirmation this batch would stay outstanding, and the one taken after the
         // act would be refused.
         acc.ChangeLog()->Confirm(batch->id);
         // The trait is still watched after its deletion, so the change logs "a" again, and with
         // no object under that key the row is a deletion.
         a->SetProperty("Name", "ghost");
       },
       "a=-"},
      {"a rename moves the object: the old key goes, the new one comes",
       [](Account& acc) { acc.Get("a")->SetIdentifier(std::string("a2")); }, "a=- a2=A1"},
      {"a rename and then a change",
       [](Account& acc) {
         auto a = std::static_pointer_cast<Trait>(acc.Get("a"));
         a->SetIdentifier(std::string("a2"));
         // The change is logged under the new identifier, so the old key's row remains a deletion.
         a->SetProperty("Name", "A2");
       },
       "a=- a2=A2"},
      {"a change and then a rename",
       [](Account& acc) {
         auto a = std::static_pointer_cast<Trait>(acc.Get("a"));
         a->SetProperty("Name", "A2");
         // "a" is already in the log from the change; after the rename it finds nothing, so the
         // same entry now sends the deletion.
         a->SetIdentifier(std::string("a2"));
       },
       "a=- a2=A2"},
      {"a deleted object's rename is its own business",
       [](Account& acc) {
         auto a = acc.Get("a");
         acc.Delete(a);
         // The account no longer holds the object, so no row for "a2" may appear.
         a->SetIdentifier(std::string("a2"));
       },
       "a=-"},
      {"DeleteProperties and SetParent log nothing",
       [](Account& acc) {
         auto a = std::static_pointer_cast<Trait>(acc.Get("a"));
         a->DeleteProperties();
         a->SetParent(MakeTrait("tpl"));
       },
       ""},
      {"nested object changes log nothing",
       [](Account& acc) {
         auto inner = MakeTrait("inner");
         std::static_pointer_cast<Trait>(acc.Get("a"))->SetProperty("Sub", inner);
         acc.TakeSaveBatch();  // the holder's own write
         // The holder's write has to be confirmed, or an empty result below could merely mean that
         // a batch is still out. With none outstanding, 0 stands in for the id.
         acc.ChangeLog()->Confirm(acc.ChangeLog()->Outstanding() ? acc.ChangeLog()->Outstanding()->id : 0);
         inner->SetProperty("Name", "x");
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Account acc;
    auto a = MakeTrait("a");
    a->SetProperty("Name", "A1");
    // Inserted before the account is persisted, so that neither the insert nor the name shows up
    // in the rows.
    acc.Insert(a);
    acc.SetPersisted(true);
    c.act(acc);
    auto batch = acc.TakeSaveBatch();
    EXPECT_EQ(batch ? Rows(*batch) : "", c.sent);
  }
}

// Follows identifiers through the whole cycle: from the log into the outstanding batch, back to
// the log after a failed save, and out for good once confirmed.
TEST_F(AccountTest, BatchesOutstandingConfirmedAndPutBack) {
  Account acc;
  acc.SetPersisted(true);
  auto a = MakeTrait("a"), b = MakeTrait("b"), c = MakeTrait("c");
  a->SetProperty("Name", "A1");
  acc.Insert(a);
  acc.Insert(b);
  auto first = acc.TakeSaveBatch();
  ASSERT_TRUE(first);
  EXPECT_EQ(Rows(*first), "a=A1 b=");
  // Taking a batch moves its identifiers out of the log, which is then free to collect later
  // changes.
  EXPECT_TRUE(acc.ChangeLog()->Empty());

  // While the batch is out, changes wait for the next one and no second batch is taken.
  a->SetProperty("Name", "A2");
  acc.Insert(c);
  EXPECT_FALSE(acc.TakeSaveBatch());
  // "a" and "c" wait here, although "a" is also part of the batch that is out.
  EXPECT_EQ(acc.ChangeLog()->Size(), 2u);

  // The save failed: its identifiers come back first, each once; the next batch resolves
  // them afresh.
  EXPECT_FALSE(acc.ChangeLog()->PutBack(first->id + 1));
  // Only the id of the outstanding batch is accepted; a mismatched one changes nothing.
  EXPECT_TRUE(acc.ChangeLog()->PutBack(first->id));
  acc.Delete(b);
  auto second = acc.TakeSaveBatch();
  ASSERT_TRUE(second);
  // The returned "a" and "b" come before the waiting "c", and "a", present on both sides, appears
  // once. The values are those of now: A2 instead of A1, and "b" as deleted.
  EXPECT_EQ(Rows(*second), "a=A2 b=- c=");

  // Confirmed: nothing comes back; only later changes are sent.
  EXPECT_TRUE(acc.ChangeLog()->Confirm(second->id));
  // The first confirmation left no batch outstanding, so the same id is refused the second time.
  EXPECT_FALSE(acc.ChangeLog()->Confirm(second->id));
  EXPECT_FALSE(acc.TakeSaveBatch());
  c->SetProperty("Name", "C1");
  auto third = acc.TakeSaveBatch();
  ASSERT_TRUE(third);
  EXPECT_EQ(Rows(*third), "c=C1");
}

TEST_F(AccountTest, NothingIsLoggedBeforePersistedAndPersistedStays) {
  Account acc;
  auto a = MakeTrait("a");
  acc.Insert(a);
  a->SetProperty("Name", "x");
  acc.Delete(a);
  acc.Insert(a);
  EXPECT_FALSE(acc.Persisted());
  EXPECT_EQ(acc.ChangeLog(), nullptr);
  EXPECT_FALSE(acc.TakeSaveBatch());
  acc.SetPersisted(true);
  // The log begins empty: what the account already holds counts as saved.
  EXPECT_TRUE(acc.ChangeLog()->Empty());
  acc.SetPersisted(false);
  EXPECT_TRUE(acc.Persisted());
  // A trait inserted twice (after a delete) is watched once.
  int events = 0;
  acc.OnCollectionChanged.Subscribe([&] { ++events; });
  a->SetProperty("Name", "y");
  EXPECT_EQ(acc.ChangeLog()->Size(), 1u);
  // One subscription remains after insert, delete and insert again; a second would handle every
  // change twice.
  EXPECT_EQ(a->OnPropertyChanged.Count(), 1u);
  // A property change goes to the change log but is no change of the collection.
  EXPECT_EQ(events, 0);
}

TEST_F(AccountTest, RefusedInsertsAndIndexAccess) {
  engine::LogCapture log;
  Account acc;
  acc.SetPersisted(true);
  EXPECT_FALSE(acc.Insert(nullptr));
  EXPECT_FALSE(acc.Insert(std::make_shared<Trait>()));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, Account::kNullInsert));
  auto a = MakeTrait("a");
  ASSERT_TRUE(acc.Insert(a));
  acc.TakeSaveBatch();
  // Clears the log of the first insert, so that the check below shows whether the refused
  // duplicate logged anything.
  acc.ChangeLog()->Confirm(acc.ChangeLog()->Outstanding()->id);
  EXPECT_FALSE(acc.Insert(MakeTrait("a")));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<MOXA.Account> Attempt to insert duplicate object a"));
  EXPECT_TRUE(acc.ChangeLog()->Empty());
  EXPECT_EQ(acc.Get("a"), a);

  acc.Insert(MakeTrait("b"));
  acc.Insert(MakeTrait("c"));
  acc.Delete(acc.Get("b"));
  acc.Insert(MakeTrait("d"));
  ASSERT_EQ(acc.Count(), 3);
  std::vector<std::string> ids;
  for (int i = 0; i < acc.Count(); ++i) ids.push_back(*acc.Item(i)->Identifier());
  // Deletion closes the gap and a new object goes to the end: "d" does not take the place of "b".
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(acc.Item(3), nullptr);
  EXPECT_EQ(acc.Item(-1), nullptr);
  EXPECT_EQ(acc.Get(std::optional<std::string>()), nullptr);
  EXPECT_FALSE(acc.Delete(nullptr));
  EXPECT_FALSE(acc.Delete(MakeTrait("zz")));
}

TEST_F(AccountTest, WellKnownObjectsAreMadeOnDemand) {
  Account acc;
  acc.SetPersisted(true);
  int events = 0;
  acc.OnCollectionChanged.Subscribe([&] { ++events; });
  auto wallet = acc.Wallet();
  EXPECT_EQ(*wallet->Identifier(), "Wallet");
  EXPECT_EQ(acc.Wallet(), wallet);
  // Two reads, one event: the first makes and inserts the wallet, the second finds it.
  EXPECT_EQ(events, 1);
  EXPECT_TRUE(acc.ChangeLog()->Contains("Wallet"));
  auto profile = acc.Profile();
  EXPECT_TRUE(profile->Is<moxa::Profile>());
  EXPECT_EQ(acc.Get("Profile"), profile);

  // Another class under the name: the made object is handed out unregistered.
  Account other;
  // A plain kernel takes the name first, so the typed journal cannot be registered under it and
  // the holder of the key stays as it was.
  auto plain = std::make_shared<Kernel>();
  plain->SetIdentifier("Journal");
  other.Insert(plain);
  engine::LogCapture log;
  auto journal = other.Journal();
  EXPECT_NE(KernelPtr(journal), plain);
  EXPECT_EQ(other.Get("Journal"), plain);
  EXPECT_TRUE(log.Contains("duplicate object Journal"));
}

TEST_F(AccountTest, FindExistingAndItemConsumption) {
  auto potion = MakeTrait("potion");
  potion->SetProperty("Stackable", true);
  auto sword = MakeTrait("sword");
  Sandbox::Instance()->Insert(potion);
  Sandbox::Instance()->Insert(sword);

  auto held = std::make_shared<Account>();
  held->SetIdentifier("Account");
  Sandbox::Instance()->Insert(held);
  Account& acc = *held;
  acc.Insert(std::make_shared<Kernel>());  // refused: no identifier
  auto plain = std::make_shared<Kernel>();
  plain->SetIdentifier("plain");
  acc.Insert(plain);
  auto p1 = MakeTrait("potion [1]", potion);
  p1->SetProperty("QTY", 5);
  auto s1 = MakeTrait("sword [1]", sword);
  acc.Insert(p1);
  acc.Insert(s1);
  // Found through its parent, since the item itself is held as "potion [1]"; the next line finds
  // one by its own identifier.
  EXPECT_EQ(acc.FindExisting("potion"), p1);
  EXPECT_EQ(acc.FindExisting("sword [1]"), s1);
  EXPECT_EQ(acc.FindExisting("plain"), nullptr);
  EXPECT_DOUBLE_EQ(AccountExtension::GetItemCount(acc, "potion"), 5);
  EXPECT_DOUBLE_EQ(AccountExtension::GetItemCount(acc, "shield"), 0);
  EXPECT_TRUE(AccountExtension::IsItemStackable(acc, "potion"));
  // Stackable was set on the template alone, so the item answers through its parent.
  EXPECT_TRUE(AccountExtension::IsItemStackable(acc, "potion [1]"));
  EXPECT_FALSE(AccountExtension::IsItemStackable(acc, "sword"));

  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, "potion", 0));
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, "potion", -1));
  // More than the 5 held is refused as a whole; the 3 taken next still leave exactly 2.
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, "potion", 6));
  EXPECT_TRUE(AccountExtension::ConsumeItem(acc, "potion", 3));
  EXPECT_DOUBLE_EQ(p1->GetProperty<double>("QTY"), 2);
  EXPECT_TRUE(AccountExtension::ConsumeItem(acc, p1, 2));
  // Using the last 2 brings the quantity to zero, and the emptied item leaves the account.
  EXPECT_EQ(acc.Get("potion [1]"), nullptr);
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, "potion", 1));

  // An item that does not stack counts as one, so 2 are refused and using 1 removes it.
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, "sword", 2));
  EXPECT_TRUE(AccountExtension::ConsumeItem(acc, "sword", 1));
  EXPECT_EQ(acc.Get("sword [1]"), nullptr);

  // An item this account does not hold is not used up.
  auto foreign = MakeTrait("potion [2]", potion);
  foreign->SetProperty("QTY", 4);
  // The template matches and the quantity would do, but the item must be held by this very
  // account, and the refusal leaves its 4 untouched.
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, foreign, 1));
  EXPECT_DOUBLE_EQ(foreign->GetProperty<double>("QTY"), 4);
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, MakeTrait("sword [2]", sword), 1));
  EXPECT_FALSE(AccountExtension::ConsumeItem(acc, std::shared_ptr<Trait>(), 1));
}

TEST_F(AccountTest, AccountFormRoundTrips) {
  Account acc;
  acc.SetIdentifier("Account");
  auto a = MakeTrait("a");
  a->SetProperty("QTY", 2);
  acc.Insert(a);
  // Asking for the profile also inserts it, which makes it the second object in the form beside
  // "a".
  acc.Profile()->SetName("Ann");
  moxa::JSONNode form = acc.Serialize();
  EXPECT_EQ(form["Type"], "Account");
  ASSERT_TRUE(form["Objects"].is_object());
  EXPECT_EQ(form["Objects"].size(), 2u);

  auto back = std::dynamic_pointer_cast<Account>(Kernel::Create(form));
  ASSERT_TRUE(back);
  // Persisted only after the objects are read in, so that loading does not queue them for another
  // save.
  back->SetPersisted(true);
  EXPECT_EQ(back->Count(), 2);
  EXPECT_EQ(std::static_pointer_cast<Trait>(back->Get("a"))->GetProperty<int>("QTY"), 2);
  EXPECT_EQ(back->Profile()->Name(), "Ann");
  EXPECT_TRUE(back->ChangeLog()->Empty());  // read forms are not logged
}

// Each snippet's return values are compared as one text, joined by spaces. Indexing from scripts
// starts at 0 and gives nil past the end; an argument that is neither an identifier nor an item,
// such as 42, consumes nothing. A refused rename raises an error, which the snippet catches with
// pcall, and the object keeps the identifier it had.
TEST_F(AccountTest, ScriptsUseTheAccount) {
  ExpectSnippets({
      {R"(
        local acc = CS.MOXA.Account()
        acc.Persisted = true
        local w = acc.Wallet
        w:SetProperty('GLD', 5)
        return acc.Count, acc.Persisted, acc[0] == w, acc[1] == nil, acc:Get('Wallet') == w
      )",
       "1 true true true true"},
      {R"(
        local acc = CS.MOXA.Account()
        local t = CS.MOXA.Trait()
        t.Identifier = 'gem'
        t:SetProperty('Stackable', true)
        t:SetProperty('QTY', 3)
        acc:Insert(t)
        return acc:ConsumeItem('gem', 1), acc:GetItemCount('gem'), acc:ConsumeItem(t, 2), acc:Get('gem') == nil,
               acc:ConsumeItem(42, 1), acc:FindExisting('gem') == nil
      )",
       "true 2 true true false true"},
      {"local acc = CS.MOXA.Account() return acc.Profile.Name", "New Player"},
      // A renamed object moves to its new key and keeps its place; a rename to nothing or to
      // another held object's identifier is refused.
      {R"(
        local acc = CS.MOXA.Account()
        local t, u = CS.MOXA.Trait(), CS.MOXA.Trait()
        t.Identifier, u.Identifier = 'a', 'b'
        acc:Insert(t)
        acc:Insert(u)
        t.Identifier = 'c'
        local taken = pcall(function() t.Identifier = 'b' end)
        local none = pcall(function() t.Identifier = nil end)
        return acc:Get('a') == nil, acc:Get('c') == t, acc[0] == t, acc.Count, taken, none, t.Identifier
      )",
       "true true true 2 false false c"},
  });
}

}  // namespace
