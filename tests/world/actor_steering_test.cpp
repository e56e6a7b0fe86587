// Walking to a destination: the actor on a kinematic driver asks a real steering agent, over a
// navigation mesh built from the scene's colliders, for its next position in every fixed step.
#include "engine/navigation/nav_world.h"
#include "tests/world/driven_actor_fixture.h"
#include "world/navigation.h"

#include <functional>
#include <string>
#include <vector>

namespace moxa::test {
namespace {

using engine::Quaternion;
using engine::Vector3;
using engine::navigation::AvoidanceAgent;
using engine::navigation::AvoidanceSimulator;
using engine::navigation::SteeringAgent;

class ActorSteeringTest : public DrivenActorTest {
 protected:
  void SetUp() override {
    DrivenActorTest::SetUp();
    // A floor of 40 by 30 with a wall across x = 0 from the near edge to z = 5.
    Box("Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 30));
    Box("Wall", Vector3(0, 1, -5), Vector3(1, 2, 20));
    auto* finder = engine::GameObject::Create("PathFinder")->AddComponent<engine::navigation::PathFinder>();
    ASSERT_TRUE(ScanNavigation(finder->world(), 10));
    MakeHero(Vector3(-5, 0.01f, -5), {.steering = true});
  }
  SteeringAgent* steering() const { return actor_->GetSteeringAgent(); }
};

TEST_F(ActorSteeringTest, TheActorWalksRoundTheWallToItsDestinationAndStopsThere) {
  const Vector3 goal(5, 0, -5);
  actor_->SetDestination(goal);
  float farthest = -100, fastest = 0;
  bool crossed = false;
  int steps = 0;
  for (; steps < 1500 && actor_->Destination(); ++steps) {
    Vector3 before = actor_->Position();
    Step();
    Vector3 p = actor_->Position();
    farthest = std::max(farthest, p.z);
    fastest = std::max(fastest, actor_->GetAnimator()->GetFloat("Speed"));
    // Never through the wall: x changes sign only past its end.
    if ((before.x < 0) != (p.x < 0) && p.z < 5) crossed = true;
  }
  Vector3 at = actor_->Position();
  ASSERT_FALSE(actor_->Destination().has_value()) << "still walking at " << at.x << ", " << at.z;
  EXPECT_FALSE(crossed);
  EXPECT_GT(farthest, 5);
  EXPECT_LT(glm::distance(actor_->Position(), goal), 0.05f + 1e-3f);
  EXPECT_NEAR(fastest, 5, 0.01f);  // the actor's speed, never more
  // Arrived: nothing more is asked of the agent, which is stopped.
  EXPECT_EQ(Step(), Vector3(0));
  EXPECT_FALSE(steering()->hasPath());
  EXPECT_EQ(steering()->replan, SteeringAgent::Replan::Off);
}

TEST_F(ActorSteeringTest, WhatKeepsADestinationAndWhatEndsIt) {
  struct Case {
    const char* what;
    std::function<void(Actor&)> after;  // done once the agent has a path
    bool keeps;
    bool pathLeft;
  };
  const std::vector<Case> cases = {
      {"a destination moved by less than 0.01", [](Actor& a) { a.SetDestination(Vector3(-5, 0, 5.005f)); }, true, true},
      // A path only drops the destination.
      {"a path", [](Actor& a) { a.SetPath(std::make_shared<Waypoints>()); }, false, true},
      {"a motion vector", [](Actor& a) { a.SetMotionVector(Vector3(0, 0, 1)); }, false, false},
      {"DiscardMovement", [](Actor& a) { a.DiscardMovement(); }, false, false},
      {"death", [](Actor& a) { a.SetState(Actor::States::Dead); }, false, false},
      {"a teleport", [](Actor& a) { a.Teleport(Vector3(-6, 0, -6), engine::math::Identity()); }, false, false},
  };
  for (const Case& c : cases) {
    actor_->SetState(Actor::States::Live);
    actor_->SetMotionVector(Vector3(0));
    actor_->SetDestination(Vector3(-5, 0, 5));
    Step();
    ASSERT_TRUE(steering()->hasPath()) << c.what;
    c.after(*actor_);
    EXPECT_EQ(actor_->Destination().has_value(), c.keeps) << c.what;
    EXPECT_EQ(steering()->hasPath(), c.pathLeft) << c.what;
    actor_->SetDestination(std::nullopt);
  }
  // After the teleport the agent keeps the new pose as its own.
  EXPECT_LT(glm::distance(steering()->position(), Vector3(-6, 0, -6)), 1e-4f);

  // Closer than 0.05: reached at the next step, without a move.
  actor_->SetDestination(actor_->Position() + Vector3(0.04f, 0, 0));
  EXPECT_EQ(Step(), Vector3(0));
  EXPECT_FALSE(actor_->Destination().has_value());

  // Off the ground or busy, the destination waits and nothing walks.
  actor_->SetDestination(Vector3(-5, 0, 5));
  actor_->GetAnimator()->SetBool("Immobile", true);
  EXPECT_EQ(Step(), Vector3(0));
  EXPECT_TRUE(actor_->Destination().has_value());
  actor_->GetAnimator()->SetBool("Immobile", false);
  actor_->AddImpulse(Actor::Impulse::Modes::Force, Vector3(0, 4, 0), 0);
  Vector3 airborne = Step();
  EXPECT_EQ(airborne.x, 0);
  EXPECT_EQ(airborne.z, 0);
  EXPECT_TRUE(actor_->Destination().has_value());
}

TEST_F(ActorSteeringTest, TheAgentTakesTheActorsSettingsAndTurnsItToALookAtDirection) {
  actor_->SetSpeed(3);
  actor_->SetTurnSpeed(180);
  actor_->SetDestination(Vector3(-5, 0, 5));
  Step();
  EXPECT_FLOAT_EQ(steering()->maxSpeed, 3);
  EXPECT_FLOAT_EQ(steering()->maxAcceleration, 3);
  EXPECT_FLOAT_EQ(steering()->slowdownTime, 1);
  EXPECT_TRUE(steering()->slowWhenNotFacingTarget);
  EXPECT_FLOAT_EQ(steering()->rotationSpeed, 180);
  EXPECT_FALSE(steering()->canMove);
  EXPECT_EQ(steering()->replan, SteeringAgent::Replan::Dynamic);

  // No destination, a direction to face: 180 degrees a second, 3.6 a step, toward +x.
  actor_->SetDestination(std::nullopt);
  actor_->SetLookAt(Vector3(1, 0, 0));
  Vector3 start = driver()->Forward();
  Step();
  Step();
  EXPECT_NEAR(engine::math::Angle(start, driver()->Forward()), 7.2f, 0.05f);
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_LT(glm::distance(driver()->Forward(), Vector3(1, 0, 0)), 1e-3f);
  // Neither: the agent is stopped.
  actor_->DiscardMovement();
  Step();
  EXPECT_EQ(steering()->replan, SteeringAgent::Replan::Off);
}

TEST_F(ActorSteeringTest, AvoidanceFollowsTheLifeStateAndAGoneAgentIsNoAgent) {
  Actor* other = MakeActor("Other", Vector3(8, 0.01f, 8), {.steering = true, .avoidance = true});
  auto* simulator = engine::GameObject::Create("Simulator")->AddComponent<AvoidanceSimulator>();
  LoadLaunch();
  Fabrik* root = LoadRootScene("Battle");
  Frames(1);
  EXPECT_EQ(root->RvoSimulator(), simulator);
  AvoidanceAgent* avoidance = other->GetAvoidanceAgent();
  ASSERT_NE(avoidance, nullptr);
  other->SetState(Actor::States::Dead);
  EXPECT_FALSE(avoidance->enabled());
  EXPECT_TRUE(other->GetDynamo()->enabled());
  other->SetState(Actor::States::Live);
  EXPECT_TRUE(avoidance->enabled());

  // A steering agent removed by a later screen: the destination simply waits.
  engine::DestroyImmediate(steering());
  EXPECT_EQ(steering(), nullptr);
  actor_->SetDestination(Vector3(-5, 0, 5));
  EXPECT_EQ(Step(), Vector3(0));
  actor_->DiscardMovement();
  EXPECT_TRUE(actor_->Teleport(Vector3(-4, 0, -4), engine::math::Identity()));
}

}  // namespace
}  // namespace moxa::test
