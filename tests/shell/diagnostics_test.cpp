// The diagnostics: frame-rate labels under a fixed frame time, the fill-rate benchmark under
// a stopwatch the test drives, the effect viewer's bounds, the click spawner and the
// editor-only marker.
#include "engine/immediate.h"
#include "engine/runtime.h"
#include "engine/stopwatch.h"
#include "engine/template.h"
#include "engine/ui/driver.h"
#include "shell/behaviours/diagnostics.h"
#include "tests/shell/widgets_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;

// Checks the diagnostic components on time the tests control: frames advance the runtime by a
// fixed step, and the benchmark reads a stopwatch whose source is a variable of its test.
// Components that read their fields on activation are added to an inactive object, filled in, and
// then switched on. Templates are detached objects owned by the test body, while components get
// plain pointers to them, so they have to outlive the frames that use them.
class DiagnosticsTest : public WidgetTest {
 protected:
  void TearDown() override {
    // A source set by a test refers to a local of its body, which is gone by now, so it is dropped
    // before the base class tears down anything that could read the clock.
    engine::Stopwatch::SetSource(nullptr);
    WidgetTest::TearDown();
  }
  engine::ui::Text* Label(const std::string& name) { return Box(name, canvas_)->AddComponent<engine::ui::Text>(); }
  static std::unique_ptr<GameObject> Template(const std::string& name) {
    return GameObject::CreateDetached(name, std::make_unique<engine::RectTransform>());
  }
};

TEST_F(DiagnosticsTest, FrameRateLabelsSettleOnTheFrameTime) {
  auto* fpsLabel = Label("Fps");
  fpsLabel->SetText("placeholder");
  auto* fps = fpsLabel->gameObject()->AddComponent<quib::FPS>();
  EXPECT_EQ(fpsLabel->text(), "") << "emptied when created";
  auto* timeLabel = Label("Time");
  timeLabel->gameObject()->AddComponent<FrameTime>();
  Frames(10);
  EXPECT_EQ(fpsLabel->text(), "") << "the first averages read 200 or more";
  // The frame time is 1/60 s throughout. 174 is a smoothed average still climbing from its start,
  // about 5.7 ms a frame; after 3000 more frames it has settled on 60, and 1000 / 60 gives the
  // 16.667 ms of the other label.
  Frames(30);
  EXPECT_EQ(fpsLabel->text(), "FPS: 174");
  Frames(3000);
  EXPECT_EQ(fpsLabel->text(), "FPS: 60");
  EXPECT_NEAR(fps->fps, 60, 1e-3);
  EXPECT_EQ(timeLabel->text(), "每張耗時: 16.667ms");
}

TEST_F(DiagnosticsTest, AZeroFrameTimeLeavesTheRateLabelEmpty) {
  auto* label = Label("Fps");
  auto* fps = label->gameObject()->AddComponent<quib::FPS>();
  // Zero-length steps give the average nothing to divide by, so the rate keeps its initial 0 and
  // no number is printed.
  for (int i = 0; i < 30; ++i) rt().Step(0.0);
  EXPECT_EQ(label->text(), "");
  EXPECT_EQ(fps->fps, 0);
}

TEST_F(DiagnosticsTest, PerformanceTestDrawsForOneSecondOfItsStopwatchAndCompletesOnce) {
  std::chrono::nanoseconds now{0};
  engine::Stopwatch::SetSource([&] { return now; });
  MainCamera();
  auto reference = Template("Quad");
  // The mesh and its material sit on a child of the reference, and the component has to find them
  // there when it is activated.
  GameObject* shape = GameObject::Create("Mesh", reference.get());
  shape->AddComponent<engine::MeshFilter>()->sharedMesh = "quad";
  shape->AddComponent<engine::MeshRenderer>()->materials = {std::make_shared<engine::Material>("Fill")};

  GameObject* g = GameObject::Create("Bench");
  // Kept inactive until the reference, the callback and the log capture are in place, since the
  // mesh and material are picked up on activation.
  g->SetActive(false);
  auto* test = g->AddComponent<moxa::PerformanceTest>();
  test->ReferencePrefab = reference.get();
  int completed = 0;
  test->TestCompleted = [&] { ++completed; };
  LogCapture log;
  g->SetActive(true);
  EXPECT_EQ(test->_mesh, "quad");
  ASSERT_TRUE(test->_material);
  EXPECT_EQ(test->_material->name, "Fill");

  Frames(1);
  EXPECT_EQ(test->_State, moxa::PerformanceTest::Measuring);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Performance test begin"));
  // All three readings lie inside the measured second. The 300 draws come with 3 flushes, so 100
  // go into each.
  for (int ms : {0, 400, 800}) {
    now = std::chrono::milliseconds(ms);
    Frames(1);
  }
  EXPECT_EQ(test->_TotalDrawTimes, 300);
  EXPECT_EQ(completed, 0);
  // The first reading past 1000 ms ends the run. It adds no draws, and the score uses the real
  // 1200 ms rather than a nominal second.
  now = std::chrono::milliseconds(1200);
  Frames(1);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(test->_State, moxa::PerformanceTest::Done);
  // 1080 x 1920 is 2.0736 million pixels, and 300 draws in 1200 ms are 250 a second, so the score
  // is 518.4 million pixels a second.
  EXPECT_FLOAT_EQ(test->TestScore, 1080.0f * 1920 / 1'000'000 * (300.0f / 1200 * 1000));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Performance test draw mesh time(MS): 1200, draw times: 300"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Resolution : 1080x1920"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Fillrate : "));
  const auto& gl = engine::GL::stats();
  EXPECT_EQ(gl.primitives, 300);
  // Four vertices for each of the 300 quads.
  EXPECT_EQ(gl.vertices, 1200);
  EXPECT_EQ(gl.flushes, 3);
  EXPECT_EQ(gl.passes, 3);
  // Every matrix pushed while drawing was popped again.
  EXPECT_EQ(gl.matrixDepth, 0);
  // Long after the end, further frames neither draw nor call the callback a second time.
  now = std::chrono::milliseconds(5000);
  Frames(5);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(test->_TotalDrawTimes, 300);
}

TEST_F(DiagnosticsTest, PerformanceTestWithoutAReferenceDoesNothing) {
  MainCamera();
  auto* test = GameObject::Create("Bench")->AddComponent<moxa::PerformanceTest>();
  Frames(10);
  EXPECT_EQ(test->_State, moxa::PerformanceTest::Waiting);
  // Without a reference the component leaves no handler on the camera event, so rendering never
  // calls into it.
  EXPECT_EQ(engine::RenderPipelineManager::beginCameraRendering().Count(), 0u);
}

TEST_F(DiagnosticsTest, FxTestShowsOneEffectAtATimeWithinItsBounds) {
  auto a = Template("FxA"), b = Template("FxB"), c = Template("FxC");
  GameObject* layer = Box("Layer", canvas_);
  auto* total = Label("Total");
  auto* name = Label("Name");
  GameObject* g = GameObject::Create("Viewer");
  g->SetActive(false);
  auto* fx = g->AddComponent<FxTest>();
  fx->Fxlayer = layer;
  fx->TotalTxt = total;
  fx->PrefabName = name;
  fx->FxPrefabs = {a.get(), b.get(), c.get()};
  g->SetActive(true);
  Frames(1);
  auto shown = [&] {
    // Checked on each call: a replaced effect has to be gone before the next one is looked at, or
    // two would be counted.
    EXPECT_EQ(layer->childCount(), 1);
    return layer->childCount() ? layer->GetChild(0) : nullptr;
  };
  auto expect = [&](const char* prefab, const char* place) {
    GameObject* s = shown();
    EXPECT_EQ(s ? s->name : "", prefab);
    EXPECT_EQ(name->text(), prefab);
    EXPECT_EQ(total->text(), place);
  };
  expect("FxA", "1/3");
  // A Ref turns false once its object is destroyed. That tells an effect left alone from a new
  // copy with the same name, which the name and place labels cannot show.
  engine::Ref<GameObject> first(shown());
  fx->BtnPrev();
  EXPECT_TRUE(first && first.Get() == shown()) << "at the first nothing is shown again";
  fx->BtnNext();
  expect("FxB", "2/3");
  fx->BtnLast();
  expect("FxC", "3/3");
  engine::Ref<GameObject> last(shown());
  fx->BtnNext();
  EXPECT_TRUE(last && last.Get() == shown()) << "at the last nothing is shown again";
  fx->BtnPlay();
  EXPECT_FALSE(last) << "played again: a new copy";
  expect("FxC", "3/3");
  fx->BtnFirst();
  expect("FxA", "1/3");

  LogCapture log;
  GameObject::Create("Empty")->AddComponent<FxTest>();
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, FxTest::kNoPrefabs));
}

TEST_F(DiagnosticsTest, PrefabTestDropsARisingCopyWhereTheButtonIsReleased) {
  // The camera stands at z = -10, so a copy dropped 10 units ahead of it lands at z = 0.
  MainCamera({0, 0, -10});
  auto balloon = Template("Balloon");
  auto* spawner = GameObject::Create("Spawner")->AddComponent<PrefabTest>();
  spawner->prefab = balloon.get();
  Frames(1);
  engine::ui::Pointer::Down({540, 960});
  // The press gets a frame of its own, so that the spawner sees press and release separately and
  // the checks below fall between them.
  Frames(1);
  EXPECT_EQ(GameObject::FindActive("Balloon(Clone)"), nullptr);
  EXPECT_EQ(GameObject::FindActive("Balloon"), nullptr) << "nothing on the press";
  engine::ui::Pointer::Up({540, 960});
  Frames(1);
  GameObject* copy = GameObject::FindActive("Balloon");
  ASSERT_NE(copy, nullptr);
  engine::Ref<GameObject> ref(copy);
  EXPECT_NEAR(copy->transform()->position().z, 0, 1e-4) << "10 units in front of the camera";
  // The release was at the centre of the 1080x1920 screen, so the copy starts near y = 0 and rises
  // about 3 units in the first second.
  rt().RunSeconds(1);
  EXPECT_NEAR(copy->transform()->position().y, 3, 0.1);
  // About 5.1 seconds after the release the copy has destroyed itself; the Ref can still be asked,
  // where the plain pointer could not.
  rt().RunSeconds(4.1);
  EXPECT_FALSE(ref);
}

TEST_F(DiagnosticsTest, DestroyInBuildRemovesItsObject) {
  // Held through a Ref so that it can be tested after the object is gone.
  engine::Ref<GameObject> g(GameObject::Create("EditorOnly"));
  g->AddComponent<DestroyInBuild>();
  Frames(1);
  EXPECT_FALSE(g);
}

}  // namespace
}  // namespace moxa::test
