// The actor's movement step on a real kinematic driver over a real floor: impulses, gravity,
// the motion vector, paths, the animator's walking parameters, and the life states' hold on the
// driver. Steps are taken as the runtime takes them: the actor's movement step, then the
// collision world's step.
#include "tests/world/driven_actor_fixture.h"

#include <string>
#include <vector>

namespace moxa::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

class ActorMovementTest : public DrivenActorTest {
 protected:
  void SetUp() override {
    DrivenActorTest::SetUp();
    Box("Floor", Vector3(0, -0.5f, 0), Vector3(60, 1, 60));
    MakeHero(Vector3(0, 0.01f, 0), {});
  }
  Actor* MakeActor(const std::string& name, const Vector3& at, const char* driver = "MOXA.KCCDynamo") {
    return DrivenActorTest::MakeActor(name, at, {driver});
  }
};

TEST_F(ActorMovementTest, ContinuousPushesAddTheirShareOfEachStepAndForcesLift) {
  // 0.05 s of (0, 0, 10) in 0.02 s steps: shares 1, 1 and 0.5.
  actor_->AddImpulse(Actor::Impulse::Modes::Continuous, Vector3(0, 0, 10), 0.05f);
  EXPECT_THAT(Step(0.02f), Near(Vector3(0, 0, 10), 1e-4f));
  EXPECT_THAT(Step(0.02f), Near(Vector3(0, 0, 10), 1e-4f));
  EXPECT_THAT(Step(0.02f), Near(Vector3(0, 0, 5), 1e-3f));
  EXPECT_TRUE(actor_->Impulses().empty());
  EXPECT_THAT(Step(0.02f), Near(Vector3(0), 1e-6f));

  // A force lifts the actor: gravity takes its share of every airborne step until it lands.
  actor_->AddImpulse(Actor::Impulse::Modes::Force, Vector3(0, 8, 0), 0);
  EXPECT_THAT(Step(0.02f), Near(Vector3(0, 8 - 12.5f * 0.02f, 0), 1e-4f));
  EXPECT_FALSE(driver()->Grounded());
  EXPECT_TRUE(animator()->GetBool("Toss"));
  EXPECT_FLOAT_EQ(animator()->GetFloat("Speed"), 0);
  float top = 0;
  int steps = 1;
  Vector3 last = actor_->LatentVelocity();
  while (!driver()->Grounded() && steps < 500) {
    Step(0.02f);
    ++steps;
    if (!driver()->Grounded()) {
      EXPECT_THAT(actor_->LatentVelocity() - last, Near(Vector3(0, -12.5f * 0.02f, 0), 1e-4f)) << "step " << steps;
      last = actor_->LatentVelocity();
    }
    top = std::max(top, driver()->Position().y);
  }
  EXPECT_GT(top, 2.0f);  // about v^2 / 2g = 2.56
  Step(0.02f);
  EXPECT_THAT(actor_->LatentVelocity(), Near(Vector3(0), 1e-6f));
  EXPECT_FALSE(animator()->GetBool("Toss"));
}

TEST_F(ActorMovementTest, HeavyActorsIgnorePushesAndSuspensionHoldsThem) {
  struct Case {
    TraitValue weight;
    bool pushed;
  };
  for (const Case& c : std::vector<Case>{{TraitValue(2.0), false}, {TraitValue(std::int64_t{1}), true}, {{}, true}}) {
    actor_->DeleteProperties();
    if (!c.weight.IsNone()) actor_->SetProperty(Actor::kWeight, c.weight);
    actor_->AddImpulse(Actor::Impulse::Modes::Continuous, Vector3(1, 0, 0), 1);
    EXPECT_EQ(actor_->Impulses().size(), c.pushed ? 1u : 0u);
    while (!actor_->Impulses().empty()) actor_->DiscardMovement(), Step(1);
  }
  // A suspended actor's push keeps its time and goes on when it is let go.
  actor_->AddImpulse(Actor::Impulse::Modes::Continuous, Vector3(0, 0, 4), 0.09f);
  Step(0.02f);
  actor_->SetSuspended(true);
  driver()->SetVelocity(Vector3(9));
  for (int i = 0; i < 10; ++i) Step(0.02f);
  EXPECT_FLOAT_EQ(driver()->Velocity().x, 9);  // nothing written while suspended
  ASSERT_EQ(actor_->Impulses().size(), 1u);
  EXPECT_NEAR(actor_->Impulses()[0].TTL, 0.07f, 1e-6f);
  actor_->SetSuspended(false);
  int steps = 0;
  while (!actor_->Impulses().empty() && steps < 10) Step(0.02f), ++steps;
  EXPECT_EQ(steps, 4);
}

TEST_F(ActorMovementTest, TheMotionVectorTurnsTheActorBeforeItWalks) {
  // Facing +z, speed 5: (0, 0, 2) walks at 10, the vector's length scaling the speed.
  actor_->SetLookAt(Vector3(1, 0, 0));
  actor_->SetMotionVector(Vector3(0, 0, 2));
  EXPECT_THAT(Step(0.02f), Near(Vector3(0, 0, 10), 1e-3f));
  EXPECT_FALSE(actor_->LookAt().has_value());
  EXPECT_NEAR(animator()->GetFloat("Speed"), 10, 1e-3f);
  EXPECT_NEAR(animator()->GetFloat("WalkMultiplier"), 4, 1e-3f);  // over a basis of 2.5

  // Facing away: 14.4 degrees a step at 720 per second, no walking while 90 or more away.
  actor_->SetMotionVector(Vector3(0, 0, -1));
  int still = 0;
  while (glm::length(Step(0.02f)) < 1e-6f && still < 20) ++still;
  EXPECT_EQ(still, 6);  // 180 - 7 x 14.4 = 79.2 is the first under 90
  EXPECT_LT(driver()->Forward().z, 0.2f);

  // A busy animator: neither turning nor walking.
  animator()->SetBool("Immobile", true);
  actor_->SetMotionVector(Vector3(1, 0, 0));
  Vector3 before = driver()->Forward();
  EXPECT_THAT(Step(0.02f), Near(Vector3(0), 1e-6f));
  Step(0.02f);
  EXPECT_THAT(driver()->Forward(), Near(before, 1e-5f));
  // The same vector again changes nothing; a new one drops the destination.
  actor_->SetDestination(Vector3(5, 0, 5));
  actor_->SetMotionVector(Vector3(1, 0, 0));
  EXPECT_TRUE(actor_->Destination().has_value());
  actor_->SetMotionVector(Vector3(0));
  EXPECT_FALSE(actor_->Destination().has_value());
}

TEST_F(ActorMovementTest, APathIsWalkedPointByPointAndTheCallersListShrinks) {
  // The points at the height the driver stands at, so each leg is as long as it looks.
  float y = actor_->transform()->position().y;
  env().SetGlobal("hero", actor_);
  env().SetGlobal("y", y);
  env().DoString(R"(
    path = { CS.Engine.Vector3(0, y, 1), CS.Engine.Vector3(0, y, 2), CS.Engine.Vector3(1, y, 2) }
    hero.Path = path
    list = hero.Path)");
  EXPECT_EQ(Eval("return list.Count, hero.Path == list, list[0].z"), "3 true 1");
  // Speed 5, 0.1 s steps: half a point a step, "Speed" 5 while points remain.
  std::vector<std::string> seen;
  for (int i = 0; i < 7; ++i) {
    EXPECT_THAT(Step(0.1f), Near(Vector3(0), 1e-6f)) << "the driver is placed, not pushed";
    Vector3 p = actor_->transform()->position();
    seen.push_back(Eval("return list.Count") + "@" + lua::FormatNumber(std::round(p.x * 100) / 100) + "," +
                   lua::FormatNumber(std::round(p.z * 100) / 100) + ":" +
                   lua::FormatNumber(animator()->GetFloat("Speed")));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"3@0,0.5:5", "2@0,1:5", "2@0,1.5:5", "1@0,2:5", "1@0.5,2:5", "0@1,2:0",
                                            "0@1,2:0"}));
  // It faced where it went: +x on the last leg.
  EXPECT_THAT(actor_->transform()->forward(), Near(Vector3(1, 0, 0), 1e-4f));

  // A step longer than what is left of a leg goes on along the next.
  actor_->SetPath(std::make_shared<Waypoints>(std::vector<Vector3>{{1, y, 2.2f}, {2, y, 2.2f}}));
  Step(0.1f);
  EXPECT_THAT(actor_->transform()->position(), Near(Vector3(1.3f, y, 2.2f), 1e-3f));
  EXPECT_THAT(actor_->transform()->forward(), Near(Vector3(1, 0, 0), 1e-4f));
  // A last move too short for a direction keeps the rotation.
  Quaternion facing = driver()->Rotation();
  actor_->SetPath(std::make_shared<Waypoints>(std::vector<Vector3>{actor_->transform()->position()}));
  Step(0.1f);
  EXPECT_LT(engine::math::Angle(driver()->Rotation(), facing), 0.01f);
  EXPECT_EQ(actor_->Path()->Count(), 0u);
  // A path drops the destination; a destination drops the path.
  actor_->SetDestination(Vector3(3, 0, 3));
  EXPECT_EQ(actor_->Path(), nullptr);
  actor_->SetPath(std::make_shared<Waypoints>());
  EXPECT_FALSE(actor_->Destination().has_value());
  // A destination within 0.01 of the current one keeps it.
  actor_->SetDestination(Vector3(3, 0, 3));
  actor_->SetDestination(Vector3(3.005f, 0, 3));
  EXPECT_THAT(*actor_->Destination(), Near(Vector3(3, 0, 3), 1e-6f));
}

TEST_F(ActorMovementTest, DeathSwitchesTheDriverOffASecondLaterUnlessTheActorLivesAgain) {
  struct Case {
    const char* what;
    const char* script;  // run at 0, 0.5 s
    bool enabledAt0_9;
    bool enabledAt1_6;
  };
  const std::vector<Case> cases = {
      {"dead", "hero.State = CS.MOXA.Actor.States.Dead", true, false},
      {"revived", "hero.State = (t == 0) and CS.MOXA.Actor.States.Dead or CS.MOXA.Actor.States.Live", true, true},
      {"layer written while dead", "if t == 0 then hero.State = CS.MOXA.Actor.States.Dead else hero.Layer = 6 end",
       true, false},
  };
  env().SetGlobal("hero", actor_);
  for (const Case& c : cases) {
    env().DoString("hero.State = CS.MOXA.Actor.States.Live; hero.Layer = CS.MOXA.Layer.Actor");
    ASSERT_TRUE(driver()->enabled());
    env().DoString("t = 0; " + std::string(c.script));
    rt().RunSeconds(0.5);
    env().DoString("t = 0.5; " + std::string(c.script));
    rt().RunSeconds(0.4);
    EXPECT_EQ(driver()->enabled(), c.enabledAt0_9) << c.what;
    rt().RunSeconds(0.7);
    EXPECT_EQ(driver()->enabled(), c.enabledAt1_6) << c.what;
  }
  // The layer written while dead shows once living: 6.
  EXPECT_EQ(actor_->gameObject()->layer(), static_cast<int>(Layer::Suspended));
  env().DoString("hero.State = CS.MOXA.Actor.States.Live");
  EXPECT_EQ(actor_->gameObject()->layer(), 6);
  EXPECT_TRUE(driver()->enabled());
}

TEST_F(ActorMovementTest, PoseMembersGoThroughTheDriver) {
  // Before a step can push the two apart.
  Actor* other = MakeActor("Other", Vector3(0.8f, 0.01f, 0));
  env().SetGlobal("hero", actor_);
  env().SetGlobal("other", other);
  EXPECT_EQ(Eval("return hero.Radius, hero:GetDistance(other)"), "0.5 0");
  EXPECT_TRUE(actor_->Teleport(Vector3(5, 0.5f, 0), engine::math::Euler(0, 90, 0)));
  EXPECT_THAT(actor_->Position(), Near(Vector3(5, 0, 0), 0.02f));
  EXPECT_NEAR(actor_->GetDistance(*other), 4.2f - 1, 0.05f);
  EXPECT_THAT(actor_->Forward(), Near(Vector3(1, 0, 0), 1e-4f));
  EXPECT_TRUE(actor_->Orient(engine::math::Euler(0, 180, 0)));
  EXPECT_THAT(actor_->Forward(), Near(Vector3(0, 0, -1), 1e-4f));
  EXPECT_THAT(actor_->Position(), Near(Vector3(5, 0, 0), 0.02f));
  // A driverless actor keeps its place: no movement step, the holder's pose, no radius.
  Actor* bare = MakeActor("Bare", Vector3(-3, 0, 0), "no such driver");
  bare->SetMotionVector(Vector3(1, 0, 0));
  bare->AddImpulse(Actor::Impulse::Modes::Force, Vector3(0, 5, 0), 0);
  Frames(10);
  EXPECT_THAT(bare->Position(), Near(Vector3(-3, 0, 0), 1e-6f));
  EXPECT_EQ(bare->Radius(), 0);
}

TEST_F(ActorMovementTest, ScriptsStateTheIntentsThroughTheActorsMembers) {
  env().SetGlobal("hero", actor_);
  ExpectSnippets({
      {"hero.MotionVector = CS.Engine.Vector3(0, 0, 1); return hero.MotionVector.z", "1"},
      {"hero.Destination = CS.Engine.Vector3(2, 0, 2); return hero.Destination.x, hero.MotionVector.z", "2 1"},
      {"hero.Destination = nil; return hero.Destination", "nil"},
      {"hero.LookAt = CS.Engine.Vector3(1, 0, 0); hero.LookAt = nil; hero.RotationConstraint = CS.Engine.Vector3.up",
       ""},
      {"hero.Speed = 3; hero.TurnSpeed = 90; return hero.Speed, hero.TurnSpeed", "3 90"},
      {"hero.CanPushRigidBodies = true", ""},
      {"hero:AddImpulse(CS.MOXA.Actor.Impulse.Modes.Continuous, CS.Engine.Vector3(1, 0, 0), 0.5)"
       " return CS.MOXA.Actor.Impulse.Modes.Force, CS.MOXA.Actor.States.Suspended",
       "1 2"},
      {"local i = CS.MOXA.Actor.Impulse(); i.TTL = 2; return i.Mode, i.TTL", "0 2"},
      {"return hero.Radius, hero.Position.x, hero.Forward.z", "0.5 0 1"},
      {"hero:DiscardMovement(); return hero.Destination, hero.Path", "nil nil"},
      {"hero.Path = { CS.Engine.Vector3(1, 0, 0), 5 }", "error: "},
      {"hero.Path = nil; return hero.Path", "nil"},
      {"return CS.MOXA.Layer.Suspended, CS.MOXA.Layer.Logic", "9 6"},
  });
  ASSERT_EQ(actor_->Impulses().size(), 1u);
  EXPECT_FLOAT_EQ(actor_->Impulses()[0].TTL, 0.5f);
}

}  // namespace
}  // namespace moxa::test
