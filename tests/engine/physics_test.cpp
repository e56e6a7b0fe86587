/*
 * Checks the physics world's overlap queries, sweeps, closest points, trigger messages, layer
 * rules and mesh validation against small hand-placed scenes. The fixture's helpers place an
 * object and then add its collider, and queries find that collider without a frame having run.
 * Enter messages come from running frames, so the trigger tests advance a few after each change,
 * while disabling, destroying or deactivating sends the exits at once. Query results come in no
 * order the tests rely on, so lists are sorted before they are compared.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;
using namespace engine::physics;

// Writes down what a collider's object hears of triggers.
class TriggerLog : public engine::Component, public TriggerHandler {
  ENGINE_COMPONENT(TriggerLog)
 public:
  // Belongs to the test and must be set before the first message, since the handlers use it
  // unchecked. Several objects may share one list, which then also shows the order in which they
  // were told.
  std::vector<std::string>* log = nullptr;
  void OnTriggerEnter(Collider& other) override { log->push_back(gameObject()->name + " enter " + Name(other)); }
  void OnTriggerExit(Collider& other) override { log->push_back(gameObject()->name + " exit " + Name(other)); }

 private:
  // Also called for a collider whose object is just being destroyed, so the name must still be
  // readable during the exit message.
  static std::string Name(Collider& c) { return c.gameObject()->name; }
};

class PhysicsTest : public moxa::test::RuntimeTest {
 protected:
  PhysicsWorld& world() { return rt().physics(); }

  GameObject* Object(const std::string& name, const Vector3& at, int layer = 0) {
    GameObject* g = GameObject::Create(name);
    // Position and layer are set before the callers add a collider, so the collider starts out in
    // its final place and layer.
    g->transform()->localPosition = at;
    g->SetLayer(layer);
    return g;
  }
  SphereCollider* Sphere(const std::string& name, const Vector3& at, float radius, int layer = 0) {
    auto* c = Object(name, at, layer)->AddComponent<SphereCollider>();
    c->SetRadius(radius);
    return c;
  }
  CapsuleCollider* Capsule(const std::string& name, const Vector3& at, float radius, float height) {
    auto* c = Object(name, at)->AddComponent<CapsuleCollider>();
    // The height includes the round caps: with radius 0.5 and height 2 the top lies 1 above the
    // centre.
    c->SetDimensions(radius, height, Vector3(0));
    return c;
  }
  BoxCollider* Box(const std::string& name, const Vector3& at, const Vector3& size, int layer = 0) {
    auto* c = Object(name, at, layer)->AddComponent<BoxCollider>();
    // The size is the full edge length, so a size of 1 reaches 0.5 from the centre. OverlapBox
    // takes half extents instead.
    c->SetSize(size);
    return c;
  }
  // A square of two triangles in the plane y = 0 of its object, `half` from the centre.
  MeshCollider* Quad(const std::string& name, const Vector3& at, float half) {
    auto* c = Object(name, at)->AddComponent<MeshCollider>();
    // The triangles share the diagonal from corner 0 to corner 2, so a query near the centre
    // touches both.
    c->SetMesh({{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}}, {0, 1, 2, 0, 2, 3});
    return c;
  }
  static void ByDistance(std::vector<SweepHit>& hits, int n) {
    // Cuts off the unused entries first, since they would otherwise be sorted in among the real
    // hits. The caller's vector stays at n entries, so a later sweep into it has room for no more
    // than that.
    hits.resize(static_cast<std::size_t>(n));
    std::sort(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.distance < b.distance; });
  }
  // Keeps duplicates, so an object with two colliders hit appears twice.
  std::vector<std::string> Names(const Collider* const* hits, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(hits[i]->gameObject()->name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Each query shape against each collider shape, just inside and just outside its reach. Every
// collider reaches 0.5 along +x from the origin; every query reaches 0.3 toward it.
TEST_F(PhysicsTest, OverlapsOfEveryQueryShapeWithEveryColliderShape) {
  const char* kinds[] = {"sphere", "capsule", "box", "mesh"};
  const char* queries[] = {"sphere", "capsule", "box", "turned box"};
  for (const char* kind : kinds) {
    for (const char* query : queries) {
      // The box turned 45 degrees about y reaches 0.3 x sqrt(2) along x.
      float reach = std::string(query) == "turned box" ? 0.3f * std::sqrt(2.0f) : 0.3f;
      // The gap runs from the target's surface to the query's centre. With a reach of 0.3, a gap
      // of 0.25 overlaps and 0.35 misses; the turned box reaches about 0.424, so 0.374 overlaps
      // and 0.474 misses.
      for (float gap : {reach - 0.05f, reach + 0.05f}) {
        SCOPED_TRACE(std::string(query) + " at gap " + std::to_string(gap) + " from a " + kind);
        // Clears away the previous round's target, which would otherwise be counted too.
        engine::Runtime::Reset();
        std::string k = kind;
        if (k == "sphere") Sphere("target", Vector3(0), 0.5f);
        if (k == "capsule") Capsule("target", Vector3(0), 0.5f, 2);
        if (k == "box") Box("target", Vector3(0), Vector3(1));
        if (k == "mesh") Quad("target", Vector3(0), 0.5f);
        Vector3 at(0.5f + gap, 0, 0);
        Collider* hits[4] = {};
        int n = 0;
        std::string q = query;
        if (q == "sphere") n = world().OverlapSphere(at, 0.3f, hits);
        // The two points are the centres of the caps, 0.2 above and below, so the reach along x is
        // still the radius.
        if (q == "capsule") n = world().OverlapCapsule(at - Vector3(0, 0.2f, 0), at + Vector3(0, 0.2f, 0), 0.3f, hits);
        if (q == "box") n = world().OverlapBox(at, Vector3(0.3f), engine::math::Identity(), hits);
        if (q == "turned box") n = world().OverlapBox(at, Vector3(0.3f), engine::math::Euler(0, 45, 0), hits);
        EXPECT_EQ(n, gap < reach ? 1 : 0);
      }
    }
  }
}

TEST_F(PhysicsTest, OverlapFiltersTriggersMasksAndCountsEachCollider) {
  Sphere("wall", Vector3(0), 0.5f, 0);
  Sphere("actor", Vector3(0.5f, 0, 0), 0.5f, 7);
  auto* trigger = Sphere("portal", Vector3(-0.5f, 0, 0), 0.5f, 6);
  trigger->SetTrigger(true);
  // Two colliders of one object are two hits.
  auto* twin = Sphere("twin", Vector3(0, 0.5f, 0), 0.3f, 7);
  twin->gameObject()->AddComponent<BoxCollider>()->SetSize(Vector3(0.2f));

  Collider* hits[8] = {};
  // The portal overlaps as well, but queries that fill a buffer leave triggers out.
  int n = world().OverlapSphere(Vector3(0), 1, hits);
  EXPECT_EQ(Names(hits, n), (std::vector<std::string>{"actor", "twin", "twin", "wall"}));
  n = world().OverlapSphere(Vector3(0), 1, hits, MaskOf(7));
  EXPECT_EQ(Names(hits, n), (std::vector<std::string>{"actor", "twin", "twin"}));
  // The allocating query sees triggers.
  auto all = world().OverlapSphereAll(Vector3(0), 1, MaskOf(6) | MaskOf(0));
  EXPECT_EQ(Names(all.data(), static_cast<int>(all.size())), (std::vector<std::string>{"portal", "wall"}));
  // A full buffer keeps what fitted.
  EXPECT_EQ(world().OverlapSphere(Vector3(0), 1, std::span<Collider*>(hits, 2)), 2);
}

TEST_F(PhysicsTest, BadQueryInputGivesNoHits) {
  // Large and central enough that the same calls with sound values would hit it, so a count of 0
  // means that the input was refused.
  Sphere("ball", Vector3(0), 1);
  Collider* hits[4] = {};
  SweepHit sweeps[4];
  float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(world().OverlapSphere(Vector3(nan, 0, 0), 1, hits), 0);
  EXPECT_EQ(world().OverlapSphere(Vector3(0), -1, hits), 0);
  // An empty buffer is accepted and simply has room for nothing.
  EXPECT_EQ(world().OverlapSphere(Vector3(0), 1, std::span<Collider*>()), 0);
  EXPECT_EQ(world().OverlapCapsule(Vector3(0), Vector3(0, nan, 0), 1, hits), 0);
  EXPECT_EQ(world().OverlapBox(Vector3(0), Vector3(-1), engine::math::Identity(), hits), 0);
  EXPECT_EQ(world().OverlapBox(Vector3(0), Vector3(1), Quaternion(nan, 0, 0, 0), hits), 0);
  EXPECT_TRUE(world().OverlapSphereAll(Vector3(0), nan).empty());
  EXPECT_EQ(world().SweepSphere(Vector3(-5, 0, 0), 0.5f, Vector3(1, 0, 0), nan, sweeps), 0);
  EXPECT_EQ(world().SweepSphere(Vector3(-5, 0, 0), -0.5f, Vector3(1, 0, 0), 10, sweeps), 0);
  // A point query is not bad input.
  EXPECT_EQ(world().OverlapSphere(Vector3(0.5f, 0, 0), 0, hits), 1);
}

TEST_F(PhysicsTest, SweepReportsEveryColliderOnceWithItsFirstContact) {
  Sphere("near", Vector3(2, 0, 0), 0.5f);
  Sphere("far", Vector3(4, 0, 0), 0.5f);
  Box("box", Vector3(6, 0, 0), Vector3(1));
  // A wall of two triangles facing the sweep: one hit, not one per triangle.
  auto* wall = Quad("wall", Vector3(8, 0, 0), 1);
  // Turning the flat quad 90 degrees about z stands it up in the plane x = 8, across the path of
  // the sweep.
  wall->transform()->localRotation = engine::math::Euler(0, 0, 90);
  // Its centre is 2 off the path, more than the two radii together (0.5 + 0.25), so the sweep
  // passes it by.
  Sphere("aside", Vector3(3, 2, 0), 0.5f);
  Sphere("trigger", Vector3(5, 0, 0), 0.2f)->SetTrigger(true);

  // The wall was turned after its collider was added and no frame runs in this test, so the world
  // is brought up to date by hand.
  world().SyncTransforms();  // the turned wall

  std::vector<SweepHit> hits(8);
  // The direction is deliberately not of unit length. Distances still come out in world units, so
  // only its heading counts and the sweep covers 10, not 20.
  int n = world().SweepSphere(Vector3(0), 0.25f, Vector3(2, 0, 0), 10, hits);
  ASSERT_EQ(n, 4);
  ByDistance(hits, n);
  struct Expect {
    const char* name;
    // The distance is how far the sphere's centre travels, and x is where the surfaces meet. For
    // "near", the contact is at 2 - 0.5 = 1.5 and the centre stops 0.25 earlier, at 1.25.
    float distance, x;
  } expect[] = {{"near", 1.25f, 1.5f}, {"far", 3.25f, 3.5f}, {"box", 5.25f, 5.5f}, {"wall", 7.75f, 8}};
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(expect[i].name);
    EXPECT_EQ(hits[i].collider->gameObject()->name, expect[i].name);
    EXPECT_NEAR(hits[i].distance, expect[i].distance, 0.01f);
    EXPECT_NEAR(hits[i].point.x, expect[i].x, 0.01f);
    // The normal points back against the sweep.
    EXPECT_NEAR(hits[i].normal.x, -1, 0.01f);
  }
  // Short of the far ones, and masked.
  EXPECT_EQ(world().SweepSphere(Vector3(0), 0.25f, Vector3(1, 0, 0), 2, hits), 1);
  EXPECT_EQ(world().SweepSphere(Vector3(0), 0.25f, Vector3(1, 0, 0), 10, hits, MaskOf(3)), 0);
}

TEST_F(PhysicsTest, SweepStartingInsideAColliderHitsAtZero) {
  Sphere("ball", Vector3(0), 0.5f);
  Sphere("ahead", Vector3(3, 0, 0), 0.5f);
  std::vector<SweepHit> hits(4);
  // Zero length: only what overlaps the start.
  int n = world().SweepSphere(Vector3(0.6f, 0, 0), 0.25f, Vector3(1, 0, 0), 0, hits);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(hits[0].collider->gameObject()->name, "ball");
  EXPECT_EQ(hits[0].distance, 0);
  EXPECT_NEAR(hits[0].point.x, 0.5f, 1e-4f);
  // The start lies on the ball's +x side, yet the normal is -x, against the sweep's direction.
  EXPECT_NEAR(hits[0].normal.x, -1, 1e-4f);
  EXPECT_EQ(world().SweepSphere(Vector3(-2, 0, 0), 0.25f, Vector3(1, 0, 0), 0, hits), 0);
  // With length: the start overlap at 0 and the rest as usual.
  n = world().SweepSphere(Vector3(0.6f, 0, 0), 0.25f, Vector3(1, 0, 0), 5, hits);
  ASSERT_EQ(n, 2);
  ByDistance(hits, n);
  EXPECT_EQ(hits[0].distance, 0);
  // From 0.6 the centre travels to 3 - 0.5 - 0.25 = 2.25, which is 1.65.
  EXPECT_NEAR(hits[1].distance, 1.65f, 0.01f);
  // A mesh the start touches: its nearest triangle point.
  Quad("floor", Vector3(10, 0, 0), 1);
  // The centre is 0.1 above the floor, within the radius of 0.25, so the nearest point lies
  // straight below at (10.2, 0, 0).
  n = world().SweepSphere(Vector3(10.2f, 0.1f, 0), 0.25f, Vector3(0, 1, 0), 0, hits);
  ASSERT_EQ(n, 1);
  EXPECT_NEAR(hits[0].point.y, 0, 1e-4f);
  EXPECT_NEAR(hits[0].point.x, 10.2f, 1e-4f);
}

TEST_F(PhysicsTest, ClosestPointOfEachShape) {
  auto* sphere = Sphere("sphere", Vector3(0), 0.5f);
  auto* capsule = Capsule("capsule", Vector3(10, 0, 0), 0.5f, 2);
  auto* box = Box("box", Vector3(20, 0, 0), Vector3(2));
  // The half size is 1, so turning the box 45 degrees points an edge along x at a distance of
  // sqrt(2).
  box->transform()->localRotation = engine::math::Euler(0, 45, 0);
  auto* mesh = Quad("mesh", Vector3(30, 1, 0), 1);
  auto* scaled = Sphere("scaled", Vector3(40, 0, 0), 0.5f);
  // The scale multiplies the radius: 0.5 * 2 = 1, which puts the surface at x = 41.
  scaled->transform()->localScale = Vector3(2);
  struct Case {
    Collider* collider;
    Vector3 point, expected;
  } cases[] = {
      {sphere, {2, 0, 0}, {0.5f, 0, 0}},
      {sphere, {0.1f, 0, 0}, {0.1f, 0, 0}},  // inside: the point itself
      {capsule, {10, 3, 0}, {10, 1, 0}},
      {capsule, {12, 0.2f, 0}, {10.5f, 0.2f, 0}},
      {box, {23, 0, 0}, {20 + std::sqrt(2.0f), 0, 0}},  // the turned box's corner
      {mesh, {30, 5, 0}, {30, 1, 0}},                   // a mesh gives its position
      {scaled, {43, 0, 0}, {41, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.collider->gameObject()->name);
    // No frame has run since the box was turned and the sphere scaled, so the answer has to follow
    // the current transforms.
    Vector3 p = c.collider->ClosestPoint(c.point);
    EXPECT_NEAR(p.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(p.y, c.expected.y, 1e-4f);
    EXPECT_NEAR(p.z, c.expected.z, 1e-4f);
  }
}

TEST_F(PhysicsTest, TriggersReportEnterOnceAndExitOnLeavingDestroyOrDisable) {
  std::vector<std::string> log;
  auto* portal = Box("portal", Vector3(0), Vector3(2), 6);
  portal->SetTrigger(true);
  portal->gameObject()->AddComponent<TriggerLog>()->log = &log;
  auto* hero = Sphere("hero", Vector3(5, 0, 0), 0.5f, 7);
  hero->gameObject()->AddComponent<TriggerLog>()->log = &log;
  Frames(3);
  EXPECT_TRUE(log.empty());

  // The hero now spans x from 0.7 to 1.7 and the portal ends at 1, so they overlap. Three frames
  // of overlap still give one enter for each side, the portal's first.
  hero->transform()->localPosition = Vector3(1.2f, 0, 0);
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"portal enter hero", "hero enter portal"}));
  log.clear();
  hero->transform()->localPosition = Vector3(3, 0, 0);
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"portal exit hero", "hero exit portal"}));

  // Disabling the hero's collider, then destroying it, ends its visits at once.
  log.clear();
  hero->transform()->localPosition = Vector3(0);
  Frames(2);
  // No frame runs between this call and the check, so the exits must be sent from within the call.
  hero->SetEnabled(false);
  EXPECT_EQ(log, (std::vector<std::string>{"portal enter hero", "hero enter portal", "portal exit hero",
                                           "hero exit portal"}));
  log.clear();
  hero->SetEnabled(true);
  Frames(2);
  // Only the portal hears this exit; the hero, being destroyed, is not told. When merely disabled
  // above, it was.
  engine::DestroyImmediate(hero->gameObject());
  EXPECT_EQ(log, (std::vector<std::string>{"portal enter hero", "hero enter portal", "portal exit hero"}));

  // Deactivating the portal does the same for whatever is inside.
  log.clear();
  // Has no TriggerLog, so only the portal's side shows up in the log.
  auto* other = Sphere("other", Vector3(0), 0.5f, 7);
  Frames(2);
  // The portal still hears the exit caused by its own deactivation.
  portal->gameObject()->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"portal enter other", "portal exit other"}));
  (void)other;
}

TEST_F(PhysicsTest, PairsTheSettingsExcludeNeverTrigger) {
  std::vector<std::string> log;
  auto* portal = Box("portal", Vector3(0), Vector3(2), 6);
  portal->SetTrigger(true);
  portal->gameObject()->AddComponent<TriggerLog>()->log = &log;
  // The first of three ways to exclude a pair, each tried on an object that overlaps the portal:
  // the layer matrix here, then one collider's excluded layers, then a rule for two particular
  // colliders.
  world().SetLayerCollision(6, 8, false);
  Sphere("drone", Vector3(0), 0.5f, 8);
  auto* shy = Sphere("shy", Vector3(0.5f, 0, 0), 0.5f, 7);
  shy->SetExcludeLayers(MaskOf(6));
  auto* ignored = Sphere("ignored", Vector3(-0.5f, 0, 0), 0.5f, 7);
  world().IgnoreCollision(*portal, *ignored);
  Frames(3);
  EXPECT_TRUE(log.empty());
  // The matrix opening up again finds the pair that sat there all along.
  world().SetLayerCollision(6, 8, true);
  Frames(2);
  // Only the drone enters, since the other two are still held back by their own rules.
  EXPECT_EQ(log, (std::vector<std::string>{"portal enter drone"}));
  // So does moving into a layer the trigger reports.
  log.clear();
  world().SetLayerCollision(6, 9, false);
  ignored->gameObject()->SetLayer(9);
  // The pair rule is gone, so from here the closed entry for layers 6 and 9 is all that keeps the
  // object silent.
  world().IgnoreCollision(*portal, *ignored, false);
  Frames(2);
  EXPECT_TRUE(log.empty());
  // Nothing moves; the change of layer alone must bring the enter message.
  ignored->gameObject()->SetLayer(7);
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"portal enter ignored"}));
}

TEST_F(PhysicsTest, LayerNamesAndRanges) {
  // Must exist before the calls that fail, as it is searched for the errors they log.
  engine::LogCapture capture;
  EXPECT_TRUE(world().SetLayerName(7, "Actor"));
  EXPECT_FALSE(world().SetLayerName(32, "Beyond"));
  EXPECT_FALSE(world().SetLayerCollision(-1, 0, false));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "0-31"));
  EXPECT_EQ(world().NameToLayer("Actor"), 7);
  EXPECT_EQ(world().NameToLayer("Nobody"), -1);
  EXPECT_EQ(world().LayerToName(7), "Actor");
  EXPECT_EQ(world().LayerToName(40), "");
  // An unknown name adds no bit to the mask. It is logged as an error, and the known names still
  // count.
  EXPECT_EQ(world().GetMask({"Actor", "Nobody"}), MaskOf(7));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Nobody"));
  EXPECT_TRUE(world().GetLayerCollision(3, 30));  // the default: everything touches
}

TEST_F(PhysicsTest, BrokenMeshesHaveNoCollider) {
  struct Case {
    const char* what;
    std::vector<Vector3> vertices;
    std::vector<int> indices;
  } cases[] = {
      {"out of range", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 3}},
      {"not finite", {{0, 0, 0}, {1, std::numeric_limits<float>::infinity(), 0}, {0, 0, 1}}, {0, 1, 2}},
      {"no triangle", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* mesh = Object("mesh", Vector3(0))->AddComponent<MeshCollider>();
    // Made anew for each case, so an error from an earlier mesh cannot satisfy the check.
    engine::LogCapture capture;
    mesh->SetMesh(c.vertices, c.indices);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "has no collider"));
    Collider* hits[2];
    // The query sits right where the triangle would be, so a count of 0 shows that nothing entered
    // the world.
    EXPECT_EQ(world().OverlapSphere(Vector3(0.2f, 0, 0.2f), 1, hits), 0);
    engine::DestroyImmediate(mesh->gameObject());
  }
  // A document naming such a mesh is refused, with the object's path.
  auto errors = engine::Templates::Validate("Block", "prefab", R"({"root": {"name": "Block", "children": [
      {"name": "Ground", "components": [{"type": "MeshCollider", "fields": {
        "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "indices": [0, 1, 5]}}]}]}})");
  // Stops the test here if the count is wrong, because the next lines index the list.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].path, "Block/Ground");
  EXPECT_NE(errors[0].message.find("out of range"), std::string::npos);
}

TEST_F(PhysicsTest, CollidersComeFromTemplates) {
  std::vector<engine::DocumentError> errors;
  auto crate = engine::Templates::Build("Crate", R"({"root": {"name": "Crate", "layer": 7,
      "components": [{"type": "BoxCollider", "fields": {"size": [2, 1, 2], "center": [0, 0.5, 0]}},
                     {"type": "SphereCollider", "fields": {"radius": 0.25, "isTrigger": true, "excludeLayers": 64}},
                     {"type": "Rigidbody", "fields": {"isKinematic": true}}]}})",
                                        &errors);
  // The streamed text is evaluated only on failure, so errors[0] is not touched when the build
  // succeeds.
  ASSERT_TRUE(crate) << errors[0].ToString();
  auto* box = crate->GetComponent<BoxCollider>();
  EXPECT_EQ(box->size(), Vector3(2, 1, 2));
  EXPECT_EQ(box->center(), Vector3(0, 0.5f, 0));
  auto* sphere = crate->GetComponent<SphereCollider>();
  EXPECT_TRUE(sphere->isTrigger());
  // The document's 64 is 1 << 6, the bit of layer 6.
  EXPECT_EQ(sphere->excludeLayers(), MaskOf(6));
  // A placed copy is in the world, the detached template is not.
  Collider* hits[4];
  // The box spans y from 0 to 1 and the query reaches down to 0.7, so it would hit if the template
  // itself were in the world.
  EXPECT_EQ(world().OverlapSphere(Vector3(0, 0.9f, 0), 0.2f, hits), 0);
  engine::Instantiate(*crate);
  // Exactly one: the crate's other collider is a trigger, and at radius 0.25 it ends well below
  // the query.
  EXPECT_EQ(world().OverlapSphere(Vector3(0, 0.9f, 0), 0.2f, hits, MaskOf(7)), 1);
}

}  // namespace
