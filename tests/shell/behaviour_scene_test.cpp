// The content's behaviour test scene, one of each widget and behaviour with values set, and
// the built-in colour templates, through the package's archives.
#include "engine/runtime.h"
#include "engine/scene.h"
#include "shell/behaviours/diagnostics.h"
#include "shell/widget_types.h"
#include "shell/widgets/image_widgets.h"
#include "tests/shell/shell_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Loads the content's "BehaviourTest" scene through the runtime, lets it run, and checks what its
// components logged, showed and wrote into their materials; a second test reads colours from
// templates by name. The widget component types are registered in SetUp, before a test loads the
// scene. Find searches the loaded scene by name, so the scene has to be loaded and stepped before
// a path can resolve.
class BehaviourSceneTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    RegisterWidgetComponentTypes();
  }
  // "Root/Child" in the test scene.
  engine::GameObject* Find(std::string_view path) {
    engine::Scene* scene = rt().scenes().GetSceneByName("BehaviourTest");
    if (!scene) return nullptr;
    // A path without a slash is compared whole with the root names. "Canvas/Masked/ReImage" picks
    // the root "Canvas" and leaves "Masked/ReImage" to that root's own Find. The first root of
    // that name decides, even when the child is missing under it.
    auto slash = path.find('/');
    for (engine::GameObject* root : scene->GetRootGameObjects())
      if (root->name == path.substr(0, slash))
        return slash == std::string_view::npos ? root : root->Find(path.substr(slash + 1));
    return nullptr;
  }
};

TEST_F(BehaviourSceneTest, TheBehaviourSceneLoadsAndRunsWithEveryComponent) {
  // Run before the load, so that what the table defines is in place when the scene's components
  // start.
  std::ifstream table(SourceDir() / "content" / "tables" / "loca_system.lua");
  env().DoString(std::string(std::istreambuf_iterator<char>(table), {}));
  // Opened before the load, because the colour lines and errors of the first frames count too.
  LogCapture log;
  rt().scenes().LoadScene("BehaviourTest");
  Frames(2);
  engine::Scene* scene = rt().scenes().GetSceneByName("BehaviourTest");
  ASSERT_NE(scene, nullptr);
  rt().RunSeconds(2);
  // The stage's animator has no controller in the content.
  for (const auto& e : log.Entries()) {
    // Only this exact text is let through; another error fails the test and prints itself.
    if (e.text != "Animator is not initialized or the state idle does not exist!") {
      EXPECT_NE(e.level, LogLevel::Error) << e.text;
    }
  }

  EXPECT_TRUE(log.Contains("Red Color: RGBA(255, 0, 0, 255)"));
  EXPECT_TRUE(log.Contains("White Color: RGBA(255, 255, 255, 255)"));
  EXPECT_TRUE(log.Contains("Black Color: RGBA(0, 0, 0, 255)"));
  engine::GameObject* total = Find("Canvas/FxTotal");
  ASSERT_NE(total, nullptr);
  // The place counts from one: the first of two effects.
  EXPECT_EQ(total->GetComponent<engine::ui::Text>()->text(), "1/2");
  EXPECT_EQ(Find("Stage/Editor Only"), nullptr) << "editor-only objects go in a build";
  engine::GameObject* reImage = Find("Canvas/Masked/ReImage");
  ASSERT_NE(reImage, nullptr);
  auto material = reImage->GetComponent<ReImage>()->materialForRendering();
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(material->GetFloat("_Saturation"), 0);
  EXPECT_FLOAT_EQ(material->GetFloat("_StencilComp"), 3) << "under the scene's mask";
}

TEST_F(BehaviourSceneTest, TheBuiltInColourTemplatesCarryTheirColours) {
  struct Case {
    const char* name;
    ColorReader::Color32 want;
  };
  for (const Case& c : {Case{"RedPrefab", {255, 0, 0, 255}}, Case{"WhitePrefab", {255, 255, 255, 255}},
                        Case{"BlackPrefab", {0, 0, 0, 255}}}) {
    SCOPED_TRACE(c.name);
    ColorReader::Color32 got = ColorReader::ReadColor(c.name);
    EXPECT_EQ(ColorReader::Format(got), ColorReader::Format(c.want));
  }
  LogCapture log;
  // Both failures return opaque white, the same value WhitePrefab gives, so only the logged error
  // tells a failure from a real white.
  EXPECT_EQ(ColorReader::Format(ColorReader::ReadColor("Toast")), "RGBA(255, 255, 255, 255)");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Toast does not have ColorPrefab script attached."));
  EXPECT_EQ(ColorReader::Format(ColorReader::ReadColor("GreenPrefab")), "RGBA(255, 255, 255, 255)");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "GreenPrefab not found in Resources folder."));
}

}  // namespace
}  // namespace moxa::test
