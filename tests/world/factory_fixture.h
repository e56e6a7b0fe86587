#pragma once
// A battle scene whose root is a MOXA.Kosmos, over templates the test writes as documents
// (name to JSON), with the boot scene loaded beside it; after UseContent what the test did not
// write (templates, animator controllers, script modules) comes from this build's content
// package. Frames are 0.02 s.
#include "core/asset_source.h"
#include "core/documents.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/animator_controller.h"
#include "engine/template.h"
#include "tests/core/package_fixture.h"
#include "tests/world/world_fixture.h"
#include "world/kosmos.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace moxa::test {

class FactoryTest : public WorldTest {
 protected:
  static constexpr double kFrame = 0.02;

  void SetUp() override {
    WorldTest::SetUp();
    Sandbox::Instance()->ClearForTests();
    engine::Templates::SetSource([this](std::string_view name, std::string_view type) -> std::optional<std::string> {
      auto it = docs_.find(std::string(name));
      if (type == engine::Templates::kPrefab && it != docs_.end()) return it->second;
      return content_ ? content_(name, type) : std::nullopt;
    });
    rt().SetVirtualFrame(kFrame);
    LoadLaunch();
    rt().scenes().Register("Battle", [](engine::Scene& s) { AddRoot<Kosmos>(s, "Battle"); });
    rt().scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
    Frames(2);
    root_ = rt().scenes().GetSceneByName("Battle")->Find("Battle")->GetComponent<Kosmos>();
    ASSERT_TRUE(root_ && root_->HasStartedPumping());
    env().SetGlobal("root", static_cast<Kosmos*>(root_));
  }
  void TearDown() override {
    engine::Templates::SetSource(nullptr);
    engine::AnimatorController::SetLoader(nullptr);
    engine::AnimatorController::ClearCache();
    AssetSource::SetCurrent(nullptr);
    content_ = nullptr;
    nexus_.reset();
    Sandbox::Instance()->ClearForTests();
    WorldTest::TearDown();
  }
  void UseContent() {
    nexus_ = std::make_unique<Nexus>();
    ASSERT_TRUE(OpenPackage(*nexus_));
    AssetSource::SetCurrent(nexus_.get());
    content_ = ArchiveDocuments(*nexus_);
    engine::AnimatorController::SetLoader(ArchiveControllers());
    engine::Templates::ClearCache();
  }
  // A controller under the asset name, for templates' animators.
  static void AddController(const std::string& name, const std::string& json) {
    std::string error;
    auto c = engine::AnimatorController::Parse(json, error);
    ASSERT_TRUE(c) << error;
    engine::AnimatorController::Register(name, c);
  }
  // Frames until the object goes; the number stepped, or -1 within the limit.
  int FramesUntilGone(engine::GameObject* obj, int limit) {
    engine::Ref<engine::GameObject> ref(obj);
    for (int f = 1; f <= limit; ++f) {
      Frames(1);
      if (!ref) return f;
    }
    return -1;
  }

  std::map<std::string, std::string> docs_;
  Kosmos* root_ = nullptr;
  std::unique_ptr<Nexus> nexus_;
  engine::DocumentSource content_;
};

}  // namespace moxa::test
