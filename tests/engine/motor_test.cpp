#include "engine/game_object.h"
#include "engine/physics/character_motor.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using namespace engine::physics;

// Walks at a set velocity and falls under gravity while not on stable ground.
class Walker : public CharacterController {
 public:
  explicit Walker(CharacterMotor& m) : motor(m) { motor.controller = this; }
  void UpdateRotation(Quaternion&, float) override {}
  void UpdateVelocity(Vector3& v, float dt) override {
    fall = motor.groundingStatus().isStableOnGround ? 0 : fall - 12.5f * dt;
    v = walk + Vector3(0, fall, 0);
  }
  CharacterMotor& motor;
  Vector3 walk{0};
  float fall = 0;
};

class MotorTest : public moxa::test::RuntimeTest {
 protected:
  void Block(const Vector3& centre, const Vector3& size, const Quaternion& rotation = engine::math::Identity()) {
    GameObject* g = GameObject::Create("block");
    g->transform()->localPosition = centre;
    g->transform()->localRotation = rotation;
    g->AddComponent<BoxCollider>()->SetSize(size);
  }
  // The floor's top is y = 0.
  void Floor() { Block(Vector3(0, -0.5f, 0), Vector3(40, 1, 40)); }
  CharacterMotor* Character(const Vector3& feet) {
    GameObject* g = GameObject::Create("hero");
    g->SetLayer(7);
    g->transform()->localPosition = feet;
    auto* motor = g->AddComponent<CharacterMotor>();
    motor->SetCapsuleDimensions(0.5f, 2, 1);
    motor->maxStepHeight = 0.35f;
    walker_ = std::make_unique<Walker>(*motor);
    return motor;
  }
  Walker& walker() { return *walker_; }
  void Seconds(double s) { rt().RunSeconds(s); }
  std::unique_ptr<Walker> walker_;
};

TEST_F(MotorTest, StepsUpToTheStepHeightAndNoHigher) {
  for (float step : {0.3f, 0.5f}) {
    SCOPED_TRACE("step " + std::to_string(step));
    engine::Runtime::Reset();
    Floor();
    Block(Vector3(3, step / 2, 0), Vector3(4, step, 4));  // its face at x = 1
    auto* motor = Character(Vector3(0, 0.01f, 0));
    walker().walk = Vector3(2, 0, 0);
    Seconds(1.5);
    Vector3 p = motor->transientPosition();
    if (step < 0.35f) {
      EXPECT_GT(p.x, 2);
      EXPECT_NEAR(p.y, step, 0.03f);
      EXPECT_TRUE(motor->groundingStatus().isStableOnGround);
    } else {
      EXPECT_NEAR(p.x, 0.5f, 0.03f);  // the capsule against the face
      EXPECT_NEAR(p.y, 0, 0.03f);
    }
  }
}

// A character low enough to be a step is still not climbed: characters are pushed against, not
// stood on.
TEST_F(MotorTest, AnotherCharacterIsNeverAStep) {
  Floor();
  GameObject* low = GameObject::Create("slime");
  low->transform()->localPosition = Vector3(1.5f, 0.01f, 0);
  low->AddComponent<CharacterMotor>()->SetCapsuleDimensions(0.3f, 0.3f, 0.15f);
  auto* motor = Character(Vector3(0, 0.01f, 0));
  walker().walk = Vector3(2, 0, 0);
  Seconds(1.5);
  Vector3 p = motor->transientPosition();
  EXPECT_NEAR(p.y, 0, 0.03f);
  EXPECT_LT(p.x, 1.5f);
}

TEST_F(MotorTest, SlidesAlongAWall) {
  Floor();
  Block(Vector3(0, 1, 1.5f), Vector3(40, 2, 1));  // its face at z = 1
  auto* motor = Character(Vector3(0, 0.01f, 0));
  walker().walk = Vector3(2, 0, 2);
  Seconds(1);
  Vector3 p = motor->transientPosition();
  EXPECT_NEAR(p.z, 0.5f, 0.03f);
  EXPECT_GT(p.x, 1.5f);  // along the wall at nearly the whole speed on x
  EXPECT_NEAR(p.y, 0, 0.03f);
}

TEST_F(MotorTest, StandsOnStableSlopesAndSlidesOffSteepOnes) {
  for (float degrees : {50.0f, 70.0f}) {
    SCOPED_TRACE(std::to_string(degrees) + " degrees");
    engine::Runtime::Reset();
    // A slab whose top face runs through the origin, rising toward -x.
    Quaternion tilt = engine::math::Euler(0, 0, degrees);
    Block(tilt * Vector3(0, -0.5f, 0), Vector3(20, 1, 20), tilt);
    auto* motor = Character(Vector3(0, 1, 0));
    Seconds(0.6);  // land
    Vector3 landed = motor->transientPosition();
    Seconds(1);
    Vector3 p = motor->transientPosition();
    if (degrees < 60) {
      EXPECT_TRUE(motor->groundingStatus().isStableOnGround);
      EXPECT_NEAR(glm::length(p - landed), 0, 0.02f);
    } else {
      EXPECT_FALSE(motor->groundingStatus().isStableOnGround);
      EXPECT_LT(p.y, landed.y - 1);
    }
  }
}

TEST_F(MotorTest, AFallLandsGrounded) {
  Floor();
  auto* motor = Character(Vector3(0, 3, 0));
  Seconds(0.2);
  EXPECT_FALSE(motor->groundingStatus().isStableOnGround);
  Seconds(1.5);
  EXPECT_TRUE(motor->groundingStatus().isStableOnGround);
  EXPECT_NEAR(motor->transientPosition().y, 0, 0.02f);
  EXPECT_NEAR(motor->transform()->position().y, motor->transientPosition().y, 1e-5f);
}

TEST_F(MotorTest, KeepsToALedgeWithinItsDistance) {
  Block(Vector3(-5, -0.5f, 0), Vector3(10, 1, 10));  // a platform ending at x = 0, a drop beyond
  for (float allowed : {0.5f, 0.2f}) {
    SCOPED_TRACE("ledge distance " + std::to_string(allowed));
    auto* motor = Character(Vector3(0.3f, 0.01f, 0));  // the axis 0.3 past the edge
    motor->maxStableDistanceFromLedge = allowed;
    Seconds(0.5);
    if (allowed > 0.3f) {
      EXPECT_TRUE(motor->groundingStatus().isStableOnGround);
      EXPECT_NEAR(motor->transientPosition().y, -0.1f, 0.11f);  // resting on the edge
    } else {
      EXPECT_LT(motor->transientPosition().y, -0.5f);  // off it
    }
    engine::DestroyImmediate(motor->gameObject());
  }
}

TEST_F(MotorTest, ForcedUngroundingAndPlacement) {
  Floor();
  auto* motor = Character(Vector3(0, 0.01f, 0));
  Seconds(0.1);
  ASSERT_TRUE(motor->groundingStatus().isStableOnGround);
  motor->ForceUnground(0.1f);
  EXPECT_TRUE(motor->MustUnground());
  Seconds(0.06);
  EXPECT_FALSE(motor->groundingStatus().isStableOnGround);
  Seconds(0.1);
  EXPECT_FALSE(motor->MustUnground());
  EXPECT_TRUE(motor->groundingStatus().isStableOnGround);

  // Placement is immediate, in the transform and for queries.
  motor->SetPosition(Vector3(5, 0.01f, 5));
  EXPECT_EQ(motor->transform()->position(), Vector3(5, 0.01f, 5));
  Collider* hits[2];
  EXPECT_EQ(rt().physics().OverlapSphere(Vector3(5, 1, 5), 0.1f, hits, MaskOf(7)), 1);
  // Probing from half a unit up finds the floor within a reach of 1; from 3 up it does not.
  Vector3 p(0, 0.5f, 0);
  GroundingReport report;
  EXPECT_TRUE(motor->ProbeGround(p, engine::math::Identity(), 1, report));
  EXPECT_NEAR(p.y, 0, 0.02f);
  p = Vector3(0, 3, 0);
  EXPECT_FALSE(motor->ProbeGround(p, engine::math::Identity(), 1, report));
  EXPECT_EQ(p.y, 3);
}

}  // namespace
