/*
 * Measures frame time and fill rate, and lets a tester page through effects, spawn copies by
 * clicking and log template colours. The two labels each keep a running average, which one shared
 * helper refreshes on every 10th frame. The benchmark runs from the render pipeline's camera event
 * instead of an update: enabling subscribes, disabling unsubscribes, and events for the main
 * camera carry it from waiting through measuring to done. In the effect viewer the buttons settle
 * an index and one method rebuilds the display from it.
 */
#include "shell/behaviours/diagnostics.h"

#include "engine/immediate.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/template.h"
#include "engine/runtime.h"
#include "engine/tween/tween.h"
#include "gamedata/global.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace {

using engine::Log;

constexpr int kSmoothEvery = 10;
constexpr float kSmoothing = 0.1f;

// Closes a tenth of the gap to the current frame's time. From 0 at a steady 0.016 s the samples
// give 0.0016, then 0.00304; about 22 samples, or 220 frames, reach 90 % of the true value.
void Smooth(float& average) { average += (engine::Time::unscaledDeltaTime() - average) * kSmoothing; }

}  // namespace

// ---- quib.FPS ----

namespace quib {

void FPS::Awake() {
  if (!FPSLBL) FPSLBL = engine::Ref<engine::ui::Text>(GetComponent<engine::ui::Text>());
  if (FPSLBL) FPSLBL->SetText("");
}

void FPS::Update() {
  if (engine::Time::frameCount() % kSmoothEvery != 0) return;
  Smooth(deltaTime);
  // No frame time yet: no rate to show.
  fps = deltaTime > 0 ? 1 / deltaTime : 0;
  if (!FPSLBL) return;
  // At 60 frames a second the average first passes 1/200 s on the fourth sample (0.00573 s), so
  // the label opens with "FPS: 174" and then sinks towards 60.
  FPSLBL->SetText(deltaTime > 0 && fps < 200 ? fmt::format("FPS: {}", std::round(fps)) : "");
}

}  // namespace quib

// ---- FrameTime ----

void FrameTime::Start() { textLBL = engine::Ref<engine::ui::Text>(GetComponent<engine::ui::Text>()); }

void FrameTime::Update() {
  if (engine::Time::frameCount() % kSmoothEvery != 0) return;
  Smooth(deltaTime);
  fps = deltaTime;
  if (textLBL) textLBL->SetText(fmt::format("{}{:.3f}ms", kPrefix, deltaTime * 1000));
}

// ---- MOXA.PerformanceTest ----

namespace moxa {

void PerformanceTest::OnEnable() {
  engine::GameObject* reference = ReferencePrefab.Get();
  if (!reference) return;
  if (auto* filter = reference->GetComponentInChildren<engine::MeshFilter>(true)) _mesh = filter->sharedMesh;
  if (auto* renderer = reference->GetComponentInChildren<engine::MeshRenderer>(true))
    _material = renderer->sharedMaterial();
  _camera = engine::Ref<engine::Camera>(engine::Camera::main());
  // The event can outlive this component, so the handler holds a reference it can find empty, not
  // a bare pointer.
  token_ = engine::RenderPipelineManager::beginCameraRendering().Subscribe(
      [self = engine::Ref<PerformanceTest>(this)](engine::Camera* camera) {
        if (PerformanceTest* p = self.Get()) p->Step(camera);
      });
}

void PerformanceTest::OnDisable() {
  // Zero stands for no subscription, as when OnEnable found no reference.
  if (token_) engine::RenderPipelineManager::beginCameraRendering().Unsubscribe(token_);
  token_ = 0;
}

void PerformanceTest::BeginDraw() {
  engine::GL::PushMatrix();
  engine::GL::LoadOrtho();
}

void PerformanceTest::EndDraw() {
  engine::GL::PopMatrix();
  engine::GL::Flush();
}

void PerformanceTest::DrawQuads() {
  static const engine::Color kCorners[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  // A strip builds its triangles from points 0, 1, 2 and 1, 2, 3, so the points zigzag; in ring
  // order the two would overlap and leave part of the square bare.
  static const engine::Vector2 kPoints[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  if (_material) engine::GL::SetPass(*_material, 0);
  BeginDraw();
  for (int q = 0; q < kQuadsPerStep; ++q) {
    engine::GL::Begin(engine::GL::Mode::TriangleStrip);
    for (int v = 0; v < 4; ++v) {
      engine::GL::Color(kCorners[v]);
      engine::GL::TexCoord2(kPoints[v].x, kPoints[v].y);
      engine::GL::Vertex3(kPoints[v].x, kPoints[v].y, 0);
    }
    engine::GL::End();
  }
  _TotalDrawTimes += kQuadsPerStep;
  EndDraw();
}

void PerformanceTest::Step(engine::Camera* camera) {
  if (!camera || camera != engine::Camera::main()) return;
  switch (_State) {
    case Waiting:
      Log::Info("Performance test begin");
      _State = Measuring;
      return;
    case Measuring: {
      if (!_stopwatch.IsRunning()) _stopwatch.Start();
      std::int64_t elapsed = _stopwatch.ElapsedMilliseconds();
      // The time is read before a batch is drawn, so the last batch can run past the limit; the
      // score therefore divides by the time really elapsed, which is above 1000 here.
      if (elapsed <= kMeasureMilliseconds) {
        DrawQuads();
        return;
      }
      _stopwatch.Stop();
      engine::Rect pixels = camera->pixelRect();
      double drawsPerSecond = static_cast<double>(_TotalDrawTimes) / static_cast<double>(elapsed) * 1000;
      // 6000 quads in 1016 ms are about 5905.5 a second; at 1920x1080 (2.0736 megapixels) that
      // scores about 12,246.
      TestScore = static_cast<float>(pixels.width * pixels.height / 1'000'000.0 * drawsPerSecond);
      // Set before the callback, which thus sees a finished test.
      _State = Done;
      Log::Info(fmt::format("Performance test draw mesh time(MS): {}, draw times: {}", elapsed, _TotalDrawTimes));
      Log::Info(fmt::format("Resolution : {}x{}", pixels.width, pixels.height));
      Log::Info(fmt::format("Fillrate : {} mpx/s", TestScore));
      if (TestCompleted) TestCompleted();
      return;
    }
    default: return;
  }
}

}  // namespace moxa

// ---- FxTest ----

void FxTest::Start() {
  if (FxPrefabs.empty()) {
    Log::Error(std::string(kNoPrefabs));
    return;
  }
  ShowCurrent();
}

void FxTest::ShowCurrent() {
  int count = static_cast<int>(FxPrefabs.size());
  if (CurrentIndex < 0 || CurrentIndex >= count) {
    Log::Errorf("<FxTest> No effect at index {} of {}.", CurrentIndex, count);
    return;
  }
  engine::GameObject* layer = Fxlayer.Get();
  // Immediate destruction shortens the child list during the loop, so it runs from the last child
  // down; counting up would skip some.
  if (layer)
    for (int i = layer->childCount() - 1; i >= 0; --i) engine::DestroyImmediate(layer->GetChild(i));
  engine::GameObject* prefab = FxPrefabs[static_cast<std::size_t>(CurrentIndex)].Get();
  Global::LoadPrefab(prefab, layer);
  if (PrefabName) PrefabName->SetText(prefab ? prefab->name : std::string());
  if (TotalTxt) TotalTxt->SetText(fmt::format("{}/{}", CurrentIndex + 1, count));
}

void FxTest::BtnPrev() {
  if (CurrentIndex <= 0) return;
  --CurrentIndex;
  ShowCurrent();
}

void FxTest::BtnNext() {
  // The size becomes an int before 1 is taken off: an empty list gives -1 and returns, where the
  // unsigned size would wrap to a huge number.
  if (CurrentIndex >= static_cast<int>(FxPrefabs.size()) - 1) return;
  ++CurrentIndex;
  ShowCurrent();
}

void FxTest::BtnPlay() { ShowCurrent(); }

void FxTest::BtnFirst() {
  if (FxPrefabs.empty()) return;
  CurrentIndex = 0;
  ShowCurrent();
}

void FxTest::BtnLast() {
  if (FxPrefabs.empty()) return;
  CurrentIndex = static_cast<int>(FxPrefabs.size()) - 1;
  ShowCurrent();
}

// ---- PrefabTest ----

void PrefabTest::Update() {
  if (!engine::Input::GetMouseButtonUp(0) || !prefab) return;
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  engine::Vector2 pointer = engine::Input::mousePosition();
  engine::Vector3 at = camera->ScreenToWorldPoint({pointer.x, pointer.y, kDepth});
  engine::GameObject* copy = engine::Instantiate(*prefab, at, engine::math::Identity());
  engine::Tweens::Move(copy->transform(), {0, kRiseSpeed * kLifetime, 0}, kLifetime)
      .SetRelative()
      .SetEase(engine::Ease::Linear);
  engine::Destroy(copy, kLifetime);
}

// ---- ColorReader ----

ColorReader::Color32 ColorReader::ReadColor(std::string_view templateName) {
  std::string name(templateName);
  engine::GameObject* prototype = engine::Templates::Load(templateName);
  if (!prototype) {
    Log::Error(name + " not found in Resources folder.");
    return {};
  }
  engine::GameObject* copy = engine::Instantiate(*prototype);
  if (auto* holder = copy->GetComponent<ColorPrefab>()) {
    // Clamping first keeps the result within a byte: 1.5 gives 255 instead of wrapping, and 0.5
    // gives 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return {byte(holder->color.r), byte(holder->color.g), byte(holder->color.b), byte(holder->color.a)};
  }
  engine::Destroy(copy);
  Log::Error(name + " does not have ColorPrefab script attached.");
  return {};
}

std::string ColorReader::Format(const Color32& c) { return fmt::format("RGBA({}, {}, {}, {})", c.r, c.g, c.b, c.a); }

void ColorReader::Start() {
  // Labels and templates pair up by index, so both arrays need the same order and length. A
  // template that fails still gets its line, in white, after the error.
  for (std::size_t i = 0; i < std::size(kTemplates); ++i) Log::Info(kLabels[i] + Format(ReadColor(kTemplates[i])));
}

// ---- DestroyInBuild ----

void DestroyInBuild::Awake() { engine::Destroy(gameObject()); }
