// The content pack's payload and drop rules, called through their bound hooks (the stat rules need
// scene agents: tests/world).
#include "tests/net/content_rules_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

class PayloadRulesTest : public ContentRulesTest {
 protected:
  void SetUp() override {
    ContentRulesTest::SetUp();
    env().DoString(R"lua(
      function describe(p)
        local out = {}
        for i = 1, #p do
          local e = p[i]
          local s
          if e.Item then s = "I:" .. e.Item
          elseif e.Tracker then s = "T:" .. e.Tracker
          elseif e.Currency then s = "C:" .. e.Currency
          elseif e.Drop then s = "D:" .. e.Drop
          else s = "?" end
          if e.Amount then s = s .. "=" .. tostring(e.Amount) end
          if e.Range then s = s .. "[" .. e.Range[1] .. "," .. e.Range[2] .. ")" end
          out[#out + 1] = s
        end
        return table.concat(out, " ")
      end)lua");
  }
  lua::Table Make(const std::string& code) { return env().DoString("return " + code)[0].AsTable(); }
  std::string Describe(const lua::Table& t) { return env().CallPath("describe", t)->at(0).AsString(); }
};

TEST_F(PayloadRulesTest, TheHooksTheClientInvokesAreBound) {
  for (const char* path : {"Payload.Resolve", "Payload.Aggregate", "Payload.Merge", "Payload.PreGrantOp",
                           "Payload.PostGrantOp", "Drop.Roll", "Stat.InstantiateAgent", "Stat.Calculate"})
    EXPECT_TRUE(game::Bindings::IsBound(path)) << path;
}

TEST_F(PayloadRulesTest, DropRollGivesConcreteEntries) {
  // dropAll: every entry once, nested tables rolled in turn, weights gone.
  lua::Table all = game::Drop::Roll(Make("tbl_drop.idle_bonus"), lua::Table(), true);
  EXPECT_EQ(Describe(all), "C:GLD[100,201) C:EXP[10,21)");
  EXPECT_FALSE(all.Get<lua::Table>(1).Has("Weight"));
  // The entries are copies: a grant drawing from a range leaves the table alone.
  all.Get<lua::Table>(1).Get<lua::Table>("Range").Set(1, 0);
  EXPECT_EQ(Eval("return tbl_drop.idle_bonus.Entries[1].Range[1]"), "100");

  // Weighted rolls: the table's number of picks, each a concrete entry of the table.
  for (int i = 0; i < 20; ++i) {
    lua::Table wood = game::Drop::Roll(Make("tbl_drop.chest_wood"), lua::Table(), false);
    EXPECT_EQ(wood.Length(), 2);
    for (std::int64_t k = 1; k <= wood.Length(); ++k) EXPECT_TRUE(wood.Get<lua::Table>(k).Has("Currency"));
    // A gold chest's nested drops come out resolved.
    lua::Table gold = game::Drop::Roll(Make("tbl_drop.chest_gold"), lua::Table(), false);
    EXPECT_GE(gold.Length(), 3);
    EXPECT_EQ(Describe(gold).find("D:"), std::string::npos) << Describe(gold);
  }
  // Odds modifiers: a zero factor rules an entry out.
  lua::Table odds = Make("{ GLD = 0, DIA = 0, TokenTalent = 0 }");
  EXPECT_EQ(Describe(game::Drop::Roll(Make("tbl_drop.chest_wood"), odds, false)),
            "C:TokenSummonHero=1 C:TokenSummonHero=1");
  // A chest's drop table sits at the path of the chest's id.
  EXPECT_GE(game::Drop::Roll(env().Lookup("chest_silver").AsTable(), lua::Table(), false).Length(), 3);
  // Unknown tables roll nothing.
  EXPECT_EQ(game::Drop::Roll(Make("{}"), lua::Table(), false).Length(), 0);
}

TEST_F(PayloadRulesTest, ResolveReplacesDropEntriesInPlace) {
  lua::Table p = Make(R"({ { Currency = "GLD", Amount = 5 }, { Drop = "idle_bonus" }, { Item = "hero_101" },
                           { Drop = "no_such_table" } })");
  game::Payload::Resolve(p, lua::Table(), false);
  EXPECT_EQ(Describe(p), "C:GLD=5 C:GLD[100,201) C:EXP[10,21) I:hero_101");
}

TEST_F(PayloadRulesTest, AggregateAndMergeFoldPlainCurrenciesAndTrackers) {
  lua::Table p = Make(R"({ { Currency = "GLD", Amount = 5 }, { Tracker = "Quest.Daily", Amount = 1 },
                           { Currency = "GLD", Amount = 7 }, { Currency = "GLD", Op = "Set", Amount = 1 },
                           { Item = "hero_101", Amount = 1 }, { Item = "hero_101", Amount = 1 },
                           { Tracker = "Quest.Daily", Amount = 2 } })");
  lua::Table folded = game::Payload::Aggregate(p);
  EXPECT_EQ(Describe(folded), "C:GLD=12 T:Quest.Daily=3 C:GLD=1 I:hero_101=1 I:hero_101=1");
  EXPECT_EQ(Describe(p).substr(0, 7), "C:GLD=5");  // the source is left as it was

  lua::Table merged =
      game::Payload::Merge(Make(R"({ { Currency = "DIA", Amount = 10 } })"),
                           Make(R"({ { Currency = "DIA", Amount = 5 }, { Currency = "GLD", Amount = 1 } })"));
  EXPECT_EQ(Describe(merged), "C:DIA=15 C:GLD=1");
}

TEST_F(PayloadRulesTest, GrantStepsRollLeftoverDropsAndFoldTheRecords) {
  lua::Table p = Make(R"({ { Currency = "GLD", Amount = 1 }, { Drop = "idle_bonus" } })");
  lua::Table pre = game::Payload::PreGrantOp(p);
  EXPECT_EQ(Describe(pre), "C:GLD=1 C:GLD[100,201) C:EXP[10,21)");
  EXPECT_EQ(Describe(p), "C:GLD=1 D:idle_bonus");  // the caller's payload is not changed
  lua::Table plain = Make(R"({ { Currency = "GLD", Amount = 1 } })");
  EXPECT_TRUE(game::Payload::PreGrantOp(plain).SameAs(plain));

  lua::Table post = game::Payload::PostGrantOp(Make(R"({ { Currency = "GLD", Amount = 150 },
      { Item = "hero_101 [x]" }, { Currency = "GLD", Amount = 1 } })"));
  EXPECT_EQ(Describe(post), "C:GLD=151 I:hero_101 [x]");
}

}  // namespace
}  // namespace moxa::test
