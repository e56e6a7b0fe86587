// Asset lookup over the loaded archives: manifest order, scene archives skipped, and the
// asynchronous lookup trying one archive per frame.
#include "tests/core/nexus_fixture.h"

#include <optional>

namespace moxa::test {
namespace {

// One row of the lookup table. The blocking and the asynchronous lookup must both give `expected`;
// nullopt means not found.
struct LookupCase {
  const char* name;
  std::vector<ArchiveDef> archives;
  std::vector<std::string> absent;  // listed in the manifest, never loadable
  std::string asset;
  std::string type;
  std::optional<std::string> expected;
  int asyncFrames;  // frames until the asynchronous answer; 0: before LoadAssetAsync returns
};

pack::Asset Scene(const std::string& name) { return {name, "scene", "scenes/" + name + ".json", "{}"}; }

TEST_F(NexusTest, LookupFollowsManifestOrderOverSearchableArchives) {
  // One frame is spent per archive that is loaded and searchable, up to the first match. With "x"
  // only in the third archive the answer takes 3 frames; if the middle one is a scene archive it
  // takes 2. A miss costs a frame for each such archive, and with none to ask the callback runs at
  // once.
  std::vector<LookupCase> cases = {
      {"the first archive in manifest order wins",
       {{"a", {TextAsset("x", "from a")}}, {"b", {TextAsset("x", "from b")}}},
       {},
       "x",
       "text",
       "from a",
       1},
      {"an asset only in the last archive",
       {{"a", {TextAsset("y", "y")}}, {"b", {TextAsset("z", "z")}}, {"c", {TextAsset("x", "from c")}}},
       {},
       "x",
       "text",
       "from c",
       3},
      {"a scene archive between two asset archives is skipped",
       {{"a", {TextAsset("y", "y")}},
        {"s", {Scene("x"), TextAsset("x", "from s")}, true},
        {"c", {TextAsset("x", "from c")}}},
       {},
       "x",
       "text",
       "from c",
       2},
      {"scenes are not assets",
       {{"a", {TextAsset("y", "y")}}, {"s", {Scene("level")}, true}},
       {},
       "level",
       "scene",
       std::nullopt,
       1},
      {"the same name of another type is not found",
       {{"a", {TextAsset("startup", "s")}}},
       {},
       "startup",
       "prefab",
       std::nullopt,
       1},
      {"an archive that did not load is skipped",
       {{"a", {TextAsset("x", "from a")}}, {"b", {TextAsset("x", "from b")}}},
       {"a"},
       "x",
       "text",
       "from b",
       1},
      {"a name no archive holds",
       {{"a", {TextAsset("y", "y")}}, {"b", {TextAsset("z", "z")}}},
       {},
       "x",
       "text",
       std::nullopt,
       2},
      {"an empty name asks no archive", {{"a", {TextAsset("x", "x")}}}, {}, "", "text", std::nullopt, 0},
      {"no archive loaded", {{"a", {TextAsset("x", "x")}}}, {"a"}, "x", "text", std::nullopt, 0},
  };
  LoopbackServer closed;  // an address where nothing answers: absent archives stay missing
  std::string nowhere = closed.Url("");
  closed.Stop();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied so that an archive from an earlier case cannot answer for this one.
    std::filesystem::remove_all(dataDir_ / "Cache");
    std::filesystem::remove_all(packageDir_);
    Publish(packageDir_, c.archives);
    // Removing the file after publishing leaves the archive listed in the signed manifest but
    // impossible to load.
    for (auto& name : c.absent) std::filesystem::remove(packageDir_ / name);
    auto n = MakeNexus();
    // An empty name would find nothing anyway, so "x" stands in for it and the check really tests
    // the missing list.
    EXPECT_FALSE(n->LoadAsset(c.asset.empty() ? "x" : c.asset, c.type).has_value());  // nothing listed yet
    n->Initialize(nowhere, true);
    // The result is not checked, because a run with an absent archive need not end Ready. The loop
    // below checks instead that exactly the absent archives have no bundle.
    Drive(*n);
    for (auto& d : n->Bundles()) {
      bool absent = std::find(c.absent.begin(), c.absent.end(), d.Name) != c.absent.end();
      ASSERT_EQ(d.Bundle == nullptr, absent) << d.Name;
    }

    EXPECT_EQ(n->LoadAsset(c.asset, c.type), c.expected);

    bool called = false;
    std::optional<std::string> got;
    n->LoadAssetAsync(c.asset, c.type, [&](std::optional<std::string> asset) {
      EXPECT_FALSE(called) << "called twice";
      called = true;
      got = std::move(asset);
    });
    int frames = 0;
    // The cap turns a callback that never comes into a failure instead of a hang. An answer given
    // inside LoadAssetAsync leaves `frames` at 0.
    while (!called && frames < 20) {
      rt().Step();
      ++frames;
    }
    EXPECT_TRUE(called);
    EXPECT_EQ(frames, c.asyncFrames);
    EXPECT_EQ(got, c.expected);
    // A second call during these frames would trip the check inside the callback, whose captured
    // locals are still alive here.
    for (int i = 0; i < 5; ++i) rt().Step();  // and never again
  }
}

// Runs without the fixture and never initialises the instance. An untouched manager is already in
// Waiting, so that state alone does not mean failure; Failed() tells the two apart.
TEST(NexusInstance, IsTheProcessAssetSource) {
  Nexus& n = Nexus::Instance();
  EXPECT_EQ(&n, &Nexus::Instance());
  EXPECT_EQ(AssetSource::Current(), &n);
  EXPECT_EQ(n.state(), Nexus::State::Waiting);
}

}  // namespace
}  // namespace moxa::test
