// Every template and scene of content/ loads and instantiates headless from the packed
// archives, with the component types of every folder, so content and code cannot drift apart.
#include "app/component_registry.h"
#include "core/documents.h"
#include "core/nexus.h"
#include "engine/application.h"
#include "engine/template.h"
#include "tests/core/package_fixture.h"
#include "tests/support/paths.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace moxa::test {
namespace {

// Asset names of the files of a content folder, as the packer names them.
std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
    auto rel = e.path().lexically_relative(folder);
    std::string name;
    for (auto part = rel.begin(); part != rel.end(); ++part) {
      if (!name.empty()) name += '.';
      name += std::next(part) == rel.end() ? part->stem().string() : part->string();
    }
    out.insert(name);
  }
  return out;
}

class ContentDocumentsTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    app::RegisterEveryComponentType();
    nexus_ = std::make_unique<Nexus>();
    ASSERT_TRUE(OpenPackage(*nexus_));
    engine::Templates::SetSource(ArchiveDocuments(*nexus_));
    rt().scenes().SetProvider(engine::Templates::SceneProvider());
  }
  void TearDown() override {
    engine::Templates::SetSource(nullptr);
    nexus_.reset();
    RuntimeTest::TearDown();
  }
  // Names of the packed documents of a type, over every archive.
  std::set<std::string> Packed(std::string_view type) {
    std::set<std::string> out;
    for (auto& d : nexus_->Bundles())
      for (auto& e : d.Bundle->entries())
        if (e.type == type) out.insert(e.name);
    return out;
  }
  std::unique_ptr<Nexus> nexus_;
};

TEST_F(ContentDocumentsTest, EveryTemplateAndSceneOfTheContentLoadsAndInstantiates) {
  auto content = SourceDir() / "content";
  auto templates = NamesIn(content / "templates");
  auto scenes = NamesIn(content / "scenes");
  ASSERT_FALSE(templates.empty());
  ASSERT_FALSE(scenes.empty());
  // The package is the content as it stands (a stale build would hide a broken document).
  EXPECT_EQ(Packed(asset_type::kPrefab), templates);
  EXPECT_EQ(Packed(asset_type::kScene), scenes);

  for (auto& name : templates) {
    for (auto& e : engine::Templates::Check(name, engine::Templates::kPrefab)) ADD_FAILURE() << e.ToString();
    auto* copy = engine::Templates::Instantiate(name);
    ASSERT_NE(copy, nullptr) << name;
    EXPECT_EQ(copy->name, engine::Templates::Load(name)->name) << name;
  }
  // The boot scene first: a scene root that starts before it goes to the boot scene instead.
  std::vector<std::string> order(scenes.begin(), scenes.end());
  std::stable_partition(order.begin(), order.end(), [](const std::string& n) { return n == "Launch"; });
  for (auto& name : order) {
    for (auto& e : engine::Templates::Check(name, engine::Templates::kScene)) ADD_FAILURE() << e.ToString();
    auto op = rt().scenes().LoadScene(name, engine::LoadSceneMode::Additive);
    Frames(2);
    EXPECT_TRUE(op->isDone && !op->failed) << name;
    auto* scene = rt().scenes().GetSceneByName(name);
    ASSERT_NE(scene, nullptr) << name;
    EXPECT_GT(scene->rootCount(), 0) << name;
  }
  Frames(2);  // the loaded copies run their first frames
}

}  // namespace
}  // namespace moxa::test
