// The world's start-up on the packed content, as the client runs it once its archives are
// ready: the scripts start, the rule hooks bind, the stat hooks work over real scene agents,
// and the world scene's root starts pumping with its pools.
#include "app/component_registry.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/animator.h"
#include "engine/animator_controller.h"
#include "engine/pool.h"
#include "engine/template.h"
#include "net/rule_hooks.h"
#include "tests/core/package_fixture.h"
#include "tests/support/lua_fixture.h"
#include "world/actor.h"
#include "world/agent.h"
#include "world/fabrik.h"
#include "world/fx.h"
#include "world/startup.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

class WorldStartupTest : public LuaTest {
 protected:
  void TearDown() override {
    game::Bindings::Reset();
    engine::Templates::SetSource(nullptr);
    engine::AnimatorController::SetLoader(nullptr);
    engine::AnimatorController::ClearCache();
    LuaTest::TearDown();
  }
};

TEST_F(WorldStartupTest, StartsTheScriptsAndTheWorldSceneOnThePackage) {
  app::RegisterEveryComponentType();
  ASSERT_TRUE(OpenPackage(Nexus::Instance()));
  ASSERT_NO_THROW(StartWorld());
  for (const char* hook : {"Stat.InstantiateAgent", "Stat.Calculate", "Payload.Resolve"})
    EXPECT_TRUE(game::Bindings::IsBound(hook)) << hook;

  // The stat hooks the client invokes, over a unit of the scripts' own making.
  env().DoString(R"(
    unit = CS.MOXA.Unit()
    unit.Identifier = "hero_probe"
    unit:SetValue("ATK", 20))");
  lua::Value agent = game::Stat::InstantiateAgent(env().GetGlobal("unit"), 1, 0);
  ASSERT_TRUE(agent.IsObject());
  game::Stat::Calculate(agent);
  Agent* a = agent.As<Agent*>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->gameObject()->name, "hero_probe");
  for (const char* key : {"ATK", "HP", "DEF", "CP"})
    EXPECT_EQ(a->GetProperty<TraitValue>(key).kind(), TraitValue::Kind::Number) << key;
  EXPECT_GT(a->GetProperty<double>("CP"), 0);

  // The world scene: a root with its four parent objects, pumping with the pools on its FX.
  rt().scenes().LoadScene("World");
  Frames(2);
  engine::Scene* scene = rt().scenes().GetSceneByName("World");
  ASSERT_NE(scene, nullptr);
  auto* root = scene->Find("World")->GetComponent<Fabrik>();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->HasStartedPumping());
  for (auto* parent : {root->Actors.Get(), root->Agents.Get(), root->FX.Get(), root->Statics.Get()})
    EXPECT_NE(parent, nullptr);
  ASSERT_NE(engine::ObjectPools::Find(Fabrik::kDronePool), nullptr);
  EXPECT_EQ(engine::ObjectPools::Find(Fabrik::kDronePool)->gameObject(), root->FX.Get());

  // Models, effects and their animator controllers come from the archives; Startup registered
  // the battle's units.
  Actor* hero =
      root->CreateActor("Hero_Sword", engine::Vector3(0), engine::math::Identity(), 1, 0.4f, "MOXA.KCCDynamo");
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->GetAnimator(), nullptr);
  EXPECT_TRUE(hero->GetAnimator()->HasParameter(Actor::kToss));
  EXPECT_NE(root->CreateFX("FX_Burst", hero->transform(), engine::Vector3(0), engine::math::Identity()), nullptr);
  auto unit = std::dynamic_pointer_cast<Unit>(Sandbox::Instance()->Get("unit_hero_101"));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->GetProperty<std::string>("Viz"), "Hero_Sword");
}

}  // namespace
}  // namespace moxa::test
