#pragma once
// Actors on real drivers over a real floor, built as the entity factory builds them: the
// driver (its body 2 high, radius 0.5), optionally a path seeker, a steering agent and an
// avoidance agent, then the model with its animator, then the actor. Step takes a fixed step
// as the runtime takes it: the actor's movement step, then the collision world's step.
#include "engine/animator.h"
#include "engine/animator_controller.h"
#include "engine/game_object.h"
#include "engine/navigation/steering.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "tests/world/world_fixture.h"
#include "world/actor.h"
#include "world/dynamo.h"
#include "world/layers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace moxa::test {

MATCHER_P2(Near, expected, tolerance, "") { return glm::distance(arg, expected) <= tolerance; }

class DrivenActorTest : public WorldTest {
 protected:
  static constexpr const char* kController = R"({
    "name": "Walker",
    "parameters": [{"name": "Immobile", "type": "bool"}, {"name": "Dead", "type": "bool"},
                   {"name": "Toss", "type": "bool"}, {"name": "Speed", "type": "float"},
                   {"name": "WalkMultiplier", "type": "float"},
                   {"name": "WalkSpeedBasis", "type": "float", "default": 2.5}],
    "clips": [{"name": "Idle", "length": 1, "loop": true}],
    "layers": [{"name": "Base", "default": "Idle", "states": [{"name": "Idle", "clip": "Idle"}]}]
  })";

  void SetUp() override {
    WorldTest::SetUp();
    InstallLayers(rt().physics());
    std::string error;
    controller_ = engine::AnimatorController::Parse(kController, error);
    ASSERT_TRUE(controller_) << error;
  }
  static void Box(const char* name, const engine::Vector3& at, const engine::Vector3& size) {
    engine::GameObject* g = engine::GameObject::Create(name);
    g->transform()->localPosition = at;
    g->AddComponent<engine::physics::BoxCollider>()->SetSize(size);
  }
  struct Parts {
    const char* driver = "MOXA.KCCDynamo";
    bool steering = false;
    bool avoidance = false;
  };
  Actor* MakeActor(const std::string& name, const engine::Vector3& at, const Parts& parts) {
    engine::GameObject* holder = engine::GameObject::Create(name);
    holder->transform()->localPosition = at;
    if (Dynamo* d = AddDynamo(*holder, parts.driver)) d->SetBodySize(2, 0.5f);
    if (parts.steering) {
      holder->AddComponent<engine::navigation::PathSeeker>();
      holder->AddComponent<engine::navigation::SteeringAgent>()->radius = 0.5f;
    }
    if (parts.avoidance) holder->AddComponent<engine::navigation::AvoidanceAgent>();
    engine::GameObject* model = engine::GameObject::Create("Model", holder);
    model->AddComponent<engine::Animator>()->SetController(controller_);
    return holder->AddComponent<Actor>();
  }
  // The test's actor, settled on its floor.
  void MakeHero(const engine::Vector3& at, const Parts& parts) {
    actor_ = MakeActor("Hero", at, parts);
    Frames(5);
    ASSERT_TRUE(driver()->Grounded());
  }
  Dynamo* driver() const { return actor_->GetDynamo(); }
  engine::Animator* animator() const { return actor_->GetAnimator(); }
  // One fixed step of `dt`; the velocity the actor gave its driver.
  engine::Vector3 Step(float dt = 0.02f) {
    actor_->MovementStep(dt);
    engine::Vector3 v = driver()->Velocity();
    rt().physics().Step(dt);
    return v;
  }

  std::shared_ptr<const engine::AnimatorController> controller_;
  Actor* actor_ = nullptr;
};

}  // namespace moxa::test
