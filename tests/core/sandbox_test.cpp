// The sandbox's registry and lookup order, and script functions called after a delay on the
// stepped clock.
#include "core/account.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

namespace {

using moxa::Account;
using moxa::Kernel;
using moxa::KernelPtr;
using moxa::Sandbox;
using moxa::Trait;

// Exercises the process-wide sandbox from C++ and from Lua: registering and finding objects by
// identifier, and running script functions after a delay. The sandbox is a singleton, so the
// fixture empties it around each test to keep one test's objects and waiting calls out of the
// next. Delays count down in Update(), which a test reaches through Pass() or calls itself after
// Frames(). The scripts record what ran in Lua globals, and later Eval calls read those back as
// text.
std::shared_ptr<Trait> MakeTrait(const std::string& id) {
  auto t = std::make_shared<Trait>();
  t->SetIdentifier(id);
  return t;
}

class SandboxTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    sandbox().ClearForTests();
  }
  // The sandbox is emptied before the base fixture goes down, the reverse of SetUp, so script
  // functions still waiting in it are let go first.
  void TearDown() override {
    sandbox().ClearForTests();
    LuaTest::TearDown();
  }
  static Sandbox& sandbox() { return *Sandbox::Instance(); }
  static std::shared_ptr<Account> MakeAccount(const std::string& id) {
    auto a = std::make_shared<Account>();
    a->SetIdentifier(id);
    return a;
  }
  // Steps frames until the sandbox has counted `frames` passes.
  void Pass(int frames = 1) {
    // The frame must come first, because Update() charges waiting calls with the length of the
    // current frame.
    for (int i = 0; i < frames; ++i) {
      Frames(1);
      sandbox().Update();
    }
  }
};

TEST_F(SandboxTest, RegistryInsertAndDelete) {
  auto t = MakeTrait("tpl");
  EXPECT_TRUE(sandbox().Insert(t));
  // A second object with the same identifier is refused and the first stays registered, as the
  // next line confirms.
  EXPECT_FALSE(sandbox().Insert(MakeTrait("tpl")));
  EXPECT_EQ(sandbox().Get("tpl"), t);
  EXPECT_FALSE(sandbox().Insert(nullptr));
  EXPECT_FALSE(sandbox().Insert(std::make_shared<Trait>()));

  auto named = MakeTrait("old");
  // The two-argument form renames the object to its key, so "old" becomes "new". When the key is
  // already taken the object must keep its own identifier, so a refusal has to be decided before
  // any renaming.
  EXPECT_TRUE(sandbox().Insert("new", named));
  EXPECT_EQ(*named->Identifier(), "new");
  auto other = MakeTrait("keep");
  EXPECT_FALSE(sandbox().Insert("new", other));
  EXPECT_EQ(*other->Identifier(), "keep");

  EXPECT_TRUE(sandbox().Delete(t));
  EXPECT_FALSE(sandbox().Delete(t));
  EXPECT_EQ(sandbox().Get("tpl"), nullptr);
  EXPECT_EQ(sandbox().Get(std::optional<std::string>()), nullptr);
}

TEST_F(SandboxTest, LookupOrderTemplatesThenThePlayerThenImports) {
  auto tpl = MakeTrait("hero_1");
  sandbox().Insert(tpl);

  // An import registered before the player's account still comes after it.
  auto imported = MakeAccount("pid-42");
  auto theirHero = MakeTrait("hero_1 [a]");
  auto theirShared = MakeTrait("shared");
  imported->Insert(theirHero);
  imported->Insert(theirShared);
  // A second "hero_1" beside the template gives the lookup two candidates, so the result below
  // depends on the order.
  imported->Insert(MakeTrait("hero_1"));
  // Wallet() and Profile() create these objects in the import, so the null lookups below come from
  // the lookup rule and not from their absence.
  imported->Wallet();
  imported->Profile();
  sandbox().Insert(imported);

  auto player = MakeAccount("Account");
  auto mine = MakeTrait("shared");
  player->Insert(mine);
  sandbox().Insert(player);

  EXPECT_EQ(sandbox().PlayerAccount(), player);
  EXPECT_EQ(sandbox().Get("hero_1"), tpl);   // templates first
  EXPECT_EQ(sandbox().Get("shared"), mine);  // the player's own before any import
  EXPECT_EQ(sandbox().Get("hero_1 [a]"), theirHero);
  // The player's well-known objects never come from another player.
  EXPECT_EQ(sandbox().Get("Wallet"), nullptr);
  EXPECT_EQ(sandbox().Get("Profile"), nullptr);
  // The wallet comes into being with this call, which is why the same lookup failed above and
  // succeeds below.
  auto wallet = player->Wallet();
  EXPECT_EQ(sandbox().Get("Wallet"), wallet);
  EXPECT_EQ(sandbox().Get("Account"), player);

  // Without the player's account the imports still answer for their own objects only.
  EXPECT_TRUE(sandbox().Delete(player));
  EXPECT_EQ(sandbox().PlayerAccount(), nullptr);
  EXPECT_EQ(sandbox().Get("shared"), theirShared);
  EXPECT_EQ(sandbox().Get("Wallet"), nullptr);
  EXPECT_EQ(sandbox().Accounts().size(), 1u);
  EXPECT_TRUE(sandbox().Delete(imported));
  EXPECT_EQ(sandbox().Get("hero_1 [a]"), nullptr);
}

TEST_F(SandboxTest, DelayedCallsOnTheSteppedClock) {
  // Frames of 1/8 s add up exactly: 0.5 s are due in the 4th pass.
  rt().SetVirtualFrame(0.125);
  Eval("calls = {} log = function(s) calls[#calls + 1] = s end");
  Eval("CS.MOXA.Sandbox.Instance:ScheduleFunction(function() log('half') end, 0.5)");
  Eval("CS.MOXA.Sandbox.Instance:ScheduleFunction(function() log('now') end, 0)");
  Eval("CS.MOXA.Sandbox.Instance:ScheduleFunction(function() log('negative') end, -1)");
  // Delays of zero or less run inside ScheduleFunction itself, before any pass, while "half" has
  // to wait.
  EXPECT_EQ(Eval("return table.concat(calls, ',')"), "now,negative");
  // Three passes use up 0.375 s and leave 0.125 s; the fourth brings the delay to exactly zero,
  // which counts as due.
  Pass(3);
  EXPECT_EQ(Eval("return table.concat(calls, ',')"), "now,negative");
  Pass(1);
  EXPECT_EQ(Eval("return table.concat(calls, ',')"), "now,negative,half");
  // Ten more passes show that a call runs once and then leaves the list.
  Pass(10);
  EXPECT_EQ(Eval("return #calls"), "3");
  EXPECT_TRUE(sandbox().Scheduled().empty());
}

TEST_F(SandboxTest, CallsScheduledInsideACallAndOrder) {
  Eval(R"(
    calls = {}
    local sb = CS.MOXA.Sandbox.Instance
    sb:ScheduleFunction(function()
      calls[#calls + 1] = 'outer'
      sb:ScheduleFunction(function() calls[#calls + 1] = 'inner-short' end, 0.001)
      sb:ScheduleFunction(function() calls[#calls + 1] = 'inner-zero' end, 0)
      sb:ScheduleFunction(function() calls[#calls + 1] = 'inner-long' end, 1)
    end, 0.01)
    sb:ScheduleFunction(function() calls[#calls + 1] = 'second' end, 0.01)
  )");
  // One frame of 1/60 s (about 0.0167 s) covers both 0.01 s delays. "inner-zero" runs at once
  // inside "outer"; "inner-short" joins the list behind "second" and is still reached in this
  // pass, because 0.001 s is also covered.
  Pass(1);
  EXPECT_EQ(Eval("return table.concat(calls, ',')"), "outer,inner-zero,second,inner-short");
  ASSERT_EQ(sandbox().Scheduled().size(), 1u);
  // The one-second call was added during the pass and has already been charged for that frame,
  // leaving about 0.983 s.
  EXPECT_NEAR(sandbox().Scheduled()[0].Delay, 1 - 1.0 / 60, 1e-4);
}

TEST_F(SandboxTest, PausedTimeAndTwoPassesPerFrame) {
  rt().SetVirtualFrame(0.125);
  Eval("n = 0 CS.MOXA.Sandbox.Instance:ScheduleFunction(function() n = n + 1 end, 0.5)");
  rt().clock().SetTimeScale(0);
  // At time scale 0 a frame has no length, so even a hundred passes take nothing off the delay.
  Pass(100);
  EXPECT_EQ(Eval("return n"), "0");
  rt().clock().SetTimeScale(1);
  // With two scene roots the pump counts each frame twice: 0.5 s run out in 2 frames of 1/8 s.
  for (int i = 0; i < 2; ++i) {
    // Checked before each frame: 0 s, then 0.25 s have been counted, both short of 0.5 s.
    EXPECT_EQ(Eval("return n"), "0");
    Frames(1);
    sandbox().Update();
    sandbox().Update();
  }
  EXPECT_EQ(Eval("return n"), "1");
}

TEST_F(SandboxTest, AFailingScheduledFunctionIsDroppedAndTheRestRun) {
  engine::LogCapture log;
  Eval(R"(
    ok = 0
    local sb = CS.MOXA.Sandbox.Instance
    sb:ScheduleFunction(function() error('broken call') end, 0.01)
    sb:ScheduleFunction(function() ok = ok + 1 end, 0.01)
  )");
  // The first pass logs the error and goes on to the next call. The second would raise the error
  // count to 2 if the failing call had been kept.
  Pass(1);
  Pass(1);
  EXPECT_EQ(Eval("return ok"), "1");
  EXPECT_TRUE(sandbox().Scheduled().empty());
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "broken call"));
  // The immediate form hands the script error to the caller.
  EXPECT_NE(Eval("CS.MOXA.Sandbox.Instance:ScheduleFunction(function() error('at once') end, 0)").find("at once"),
            std::string::npos);
}

TEST_F(SandboxTest, ScriptsRegisterAndLookUp) {
  // The trait starts without an identifier, so reading back "rule_1" shows that Insert named it.
  // The last snippet checks that the singleton reaches Lua as the same object on each access.
  ExpectSnippets({
      {R"(
        local sb = CS.MOXA.Sandbox.Instance
        local t = CS.MOXA.Trait()
        return sb:Insert('rule_1', t), sb:Insert('rule_1', CS.MOXA.Trait()), sb:Get('rule_1') == t,
               t.Identifier, sb:Delete(t), sb:Get('rule_1') == nil, sb:Get(nil) == nil
      )",
       "true false true rule_1 true true true"},
      {"return CS.MOXA.Sandbox.Instance == CS.MOXA.Sandbox.Instance", "true"},
  });
}

}  // namespace
