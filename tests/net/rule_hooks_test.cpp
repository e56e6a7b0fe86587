// Binding the rule hooks by dotted path from the script globals.
#include "net/rule_hooks.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace moxa::test {
namespace {

// Gives the tests a way to fill the script globals with functions that name themselves, so that a
// hook bound to the wrong path betrays itself by what it returns.
class RuleHooksTest : public LuaTest {
 protected:
  // The hooks outlive a single test, so they are reset while the script environment their
  // functions come from still exists, before the base class takes it down.
  void TearDown() override {
    game::Bindings::Reset();
    LuaTest::TearDown();
  }
  // Defines a function at every path of the table that returns its own path.
  void DefineAll() {
    // For "Forge.Craft.Queue.Append", define creates Forge, Craft and Queue where they are missing
    // and puts a function under Append. Tables already there are reused, so paths with a common
    // start end up side by side. The function returns its path and the number of arguments it got,
    // nils included.
    env().DoString(R"(
      function define(path)
        local t = _G
        local parts = {}
        for p in string.gmatch(path, "[^.]+") do parts[#parts + 1] = p end
        for i = 1, #parts - 1 do
          t[parts[i]] = t[parts[i]] or {}
          t = t[parts[i]]
        end
        t[parts[#parts]] = function(...) return path, select("#", ...) end
      end)");
    for (auto path : game::Bindings::Paths()) env().CallPath("define", std::string(path));
  }
};

TEST_F(RuleHooksTest, TheTableHoldsEachOfItsPathsOnceInListOrder) {
  const auto& paths = game::Bindings::Paths();
  // The count and the three positions pin the list, so adding, removing or moving a hook means
  // adapting them here.
  ASSERT_EQ(paths.size(), 179u);
  EXPECT_EQ(paths.front(), "Advent.GetCurrent");
  EXPECT_EQ(paths[15], "BattlePass.Collect");
  EXPECT_EQ(paths.back(), "Wishlist.Group.Slots");
  std::set<std::string_view> unique(paths.begin(), paths.end());
  EXPECT_EQ(unique.size(), paths.size());
}

TEST_F(RuleHooksTest, EveryPathBindsTheFieldItNames) {
  DefineAll();
  game::Bindings::Initialize();
  for (auto path : game::Bindings::Paths()) EXPECT_TRUE(game::Bindings::IsBound(path)) << path;

  // Script-only hooks pass any arguments and give back every result.
  struct Case {
    const game::ScriptHook& hook;
    const char* path;
  };
  // The sample mixes paths of two, three and four parts. "Gear.Enchant.Fuse" is a function while
  // "Enchant.Fuse" is a table, so the whole path has to be followed, not its last names.
  const Case cases[] = {
      {game::Advent::GetCurrent, "Advent.GetCurrent"},
      {game::Arena::Reward::GetRankRewards, "Arena.Reward.GetRankRewards"},
      {game::Forge::Craft::Queue::Append, "Forge.Craft.Queue.Append"},
      {game::Gear::Enchant::Fuse, "Gear.Enchant.Fuse"},
      {game::Enchant::Fuse::Apply, "Enchant.Fuse.Apply"},
      {game::Unit::Skill::GetMaxLevel, "Unit.Skill.GetMaxLevel"},
      {game::Skill::Dossier::ResolveParameters, "Skill.Dossier.ResolveParameters"},
      {game::Stat::Power::GetTeamEstimate, "Stat.Power.GetTeamEstimate"},
      {game::Wishlist::Group::Slots, "Wishlist.Group.Slots"},
  };
  for (const Case& c : cases) {
    lua::Results r = c.hook(1, "two", 3.5);
    ASSERT_EQ(r.size(), 2u) << c.path;
    EXPECT_EQ(r[0].AsString(), c.path);
    // The arguments 1, "two" and 3.5 arrive as three values, which shows that none was dropped or
    // packed into a table.
    EXPECT_EQ(r[1].AsInteger(), 3) << c.path;
  }

  // Typed hooks convert their results.
  EXPECT_EQ(game::Payload::Icon(env().NewTable()), "Payload.Icon");
  // The script returns its path as text, and a value that is neither nil nor false is true in Lua.
  EXPECT_TRUE(game::Payload::IsVisible(env().NewTable()));
}

TEST_F(RuleHooksTest, MissingFunctionsLeaveTheirHooksUnsetAndBindingGoesOn) {
  // Covers the ways a path can break: a missing top table, a missing function in an existing
  // table, a number in place of a function, and text in place of a table. The walk has to survive
  // all of them and still reach the deep Forge path.
  env().DoString(R"(
    Payload = { PreGrantOp = function(p) return p end, Merge = 42 }
    Drop = { Roll = function(t, odds, all) return { { Currency = "GLD", Amount = all and 2 or 1 } } end }
    Stat = "not a table"
    Forge = { Craft = { Queue = { Run = function() return "ran" end } } }
  )");
  game::Bindings::Initialize();

  for (auto path : game::Bindings::Paths()) {
    bool expect = path == "Payload.PreGrantOp" || path == "Drop.Roll" || path == "Forge.Craft.Queue.Run";
    EXPECT_EQ(game::Bindings::IsBound(path), expect) << path;
  }
  // No Advent table at all: all seven unset.
  EXPECT_FALSE(game::Advent::GetCurrent);
  EXPECT_FALSE(game::Advent::RollBoss);
  // A value that is not a function binds nothing.
  EXPECT_FALSE(game::Payload::Merge);
  // Asking for a path that is not in the list answers false and does not throw.
  EXPECT_FALSE(game::Bindings::IsBound("Not.AHook"));

  lua::Table rolled = game::Drop::Roll(env().NewTable(), lua::Table(), true);
  // The script gives 2 when its third argument is true and 1 otherwise, so this shows that the
  // flag reaches it.
  EXPECT_EQ(rolled.Get<lua::Table>(1).Get<double>("Amount"), 2);

  // The client's own calls of unset hooks fail with the hook's path.
  try {
    // The path is passed next to the hook, and the message of the exception has to quote it.
    game::Call(game::Stat::Calculate, "Stat.Calculate", lua::Value());
    FAIL() << "no exception";
  } catch (const game::UnboundHook& e) {
    EXPECT_NE(std::string(e.what()).find("\"Stat.Calculate\""), std::string::npos);
  }
  EXPECT_THROW(game::Advent::GetCurrent(), game::UnboundHook);
}

TEST_F(RuleHooksTest, BindingIsASnapshotTakenWhenItRuns) {
  DefineAll();
  game::Bindings::Initialize();
  ASSERT_TRUE(game::Bindings::IsBound("Trials.IsAvailable"));

  // Removed later: the bound function stays until the next binding, which clears it.
  env().DoString("Trials.IsAvailable = nil; Idle.Collect = function() return 'new' end");
  // Both hooks still answer with their old functions: changing the script globals has no effect on
  // what was bound.
  EXPECT_EQ(game::Trials::IsAvailable()[0].AsString(), "Trials.IsAvailable");
  EXPECT_EQ(game::Idle::Collect()[0].AsString(), "Idle.Collect");
  game::Bindings::Initialize();
  // Binding again also clears a hook whose function has gone, so no stale function remains.
  EXPECT_FALSE(game::Trials::IsAvailable);
  EXPECT_EQ(game::Idle::Collect()[0].AsString(), "new");
}

TEST_F(RuleHooksTest, ScriptErrorsReachTheCallerWithTheirMessage) {
  env().DoString("Stat = { Calculate = function(agent) error('no stats for ' .. tostring(agent)) end }");
  game::Bindings::Initialize();
  try {
    game::Call(game::Stat::Calculate, "Stat.Calculate", lua::Value("hero"));
    FAIL() << "no exception";
  } catch (const lua::Error& e) {
    // Searches within the message, because Lua's error puts the position in the script in front of
    // the text.
    EXPECT_NE(std::string(e.what()).find("no stats for hero"), std::string::npos);
  }
}

}  // namespace
}  // namespace moxa::test
