#pragma once
// A fresh interpreter, runtime, sandbox and game-data context per test, with the game data's
// classes exported, and tables defined by the test in Lua.
#include "core/sandbox.h"
#include "gamedata/context.h"
#include "gamedata/lua_exports.h"
#include "tests/support/lua_fixture.h"

namespace moxa::test {

class GameDataTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RegisterGameDataLuaExports();
    GameContext::Reset();
    Sandbox::Instance()->ClearForTests();
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    LuaTest::TearDown();
  }
  // Runs the chunk and fails the test on a script error.
  void Define(std::string_view chunk) {
    std::string result = Eval(chunk);
    ASSERT_EQ(result.rfind("error: ", 0), std::string::npos) << result;
  }
};

}  // namespace moxa::test
