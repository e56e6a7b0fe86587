/*
 * Builds small worlds from box colliders, turns them into navigation meshes and checks the paths
 * and nearest points found on them. Geometry is collected from the boxes and then either scanned
 * straight into a NavWorld, or baked, written to bytes and added as tiles to a world that Reset
 * has prepared. Boxes must exist before the geometry is collected, since the mesh is made from
 * what is there at that moment. The later tests feed in damaged bytes, wrong offsets and oversized
 * grids, and check that a refusal leaves no tiles behind.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/nav_data.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/transform.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::Vector3;
using namespace engine::navigation;
using engine::physics::BoxCollider;

constexpr engine::physics::LayerMask kWalkable = 1;  // layer 0

class NavigationTest : public moxa::test::RuntimeTest {
 protected:
  GameObject* Box(const Vector3& centre, const Vector3& size, GameObject* parent = nullptr) {
    GameObject* g = GameObject::Create("box", parent);
    g->transform()->localPosition = centre;
    g->AddComponent<BoxCollider>()->SetSize(size);
    return g;
  }
  // A floor whose top is y = 0.
  GameObject* Floor(const Vector3& from, const Vector3& to, GameObject* parent = nullptr) {
    // The slab is 1 thick and centred at -0.5, which puts its top at 0; the y of both corners is
    // ignored. From (-10, 0, -10) to (10, 0, 10) gives a centre of (0, -0.5, 0) and a size of (20,
    // 1, 20).
    return Box(Vector3((from.x + to.x) / 2, -0.5f, (from.z + to.z) / 2), Vector3(to.x - from.x, 1, to.z - from.z),
               parent);
  }
  void Scan(NavWorld& nav) { ASSERT_TRUE(nav.Scan(NavSettings{}, CollectSceneGeometry(kWalkable))); }
  // Every point of the path lies on the mesh.
  void ExpectOnMesh(NavWorld& nav, const std::vector<Vector3>& path) {
    for (const Vector3& p : path) {
      // A point on the mesh is its own nearest point, so the distance between the two measures how
      // far the path strays.
      NavNode n = nav.NearestNode(p);
      ASSERT_TRUE(n);
      EXPECT_LT(glm::length(n.point - p), 0.05f) << p.x << " " << p.y << " " << p.z;
    }
  }
};

TEST_F(NavigationTest, TileCellsTruncateTheTileSize) {
  struct Case {
    float size;
    int cells;
  } cases[] = {{10, 100}, {7.5f, 75}, {0.3f, 3}, {12.34f, 123}};
  for (auto& c : cases) {
    NavSettings s;
    // Cells are 0.1 wide and a tile holds a whole number of them: 12.34 gives 123 cells, so the
    // tile really measures 12.3.
    s.tileSize = c.size;
    EXPECT_EQ(s.TileCells(), c.cells) << c.size;
    EXPECT_FLOAT_EQ(s.TileWorldSize(), c.cells * 0.1f);
  }
  // The grid starts at the bounds' corner.
  NavSettings s;
  EXPECT_EQ(s.BoundsMin(), Vector3(-495, -25, -495));
  // Tiles are 10 wide by default and counted from the corner at -495, so tile 49 runs from -5 to
  // 5. Both corners fall in it: (-5 + 495) / 10 = 49, and (4.9 + 495) / 10 = 49.99, cut to 49.
  TileRange r = NavWorld::TilesTouching(s, Vector3(-5, 0, -5), Vector3(4.9f, 0, 4.9f));
  EXPECT_EQ(r.minX, 49);
  EXPECT_EQ(r.maxX, 49);
  EXPECT_EQ(r.minY, 49);
}

TEST_F(NavigationTest, PathsGoRoundAWallAndFailOffTheMeshOrOutOfReach) {
  Floor(Vector3(-10, 0, -10), Vector3(10, 0, 10));
  Box(Vector3(0, 1, -2), Vector3(1, 2, 16));     // a wall from z = -10 to 6, open beyond
  Floor(Vector3(30, 0, -5), Vector3(40, 0, 5));  // an island
  NavWorld nav;
  Scan(nav);
  auto path = nav.FindPath(Vector3(-5, 0, 0), Vector3(5, 0, 0));
  ASSERT_TRUE(path);
  // The straight line is blocked, so there must be at least one corner between start and end.
  ASSERT_GE(path->size(), 3u);
  EXPECT_NEAR(path->front().x, -5, 0.1f);
  EXPECT_NEAR(path->back().x, 5, 0.1f);
  float furthest = -1e9f;
  for (auto& p : *path) furthest = std::max(furthest, p.z);
  EXPECT_GT(furthest, 6);  // round the wall's end
  ExpectOnMesh(nav, *path);

  // The target lies 20 beyond the floor's edge. FindPath doesn't pull so distant an end onto the
  // mesh, although NearestNode does so from any distance.
  EXPECT_FALSE(nav.FindPath(Vector3(-5, 0, 0), Vector3(5, 0, 30)));  // off the mesh
  EXPECT_FALSE(nav.FindPath(Vector3(-5, 0, 0), Vector3(35, 0, 0)));  // another island
  float nan = std::numeric_limits<float>::quiet_NaN();
  // A position that is not a number gives no path, rather than an endless or meaningless search.
  EXPECT_FALSE(nav.FindPath(Vector3(nan, 0, 0), Vector3(5, 0, 0)));
}

TEST_F(NavigationTest, RequestsAreQueuedAndCollectedOnAnyNumberOfThreads) {
  Floor(Vector3(-10, 0, -10), Vector3(10, 0, 10));
  NavWorld nav;
  Scan(nav);
  // With 0 workers nothing runs until the caller collects or processes; with 2 the requests may
  // finish at any moment. The results must be the same.
  for (int threads : {0, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " workers");
    nav.SetWorkerThreads(threads);
    auto a = nav.RequestPath(Vector3(-5, 0, -5), Vector3(5, 0, 5));
    // Its target is 40 past the edge of the floor, so this request has to end without a path.
    auto b = nav.RequestPath(Vector3(-5, 0, -5), Vector3(50, 0, 5));
    auto c = nav.RequestPath(Vector3(5, 0, 5), Vector3(-5, 0, -5));
    // A request counts as pending until it is collected, not until it is computed. Otherwise this
    // number would depend on how fast the workers are.
    EXPECT_EQ(nav.pendingRequests(), 3u);
    auto pa = nav.CollectPath(a);  // waits for it
    ASSERT_TRUE(pa);
    EXPECT_NEAR(pa->back().x, 5, 0.1f);
    EXPECT_FALSE(nav.CollectPath(b));
    if (threads == 0) {
      // Collecting a and b must leave c untouched in the queue. This is checked without workers
      // only, since a worker could have finished c already.
      EXPECT_FALSE(nav.IsDone(c));
      nav.ProcessRequests();
      EXPECT_TRUE(nav.IsDone(c));
    }
    EXPECT_TRUE(nav.CollectPath(c));
    EXPECT_FALSE(nav.CollectPath(c));  // collected already
    EXPECT_EQ(nav.pendingRequests(), 0u);
  }
  // A mesh change finishes what is queued first.
  auto d = nav.RequestPath(Vector3(-5, 0, -5), Vector3(5, 0, 5));
  Scan(nav);
  // The old mesh is needed to answer d, so Scan completes it before replacing that mesh, and the
  // result stays ready to collect.
  EXPECT_TRUE(nav.IsDone(d));
  EXPECT_TRUE(nav.CollectPath(d));
  nav.SetWorkerThreads(0);
}

TEST_F(NavigationTest, TheNearestPointStaysOnTheReferenceIsland) {
  Floor(Vector3(-10, 0, -10), Vector3(0, 0, 10));  // west island
  Floor(Vector3(5, 0, -10), Vector3(15, 0, 10));   // east island, 5 away
  NavWorld nav;
  Scan(nav);
  NavNode west = nav.NearestNode(Vector3(-100, 0, 0));  // however far
  ASSERT_TRUE(west);
  EXPECT_LT(west.point.x, 0);
  Vector3 p;
  // Nearer to the east island, but only the west one counts.
  ASSERT_TRUE(nav.NearestPointConnected(west, Vector3(4, 0, 0), p));
  EXPECT_LT(p.x, 0);
  EXPECT_GT(p.x, -1);
  NavNode east = nav.NearestNode(Vector3(4, 0, 0));
  EXPECT_GT(east.point.x, 5);
  EXPECT_NE(nav.ComponentOf(west.poly), nav.ComponentOf(east.poly));
}

TEST_F(NavigationTest, BakedBlocksLoadAndJoinAtTheirOffsets) {
  // A block at the origin covering tiles 49-50 by 49 (x from -5 to 15), its floor reaching past
  // them by more than the radius and less than the border.
  GameObject* block = GameObject::Create("block");
  Floor(Vector3(-5.6f, 0, -5.6f), Vector3(15.6f, 0, 5.6f), block);
  NavGeometry geometry;
  CollectGeometry(*block, kWalkable, geometry);
  NavSettings settings;
  NavData baked = NavWorld::Bake(settings, geometry);
  // The overhang is there so the mesh reaches the tile borders and can join a neighbour; it must
  // not add tiles of its own.
  ASSERT_EQ(baked.tiles.size(), 2u);
  std::string bytes = WriteNavData(baked);

  NavWorld built, loaded;
  ASSERT_TRUE(built.Scan(settings, geometry));
  // Reset only lays out an empty grid, here long enough for three blocks; AddTiles fills it.
  ASSERT_TRUE(loaded.Reset(settings, NavWorld::TilesTouching(settings, Vector3(-5, 0, -5), Vector3(55, 0, 5))));
  ASSERT_TRUE(loaded.AddTiles("block.nav", bytes, Vector3(0)));
  auto a = built.FindPath(Vector3(-4, 0, -4), Vector3(14, 0, 4));
  auto b = loaded.FindPath(Vector3(-4, 0, -4), Vector3(14, 0, 4));
  ASSERT_TRUE(a && b);
  // Checked first because the loop below indexes both paths. Equal points show that writing and
  // reading back lose nothing that matters.
  ASSERT_EQ(a->size(), b->size());
  for (std::size_t i = 0; i < a->size(); ++i) EXPECT_LT(glm::length((*a)[i] - (*b)[i]), 1e-4f);

  // The same block twice more, 20 and 40 along: one mesh, a path across both seams.
  ASSERT_TRUE(loaded.AddTiles("block.nav", bytes, Vector3(20, 0, 0)));
  ASSERT_TRUE(loaded.AddTiles("block.nav", bytes, Vector3(40, 0.5f, 0)));
  EXPECT_EQ(loaded.tileCount(), 6);
  auto across = loaded.FindPath(Vector3(-4, 0, 0), Vector3(54, 0.5f, 0));
  ASSERT_TRUE(across);
  EXPECT_NEAR(across->back().x, 54, 0.1f);
  EXPECT_NEAR(across->back().y, 0.5f, 0.1f);
  EXPECT_EQ(loaded.ComponentOf(loaded.NearestNode(Vector3(0)).poly),
            loaded.ComponentOf(loaded.NearestNode(Vector3(50, 0.5f, 0)).poly));

  // A taken tile keeps its first owner; an offset off the tile grid loads nothing.
  engine::LogCapture capture;
  // Both tiles are taken, yet this counts as success: they are skipped with a warning. Looking
  // from y = 3 still finds the surface at 0.5, so the newcomer's data was not placed.
  EXPECT_TRUE(loaded.AddTiles("again.nav", bytes, Vector3(40, 3, 0)));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "taken"));
  EXPECT_EQ(loaded.tileCount(), 6);
  EXPECT_NEAR(loaded.NearestNode(Vector3(50, 3, 0)).point.y, 0.5f, 0.1f);
  // 65 is six and a half tiles, so the block can't line up with the grid.
  EXPECT_FALSE(loaded.AddTiles("askew.nav", bytes, Vector3(65, 0, 0)));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "askew.nav"));
  EXPECT_EQ(loaded.tileCount(), 6);
  // Nav data of other settings is refused.
  NavSettings other = settings;
  other.tileSize = 5;
  EXPECT_FALSE(loaded.AddTiles("other.nav", WriteNavData(NavWorld::Bake(other, geometry)), Vector3(0, 0, 20)));
}

TEST_F(NavigationTest, CorruptNavDataIsRefusedWhole) {
  GameObject* block = GameObject::Create("block");
  Floor(Vector3(-5.6f, 0, -5.6f), Vector3(15.6f, 0, 5.6f), block);
  NavGeometry geometry;
  CollectGeometry(*block, kWalkable, geometry);
  std::string good = WriteNavData(NavWorld::Bake(NavSettings{}, geometry));
  auto flip = [](std::string s, std::size_t at) {
    // Turns over a single bit, so the byte is sure to change whatever it was.
    s[at] = static_cast<char>(s[at] ^ 0x40);
    return s;
  };
  // The checksum written again, so that only what it covers is wrong.
  auto resum = [](std::string s) {
    // The last four bytes are the checksum of everything before them. They are cut off, computed
    // again and appended lowest byte first, so 0x11223344 is written as 44 33 22 11.
    s.resize(s.size() - 4);
    auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return s;
  };
  constexpr std::size_t kTileCount = 88, kFirstTileData = 104;  // after the magic, version and settings
  constexpr std::size_t kPolyCountAt = 24;                      // in Detour's tile header
  std::string manyTiles = good;
  // Sets the highest byte of the tile count, which makes it claim over 268 million tiles.
  manyTiles[kTileCount + 3] = 0x10;
  // Each case names the check that should stop it. Most damaged copies get a new checksum, because
  // otherwise "bad checksum" would hide the deeper check. The magic case needs none, as the magic
  // is looked at before the checksum.
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"magic", flip(good, 0), "not nav data"},
      {"version", resum(flip(good, 4)), "version"},
      {"checksum", flip(good, good.size() / 2), "bad checksum"},
      {"truncated", good.substr(0, good.size() - 9), "bad checksum"},
      {"tile count past the end", resum(manyTiles), "runs past the end"},
      {"tile data Detour refuses", resum(flip(good, kFirstTileData)), "not Detour data"},
      // Detour trusts a tile's counts: one that doesn't fit the tile's size never reaches it.
      {"tile counts past its size", resum(flip(good, kFirstTileData + kPolyCountAt)), "don't match its size"},
      {"empty", "", "not nav data"},
  };
  NavWorld nav;
  ASSERT_TRUE(nav.Reset(NavSettings{}, NavWorld::TilesTouching(NavSettings{}, Vector3(-5), Vector3(15, 0, 5))));
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::LogCapture capture;
    EXPECT_FALSE(nav.AddTiles("block.nav", c.bytes, Vector3(0)));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "block.nav"));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, c.error));
    // One world serves all cases, so a tile let in by any of them would show here.
    EXPECT_EQ(nav.tileCount(), 0);
  }
}

TEST_F(NavigationTest, AMapTooLargeForItsRefsIsRefused) {
  engine::LogCapture capture;
  NavWorld nav;
  NavSettings fine;
  fine.tileSize = 5;  // 198 x 198 tiles in the bounds
  // The ranges include both ends: this one is 100 x 100, or 10000 tiles, and the next 198 x 198,
  // or 39204. Detour packs tile and polygon numbers into one reference, so the more bits the tiles
  // take (14 against 16 here), the fewer remain for polygons.
  EXPECT_TRUE(nav.Reset(fine, TileRange{0, 0, 99, 99}));
  EXPECT_FALSE(nav.Reset(fine, TileRange{0, 0, 197, 197}));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "too large"));
  // The grid accepted before is gone too: after a refused Reset the world has no mesh, and a
  // search simply finds no path.
  EXPECT_FALSE(nav.hasMesh());
  EXPECT_FALSE(nav.FindPath(Vector3(0), Vector3(1)));
}

}  // namespace
