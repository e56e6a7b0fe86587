/*
 * Tests agents that follow a planned path over a scanned floor. The fixture builds the floor,
 * scans it and makes agents with a seeker; MovementUpdate then proposes a position and rotation,
 * and nothing moves until the caller applies them, which Step does. Most checks compare the
 * distance or angle covered in a given time with the agent's speed settings, and the last one runs
 * two agents at each other with and without avoidance.
 */
#include "engine/game_object.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_world.h"
#include "engine/navigation/steering.h"
#include "engine/physics/collider.h"
#include "engine/transform.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using namespace engine::navigation;

class SteeringTest : public moxa::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Scene();
  }
  void Scene() {
    GameObject* floor = GameObject::Create("floor");
    // The box is 1 high and centred at -0.5, so its top lies at y = 0, the height the agents are
    // placed at. It reaches from -20 to 20 in x and -10 to 10 in z.
    floor->transform()->localPosition = Vector3(0, -0.5f, 0);
    floor->AddComponent<engine::physics::BoxCollider>()->SetSize(Vector3(40, 1, 20));
    finder_ = GameObject::Create("pathfinder")->AddComponent<PathFinder>();
    // The scan reads colliders that exist at this moment, so the floor has to come first. A failed
    // ASSERT returns from Scene only, not from the test that called it.
    ASSERT_TRUE(finder_->world().Scan(NavSettings{}, CollectSceneGeometry(1)));
  }
  SteeringAgent* Agent(const Vector3& at, bool avoids = false) {
    GameObject* g = GameObject::Create("agent");
    g->transform()->localPosition = at;
    g->AddComponent<PathSeeker>();
    if (avoids) g->AddComponent<AvoidanceAgent>()->radius = 0.5f;
    auto* a = g->AddComponent<SteeringAgent>();
    // Lets the agent plan its own path once it has a destination; no test asks for a path itself.
    a->replan = SteeringAgent::Replan::Dynamic;
    return a;
  }
  // What the actor does with the proposal: it moves there.
  static void Step(SteeringAgent& a, float dt) {
    Vector3 p;
    Quaternion q;
    // Fills p and q without touching the agent, so both must be applied afterwards or the next
    // step starts from the same place.
    a.MovementUpdate(dt, p, q);
    a.SetPosition(p);
    a.SetRotation(q);
  }
  PathFinder* finder_ = nullptr;
};

TEST_F(SteeringTest, MovementUpdateProposesAndMovesNothing) {
  SteeringAgent* a = Agent(Vector3(-5, 0, 0));
  a->SetDestination(Vector3(5, 0, 0));
  Vector3 p;
  Quaternion q;
  a->MovementUpdate(0.1f, p, q);
  EXPECT_GT(p.x, -5);
  EXPECT_NEAR(p.x, -4.5f, 0.01f);  // 5 units per second, reached at once
  EXPECT_EQ(a->position(), Vector3(-5, 0, 0));
  EXPECT_EQ(a->transform()->position(), Vector3(-5, 0, 0));
  EXPECT_TRUE(a->hasPath());
  // Stopped: nothing more is proposed, and no path is planned again.
  a->Stop();
  a->MovementUpdate(0.1f, p, q);
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->replan, SteeringAgent::Replan::Off);
}

TEST_F(SteeringTest, SlowsDownLinearlyOverTheLastSecond) {
  SteeringAgent* a = Agent(Vector3(-10, 0, 0));
  a->slowdownTime = 1;
  a->SetDestination(Vector3(10, 0, 0));
  const float dt = 0.02f;
  std::vector<float> speeds;
  // The trip takes about 4.5 s, or 225 steps; the limit of 400 keeps an agent that never arrives
  // from looping forever.
  for (int i = 0; i < 400 && !a->reachedEnd(); ++i) {
    Vector3 before = a->position();
    Step(*a, dt);
    speeds.push_back(glm::length(a->position() - before) / dt);
  }
  ASSERT_TRUE(a->reachedEnd());
  EXPECT_NEAR(a->position().x, 10, 0.02f);
  // 5 units per second until 2.5 short of the end, then 1 s of braking to 0.
  int full = static_cast<int>(std::count_if(speeds.begin(), speeds.end(), [](float s) { return s > 4.99f; }));
  // Braking from 5 to 0 in 1 s averages 2.5 units per second and so covers 2.5 of the 20 units.
  // The other 17.5 at full speed take 3.5 s, or 175 steps.
  EXPECT_NEAR(full * dt, 17.5f / 5, 0.05f);
  EXPECT_NEAR((speeds.size() - full) * dt, 1, 0.1f);
  // 25 steps into the braking, where the linear slowdown should have halved the speed.
  std::size_t half = full + static_cast<std::size_t>(0.5f / dt);
  ASSERT_LT(half, speeds.size());
  EXPECT_NEAR(speeds[half], 2.5f, 0.3f);
}

TEST_F(SteeringTest, NotFacingTheTargetSlowsAndTurnsAtTheRotationSpeed) {
  SteeringAgent* a = Agent(Vector3(-5, 0, 0));
  a->slowWhenNotFacingTarget = true;
  a->rotationSpeed = 90;
  a->SetRotation(engine::math::LookRotation(Vector3(-1, 0, 0)));  // its back to the target
  a->SetDestination(Vector3(5, 0, 0));
  Vector3 p;
  Quaternion q;
  a->MovementUpdate(0.5f, p, q);
  // Facing straight away from the target brings the speed to zero, so the agent turns on the spot.
  EXPECT_NEAR(p.x, -5, 1e-4f);
  // 90 degrees per second for 0.5 s.
  EXPECT_NEAR(engine::math::Angle(a->rotation(), q), 45, 0.5f);
}

TEST_F(SteeringTest, AvoidanceKeepsCrossingAgentsApart) {
  // The run without avoidance is the control: it shows that these two paths really do meet.
  for (bool avoid : {true, false}) {
    SCOPED_TRACE(avoid ? "with avoidance" : "without");
    engine::Runtime::Reset();
    // The reset wiped what SetUp had built, so floor and path finder are made again and `finder_`
    // points at the new one.
    Scene();
    if (avoid) GameObject::Create("simulator")->AddComponent<AvoidanceSimulator>();
    // The two lanes are 0.1 apart in z, which gives the agents a side to pass on yet brings them
    // well under 0.3 if neither gives way.
    SteeringAgent* a = Agent(Vector3(-6, 0, 0.05f), avoid);
    SteeringAgent* b = Agent(Vector3(6, 0, -0.05f), avoid);
    a->SetDestination(Vector3(6, 0, 0.05f));
    b->SetDestination(Vector3(-6, 0, -0.05f));
    // 12 units at speed 2 take 6 s; the 400 steps of 0.02 s allow 8, leaving time for the detour.
    a->maxSpeed = b->maxSpeed = 2;
    float closest = 1e9f;
    for (int i = 0; i < 400; ++i) {
      Step(*a, 0.02f);
      Step(*b, 0.02f);
      closest = std::min(closest, glm::length(a->position() - b->position()));
    }
    if (avoid) {
      // Two radii of 0.5 ask for 1.0 between the centres; 0.9 allows for a slight overlap.
      EXPECT_GT(closest, 0.9f);
      EXPECT_LT(glm::length(a->position() - Vector3(6, 0, 0.05f)), 0.5f);  // and they got there
    } else {
      EXPECT_LT(closest, 0.3f);
    }
  }
}

}  // namespace
