/*
 * Runs the three movement drivers and their do-nothing base in a real physics world, and checks
 * what each reads back after its size, velocity, position, rotation or ground state is written. A
 * test puts a driver on a holder of its own, writes to it and lets the runtime's clock run. Some
 * writes show at once and others only after a step, so the place of a read between the steps is
 * part of what is tested. The last two tests cover the animator behaviours that hold the immobile
 * parameter and the matrix of layers that collide.
 */
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/physics/character_motor.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "tests/support/runtime_fixture.h"
#include "world/anim_toss.h"
#include "world/dynamo.h"
#include "world/layers.h"
#include "world/motion_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using engine::physics::CapsuleCollider;
using moxa::Dynamo;

class DynamoTest : public moxa::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    moxa::RegisterMotionTypes();
    moxa::InstallLayers(rt().physics());
  }
  // The box is 1 high and centred at y = -0.5, so its top is the plane y = 0 and heights in the
  // tests read as distance above the floor. It reaches 20 units from the origin along x and z.
  void Floor() {
    GameObject* g = GameObject::Create("floor");
    g->transform()->localPosition = Vector3(0, -0.5f, 0);
    g->AddComponent<engine::physics::BoxCollider>()->SetSize(Vector3(40, 1, 40));
  }
  // Layer and position are set before the driver is added, so whatever it reads from its holder as
  // it is created already has its final value.
  template <typename T>
  T* Driver(const Vector3& at = Vector3(0)) {
    GameObject* holder = GameObject::Create("holder");
    holder->SetLayer(static_cast<int>(moxa::Layer::Actor));
    holder->transform()->localPosition = at;
    return holder->AddComponent<T>();
  }
  void Seconds(double s) { rt().RunSeconds(s); }
};

TEST_F(DynamoTest, TheRegistryKnowsTheThreeDriversOnly) {
  GameObject* holder = GameObject::Create("holder");
  EXPECT_NE(dynamic_cast<moxa::KCCDynamo*>(moxa::AddDynamo(*holder, "MOXA.KCCDynamo")), nullptr);
  EXPECT_NE(dynamic_cast<moxa::CCProDynamo*>(moxa::AddDynamo(*GameObject::Create("b"), "MOXA.CCProDynamo")), nullptr);
  EXPECT_NE(dynamic_cast<moxa::SimpleDynamo*>(moxa::AddDynamo(*GameObject::Create("c"), "MOXA.SimpleDynamo")), nullptr);
  GameObject* other = GameObject::Create("other");
  // A refused name gives null. The list has the base class, a driver without its prefix and a
  // component that is no driver.
  for (const char* name : {"MOXA.Dynamo", "KCCDynamo", "MOXA.Actor", ""}) {
    EXPECT_EQ(moxa::AddDynamo(*other, name), nullptr) << name;
  }
  EXPECT_EQ(other->components().size(), 1u);  // its transform alone
}

TEST_F(DynamoTest, SetBodySizeShapesEachDriversCapsule) {
  struct Case {
    const char* driver;
    float height, radius;
    float capsuleRadius, capsuleHeight, centre;
  } cases[] = {
      {"MOXA.KCCDynamo", 2, 0.3f, 0.3f, 2, 1},    {"MOXA.KCCDynamo", 3, 1.5f, 1.5f, 3, 1.5f},
      {"MOXA.SimpleDynamo", 2, 0.3f, 0.3f, 2, 1}, {"MOXA.SimpleDynamo", 0.7f, 1.5f, 1.5f, 3, 1.5f},
      {"MOXA.CCProDynamo", 2, 0.3f, 0.3f, 2, 1},  {"MOXA.CCProDynamo", 0.7f, 1.5f, 1.5f, 3, 1.5f},
      {"MOXA.CCProDynamo", 5, 0.5f, 0.5f, 2, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " " + std::to_string(c.height) + " " + std::to_string(c.radius));
    Dynamo* d = moxa::AddDynamo(*GameObject::Create("holder"), c.driver);
    d->SetBodySize(c.height, c.radius);
    CapsuleCollider* capsule = nullptr;
    // Each driver keeps its capsule in a different place, so the concrete type decides where to
    // look. If no cast matches, the pointer stays null and the assertion below ends the test
    // before it is used.
    if (auto* k = dynamic_cast<moxa::KCCDynamo*>(d)) {
      capsule = k->motor()->capsule();
      EXPECT_FLOAT_EQ(k->motor()->maxStableDistanceFromLedge, c.radius);
    }
    if (auto* s = dynamic_cast<moxa::SimpleDynamo*>(d)) capsule = s->outerCollider();
    if (auto* p = dynamic_cast<moxa::CCProDynamo*>(d)) capsule = p->outerCollider();
    ASSERT_NE(capsule, nullptr);
    EXPECT_FLOAT_EQ(capsule->radius(), c.capsuleRadius);
    EXPECT_FLOAT_EQ(capsule->height(), c.capsuleHeight);
    EXPECT_FLOAT_EQ(capsule->center().y, c.centre);
    EXPECT_FLOAT_EQ(d->Radius(), c.radius);
  }
}

TEST_F(DynamoTest, RadiusBeforeAnyBodySize) {
  EXPECT_FLOAT_EQ(Driver<moxa::KCCDynamo>()->Radius(), 0.5f);
  EXPECT_FLOAT_EQ(Driver<moxa::SimpleDynamo>()->Radius(), 0.5f);
  EXPECT_FLOAT_EQ(Driver<moxa::CCProDynamo>()->Radius(), 1);  // the motor body's width
}

TEST_F(DynamoTest, KccTeleportLandsWithinReachAndReadsGrounded) {
  Floor();
  auto* d = Driver<moxa::KCCDynamo>(Vector3(10, 0.01f, 0));
  d->SetBodySize(2, 0.5f);
  Quaternion turn = engine::math::Euler(0, 90, 0);
  // No step runs between this call and the reads, so the teleport itself has to put the body down:
  // asked for 0.5 above the floor, it ends within 0.02 of y = 0, in the driver and in the
  // transform alike.
  d->Teleport(Vector3(0, 0.5f, 0), turn);
  EXPECT_NEAR(d->Position().y, 0, 0.02f);
  EXPECT_NEAR(d->transform()->position().y, 0, 0.02f);
  EXPECT_LT(engine::math::Angle(d->transform()->rotation(), turn), 0.01f);
  EXPECT_TRUE(d->Grounded());

  // Three units is too far to be pulled down, so the height stays as given. The driver still reads
  // grounded, because that answer is only corrected by a later step.
  d->Teleport(Vector3(0, 3, 0), turn);
  EXPECT_FLOAT_EQ(d->Position().y, 3);
  EXPECT_TRUE(d->Grounded());
  // Nothing holds it up: the next steps find no ground.
  Seconds(0.1);
  EXPECT_FALSE(d->Grounded());
}

TEST_F(DynamoTest, KccGroundedFalseHoldsForATenthOfASecond) {
  Floor();
  auto* d = Driver<moxa::KCCDynamo>(Vector3(0, 0.01f, 0));
  Seconds(0.1);
  ASSERT_TRUE(d->Grounded());
  d->SetGrounded(false);
  double start = rt().clock().time();
  // The state is read before each step, and the loop ends just short of 0.1 s so that rounding at
  // the limit cannot fail it. The next 0.1 s carries the driver past the hold and lets it find the
  // floor again.
  while (rt().clock().time() - start < 0.099) {
    EXPECT_FALSE(d->Grounded()) << "at " << rt().clock().time() - start;
    rt().Step();
  }
  Seconds(0.1);
  EXPECT_TRUE(d->Grounded());
  // Writing true lifts no airborne motor onto the ground.
  d->Teleport(Vector3(0, 5, 0), engine::math::Identity());
  Seconds(0.05);
  ASSERT_FALSE(d->Grounded());
  d->SetGrounded(true);
  EXPECT_FALSE(d->Grounded());
}

TEST_F(DynamoTest, KccMovesByItsVelocityAndRotationAtTheMotorsStep) {
  Floor();
  auto* d = Driver<moxa::KCCDynamo>(Vector3(0, 0.01f, 0));
  d->SetVelocity(Vector3(2, 0, 0));
  d->SetForward(Vector3(1, 0, 0));
  EXPECT_EQ(d->Velocity(), Vector3(2, 0, 0));
  EXPECT_NEAR(d->Forward().z, 1, 1e-5f);  // not turned before the motor steps
  // At 2 units per second, one second gives x = 2. The slack of 0.05 is 0.025 s of travel at that
  // speed.
  Seconds(1);
  EXPECT_NEAR(d->Position().x, 2, 0.05f);
  EXPECT_NEAR(d->Forward().x, 1, 1e-4f);
  // A position written goes through at once, past any step.
  d->SetPosition(Vector3(-3, 0.01f, 0));
  EXPECT_FLOAT_EQ(d->transform()->position().x, -3);
}

TEST_F(DynamoTest, SimpleDynamoMovesOneUnitPerSecond) {
  // There is no floor in this test, yet the driver reads grounded further down, so its answer does
  // not depend on a surface below it.
  auto* d = Driver<moxa::SimpleDynamo>();
  d->SetVelocity(Vector3(1, 0, 0));
  EXPECT_EQ(d->Velocity(), Vector3(1, 0, 0));
  Seconds(2);
  EXPECT_NEAR(d->Position().x, 2, 0.02f);
  EXPECT_TRUE(d->Grounded());
  // The velocity is not reset here. A second more at 1 unit per second would give x = 3, so
  // staying at 2 shows that a disabled driver does not move.
  d->SetEnabled(false);
  Seconds(1);
  EXPECT_NEAR(d->Position().x, 2, 0.02f);
  // Its capsule never meets ragdolls.
  d->SetBodySize(2, 0.4f);
  EXPECT_EQ(d->outerCollider()->excludeLayers(), engine::physics::MaskOf(moxa::kRagdollLayer));
}

TEST_F(DynamoTest, TheBaseDriverDoesNothing) {
  // The start is neither zero nor the value written later, so a write that got through and a
  // position that was reset would both show up.
  auto* d = Driver<Dynamo>(Vector3(1, 2, 3));
  d->SetPosition(Vector3(9));
  d->SetVelocity(Vector3(9));
  d->SetGrounded(false);
  d->SetRotation(engine::math::Euler(0, 90, 0));
  d->SetBodySize(4, 2);
  d->Teleport(Vector3(9), engine::math::Euler(0, 90, 0));
  d->SetCanPushRigidBodies(true);
  EXPECT_EQ(d->Position(), Vector3(1, 2, 3));
  EXPECT_EQ(d->Velocity(), Vector3(0));
  EXPECT_TRUE(d->Grounded());
  EXPECT_FLOAT_EQ(d->Radius(), 1);
  EXPECT_FALSE(d->CanPushRigidBodies());
  EXPECT_NEAR(d->Forward().z, 1, 1e-6f);
  // The transform and the driver alone: setting a body size on the base adds no collider or motor.
  EXPECT_EQ(d->gameObject()->components().size(), 2u);
}

TEST_F(DynamoTest, CCProKeepsItsOwnRules) {
  Floor();
  auto* d = Driver<moxa::CCProDynamo>(Vector3(0, 0.01f, 0));
  d->SetBodySize(2, 0.5f);
  auto& world = rt().physics();
  // The driver's object can carry other colliders besides the outer capsule. Each must be ignored
  // by the capsule, or the body would collide with itself.
  for (auto* c : d->gameObject()->GetComponents<engine::physics::Collider>()) {
    if (c == d->outerCollider()) continue;
    EXPECT_TRUE(world.IsIgnored(*d->outerCollider(), *c));
  }
  Seconds(0.1);
  ASSERT_TRUE(d->Grounded());

  // False: off the ground for three fixed steps.
  d->SetGrounded(false);
  // Reads come before each step, so they cover the state after zero, one and two steps. The fourth
  // step, after the loop, is the one that must find the ground again. Stepping by the fixed delta
  // keeps frames and fixed steps in pace.
  for (int step = 0; step < 3; ++step) {
    EXPECT_FALSE(d->Grounded());
    rt().Step(rt().clock().fixedDeltaTime());
  }
  rt().Step(rt().clock().fixedDeltaTime());
  EXPECT_TRUE(d->Grounded());
  // True: grounded at once, even in the air.
  d->SetPosition(Vector3(0, 4, 0));
  Seconds(0.05);
  ASSERT_FALSE(d->Grounded());
  // KCCDynamo differs here: the same write leaves it ungrounded while it is in the air.
  d->SetGrounded(true);
  EXPECT_TRUE(d->Grounded());

  d->SetCanPushRigidBodies(true);
  EXPECT_TRUE(d->CanPushRigidBodies());
  // Rotation is applied at once; the motor follows the driver's enabled state.
  d->SetRotation(engine::math::Euler(0, 90, 0));
  EXPECT_NEAR(d->Forward().x, 1, 1e-4f);
  d->SetEnabled(false);
  EXPECT_FALSE(d->motor()->enabled());
  d->SetEnabled(true);
  EXPECT_TRUE(d->motor()->enabled());
}

// The flag is raised by the behaviour on TossUp and lowered by the one on TossLand, while TossAir
// between them has none. Immobile must therefore survive two state changes and fall only when
// TossLand is left, not when it is entered.
TEST_F(DynamoTest, TossBehavioursHoldImmobileFromEntryToExit) {
  std::string error;
  auto controller = engine::AnimatorController::Parse(R"({
    "name": "Hero",
    "parameters": [{"name": "Immobile", "type": "bool"}, {"name": "Toss", "type": "bool"}],
    "clips": [{"name": "Idle", "length": 1, "loop": true}, {"name": "TossUp", "length": 0.5},
              {"name": "TossAir", "length": 0.5, "loop": true}, {"name": "TossLand", "length": 0.5}],
    "layers": [{"name": "Base", "default": "Idle", "states": [
      {"name": "Idle", "clip": "Idle", "transitions": [{"to": "TossUp", "conditions": [{"parameter": "Toss", "mode": "if"}]}]},
      {"name": "TossUp", "clip": "TossUp", "behaviours": ["AnimCtrlStd_TossBegin"],
       "transitions": [{"to": "TossAir", "exitTime": 1}]},
      {"name": "TossAir", "clip": "TossAir", "transitions": [{"to": "TossLand", "conditions": [{"parameter": "Toss", "mode": "ifNot"}]}]},
      {"name": "TossLand", "clip": "TossLand", "behaviours": ["AnimCtrlStd_TossEnd"],
       "transitions": [{"to": "Idle", "exitTime": 1}]}]}]
  })",
                                                      error);
  ASSERT_TRUE(controller) << error;
  auto* animator = GameObject::Create("model")->AddComponent<engine::Animator>();
  animator->SetController(controller);
  auto state = [&] { return animator->GetCurrentAnimatorStateInfo(0).name; };
  Seconds(0.1);
  EXPECT_FALSE(animator->GetBool(moxa::kImmobileParameter));
  animator->SetBool("Toss", true);
  Seconds(0.1);
  EXPECT_EQ(state(), "TossUp");
  EXPECT_TRUE(animator->GetBool(moxa::kImmobileParameter));
  // TossUp lasts 0.5 s and moves on at its end. With the 0.1 s already run, 0.7 s have passed, so
  // the animator is in the looping TossAir, where it stays until Toss is lowered.
  Seconds(0.6);
  EXPECT_EQ(state(), "TossAir");
  EXPECT_TRUE(animator->GetBool(moxa::kImmobileParameter));
  animator->SetBool("Toss", false);
  Seconds(0.1);
  EXPECT_EQ(state(), "TossLand");
  EXPECT_TRUE(animator->GetBool(moxa::kImmobileParameter));
  // Again 0.7 s against a clip of 0.5 s, enough for TossLand to end and for its exit to clear the
  // flag.
  Seconds(0.6);
  EXPECT_EQ(state(), "Idle");
  EXPECT_FALSE(animator->GetBool(moxa::kImmobileParameter));
}

TEST_F(DynamoTest, TheLayerMatrix) {
  auto& w = rt().physics();
  using moxa::Layer;
  auto touch = [&](Layer a, Layer b) { return w.GetLayerCollision(static_cast<int>(a), static_cast<int>(b)); };
  EXPECT_EQ(w.NameToLayer("Actor"), 7);
  EXPECT_EQ(w.NameToLayer("Ragdoll"), 20);
  EXPECT_EQ(w.NameToLayer("Layer3D_2"), 19);
  // Pairs that touch stand beside pairs that do not, so a matrix left all on or all off fails. A
  // layer need not touch itself: UI_2 does not.
  struct Case {
    Layer a, b;
    bool touches;
  } cases[] = {
      {Layer::Default, Layer::Default, true},   {Layer::Default, Layer::Water, true},
      {Layer::Default, Layer::Layer3D_2, true}, {Layer::Actor, Layer::Default, true},
      {Layer::Actor, Layer::Actor, true},       {Layer::Actor, Layer::Logic, true},
      {Layer::Actor, Layer::Drone, false},      {Layer::Actor, Layer::Suspended, false},
      {Layer::Suspended, Layer::Default, true}, {Layer::Suspended, Layer::Logic, false},
      {Layer::Drone, Layer::Logic, true},       {Layer::Drone, Layer::Default, false},
      {Layer::Logic, Layer::Default, false},    {Layer::UI, Layer::Default, false},
      {Layer::UI_2, Layer::UI_2, false},        {Layer::Water, Layer::TransparentFX, true},
  };
  for (auto& c : cases)
    EXPECT_EQ(touch(c.a, c.b), c.touches)
        << moxa::LayerName(static_cast<int>(c.a)) << " and " << moxa::LayerName(static_cast<int>(c.b));
  // The ragdoll layer is addressed by number here; 7 is the index of Actor checked above.
  EXPECT_TRUE(w.GetLayerCollision(moxa::kRagdollLayer, 0));
  EXPECT_FALSE(w.GetLayerCollision(moxa::kRagdollLayer, 7));
}

}  // namespace
