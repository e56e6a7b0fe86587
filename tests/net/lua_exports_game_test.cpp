// CS.Game.Payload's hook fields and CS.Game.Log as the scripts use them.
#include "net/game_log.h"
#include "net/lua_exports_game.h"
#include "net/rule_hooks.h"
#include "tests/support/lua_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Runs small Lua snippets against the registered exports, then looks from C++ at the state they
// changed. The payload hooks and the log queue are static, shared by scripts and client, so what
// one side sets the other sees.
class GameExportsTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    game::RegisterGameLuaExports();
  }
  void TearDown() override {
    game::Bindings::Reset();
    LuaTest::TearDown();
  }
};

TEST_F(GameExportsTest, ScriptsReadAndReplaceThePayloadHooks) {
  // Payload has to exist before Initialize, which binds the functions it finds there; Merge is
  // absent and stays nil.
  env().DoString("Payload = { Icon = function(p) return 'bound' end }");
  game::Bindings::Initialize();
  // Order matters: later snippets see what earlier ones assigned, and the refused 5 leaves Icon
  // empty.
  ExpectSnippets({
      {"return CS.Game.Payload.Icon == Payload.Icon", "true"},
      {"return CS.Game.Payload.Merge", "nil"},
      {"CS.Game.Payload.Merge = function(a, b) return { a[1], b[1] } end; return type(CS.Game.Payload.Merge)",
       "function"},
      {"CS.Game.Payload.Icon = nil; return CS.Game.Payload.Icon", "nil"},
      {"CS.Game.Payload.Icon = 5", "error: "},
  });
  // What a script set is what the client calls.
  ASSERT_TRUE(game::Payload::Merge);
  EXPECT_FALSE(game::Payload::Icon);
  lua::Table a = env().DoString("return { 'a' }")[0].AsTable();
  lua::Table b = env().DoString("return { 'b' }")[0].AsTable();
  lua::Table merged = game::Payload::Merge(a, b);
  EXPECT_EQ(merged.Get<std::string>(2), "b");
}

TEST_F(GameExportsTest, ScriptsQueueLogRecords) {
  // The queue is shared by the whole process and may already hold records, so only the difference
  // counts.
  std::size_t before = game::Log::Queue().Queued();
  ExpectSnippets({
      {"CS.Game.Log.Send('7', { 'text', 3, 2.5, true })", ""},
      {"CS.Game.Log.SendTransactionLog(nil, 10, 110, 'quest')", ""},
  });
  EXPECT_EQ(game::Log::Queue().Queued(), before + 2);
}

}  // namespace
}  // namespace moxa::test
