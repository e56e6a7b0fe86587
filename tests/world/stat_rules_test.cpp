// The content pack's stat rules over real scene agents: "Stat.InstantiateAgent" makes a
// MOXA.Agent over the unit, "Stat.Calculate" writes its stats, and team logs read "CP" from it.
#include "core/account.h"
#include "core/lua_exports.h"
#include "core/sandbox.h"
#include "net/lua_exports_game.h"
#include "net/team.h"
#include "tests/net/content_rules_fixture.h"
#include "world/agent.h"
#include "world/component_types.h"
#include "world/lua_exports.h"
#include "world/startup.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

class StatRulesTest : public ContentRulesTest {
 protected:
  void SetUp() override {
    RegisterCoreLuaExports();
    game::RegisterGameLuaExports();
    RegisterWorldLuaExports();
    RegisterWorldComponentTypes();
    ContentRulesTest::SetUp();
    Sandbox::Instance()->ClearForTests();
  }
  void TearDown() override {
    game::Team::SetAgentDisposer(nullptr);
    Sandbox::Instance()->ClearForTests();
    ContentRulesTest::TearDown();
  }
  std::shared_ptr<Unit> MakeUnit(const std::string& id, const std::string& values) {
    auto unit = std::make_shared<Unit>();
    unit->SetIdentifier(id);
    env().SetGlobal("u", unit);
    env().DoString("for k, v in pairs({" + values + "}) do u:SetValue(k, v) end");
    return unit;
  }
  // The agent's "CP" after the two hooks ran with that level and tier.
  double CP(const std::shared_ptr<Unit>& unit, int level, int tier) {
    env().SetGlobal("u", unit);
    lua::Value agent = game::Stat::InstantiateAgent(env().GetGlobal("u"), level, tier);
    game::Stat::Calculate(agent);
    return agent.As<Agent*>()->GetProperty<double>("CP");
  }
};

TEST_F(StatRulesTest, AgentsOverUnitsCarryTheComputedStats) {
  auto plain = MakeUnit("hero_101", "");
  env().SetGlobal("u", plain);
  ExpectSnippets({
      {"a = Stat.InstantiateAgent(u, 1, 0); Stat.Calculate(a)"
       " return a:Is(CS.MOXA.Agent), a.Trait == u, a:GetValue('CP'), math.type(a:GetProperty('ATK'))",
       "true true 90 float"},
      {"return a:GetValue('ATK'), a:GetValue('HP'), a:GetValue('DEF')", "10 100 5"},
      // Written on the agent, not on the unit.
      {"return u:GetValue('CP')", "0"},
  });
  // Base stats 10/100/5 at level 1: 10 x 3 + 100 x 0.5 + 5 x 2.
  EXPECT_EQ(CP(plain, 1, 0), 90);
  EXPECT_EQ(CP(MakeUnit("hero_102", "ATK = 20, HP = 200, DEF = 10"), 1, 0), 180);
  EXPECT_GT(CP(plain, 10, 0), CP(plain, 9, 0));
  EXPECT_GT(CP(plain, 1, 1), CP(plain, 1, 0));
  // Level and tier -1: the unit's own "LV" and "TIER".
  EXPECT_EQ(CP(MakeUnit("hero_103", "LV = 10, TIER = 1"), -1, -1), CP(plain, 10, 1));
}

TEST_F(StatRulesTest, TeamLogsReadTheAgentsAndDestroyTheirObjects) {
  auto account = std::make_shared<Account>();
  ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account));
  auto templ = MakeUnit("hero_101", "ATK = 20, HP = 200, DEF = 10");
  ASSERT_TRUE(Sandbox::Instance()->Insert(templ));
  auto owned = templ->Instantiate();
  ASSERT_TRUE(account->Insert(owned));
  ASSERT_TRUE(game::Team::SetMember(account, "Scenario", 1, 2, *owned->Identifier()));
  game::Team::SetAgentDisposer(DisposeScriptAgent);
  engine::Scene* scene = rt().scenes().GetActiveScene();
  int roots = scene->rootCount();

  lua::Table log = game::Team::BuildLog(account, "Scenario");
  ASSERT_TRUE(log);
  EXPECT_EQ(log.Get<double>("CP"), 180);
  EXPECT_EQ(log.Get<lua::Table>("Stats").Get<lua::Table>(2).Get<double>("CP"), 180);
  EXPECT_EQ(log.Get<lua::Table>("Members").Get<std::string>(2), "hero_101");
  // The agent's object was made at the root of the active scene, is on its way out and goes at
  // the frame's end.
  EXPECT_EQ(scene->rootCount(), roots + 1);
  EXPECT_EQ(scene->Find(*owned->Identifier()), nullptr);
  Frames(1);
  EXPECT_EQ(scene->rootCount(), roots);
  // Anything else handed over is left alone.
  DisposeScriptAgent(lua::Value(5));
  DisposeScriptAgent(env().DoString("return {}")[0]);
}

}  // namespace
}  // namespace moxa::test
