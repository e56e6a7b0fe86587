// World set-up: the start-up mesh, map definitions into blocks, asynchronous loads in any order,
// superseded loads, and the camera's targets.
#include "engine/camera_target_group.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/transform.h"
#include "tests/world/map_fixture.h"
#include "world/waypoints.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::Vector3;

// Loads maps through the held scene root and checks the blocks, navigation tiles, log and lighting
// that result. A definition comes from a Lua function, which DefineMaps can replace; LoadMap
// places its blocks within the call, while LoadMapAsync queues one request per block and waits for
// Release. Release indexes count through the requests in the order they were made, across several
// loads, until the list is cleared. Child counts are taken after a frame has run, when replaced
// blocks are out of the scene.
constexpr float kDusk = 0.8f;  // the ambient intensity of content/lighting/Dusk.json
constexpr float kNoon = 1.0f;  // and of Noon.json

class KosmosMapTest : public MapTest {
 protected:
  void TearDown() override {
    // The ambient intensity is static and outlives the scene, so a map's lighting would otherwise
    // reach the tests that run later.
    engine::RenderSettings::Reset();
    MapTest::TearDown();
  }
  std::vector<Vector3> BlockPositions() {
    std::vector<Vector3> out;
    for (auto* b : root_->Blocks()) out.push_back(b->transform()->position());
    return out;
  }
};

TEST_F(KosmosMapTest, StartBuildsTheMeshOfTenUnitTilesAndTheTileSizeRebuildsIt) {
  ASSERT_NE(root_->Pathfinder(), nullptr);
  ASSERT_TRUE(Nav().hasMesh());
  // Cells per tile are the tile size over the cell size: 10 / 0.1 = 100, and after SetTileSize 7.5
  // / 0.1 = 75.
  EXPECT_EQ(Nav().settings().TileCells(), 100);
  EXPECT_FLOAT_EQ(Nav().settings().cellSize, 0.1f);
  EXPECT_EQ(Nav().settings().boundsSize, Vector3(990, 50, 990));
  EXPECT_EQ(Nav().settings().boundsCenter, Vector3(0));
  root_->SetTileSize(7.5f);
  EXPECT_EQ(Nav().settings().TileCells(), 75);
}

TEST_F(KosmosMapTest, AMapPlacesItsBlocksOnTheGridAndJoinsTheirNavigation) {
  root_->LoadMap("test");
  EXPECT_EQ(BlockPositions(), (std::vector<Vector3>{Vector3(0), Vector3(40, 0, 0)}));
  // A block brings 16 navigation tiles, so two make 32; the counts of 16 and 48 elsewhere follow
  // from the same figure.
  EXPECT_EQ(Nav().tileCount(), 32);
  EXPECT_TRUE(Nav().FindPath(Vector3(2, 0, 5), Vector3(70, 0, 5)));  // across the seam

  // A block's position is Pos times TileSize times BlockSize, with the map's y on the world's z:
  // (2, -1) gives 2 * 40 = 80 and -1 * 40 = -40. The function ignores mapId, so any name loads
  // this map.
  DefineMaps(R"(return {TileSize = 10, BlockSize = 4, Blocks = {{Asset = "maps.Plain", Pos = {x = 2, y = -1}}}})");
  root_->LoadMap("any");
  EXPECT_EQ(BlockPositions(), (std::vector<Vector3>{Vector3(80, 0, -40)}));
  Frames(1);
  EXPECT_EQ(root_->Statics->transform()->childCount(), 1);  // the first map's blocks are gone
  EXPECT_EQ(Nav().tileCount(), 16);
}

TEST_F(KosmosMapTest, AnUnsoundDefinitionLogsTheMapAndBlockAndLoadsTheRest) {
  struct Case {
    const char* name;
    const char* body;
    std::size_t blocks;
    const char* logged;  // null: nothing
  };
  // An entry lacking its asset or position is skipped and the others still load; block numbers in
  // the log start at 1, as Lua lists do. A nil definition, one that is no table and an absent
  // template log no error.
  for (const Case& c : std::vector<Case>{
           {"no definition", "return nil", 0, nullptr},
           {"not a table", "return 'field'", 0, nullptr},
           {"the function fails", "error('no maps today')", 0, "no maps today"},
           {"no Blocks", "return {TileSize = 10, BlockSize = 4}", 0, "Map m: \"Blocks\" is not a list"},
           {"Blocks not a table", "return {TileSize = 10, BlockSize = 4, Blocks = 3}", 0,
            "Map m: \"Blocks\" is not a list"},
           {"a block without an asset",
            "return {TileSize = 10, BlockSize = 4, Blocks = {{Pos = {x = 0, y = 0}}, {Asset = 'maps.Plain', Pos = "
            "{x = 1, y = 0}}}}",
            1, "Map m: block 1 needs an \"Asset\""},
           {"a block without a position",
            "return {TileSize = 10, BlockSize = 4, Blocks = {{Asset = 'maps.Plain', Pos = {x = 1, y = 0}}, {Asset "
            "= 'maps.Plain'}}}",
            1, "Map m: block 2 needs an \"Asset\""},
           {"a tile size that is no number",
            "return {TileSize = 'ten', BlockSize = 4, Blocks = {{Asset = 'maps.Plain', Pos = {x = 1, y = 0}}}}", 1,
            "Map m: \"TileSize\" is not a number"},
           {"a block whose template is missing",
            "return {TileSize = 10, BlockSize = 4, Blocks = {{Asset = 'maps.Nowhere', Pos = {x = 1, y = 0}}}}", 0,
            nullptr},
       }) {
    SCOPED_TRACE(c.name);
    DefineMaps(c.body);
    engine::LogCapture log;
    root_->LoadMap("m");
    EXPECT_EQ(root_->Blocks().size(), c.blocks);
    if (c.logged)
      EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged));
    else
      EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    if (c.blocks) {
      // The surviving blocks stand at x = 1, so 1 * 10 * 4 = 40; the case with the text tile size
      // lands there too, which shows 10 as the fallback.
      EXPECT_EQ(root_->Blocks().front()->transform()->position(), Vector3(40, 0, 0));  // tile size 10
    }
  }
}

TEST_F(KosmosMapTest, NavDataThatFailsItsChecksLeavesTheBlockWithoutNavigation) {
  source_.Put("templates", "maps.Plain.nav", "text", "MXNV but not really");
  engine::LogCapture log;
  root_->LoadMap("test");
  EXPECT_EQ(root_->Blocks().size(), 2u);
  EXPECT_EQ(Nav().tileCount(), 16);  // the field's only
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "maps.Plain.nav"));
}

TEST_F(KosmosMapTest, AnAsyncMapCompletesOnceWhenItsLastBlockArrives) {
  DefineMaps(R"(
    local b = {{Asset = "maps.Plain", Pos = {x = 0, y = 0}}, {Asset = "maps.Field", Pos = {x = 1, y = 0}},
               {Asset = "maps.Plain", Pos = {x = 2, y = 0}}}
    return {TileSize = 10, BlockSize = 4, Lighting = mapId == "lit" and "Noon" or nil, Blocks = b})");
  struct Case {
    const char* map;
    std::vector<std::size_t> order;  // of releases
    float lighting;                  // the ambient intensity after completion
  };
  // The last arrival settles the lighting. The field brings Dusk only when it comes last; when it
  // comes first, the map's Noon wins, and with no lighting in the map the intensity ends at the
  // 0.5 set beforehand.
  for (const Case& c : std::vector<Case>{
           {"lit", {0, 2, 1}, kDusk},  // the field last: its MapConfig
           {"lit", {1, 0, 2}, kNoon},  // a plain last: the map's
           {"dark", {1, 0, 2}, 0.5f},  // a plain last, the map without: unchanged
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.order));
    engine::RenderSettings::ambientIntensity = 0.5f;
    root_->held.clear();
    int completions = 0;
    root_->LoadMapAsync(c.map, [&] { ++completions; });
    ASSERT_EQ(root_->held.size(), 3u);
    EXPECT_TRUE(root_->HasOutstandingAsyncOps());
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      EXPECT_EQ(completions, 0);
      root_->Release(c.order[i]);
    }
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(root_->HasOutstandingAsyncOps());
    EXPECT_FLOAT_EQ(engine::RenderSettings::ambientIntensity, c.lighting);
    // Blocks in arrival order, each under a holder at its cell.
    ASSERT_EQ(root_->Blocks().size(), 3u);
    // Request k belongs to cell k, so the order 0, 2, 1 must list blocks at x = 0, 80, 40: arrival
    // decides the place in the list, not the place in the world.
    for (std::size_t i = 0; i < 3; ++i) {
      engine::GameObject* block = root_->Blocks()[i];
      EXPECT_EQ(block->transform()->position(), Vector3(40.0f * c.order[i], 0, 0));
      EXPECT_EQ(block->transform()->parent()->parent(), root_->Statics->transform());
    }
    EXPECT_EQ(Nav().tileCount(), 48);
    Frames(1);
  }
  // Reloading leaves one holder per block of the new map: the old ones went with their blocks.
  EXPECT_EQ(root_->Statics->transform()->childCount(), 3);
}

TEST_F(KosmosMapTest, ANewerLoadSupersedesTheBlocksOfAnOlderOne) {
  int first = 0, second = 0;
  root_->LoadMapAsync("test", [&] { ++first; });
  root_->Release(0);  // the field, of the first map
  root_->LoadMapAsync("test", [&] { ++second; });
  // Requests 0 and 1 belong to the older load, 2 and 3 to the newer; both pairs are there because
  // the list is not cleared in between.
  ASSERT_EQ(root_->held.size(), 4u);
  root_->Release(2);
  root_->Release(1);  // the first map's plain, late: destroyed, counted for nothing
  // One of the newer map's two blocks is in. Had the late block of the older map been counted,
  // second would be 1 already.
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(root_->HasOutstandingAsyncOps());
  root_->Release(3);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(root_->HasOutstandingAsyncOps());
  Frames(1);
  EXPECT_EQ(root_->Blocks().size(), 2u);
  EXPECT_EQ(root_->Statics->transform()->childCount(), 2);
  EXPECT_EQ(Nav().tileCount(), 32);

  // A synchronous load supersedes as well.
  root_->LoadMapAsync("test", [&] { ++first; });
  // Requests 4 and 5 stem from the asynchronous load just above; their blocks arrive after the
  // synchronous load has finished and must be dropped without a callback.
  root_->LoadMap("test");
  root_->Release(4);
  root_->Release(5);
  EXPECT_EQ(first, 0);
  Frames(1);
  EXPECT_EQ(root_->Blocks().size(), 2u);
  EXPECT_EQ(root_->Statics->transform()->childCount(), 2);
}

TEST_F(KosmosMapTest, AnAsyncMapWithoutBlocksCompletesAtOnceAndAMissingOneNever) {
  DefineMaps(R"(if mapId == "empty" then return {TileSize = 10, BlockSize = 4, Lighting = "Dusk", Blocks = {}} end)");
  int completions = 0;
  // With no block to wait for, the callback runs within the call, before any frame, and the map's
  // own lighting is still applied.
  root_->LoadMapAsync("empty", [&] { ++completions; });
  EXPECT_EQ(completions, 1);
  EXPECT_FLOAT_EQ(engine::RenderSettings::ambientIntensity, kDusk);
  EXPECT_FALSE(root_->HasOutstandingAsyncOps());
  EXPECT_EQ(Eval("done = 0 root:LoadMapAsync('empty', function() done = done + 1 end) root:LoadMapAsync('empty')"
                 " return done, root.HasOutstandingAsyncOps"),
            "1 false");

  engine::LogCapture log;
  // An unknown map logs an error here, unlike LoadMap, which logs none for a nil definition. The
  // callback is not run, so completions must stay 1.
  root_->LoadMapAsync("gone", [&] { ++completions; });
  Frames(2);
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Kosmos.LoadMapAsync> Missing map definition gone."));
}

TEST_F(KosmosMapTest, ASoloCameraTargetLeavesTheGroupWithItAlone) {
  auto* a = engine::GameObject::Create("A");
  auto* b = engine::GameObject::Create("B");
  root_->AddCameraTarget(a, false);  // no rig yet: nothing
  auto* group = engine::GameObject::Create(Kosmos::kCameraTarget)->AddComponent<engine::CameraTargetGroup>();
  a->transform()->localPosition = Vector3(2, 0, 0);
  b->transform()->localPosition = Vector3(6, 0, 0);
  env().SetGlobal("a", a);
  env().SetGlobal("b", b);
  env().DoString("root:AddCameraTarget(a, false) root:AddCameraTarget(b, false)");
  ASSERT_EQ(group->members().size(), 2u);
  EXPECT_EQ(group->Position(), Vector3(4, 0, 0));
  // The second target is a member already, so a solo add has to drop the other one and also not
  // list this one twice.
  root_->AddCameraTarget(b, true);
  ASSERT_EQ(group->members().size(), 1u);
  EXPECT_EQ(group->members()[0].target.Get(), b->transform());
  EXPECT_EQ(group->members()[0].weight, 1);
  EXPECT_EQ(group->members()[0].radius, 1);
}

}  // namespace
}  // namespace moxa::test
