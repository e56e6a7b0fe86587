// Drones from templates: the path step with real Lua functions, and the three ways a drone
// vanishes.
#include "engine/particles.h"
#include "engine/pool.h"
#include "tests/world/factory_fixture.h"
#include "world/drone.h"
#include "world/layers.h"

#include <gtest/gtest.h>

#include <string>

namespace moxa::test {
namespace {

class DroneTest : public FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    AddController("Arrow", R"({
      "name": "Arrow", "parameters": [{"name": "FX Active", "type": "bool"}],
      "layers": [{"name": "Base", "default": "Fly", "states": [
        {"name": "Fly", "behaviours": ["AnimBehavior_Start"]},
        {"name": "Disappear", "behaviours": ["AnimBehavior_Start", "AnimBehavior_Terminate"],
         "transitions": [{"to": "Gone", "exitTime": 1, "duration": 0}]},
        {"name": "Gone"}]}]})");
    AddController("Plain", R"({"name": "Plain", "layers": [{"name": "Base", "default": "Fly",
      "states": [{"name": "Fly"}]}]})");
    docs_["Arrow"] = R"({"root": {"name": "Arrow", "components": [
        {"type": "Animator", "fields": {"controller": {"asset": "Arrow", "type": "controller"}}},
        {"type": "VizTrait", "fields": {"front": [1, 0, 0], "scale": 2}}]}})";
    docs_["Bolt"] = R"({"root": {"name": "Bolt", "components": [
        {"type": "Animator", "fields": {"controller": {"asset": "Plain", "type": "controller"}}}]}})";
    docs_["Smoke"] = R"({"root": {"name": "Smoke", "components": [{"type": "ParticleSystem"}],
        "children": [{"name": "Trail", "components": [{"type": "ParticleSystem"}]}]}})";
  }
  Drone* Make(const std::string& name) {
    Drone* d = root_->CreateDrone(name, engine::Vector3(0), engine::Quaternion(1, 0, 0, 0));
    EXPECT_NE(d, nullptr) << name;
    return d;
  }
};

TEST_F(DroneTest, TheFactoryBuildsTheHolderOnTheDroneLayer) {
  Drone* d = Make("Arrow");
  engine::GameObject* holder = d->gameObject();
  EXPECT_EQ(holder->name, "Arrow");
  EXPECT_EQ(holder->transform()->parent(), root_->FX->transform());
  EXPECT_EQ(holder->layer(), static_cast<int>(Layer::Drone));
  EXPECT_EQ(holder->transform()->GetChild(0)->gameObject()->layer(), static_cast<int>(Layer::Drone));
  EXPECT_EQ(d->Front(), engine::Vector3(1, 0, 0));
  EXPECT_EQ(holder->transform()->localScale, engine::Vector3(2));
  EXPECT_EQ(root_->CreateDrone("Nothing", engine::Vector3(0), engine::Quaternion(1, 0, 0, 0)), nullptr);
  engine::GameObject* parent = engine::GameObject::Create("Launcher");
  parent->transform()->SetPosition(engine::Vector3(3, 0, 0));
  Drone* child = root_->CreateDrone("Bolt", parent->transform(), engine::Vector3(0.5f));
  EXPECT_EQ(child->transform()->parent(), parent->transform());
  EXPECT_EQ(child->transform()->position(), engine::Vector3(3, 0, 0));
  EXPECT_EQ(child->transform()->GetChild(0)->localScale, engine::Vector3(0.5f));
}

TEST_F(DroneTest, ScriptsSteerTheDroneAlongItsSharedPath) {
  Drone* d = Make("Smoke");  // fades for 5 s once it vanishes, so it can be looked at
  env().SetGlobal("drone", d);
  // One point 10 away at 5 per second: reached after 2 s, and then it vanishes in that frame.
  env().DoString(R"(
    path = CS.MOXA.Waypoints({CS.Engine.Vector3(0, 0, 10)})
    drone:SetPath(path)
    drone:SetSpeed(5)
    drone.AutoDespawn = true
    calls = 0
    drone.Behavior = function(self, t) calls = calls + 1 end)");
  int frames = 0;
  while (!d->Despawning() && frames < 200) {
    Frames(1);
    ++frames;
  }
  EXPECT_NEAR(frames, 100, 1);
  EXPECT_EQ(Eval("return path.Count, calls"), "0 " + std::to_string(frames));
  EXPECT_NEAR(glm::distance(d->transform()->position(), engine::Vector3(0, 0, 10)), 0, 1e-3f);
}

TEST_F(DroneTest, AStepCarriesOnPastAPointAndTheDroneFacesItsLastMove) {
  struct Case {
    float speed;
    engine::Vector3 shift;
    engine::Vector3 position;  // after one frame of 0.02 s
    std::size_t left;
  };
  for (const Case& c : {Case{100, engine::Vector3(0), engine::Vector3(1, 0, 1), 1},  // 2 units: 1 to z, 1 to x
                        Case{0, engine::Vector3(0), engine::Vector3(0), 2},          // stays, path kept
                        Case{100, engine::Vector3(0, 1, 0), engine::Vector3(0.585786f, 1, 1), 1}}) {
    Drone* d = Make("Bolt");
    auto path = std::make_shared<Waypoints>(std::vector<engine::Vector3>{{0, 0, 1}, {5, 0, 1}});
    d->SetPath(path);
    d->SetSpeed(c.speed);
    d->ShiftPath(c.shift);
    EXPECT_EQ(d->Destination(), engine::Vector3(5, 0, 1) + c.shift);
    Frames(1);
    EXPECT_NEAR(glm::distance(d->transform()->position(), c.position), 0, 1e-3f) << c.speed;
    EXPECT_EQ(path->Count(), c.left);
    if (c.speed > 0 && c.shift == engine::Vector3(0)) {
      EXPECT_NEAR(glm::distance(d->transform()->forward(), engine::Vector3(1, 0, 0)), 0, 1e-4f);
    }
    engine::Destroy(d->gameObject());
  }
  // No path at all is an empty one.
  Drone* d = Make("Bolt");
  d->SetPath(nullptr);
  EXPECT_FALSE(d->HasDestination());
  EXPECT_EQ(d->Destination(), d->transform()->position());
  Frames(1);
}

// The content's three drones: an arrow that bursts ("Disappear", 0.4 s), an orb whose animator
// has no such state, and smoke of particles only.
TEST_F(DroneTest, DespawnWaitsForTheDisappearAnimationOrTheParticles) {
  UseContent();
  // "Disappear" plays until it lowers "FX Active", also when asked to go at once.
  Drone* arrow = Make("Drone_Arrow");
  Frames(2);
  arrow->Despawn(true);
  EXPECT_NEAR(FramesUntilGone(arrow->gameObject(), 100), 21, 2);

  // An animator without it: gone at the end of the frame.
  Drone* orb = Make("Drone_Orb");
  orb->Despawn(false);
  EXPECT_EQ(FramesUntilGone(orb->gameObject(), 10), 1);

  // Particles only: they stop and clear at once, the drone goes 5 s later (or at once).
  Drone* smoke = Make("Drone_Smoke");
  Frames(5);
  auto* trail = smoke->transform()->Find("Drone_Smoke/Trail")->gameObject()->GetComponent<engine::ParticleSystem>();
  ASSERT_GT(trail->particleCount(), 0);
  smoke->Despawn(false);
  EXPECT_EQ(trail->particleCount(), 0);
  EXPECT_FALSE(trail->isEmitting());
  EXPECT_NEAR(FramesUntilGone(smoke->gameObject(), 300), 250, 2);
  Drone* puff = Make("Drone_Smoke");
  puff->Despawn(true);
  EXPECT_EQ(FramesUntilGone(puff->gameObject(), 10), 1);
}

TEST_F(DroneTest, APoolsSpawnMakesADisappearingDroneFlyAgain) {
  Drone* d = Make("Smoke");
  env().SetGlobal("drone", d);
  env().DoString(
      "drone:SetValue('HP', 3); drone:SetSpeed(2); calls = 0; drone.Behavior = function() calls = calls + 1 end");
  d->Despawn(false);
  Frames(1);
  EXPECT_EQ(Eval("return calls"), "0");  // the step is off while it disappears
  d->OnSpawned();
  EXPECT_FALSE(d->Despawning());
  EXPECT_EQ(Eval("return drone:GetValue('HP'), drone:GetProperty('HP')"), "0 nil");
  EXPECT_FLOAT_EQ(d->Speed(), 2);
  Frames(1);
  EXPECT_EQ(Eval("return calls"), "0");  // its functions went with the spawn
}

}  // namespace
}  // namespace moxa::test
