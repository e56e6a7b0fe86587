#pragma once
// A battle scene whose root is a MOXA.Kosmos, over templates the test writes as documents
// (name to JSON), with the boot scene loaded beside it. Frames are 0.02 s.
#include "core/sandbox.h"
#include "engine/animator_controller.h"
#include "engine/template.h"
#include "tests/world/world_fixture.h"
#include "world/kosmos.h"

#include <map>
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
      if (type != engine::Templates::kPrefab || it == docs_.end()) return std::nullopt;
      return it->second;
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
    Sandbox::Instance()->ClearForTests();
    WorldTest::TearDown();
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
};

}  // namespace moxa::test
