// The debug volumes of the actor queries, shown for a moment and expired by the camera's
// drawing, and the spawn time stamped into an object's materials.
#include "engine/pool.h"
#include "engine/rendering.h"
#include "engine/shapes.h"
#include "engine/sprite_renderer.h"
#include "engine/transform.h"
#include "tests/world/world_fixture.h"
#include "world/bounding_volume_viz.h"
#include "world/spawn_time_agent.h"

#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

namespace moxa::test {
namespace {

class DebugVolumesTest : public WorldTest {
 protected:
  static constexpr double kFrame = 0.02;

  void SetUp() override {
    WorldTest::SetUp();
    rt().SetVirtualFrame(kFrame);
    rt().scenes().Register("Viz", [](engine::Scene& s) {
      s.CreateRoot("Camera")->AddComponent<engine::Camera>();
      s.CreateRoot("World")->AddComponent<BoundingVolumeViz>();
    });
    rt().scenes().LoadScene("Viz");
    Frames(1);
    scene_ = rt().scenes().GetSceneByName("Viz");
    viz_ = scene_->Find("World")->GetComponent<BoundingVolumeViz>();
  }
  void TearDown() override {
    BoundingVolumeViz::VizEnabled = false;
    WorldTest::TearDown();
  }
  void InsertOneOfEach() {
    viz_->InsertSphere(engine::Vector3(0), 1);
    viz_->InsertCapsule(engine::Vector3(1, 0, 2), 0.75f, 2);
    viz_->InsertFan(engine::Vector3(0), engine::Vector3(0, 0, 3), glm::half_pi<float>(), 2);
    viz_->InsertOBB(engine::Vector3(0, 0, 1), engine::math::Euler(0, 90, 0), 4, 1, 2);
  }

  engine::Scene* scene_ = nullptr;
  BoundingVolumeViz* viz_ = nullptr;
};

TEST_F(DebugVolumesTest, OffMakesNoShapeAtAll) {
  ASSERT_FALSE(BoundingVolumeViz::VizEnabled);
  InsertOneOfEach();
  Frames(1);
  EXPECT_TRUE(viz_->Shapes().empty());
  EXPECT_EQ(scene_->rootCount(), 2);
}

TEST_F(DebugVolumesTest, EachQueryLeavesItsFlatRedShapeLiftedAboveThePoint) {
  EXPECT_EQ(Eval("CS.MOXA.BoundingVolumeViz.VizEnabled = true; return CS.MOXA.BoundingVolumeViz.VizEnabled"), "true");
  // Another scene is active: the shapes still belong to the viz's, and go with it.
  rt().scenes().Register("Lobby", [](engine::Scene&) {});
  rt().scenes().LoadScene("Lobby", engine::LoadSceneMode::Additive);
  Frames(1);
  rt().scenes().SetActiveScene(rt().scenes().GetSceneByName("Lobby"));
  InsertOneOfEach();
  ASSERT_EQ(viz_->Shapes().size(), 3u);  // the sphere leaves none
  for (const auto& record : viz_->Shapes()) EXPECT_EQ(record.Root->scene(), scene_);
  auto shape = [&](std::size_t i) { return viz_->Shapes()[i].Root->transform()->GetChild(0)->gameObject(); };
  auto near = [](engine::Vector3 a, engine::Vector3 b) { return glm::distance(a, b) < 1e-4f; };
  const engine::Vector3 flat = engine::math::Euler(90, 0, 0) * engine::Vector3(0, 0, 1);  // a disc's facing

  auto* capsule = shape(0)->GetComponent<engine::Disc>();
  ASSERT_NE(capsule, nullptr);
  EXPECT_FLOAT_EQ(capsule->radius, 0.75f);
  EXPECT_FALSE(capsule->pie);
  EXPECT_EQ(capsule->color, engine::Color(1, 0, 0, 0.5f));
  EXPECT_TRUE(near(shape(0)->transform()->position(), engine::Vector3(1, 0.01f, 2)));
  EXPECT_TRUE(near(shape(0)->transform()->rotation() * engine::Vector3(0, 0, 1), flat));
  EXPECT_NEAR(std::abs(flat.y), 1, 1e-5f);  // lying in the ground plane

  auto* fan = shape(1)->GetComponent<engine::Disc>();
  ASSERT_NE(fan, nullptr);
  EXPECT_TRUE(fan->pie);
  EXPECT_FLOAT_EQ(fan->radius, 3);
  EXPECT_FLOAT_EQ(fan->angleStart, -glm::quarter_pi<float>());
  EXPECT_FLOAT_EQ(fan->angleEnd, glm::quarter_pi<float>());
  // The root takes +x to the fan's direction, so the pie's middle points along it.
  EXPECT_TRUE(
      near(viz_->Shapes()[1].Root->transform()->rotation() * engine::Vector3(1, 0, 0), engine::Vector3(0, 0, 1)));
  EXPECT_TRUE(near(shape(1)->transform()->position(), engine::Vector3(0, 0.01f, 0)));

  auto* box = shape(2)->GetComponent<engine::Cuboid>();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size, engine::Vector3(1, 2, 4));
  EXPECT_EQ(box->color, engine::Color(1, 0, 0, 0.5f));
  // Half the range ahead of the origin, along the orientation (here +x).
  EXPECT_TRUE(near(shape(2)->transform()->position(), engine::Vector3(2, 0.01f, 1)));
}

TEST_F(DebugVolumesTest, TheCameraDrawingRemovesShapesOlderThanTheirTime) {
  BoundingVolumeViz::VizEnabled = true;
  viz_->InsertCapsule(engine::Vector3(0), 1, 2);
  engine::Ref<engine::GameObject> first = viz_->Shapes().front().Root;
  Frames(25);  // 0.5 s
  viz_->InsertCapsule(engine::Vector3(0), 1, 2);
  engine::Ref<engine::GameObject> second = viz_->Shapes().back().Root;
  Frames(49);  // 1.48 s for the first
  EXPECT_TRUE(first);
  Frames(3);
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
  ASSERT_EQ(viz_->Shapes().size(), 1u);
  Frames(25);
  EXPECT_FALSE(second);
  EXPECT_TRUE(viz_->Shapes().empty());

  // Without a camera nothing is drawn, so nothing expires.
  engine::Destroy(scene_->Find("Camera"));
  Frames(1);
  viz_->InsertCapsule(engine::Vector3(0), 1, 2);
  Frames(150);
  EXPECT_EQ(viz_->Shapes().size(), 1u);
  EXPECT_TRUE(viz_->Shapes().front().Root);
}

TEST_F(DebugVolumesTest, APooledObjectIsStampedOnEverySpawn) {
  // The template: the agent, a mesh of two materials, and below it particles and a sprite
  // sharing the first.
  engine::GameObject* original = engine::GameObject::Create("Glint");
  original->AddComponent<SpawnTimeAgent>();
  auto shared = std::make_shared<engine::Material>("Glint");
  original->AddComponent<engine::MeshRenderer>()->materials = {shared, std::make_shared<engine::Material>("Rim")};
  engine::GameObject* child = engine::GameObject::Create("Sparks", original);
  child->AddComponent<engine::ParticleSystemRenderer>()->materials = {shared};
  child->AddComponent<engine::SpriteRenderer>()->materials = {shared};
  auto* pool = engine::ObjectPools::Create("FX", scene_->Find("World"));
  pool->AddItem("Glint", *original);
  engine::Destroy(original);

  Frames(10);
  engine::GameObject* glint = pool->Spawn("Glint", engine::Vector3(0), engine::math::Identity());
  auto* mesh = glint->GetComponent<engine::MeshRenderer>();
  auto* particles = glint->GetComponentInChildren<engine::ParticleSystemRenderer>();
  ASSERT_TRUE(mesh && particles);
  const float first = mesh->materials[0]->GetFloat(SpawnTimeAgent::kSpawnTime);
  EXPECT_NEAR(first, engine::Time::time(), 1e-4);
  EXPECT_FLOAT_EQ(mesh->materials[1]->GetFloat(SpawnTimeAgent::kSpawnTime), first);
  EXPECT_FLOAT_EQ(particles->materials[0]->GetFloat(SpawnTimeAgent::kSpawnTime), first);
  // Each stamped renderer has its own copies; the sprite is no mesh or particle renderer.
  EXPECT_FALSE(shared->HasProperty(SpawnTimeAgent::kSpawnTime));
  EXPECT_FALSE(
      glint->GetComponentInChildren<engine::SpriteRenderer>()->materials[0]->HasProperty(SpawnTimeAgent::kSpawnTime));

  pool->Despawn(glint);
  Frames(10);
  ASSERT_EQ(pool->Spawn("Glint", engine::Vector3(0), engine::math::Identity()), glint);  // the same instance
  const float second = mesh->materials[0]->GetFloat(SpawnTimeAgent::kSpawnTime);
  EXPECT_GT(second, first);
  EXPECT_NEAR(second, engine::Time::time(), 1e-4);
  EXPECT_FLOAT_EQ(particles->materials[0]->GetFloat(SpawnTimeAgent::kSpawnTime), second);
}

}  // namespace
}  // namespace moxa::test
