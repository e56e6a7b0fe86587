// Granting reward payloads: currencies and trackers under each "Op", ranges, stackable and
// single items, the grant hooks, and the content's "Drop" resolution before a grant.
#include "net/account_services.h"
#include "net/payload.h"
#include "tests/net/account_fixture.h"
#include "tests/net/content_rules_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace moxa::test {
namespace {

using game::Payload;

// Adds two readers to AccountTest so a grant can be checked from both sides: Records flattens the
// granted table that Grant returns, and Wallet reads what the account holds afterwards.
class PayloadTest : public AccountTest {
 protected:
  // Turns a granted table into one line of text by defining a script function and calling it by
  // path. The keys come from a fixed list because Lua gives no order for pairs. A nil key is left
  // out, so a record without "Op=" shows that the granted entry no longer carries one. Numbers go
  // through "%.10g", so 100 prints the same whether Lua holds it as an integer or a float.
  std::string Records(const lua::Table& granted) {
    env().DoString(R"lua(
      function records(p)
        local out = {}
        for i = 1, #p do
          local e, s = p[i], ""
          for _, k in ipairs({ "Item", "Tracker", "Currency", "Amount", "Op" }) do
            local v = e[k]
            if type(v) == "number" then v = string.format("%.10g", v) end
            if v ~= nil then s = s .. k .. "=" .. tostring(v) .. " " end
          end
          out[#out + 1] = s:sub(1, -2)
        end
        return table.concat(out, "; ")
      end)lua");
    return env().CallPath("records", granted)->at(0).AsString();
  }
  // Gives nullopt for a missing key instead of 0, because several tests depend on telling a
  // deleted currency from one that stands at zero.
  std::optional<double> Wallet(const std::string& key) {
    if (!account_->Wallet()->FindProperty(key)) return std::nullopt;
    return account_->Wallet()->GetProperty<double>(key);
  }
};

TEST_F(PayloadTest, CurrenciesAndTrackersUnderEachOp) {
  struct Case {
    // None leaves the key unset before the grant; the arithmetic then starts from 0.
    std::optional<double> before;
    const char* entry;
    std::optional<double> after;  // none: the key is gone
    const char* record;
  };
  // A result of 0 removes the key: 100 - 100 leaves nothing, while 50 - 100 stays as -50. Text
  // that reads as a number counts ("25" gives 75); a missing amount or "lots" counts as 0. An Op
  // is known in two spellings, "Set" and "set"; "SET" and "Double" fall back to adding, so 50
  // becomes 57 and 51. Max of a missing key and -5 is 0, hence no key.
  const Case cases[] = {
      {std::nullopt, R"({ Currency = "GLD", Amount = 100 })", 100, "Currency=GLD Amount=100"},
      {100, R"({ Currency = "GLD", Amount = -100 })", std::nullopt, "Currency=GLD Amount=-100"},
      {50, R"({ Currency = "GLD", Amount = -100 })", -50, "Currency=GLD Amount=-100"},
      {50, R"({ Currency = "GLD", Amount = "25" })", 75, "Currency=GLD Amount=25"},
      {50, R"({ Currency = "GLD" })", 50, "Currency=GLD Amount=0"},
      {50, R"({ Currency = "GLD", Amount = "lots" })", 50, "Currency=GLD Amount=0"},
      {50, R"({ Currency = "GLD", Op = "Set", Amount = 7 })", 7, "Currency=GLD Amount=7"},
      {50, R"({ Currency = "GLD", Op = "set", Amount = 0 })", std::nullopt, "Currency=GLD Amount=0"},
      {50, R"({ Currency = "GLD", Op = "Min", Amount = 20 })", 20, "Currency=GLD Amount=20"},
      {50, R"({ Currency = "GLD", Op = "min", Amount = 80 })", 50, "Currency=GLD Amount=80"},
      {50, R"({ Currency = "GLD", Op = "Max", Amount = 80 })", 80, "Currency=GLD Amount=80"},
      {std::nullopt, R"({ Currency = "GLD", Op = "max", Amount = -5 })", std::nullopt, "Currency=GLD Amount=-5"},
      {50, R"({ Currency = "GLD", Op = "Delete", Amount = 9 })", std::nullopt, "Currency=GLD Amount=9"},
      {50, R"({ Currency = "GLD", Op = "delete" })", std::nullopt, "Currency=GLD Amount=0"},
      {50, R"({ Currency = "GLD", Op = "SET", Amount = 7 })", 57, "Currency=GLD Amount=7"},
      {50, R"({ Currency = "GLD", Op = "Double", Amount = 1 })", 51, "Currency=GLD Amount=1"},
  };
  for (const Case& c : cases) {
    // The cases share one account, so the wallet is emptied first; otherwise a case with no
    // starting value would inherit the previous result.
    account_->Wallet()->DeleteProperties();
    if (c.before) account_->Wallet()->SetProperty("GLD", *c.before);
    lua::Table granted = Payload::Grant(Make("{ " + std::string(c.entry) + " }"));
    EXPECT_EQ(Wallet("GLD"), c.after) << c.entry;
    EXPECT_EQ(Records(granted), c.record) << c.entry;
  }

  // Trackers go to the Journal; "Tracker" wins over "Currency".
  account_->Journal()->SetProperty("Quest.Daily", 5.0);
  // Max keeps 5 against 3, yet the record still shows 3: it reports the amount of the entry, not
  // the change made to the account.
  lua::Table granted = Payload::Grant(Make(R"({ { Tracker = "Quest.Daily", Op = "Max", Amount = 3 },
      { Tracker = "Kills", Currency = "GLD", Amount = 2 } })"));
  EXPECT_EQ(account_->Journal()->GetProperty<double>("Quest.Daily"), 5);
  EXPECT_EQ(account_->Journal()->GetProperty<double>("Kills"), 2);
  EXPECT_EQ(Records(granted), "Tracker=Quest.Daily Amount=3; Tracker=Kills Amount=2");
}

TEST_F(PayloadTest, RangesDrawWholeNumbersFromTheFirstBoundUpToTheSecond) {
  struct Case {
    const char* range;
    std::set<double> allowed;
  };
  // The second bound is left out: 1 to 5 gives 1, 2, 3 and 4. Truncation comes before the draw, so
  // 2.9 to 4.7 is 2 up to 4 and gives 2 or 3. With equal or reversed bounds the first one is the
  // answer.
  const Case cases[] = {
      {"{ 1, 2 }", {1}},          {"{ 3, 3 }", {3}},
      {"{ 1, 5 }", {1, 2, 3, 4}}, {"{ 2.9, 4.7 }", {2, 3}},  // bounds truncated toward zero
      {"{ nil, 2 }", {0, 1}},                                // a missing bound counts as 0
      {"{ 5, 1 }", {5}},                                     // an empty range gives its first bound
  };
  for (const Case& c : cases) {
    std::set<double> seen;
    // The seen set must equal the allowed one, so enough draws are needed to meet each value. With
    // four equally likely values, the chance that 60 draws miss one of them is about one in ten
    // million.
    for (int i = 0; i < 60; ++i) {
      account_->Wallet()->DeleteProperties();
      // The Amount of 99 lies in none of the allowed sets, so it would show up at once if it were
      // used in place of the Range.
      lua::Table granted =
          Payload::Grant(Make(std::string("{ { Currency = 'DIA', Amount = 99, Range = ") + c.range + " } }"));
      double amount = granted.Get<lua::Table>(1).Get<double>("Amount");
      // The record carries the drawn number, not the range. A draw of 0 leaves no key in the
      // wallet, which is why a missing key is read as 0 here.
      EXPECT_EQ(Wallet("DIA").value_or(0), amount);
      seen.insert(amount);
    }
    EXPECT_EQ(seen, c.allowed) << c.range;
  }
}

TEST_F(PayloadTest, StackableItemsAreOneInstanceWithAQuantity) {
  lua::Table payload =
      Make(R"({ { Item = "gem", Amount = 2.5 }, { Item = "gem", Amount = 0 }, { Item = "gem", Amount = -3 },
      { Item = "gem", Amount = 4, Range = { 10, 11 } } })");
  lua::Table granted = Payload::Grant(payload);
  auto gems = Owned("gem");
  ASSERT_EQ(gems.size(), 1u);
  // Fractions are kept, amounts of 0 and -3 each count as 1, and the range 10 up to 11 yields 10
  // in place of the amount 4, for a total of 14.5.
  EXPECT_EQ(gems[0]->GetProperty<double>("QTY"), 2.5 + 1 + 1 + 10);
  EXPECT_GT(gems[0]->GetProperty<double>("BD"), 0);
  // The records are the entries themselves: the last still says 4.
  ASSERT_EQ(granted.Length(), 4);
  // SameAs compares identity, so for items the granted table shares its entries with the payload;
  // changing one afterwards changes the other.
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(granted.Get<lua::Table>(i).SameAs(payload.Get<lua::Table>(i)));
  EXPECT_EQ(Records(granted), "Item=gem Amount=2.5; Item=gem Amount=0; Item=gem Amount=-3; Item=gem Amount=4");

  // A later grant adds to the same instance.
  Payload::Grant(Make(R"({ { Item = "gem", Amount = 1 } })"));
  EXPECT_EQ(Owned("gem").size(), 1u);
  // gems[0] was fetched before this grant, so reading 14.5 + 1 through it shows that the existing
  // instance was changed and not replaced.
  EXPECT_EQ(gems[0]->GetProperty<double>("QTY"), 15.5);
}

TEST_F(PayloadTest, OtherItemsAreOneNewInstanceEach) {
  // Pins the UTC time so that the stamp on the new instances can be compared with an exact number
  // of seconds.
  rt().clock().SetUtcSource([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'750'000'123)); });
  // "SET" is not one of the known spellings, so the sword is granted as if it had no Op; an item
  // entry with "Set" or "delete" is passed over, as the next test shows.
  lua::Table granted = Payload::Grant(Make(R"({ { Item = "hero_101", Amount = 5 }, { Item = "hero_101" },
      { Item = "sword_201", Op = "SET" } })"));
  auto heroes = Owned("hero_101");
  ASSERT_EQ(heroes.size(), 2u);  // the amount is not used
  ASSERT_EQ(Owned("sword_201").size(), 1u);
  for (const auto& h : heroes) {
    EXPECT_EQ(h->GetProperty<double>("BD"), 1'750'000'123);
    // The spawn function ran before the instance joined the account.
    EXPECT_EQ(h->GetProperty<std::string>("TYPE"), "Sword");
    // HasOwnProperty looks at the instance alone, which separates what the spawn function wrote
    // from values such as ATK that come through the template.
    EXPECT_TRUE(h->HasOwnProperty("POS"));
    EXPECT_EQ(h->GetProperty<double>("ATK"), 20);  // inherited from the template
    EXPECT_FALSE(h->HasOwnProperty("QTY"));
    ASSERT_TRUE(h->Identifier());
    // The identifier of an instance starts with that of its template followed by " ["; rfind with
    // position 0 is a starts-with test.
    EXPECT_EQ(h->Identifier()->rfind("hero_101 [", 0), 0u);
  }
  // For these items the record names the new instance and not the template, and it has no Amount.
  // The comparison also relies on Owned listing the heroes in the order they were granted.
  EXPECT_EQ(Records(granted), "Item=" + *heroes[0]->Identifier() + "; Item=" + *heroes[1]->Identifier() +
                                  "; Item=" + *Owned("sword_201")[0]->Identifier());
}

TEST_F(PayloadTest, EntriesThatGrantNothingArePassedOver) {
  // Starts at -1, a value no grant reports, so a count that was not written would be noticed.
  int count = -1;
  // Of the nine entries one is granted. The others are items with an Op, an unknown item, an
  // unresolved Drop, an entry with neither item, tracker nor currency, a currency named by a
  // number, and one under the key x, outside the array part.
  lua::Table granted = Payload::Grant(Make(R"({
      { Item = "hero_101", Op = "Set" }, { Item = "gem", Op = "delete" }, { Item = "no_such_item" },
      { Drop = "chest_wood" }, { StratumTag = "tier_1" }, { Amount = 5 }, { Currency = 12, Amount = 1 },
      { Currency = "GLD", Amount = 1 }, x = { Currency = "DIA", Amount = 1 } })"),
                                      &count);
  EXPECT_EQ(Records(granted), "Currency=GLD Amount=1");
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(Owned("hero_101").empty());
  EXPECT_TRUE(Owned("gem").empty());
  EXPECT_FALSE(Wallet("DIA"));

  // "Item" makes an entry an item entry, even with a currency beside it.
  Payload::Grant(Make(R"({ { Item = "gem", Currency = "GLD", Amount = 3 } })"));
  EXPECT_EQ(Owned("gem")[0]->GetProperty<double>("QTY"), 3);
  // Still 1 from the grant above: the currency beside the item added nothing.
  EXPECT_EQ(Wallet("GLD"), 1);
}

TEST_F(PayloadTest, GrantHooksAndWhatTellsThatNothingWasGranted) {
  // An empty payload: an empty granted table, still through PostGrantOp.
  env().DoString(R"(
    Payload = {
      PreGrantOp = function(p) if p.none then return nil end; p[#p + 1] = { Currency = "TokenFree", Amount = 1 }; return p end,
      PostGrantOp = function(g) g.post = true; return g end,
    })");
  // The hooks are bound here from the Payload table, so this has to come after the script that
  // defines it.
  game::Bindings::Initialize();
  int count = -1;
  lua::Table granted = Payload::Grant(Make("{}"), &count);
  EXPECT_EQ(Records(granted), "Currency=TokenFree Amount=1");
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(granted.Get<bool>("post"));

  // A payload the scripts resolve to nothing grants nothing and says so.
  granted = Payload::Grant(Make("{ none = true, { Currency = 'GLD', Amount = 5 } }"), &count);
  // PreGrantOp returned nil for this payload, so the GLD entry is dropped as well, and the count
  // is overwritten with 0 from the earlier 1.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(granted.Length(), 0);
  EXPECT_FALSE(Wallet("GLD"));
  EXPECT_EQ(Eval("local g, n = CS.Game.Payload.Grant({ none = true }); return #g, n"), "0 0");
  // PreGrantOp would raise an error on p.none for nil and would add TokenFree to an empty table,
  // so "0 0" means that nil is answered before the hook runs.
  EXPECT_EQ(Eval("local g, n = CS.Game.Payload.Grant(nil); return #g, n"), "0 0");
  // Two records come back for one entry, because PreGrantOp appended the TokenFree entry.
  EXPECT_EQ(Eval("local g, n = CS.Game.Payload.Grant({ { Currency = 'GLD', Amount = 2 } }); return #g, n, g.post"),
            "2 2 true");

  // An element that is no table is an error; what came before stays granted.
  game::Bindings::Reset();
  account_->Wallet()->DeleteProperties();
  EXPECT_THROW(Payload::Grant(Make("{ { Currency = 'GLD', Amount = 5 }, 'oops', { Currency = 'GLD', Amount = 5 } }")),
               std::invalid_argument);
  // The first entry is not rolled back, and the third is not reached; the wallet would hold 10 if
  // it were.
  EXPECT_EQ(Wallet("GLD"), 5);
}

TEST_F(PayloadTest, NoAccountNoGrant) {
  Sandbox::Instance()->Delete(account_);
  EXPECT_THROW(Payload::Grant(Make("{ { Currency = 'GLD', Amount = 5 } }")), std::logic_error);
  // Even an empty payload fails, so the account is looked up whether or not there is something to
  // grant.
  ExpectSnippets({{"return CS.Game.Payload.Grant({})", "error: no account is loaded"}});
}

TEST_F(PayloadTest, SizeAndFirstItem) {
  // The table has five pairs, and Lua's length operator could give 3 or 10 for it, so the expected
  // 4 is neither of these.
  EXPECT_EQ(Payload::Size(Make("{ 1, 2, { Item = 'gem' }, x = 4, [10] = 5 }")), 4);
  EXPECT_EQ(Payload::Size(lua::Table()), 0);

  // Keeps two results apart: "null" when no item was found and "?" when one was found that has no
  // identifier.
  auto first = [&](const char* code) {
    auto t = Payload::GetFirstItem(Make(code));
    return t ? t->Identifier().value_or("?") : std::string("null");
  };
  EXPECT_EQ(first("{ Item = 'hero_101' }"), "hero_101");  // a single entry, not an array
  // The search goes past a currency, an unknown item and even the bare 7, an element on which
  // Grant would throw.
  EXPECT_EQ(first("{ { Currency = 'GLD' }, { Item = 'no_such' }, 7, { Item = 'sword_201' } }"), "sword_201");
  EXPECT_EQ(first("{ { Item = 'Account' } }"), "null");  // not a trait
  EXPECT_EQ(first("{ { Currency = 'GLD' } }"), "null");
  EXPECT_EQ(Eval("return CS.Game.Payload.GetFirstItem({ Item = 'gem' }).Identifier, CS.Game.Payload.Size({ 1, 2 })"),
            "gem 2");
}

// The content's rules around a grant: "Drop" entries resolved by the scripts first.
class ContentGrantTest : public ContentRulesTest {
 protected:
  // The base class sets up the script environment first. The sandbox is then cleared, so that the
  // account inserted here is not met by one left from an earlier test.
  void SetUp() override {
    ContentRulesTest::SetUp();
    RegisterCoreLuaExports();
    Sandbox::Instance()->ClearForTests();
    account_ = std::make_shared<Account>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    ContentRulesTest::TearDown();
  }
  std::shared_ptr<Account> account_;
};

TEST_F(ContentGrantTest, DropsResolvedByTheScriptsAreGranted) {
  lua::Table payload =
      env().DoString("return { { Drop = 'idle_bonus' }, { Currency = 'GLD', Amount = 1000 } }")[0].AsTable();
  // Resolve changes the payload in place; the same table is handed to Grant afterwards.
  game::Payload::Resolve(payload, lua::Table(), false);
  lua::Table granted = Payload::Grant(payload);
  double gold = account_->Wallet()->GetProperty<double>("GLD");
  double exp = account_->Wallet()->GetProperty<double>("EXP");
  // The fixed 1000 plus a roll of 100 to 200 from the drop bounds the gold.
  EXPECT_GE(gold, 1100);
  EXPECT_LE(gold, 1200);
  EXPECT_GE(exp, 10);
  EXPECT_LE(exp, 20);
  // The content's PostGrantOp folds the two gold records into one.
  EXPECT_EQ(granted.Length(), 2);

  // A drop left in the payload is rolled by PreGrantOp at grant time.
  account_->Wallet()->DeleteProperties();
  Payload::Grant(env().DoString("return { { Drop = 'idle_bonus' } }")[0].AsTable());
  EXPECT_GE(account_->Wallet()->GetProperty<double>("GLD"), 100);
  EXPECT_GE(account_->Wallet()->GetProperty<double>("EXP"), 10);
}

TEST_F(ContentGrantTest, GrantedAccountExperienceClimbsTheContentsLevels) {
  // Level 1 needs 120, level 2 needs 280, level 3 needs 480.
  Payload::Grant(env().DoString("return { { Currency = 'AXP', Amount = 120 + 280 + 48 } }")[0].AsTable());
  double oldLv, newLv, gain;
  ASSERT_TRUE(game::Account::ProcessAXP(oldLv, newLv, gain));
  EXPECT_EQ(oldLv, 1);
  EXPECT_DOUBLE_EQ(newLv, 3.1);
  EXPECT_EQ(gain, 448);
  // The points are taken out of the wallet in full; the remaining 48 live on as the fraction of
  // the level.
  EXPECT_FALSE(account_->Wallet()->FindProperty("AXP"));

  // Far past the last level: the climb ends there.
  Payload::Grant(env().DoString("return { { Currency = 'AXP', Amount = 1e9 } }")[0].AsTable());
  ASSERT_TRUE(game::Account::ProcessAXP(oldLv, newLv, gain));
  EXPECT_EQ(newLv, 60);
  // At level 60 there is nothing left to climb, so the surplus points stay in the wallet.
  EXPECT_GT(account_->Wallet()->GetProperty<double>("AXP"), 0);
}

}  // namespace
}  // namespace moxa::test
