// The named event bus from the host and from scripts.
#include "core/kortex.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using moxa::Kortex;

// Kortex is reached through one shared instance, so handlers outlive the test that registered
// them. They are cleared on both sides of a test, because a leftover one would change the counts
// and call lists below.
class KortexTest : public moxa::test::LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    Kortex::Instance().ClearHandlersForTests();
  }
  void TearDown() override {
    // Handlers added by scripts hold Lua functions, so they are dropped before the base fixture's
    // own teardown runs.
    Kortex::Instance().ClearHandlersForTests();
    LuaTest::TearDown();
  }
  Kortex& bus() { return Kortex::Instance(); }
};

TEST_F(KortexTest, HandlersRunInOrderWithTheParameter) {
  std::vector<std::string> calls;
  Kortex::Handler a([&](const Kortex::Parameter& p) { calls.push_back("a:" + p.ToString()); });
  Kortex::Handler b([&](const Kortex::Parameter& p) { calls.push_back("b:" + p.ToString()); });

  EXPECT_FALSE(bus().Has("Test.Nobody"));
  // Invoking a name without handlers is no error, but it creates the event: Has turns true while
  // Count stays 0.
  bus().Invoke("Test.Nobody", "x");
  EXPECT_TRUE(bus().Has("Test.Nobody"));
  EXPECT_EQ(bus()["Test.Nobody"].Count(), 0u);

  bus().Register("Test.Ping", a);
  bus().Register("Test.Ping", b);
  // Equal handlers are not merged. The list is now a, b, a, and one invoke calls a twice.
  bus().Register("Test.Ping", a);
  bus().Invoke("Test.Ping", "Shop");
  EXPECT_EQ(calls, (std::vector<std::string>{"a:Shop", "b:Shop", "a:Shop"}));

  // Unregister takes the last equal handler; a stranger changes nothing.
  calls.clear();
  // Taking out the last a leaves a, b. Taking the first would leave b, a and fail the order check
  // below.
  bus().Unregister("Test.Ping", a);
  bus().Unregister("Test.Ping", Kortex::Handler([](const Kortex::Parameter&) {}));
  bus().Invoke("Test.Ping", 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a:1", "b:1"}));
}

TEST_F(KortexTest, ChangesDuringAnInvokeCountFromTheNextOne) {
  std::vector<std::string> calls;
  Kortex::Handler late([&](const Kortex::Parameter&) { calls.push_back("late"); });
  Kortex::Handler first;
  // The handler is assigned after its declaration so that the lambda can capture first by
  // reference and later remove itself.
  first = Kortex::Handler([&](const Kortex::Parameter&) {
    calls.push_back("first");
    bus().Register("Test.Change", late);
    bus().Unregister("Test.Change", first);
  });
  Kortex::Handler second([&](const Kortex::Parameter&) { calls.push_back("second"); });
  bus().Register("Test.Change", first);
  bus().Register("Test.Change", second);
  // The list is first, second when this call starts. The changes made by first leave the running
  // round alone, so second still runs and late does not.
  bus().Invoke("Test.Change");
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  calls.clear();
  bus().Invoke("Test.Change");
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "late"}));
}

TEST_F(KortexTest, AFailingHandlerStopsTheCallAndReachesTheCaller) {
  int after = 0;
  bus().Register("Test.Fail", Kortex::Handler([](const Kortex::Parameter&) { throw std::runtime_error("boom"); }));
  bus().Register("Test.Fail", Kortex::Handler([&](const Kortex::Parameter&) { ++after; }));
  // The exception leaves through Invoke itself, and the handler registered second is not reached.
  EXPECT_THROW(bus().Invoke("Test.Fail"), std::runtime_error);
  EXPECT_EQ(after, 0);
}

TEST_F(KortexTest, ScriptsRegisterAndUnregisterByTheSameFunction) {
  // Two registrations give "one,one". One removal leaves a single "two", removing an unknown
  // function changes nothing, and the Invoke without a parameter records "nil". After the last
  // removal "gone" is not heard.
  ExpectSnippets({
      {R"(
        seen = {}
        handler = function(p) seen[#seen + 1] = tostring(p) end
        local bus = CS.MOXA.Kortex.Instance
        bus:Register('Test.Script', handler)
        bus:Register('Test.Script', handler)
        bus:Invoke('Test.Script', 'one')
        bus:Unregister('Test.Script', handler)
        bus:Invoke('Test.Script', 'two')
        bus:Unregister('Test.Script', function() end)
        bus['Test.Script']:Invoke()
        bus:Unregister('Test.Script', handler)
        bus:Invoke('Test.Script', 'gone')
        return table.concat(seen, ',')
      )",
       "one,one,two,nil"},
      {"return CS.MOXA.Kortex.Instance == CS.MOXA.Kortex.Instance", "true"},
      {"CS.MOXA.Kortex.Instance:Register('Test.Err', function() error('bad handler') end) "
       "CS.MOXA.Kortex.Instance:Invoke('Test.Err', 1)",
       "error: bad handler"},
  });
  // A script handler also hears what the host raises.
  Eval("heard = nil CS.MOXA.Kortex.Instance:Register('UI.Activated', function(p) heard = p end)");
  bus().Invoke(Kortex::kUIActivated, "Lobby");
  EXPECT_EQ(Eval("return heard"), "Lobby");
}

TEST_F(KortexTest, HelpdeskAddsOneQuietListenerPerInitialize) {
  moxa::Helpdesk::Instance().Initialize();
  // SetUp emptied the bus, so this count is Helpdesk's alone. Initialize does not look for an
  // earlier listener, hence 2 after the second call.
  EXPECT_EQ(bus()[Kortex::kUIActivated].Count(), 1u);
  EXPECT_EQ(Eval("CS.MOXA.Helpdesk.Instance:Initialize() return 1"), "1");
  EXPECT_EQ(bus()[Kortex::kUIActivated].Count(), 2u);
  EXPECT_NO_THROW(bus().Invoke(Kortex::kUIActivated, "Shop"));
}

}  // namespace
