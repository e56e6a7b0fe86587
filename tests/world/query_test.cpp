// The world's spatial queries over the real collision world, and path searches and nearest
// navigable points over the content's map.
#include "engine/log.h"
#include "engine/physics/collider.h"
#include "engine/transform.h"
#include "tests/world/map_fixture.h"
#include "world/actor.h"
#include "world/bounding_volume_viz.h"
#include "world/waypoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace moxa::test {
namespace {

using engine::Vector3;
using engine::physics::SphereCollider;

constexpr std::int32_t kActors = static_cast<std::int32_t>(LayerMask::Actor);

class QueryTest : public MapTest {
 protected:
  // An actor with a sphere of radius 0.5 on layer Actor (or another).
  Actor* Target(const std::string& name, const Vector3& at, Layer layer = Layer::Actor, bool trigger = false) {
    auto* obj = engine::GameObject::Create(name);
    obj->SetLayer(static_cast<int>(layer));
    obj->transform()->localPosition = at;
    obj->AddComponent<SphereCollider>()->SetTrigger(trigger);
    return obj->AddComponent<Actor>();
  }
  // Sorted, so the expectations do not depend on the order in which colliders are found.
  // Duplicates are kept: an actor listed twice shows up as two equal names.
  static std::vector<std::string> Names(const ActorList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i)->gameObject()->name);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Degrees turn from +z towards +x, at a fixed height of 1. Heading(44, 3) is about (2.08, 1,
  // 2.16).
  static Vector3 Heading(float degrees, float distance) {
    float r = degrees * engine::math::kDeg2Rad;
    return Vector3(std::sin(r) * distance, 1, std::cos(r) * distance);
  }
};

TEST_F(QueryTest, EachShapeReportsTheActorsInsideItOnce) {
  // The full opening of the fan, 45 degrees to either side of its direction. fan46 is only about
  // 0.05 outside that edge, so its collider of radius 0.5 reaches in, yet it is not expected: the
  // fan goes by more than collider overlap.
  const float quarter = std::numbers::pi_v<float> / 2;
  Target("near", Vector3(1, 1, 0));
  Target("far", Vector3(40, 1, 0));
  Target("fan44", Heading(44, 3));
  Target("fan46", Heading(46, 3));
  Target("above", Vector3(0, 3, 0));
  // The box query starts at (20, 1, 0) with a length of 4. Finding this actor at z = 3.5 but not
  // the one at -1.2 shows that the box runs forward from its point; one centred there would reach
  // only from -2 to 2.
  Target("ahead", Vector3(20, 1, 3.5f));
  Target("behind", Vector3(20, 1, -1.2f));
  Target("swept", Vector3(0, 1, -20));
  // A collider on the drones' layer whose actor sits below it (an actor keeps its own object on
  // the actors' layer).
  auto* drone = engine::GameObject::Create("drone");
  drone->SetLayer(static_cast<int>(Layer::Drone));
  drone->transform()->localPosition = Vector3(-1, 1, 0);
  drone->AddComponent<SphereCollider>();
  engine::GameObject::Create("drone", drone)->AddComponent<Actor>();
  // Within reach of the sphere queries and on the right layer, but expected in none of the lists,
  // because trigger colliders do not count.
  Target("trigger", Vector3(0, 1, 1), Layer::Actor, true);
  Actor* twice = Target("twice", Vector3(-1, 1, -1));
  // Both colliders lie within the sphere and the capsule, so without removing duplicates the actor
  // would be listed twice.
  twice->gameObject()->AddComponent<SphereCollider>()->SetCenter(Vector3(0, 0.2f, 0));
  // No frame runs between placing the objects and querying them, so their positions are handed to
  // the collision world here.
  rt().physics().SyncTransforms();

  const std::int32_t actorsAndDrones = kActors | static_cast<std::int32_t>(LayerMask::Drone);
  // The real part comes first, so this is no rotation at all and the box faces +z.
  const engine::Quaternion ahead(1, 0, 0, 0);
  struct Case {
    const char* name;
    std::function<const std::shared_ptr<ActorList>&()> query;
    std::vector<std::string> expected;
  };
  // The lambdas return auto& to pass on the reference the query gives. A plain auto would return a
  // copy, and the std::function would then hand out a reference to a temporary.
  for (const Case& c : std::vector<Case>{
           {"sphere", [&]() -> auto& { return root_->EnumerateActors(Vector3(0, 1, 0), 2, kActors);
}
, { "above", "near", "twice" }
}  // namespace
, {"sphere, drones too", [&]() -> auto& {return root_->EnumerateActors(Vector3(0, 1, 0), 2, actorsAndDrones);
}  // namespace moxa::test
, { "above", "drone", "near", "twice" }
}
, {"sphere, another mask", [&]() -> auto& {return root_->EnumerateActors(Vector3(0, 1, 0), 2, 1);
}
, {}
}
, {"capsule", [&]() -> auto& {return root_->EnumerateActors(Vector3(0, 1, 0), 1, 3, kActors);
}
, { "above", "near", "twice" }
}
, {"box", [&]() -> auto& {return root_->EnumerateActors(Vector3(20, 1, 0), ahead, 4, 2, 2, kActors);
}
, { "ahead" }
}
, {"fan", [&]() -> auto& {return root_->EnumerateActors(Vector3(0, 1, 0), Vector3(0, 0, 1), 3.2f, quarter, 1, kActors);
}
, { "fan44" }
}
, {"sphere cast", [&]() -> auto& {return root_->SphereCast(Vector3(-10, 1, -20), Vector3(10, 1, -20), 0.5f, kActors);
}
, { "swept" }
}
, {"zero-length sphere cast at an actor",
   [&]() -> auto& {return root_->SphereCast(Vector3(0, 1, -20), Vector3(0, 1, -20), 0.5f, kActors);
}
, { "swept" }
}
, {"zero-length sphere cast in the open",
   [&]() -> auto& {return root_->SphereCast(Vector3(0, 1, -25), Vector3(0, 1, -25), 0.5f, kActors);
}
, {}
}
,
}) {
  SCOPED_TRACE(c.name);
  const auto& list = c.query();
  EXPECT_EQ(list.get(), root_->EnumerateActors(Vector3(500, 0, 0), 1, kActors).get());  // one shared list
  // The query is run again because the far one above has refilled the shared list, so what list
  // refers to no longer holds this case's result. Callers must likewise read a result before they
  // make the next query.
  EXPECT_EQ(Names(*c.query()), c.expected);
}
}

TEST_F(QueryTest, AFullBufferDoublesForTheNextQuery) {
  // Twenty columns by fifteen rows, x from 0 to 19 and z from 0 to 14, so a radius of 40 about the
  // middle takes in all 300.
  for (int i = 0; i < 300; ++i) Target("a" + std::to_string(i), Vector3(i % 20, 1, i / 20));
  rt().physics().SyncTransforms();
  EXPECT_EQ(root_->OverlapBufferSize(), 256u);
  // The query that fills the buffer is itself cut short at 256. It only doubles the buffer, and
  // the next query gets the full 300.
  EXPECT_EQ(root_->EnumerateActors(Vector3(10, 1, 7), 40, kActors)->Count(), 256u);
  EXPECT_EQ(root_->OverlapBufferSize(), 512u);
  EXPECT_EQ(root_->EnumerateActors(Vector3(10, 1, 7), 40, kActors)->Count(), 300u);
  // Sweeps have a buffer of their own: it is still at 256 and cuts this result short although the
  // overlap buffer has already grown.
  EXPECT_EQ(root_->SphereCast(Vector3(-5, 1, 7), Vector3(30, 1, 7), 40, kActors)->Count(), 256u);
  EXPECT_EQ(root_->SweepBufferSize(), 512u);
}

// A debug-volume drawer in a loaded scene when the world starts is handed every query's shape
// but the sphere's (which draws nothing) and the sweep's.
TEST_F(QueryTest, TheDebugDrawerFoundAtStartGetsEachQueryShape) {
  rt().scenes().Register("Viz", [](engine::Scene& s) { s.CreateRoot("Viz")->AddComponent<BoundingVolumeViz>(); });
  rt().scenes().LoadScene("Viz", engine::LoadSceneMode::Additive);
  Frames(1);
  auto* viz = rt().scenes().GetSceneByName("Viz")->Find("Viz")->GetComponent<BoundingVolumeViz>();
  // The drawer's scene has to be loaded before this, as the world looks for a drawer when it
  // starts.
  LoadBattle();
  BoundingVolumeViz::VizEnabled = true;
  root_->EnumerateActors(Vector3(0, 1, 0), 2, kActors);
  root_->EnumerateActors(Vector3(0, 1, 0), 2, 1, kActors);
  root_->EnumerateActors(Vector3(0), engine::Quaternion(1, 0, 0, 0), 4, 1, 2, kActors);
  root_->EnumerateActors(Vector3(0), Vector3(0, 0, 1), 3, 1, 2, kActors);
  root_->SphereCast(Vector3(0), Vector3(0, 0, 5), 1, kActors);
  // The flag is static and would stay on for later tests. The shapes already drawn can still be
  // read.
  BoundingVolumeViz::VizEnabled = false;
  // Five queries, less the sphere and the sweep, leave the capsule, the box and the fan.
  ASSERT_EQ(viz->Shapes().size(), 3u);
  for (const auto& shape : viz->Shapes()) EXPECT_TRUE(shape.Root);
}

TEST_F(QueryTest, ScriptsSeeTheSharedListAndTheNearestHitAsASecondResult) {
  env().SetGlobal("hero", Target("hero", Vector3(0, 1, 5)));
  auto* wall = engine::GameObject::Create("wall");
  wall->transform()->localPosition = Vector3(0, 1, 10);
  wall->AddComponent<engine::physics::BoxCollider>()->SetSize(Vector3(10, 2, 1));
  rt().physics().SyncTransforms();
  // The point returned is where the swept sphere touches, not its centre: the wall's near face is
  // at 10 - 0.5 = 9.5 and the hero's near side at 5 - 0.5 = 4.5. A miss gives false and a zero
  // point. The list counts from 0, unlike a Lua table.
  ExpectSnippets({
      {"local l = root:EnumerateActors(CS.Engine.Vector3(0, 1, 5), 1, CS.MOXA.LayerMask.Actor)"
       " return l.Count, l[0] == hero",
       "1 true"},
      // Mask 0 is the scenery's: the wall, not the nearer hero.
      {"local hit, p = root:QueryNearestCollision(CS.Engine.Vector3(0, 1, 0), CS.Engine.Vector3(0, 1, 20), 0.5, 0)"
       " return hit, p.z",
       "true 9.5"},
      {"local hit, p = root:QueryNearestCollision(CS.Engine.Vector3(0, 1, 0), CS.Engine.Vector3(0, 1, 20), 0.5,"
       " CS.MOXA.LayerMask.Actor) return hit, p.z",
       "true 4.5"},
      {"local hit, p = root:QueryNearestCollision(CS.Engine.Vector3(0, 1, 0), CS.Engine.Vector3(0, 1, -20), 0.5, 0)"
       " return hit, p.x, p.y, p.z",
       "false 0 0 0"},
      {"return CS.MOXA.LayerMask.Default, CS.MOXA.LayerMask.Logic, CS.MOXA.LayerMask.UI_3_FG", "1 64 262144"},
  });
}

TEST_F(QueryTest, DistanceRunsBetweenCollidersOrPositions) {
  Actor* a = Target("a", Vector3(0, 1, 0));
  Actor* b = Target("b", Vector3(5, 1, 0));
  auto* bare = engine::GameObject::Create("bare");
  bare->transform()->localPosition = Vector3(0, 1, 3);
  rt().physics().SyncTransforms();
  // Surface to surface: the centres are 5 apart and each sphere takes off 0.5.
  EXPECT_NEAR(root_->Distance(a->gameObject(), b->gameObject()), 4, 1e-4);
  // An object without a collider is measured from its position, so only one radius comes off: 3 -
  // 0.5 = 2.5.
  EXPECT_NEAR(root_->Distance(bare, a->gameObject()), 2.5, 1e-4);
  EXPECT_NEAR(root_->Distance(bare, bare), 0, 1e-6);
}

TEST_F(QueryTest, PathIdsAreReusedOnceCollected) {
  root_->LoadMap("test");
  const Vector3 from(2, 0, 5), to(70, 0, 5);
  EXPECT_EQ(root_->QueuePathSearch(from, to), 0);
  EXPECT_EQ(root_->QueuePathSearch(from, to), 1);
  EXPECT_EQ(root_->QueuePathSearch(from, to), 2);
  EXPECT_TRUE(root_->GetPathSearchResult(1));
  // Id 1 has been collected but is not handed out again while 0 and 2 are pending. Once the loop
  // below has collected the rest, numbering starts over at 0.
  EXPECT_EQ(root_->QueuePathSearch(from, to), 3);
  for (int id : {0, 2, 3}) EXPECT_TRUE(root_->GetPathSearchResult(id)) << id;
  EXPECT_FALSE(root_->GetPathSearchResult(3));   // collected already
  EXPECT_FALSE(root_->GetPathSearchResult(17));  // never issued
  EXPECT_EQ(root_->QueuePathSearch(from, Vector3(500, 0, 500)), 0);
  // A failed search gives no result, just like an unknown id, so a caller cannot tell the two
  // apart from this.
  EXPECT_FALSE(root_->GetPathSearchResult(0));  // off the mesh: failed
  // A mesh change finishes the pending searches first, on the mesh they were asked of.
  int pending = root_->QueuePathSearch(from, to);
  root_->LoadMap("test");
  EXPECT_TRUE(root_->GetPathSearchResult(pending));
  EXPECT_EQ(root_->PendingPathSearches(), 0u);
}

TEST_F(QueryTest, APathGoesRoundTheFieldsWall) {
  root_->LoadMap("test");
  // The wall runs along z = 15 from x = -5 to 25; the way round is its east end.
  env().DoString("id = root:QueuePathSearch(CS.Engine.Vector3(5, 0, 5), CS.Engine.Vector3(5, 0, 25))");
  Frames(1);  // the path finder computes it meanwhile
  // The list counts from 0 in scripts, so Count - 1 is the last point, which must be the goal at z
  // = 25. More than two points means the path bends.
  auto path = Eval("local p = root:GetPathSearchResult(id) return p.Count > 2, p[p.Count - 1].z");
  EXPECT_EQ(path, "true 25");
  auto points = root_->GetPathSearchResult(root_->QueuePathSearch(Vector3(5, 0, 5), Vector3(5, 0, 25)));
  ASSERT_TRUE(points);
  // The wall ends at x = 25, so a point beyond 24 shows that the path went to that end, with a
  // margin of 1.
  bool round = std::any_of(points->Points().begin(), points->Points().end(), [](const Vector3& p) { return p.x > 24; });
  EXPECT_TRUE(round);
}

TEST_F(QueryTest, TheNearestNavigablePositionStaysOnTheReferencesIsland) {
  {
    engine::LogCapture log;  // no mesh yet
    EXPECT_EQ(root_->GetNearestNavigablePosition(Vector3(0), Vector3(1, 0, 1)), Vector3(0));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Cannot find node for ref point!"));
  }
  root_->LoadMap("test");
  // The plain's pillar (53 to 57 on x and 13 to 17 on z, 2 high) is an island of its own.
  Vector3 onPillar = root_->GetNearestNavigablePosition(Vector3(55, 2, 15), Vector3(0, 0, 5));
  EXPECT_NEAR(onPillar.y, 2, 0.3);
  EXPECT_GT(onPillar.x, 53);
  // Here the goal is on the same island as the reference, so the answer is the goal itself, give
  // or take the tolerances.
  Vector3 onFloor = root_->GetNearestNavigablePosition(Vector3(45, 0, 5), Vector3(0, 0, 5));
  EXPECT_NEAR(onFloor.y, 0, 0.3);
  EXPECT_NEAR(onFloor.x, 0, 0.6);
}

}  // namespace
}  // namespace moxa::test
