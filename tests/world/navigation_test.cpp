// Map blocks' navigation: baked by moxa-pack from the block's colliders, loaded with the block.
#include "core/asset_source.h"
#include "engine/asset_bundle.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/nav_data.h"
#include "engine/navigation/nav_world.h"
#include "engine/physics/collider.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "tests/support/memory_asset_source.h"
#include "tests/support/runtime_fixture.h"
#include "tools/packer.h"
#include "tools/signing.h"
#include "world/layers.h"
#include "world/motion_types.h"
#include "world/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Vector3;
using engine::navigation::NavWorld;
using moxa::pack::Asset;

// A block of four by four tiles of 10 (x and z from -5 to 35): a floor reaching a little past
// them, a wall of scenery across the middle with a gap, and on it an actor and a trigger, which
// make no navigation.
std::string BlockDocument(const std::string& navData = R"({"asset": "Field.nav", "type": "text"})") {
  // The navData argument goes in as raw JSON, so a caller can pass null as well as an object. The
  // floor spans 15 plus or minus 20.6, so -5.6 to 35.6 on x and z, with its top at y = 0. The wall
  // covers x from -5 to 25 at z 14.5 to 15.5, which leaves the gap at x 25 to 35.
  return R"({"root": {"name": "Field", "components": [
      {"type": "Tag.NavConfig", "fields": {"TileSize": 10}},
      {"type": "Tag.NavData", "fields": {"navData": )" +
         navData + R"(}}],
    "children": [
      {"name": "Floor", "transform": {"localPosition": [15, -0.5, 15]},
       "components": [{"type": "BoxCollider", "fields": {"size": [41.2, 1, 41.2]}}]},
      {"name": "Wall", "transform": {"localPosition": [10, 1, 15]},
       "components": [{"type": "BoxCollider", "fields": {"size": [30, 2, 1]}}]},
      {"name": "Hero", "layer": 7, "transform": {"localPosition": [30, 1, 5]},
       "components": [{"type": "BoxCollider", "fields": {"size": [3, 2, 3]}}]},
      {"name": "Portal", "transform": {"localPosition": [30, 1, 25]},
       "components": [{"type": "BoxCollider", "fields": {"size": [3, 2, 3], "isTrigger": true}}]}]}})";
}

class BlockNavigationTest : public moxa::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    moxa::RegisterMotionTypes();
  }
  void TearDown() override {
    // The current source may point at a local of the test body, which is gone by now, so the
    // pointer is cleared before the runtime comes down.
    moxa::AssetSource::SetCurrent(nullptr);
    engine::Templates::SetSource(nullptr);
    RuntimeTest::TearDown();
  }
  static std::vector<Asset> Archive(const std::string& document) {
    return {Asset{"Field", "prefab", "maps/Field.json", document}};
  }
  // Uses EXPECT because ASSERT cannot return from a function with a result. A failed check
  // therefore carries on, and the empty case must leave before baked[0] is read.
  static std::string Bake(const std::string& document = BlockDocument()) {
    auto assets = Archive(document);
    auto baked = moxa::pack::BakeNavData(assets, assets, moxa::NavigationLayers());
    EXPECT_EQ(baked.size(), 1u);
    if (baked.empty()) return {};
    EXPECT_EQ(baked[0].name, "Field.nav");
    EXPECT_EQ(baked[0].type, "text");
    return baked[0].bytes;
  }
  NavWorld world_;
};

TEST_F(BlockNavigationTest, TheBakeHoldsTheBlocksSceneryButNoActorsOrTriggers) {
  std::string bytes = Bake();
  engine::navigation::NavData data;
  std::string error;
  ASSERT_TRUE(engine::navigation::ReadNavData(bytes, data, error)) << error;
  // Four by four tiles: the 0.6 by which the floor overhangs on each side adds no further row.
  EXPECT_EQ(data.tiles.size(), 16u);
  EXPECT_EQ(data.settings.tileSize, 10);

  auto settings = moxa::NavigationSettings(10);
  // The grid and the tiles must be given the same offset. Moved by 40, the block covers x from 35
  // to 75, and the positions below are in those moved coordinates.
  ASSERT_TRUE(world_.Reset(settings, moxa::BlockTiles(settings, Vector3(40, 0, 0), 40)));
  ASSERT_TRUE(world_.AddTiles("Field.nav", bytes, Vector3(40, 0, 0)));
  // Round the wall through its gap, straight over where the actor and the trigger stand.
  auto round = world_.FindPath(Vector3(45, 0, 5), Vector3(45, 0, 25));
  ASSERT_TRUE(round);
  float east = 0;
  for (auto& p : *round) east = std::max(east, p.x);
  // The wall's east end is at 25 + 40 = 65, so a path that stays west of that would have gone
  // through the wall.
  EXPECT_GT(east, 65);
  // Both the actor and the trigger are centred on x = 30 + 40 = 70, so this line crosses them at z
  // 3.5 to 6.5 and 23.5 to 26.5, while passing the wall through its gap.
  auto over = world_.FindPath(Vector3(70, 0, 0), Vector3(70, 0, 28));
  ASSERT_TRUE(over);
  // Two points are just the start and the end, so nothing made the path bend.
  EXPECT_EQ(over->size(), 2u);
}

TEST_F(BlockNavigationTest, TheBakeRefusesATagThatNamesNoGoodAsset) {
  struct Case {
    const char* what;
    std::string navData;
    const char* error;
  } cases[] = {
      {"no asset", "null", "names no asset"},
      {"a path for a name", R"({"asset": "../up.nav", "type": "text"})", "not allowed"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto assets = Archive(BlockDocument(c.navData));
    try {
      moxa::pack::BakeNavData(assets, assets, moxa::NavigationLayers());
      ADD_FAILURE() << "no error";
    } catch (const moxa::pack::PackError& e) {
      // The message has to name the document as well as the cause, so that a failed pack can be
      // traced to its block.
      EXPECT_NE(std::string(e.what()).find("maps/Field.json"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  // A name the archive holds already.
  auto assets = Archive(BlockDocument());
  // Same name and type as the asset the bake would add, so the two would clash.
  assets.push_back(Asset{"Field.nav", "text", "maps/Field.nav", "x"});
  EXPECT_THROW(moxa::pack::BakeNavData(assets, assets, moxa::NavigationLayers()), moxa::pack::PackError);
}

TEST_F(BlockNavigationTest, ALoadedBlockAddsItsNavigationOrLoadsWithout) {
  moxa::test::MemoryAssetSource source;
  moxa::AssetSource::SetCurrent(&source);
  engine::Templates::SetSource([](std::string_view name, std::string_view) -> std::optional<std::string> {
    if (name == "Field") return BlockDocument();
    return std::nullopt;
  });
  auto settings = moxa::NavigationSettings(10);
  // A size of 80 has room for the block twice, side by side at 0 and at 40 on x.
  ASSERT_TRUE(world_.Reset(settings, moxa::BlockTiles(settings, Vector3(0), 80)));
  engine::GameObject* block = engine::Templates::Instantiate("Field");
  ASSERT_TRUE(block);
  {
    engine::LogCapture capture;
    EXPECT_FALSE(moxa::LoadBlockNavigation(world_, *block, Vector3(0)));  // not baked yet
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Field.nav"));
  }
  source.Put("maps", "Field.nav", "text", "MXNV but not really");
  EXPECT_FALSE(moxa::LoadBlockNavigation(world_, *block, Vector3(0)));
  // Bytes that cannot be read as a bake leave no tiles behind, so the good bake below starts from
  // an empty world.
  EXPECT_EQ(world_.tileCount(), 0);
  source.Put("maps", "Field.nav", "text", Bake());
  EXPECT_TRUE(moxa::LoadBlockNavigation(world_, *block, Vector3(0)));
  EXPECT_TRUE(moxa::LoadBlockNavigation(world_, *block, Vector3(40, 0, 0)));
  // The same bake serves both placements, at 16 tiles each.
  EXPECT_EQ(world_.tileCount(), 32);
  // The first placement ends at x = 35 where the second begins, so this path exists only if their
  // tiles were joined there.
  EXPECT_TRUE(world_.FindPath(Vector3(5, 0, 5), Vector3(75, 0, 5)));  // across the seam
  // An object without the navigation tags has nothing to load and reports false.
  auto* plain = engine::GameObject::Create("plain");
  EXPECT_FALSE(moxa::LoadBlockNavigation(world_, *plain, Vector3(0)));
}

TEST_F(BlockNavigationTest, TheStartUpScanTakesTheScenesSceneryOnly) {
  moxa::InstallLayers(rt().physics());
  auto* floor = engine::GameObject::Create("floor");
  floor->transform()->localPosition = Vector3(0, -0.5f, 0);
  floor->AddComponent<engine::physics::BoxCollider>()->SetSize(Vector3(20, 1, 20));
  auto* hero = engine::GameObject::Create("hero");
  hero->SetLayer(static_cast<int>(moxa::Layer::Actor));
  // The box spans -1.5 to 1.5 on x and z, right across the path asked for below. Were the actors'
  // layer scanned, the path would need corners to get round it.
  hero->AddComponent<engine::physics::BoxCollider>()->SetSize(Vector3(3, 4, 3));
  ASSERT_TRUE(moxa::ScanNavigation(world_, 10));
  EXPECT_EQ(world_.settings().TileCells(), 100);
  auto path = world_.FindPath(Vector3(-5, 0, 0), Vector3(5, 0, 0));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->size(), 2u);  // straight through where the hero stands
}

TEST_F(BlockNavigationTest, MoxaPackPutsTheBakeIntoTheBlocksArchive) {
  auto root = moxa::test::MakeTempDir("moxa-nav-pack");
  auto content = root / "content";
  std::filesystem::create_directories(content / "maps");
  engine::files::WriteAtomic(content / "archives.json",
                             R"({"archives": [{"name": "maps", "folders": [{"path": "maps", "type": "prefab"}]}]})");
  engine::files::WriteAtomic(content / "maps" / "Field.json", BlockDocument());
  auto key = moxa::pack::GenerateKeyPair();
  moxa::pack::PackOptions options;
  // Must be the layers that Bake() uses, since the packed bytes are compared with its result at
  // the end.
  options.navigationLayers = moxa::NavigationLayers();
  moxa::pack::Pack(content, key.privatePem, {root / "out"}, options);
  auto bundle = engine::AssetBundle::LoadFromMemory(*engine::files::Read(root / "out" / "maps"));
  ASSERT_TRUE(bundle);
  auto bytes = bundle->LoadAsset("Field.nav", "text");
  ASSERT_TRUE(bytes);
  // Byte for byte equality also requires that baking the same block twice gives the same output.
  EXPECT_EQ(*bytes, Bake());
  std::error_code ec;
  // The error_code overload does not throw, so a failed clean-up cannot fail the test.
  std::filesystem::remove_all(root, ec);
}

}  // namespace
