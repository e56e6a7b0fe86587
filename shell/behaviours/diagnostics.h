#pragma once
// Components for measuring and trying out the client in test scenes and debug overlays: two
// frame-rate labels, a fill-rate benchmark, an effect viewer, a click spawner, a colour
// reader for the built-in colour templates, and two editor aids.
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/material.h"
#include "engine/math.h"
#include "engine/rendering.h"
#include "engine/stopwatch.h"
#include "engine/ui/graphic.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quib {

// "FPS: 60" from the frame time smoothed every 10th frame; empty while the rate reads 200
// or more (also right after start, while the average is still small).
class FPS : public engine::Component {
  ENGINE_COMPONENT(FPS)
 public:
  engine::Ref<engine::ui::Text> FPSLBL;
  float deltaTime = 0;
  float fps = 0;

 protected:
  void Awake() override;
  void Update() override;
};

}  // namespace quib

// "每張耗時: 16.667ms": the smoothed frame time in milliseconds.
class FrameTime : public engine::Component {
  ENGINE_COMPONENT(FrameTime)
 public:
  static constexpr std::string_view kPrefix = "每張耗時: ";
  engine::Ref<engine::ui::Text> textLBL;
  float deltaTime = 0;
  float fps = 0;  // holds the smoothed frame time

 protected:
  void Start() override;
  void Update() override;
};

namespace moxa {

// Fill rate: as many full-screen quads as one second of the main camera's rendering takes,
// in megapixels a second. Headless the quads are counted, not drawn, so the score means
// nothing; TestCompleted runs once at the end.
class PerformanceTest : public engine::Component {
  ENGINE_COMPONENT(PerformanceTest)
 public:
  static constexpr int kQuadsPerStep = 100;
  static constexpr std::int64_t kMeasureMilliseconds = 1000;
  enum State { Waiting = 0, Measuring = 1, Done = 2 };

  int _TotalDrawTimes = 0;
  std::int64_t _TotalDrawMilliseconds = 0;
  int _State = Waiting;
  int _FrameCount = 0;
  std::string _mesh;
  std::shared_ptr<engine::Material> _material;
  engine::Ref<engine::Camera> _camera;
  engine::Stopwatch _stopwatch;
  engine::Ref<engine::GameObject> ReferencePrefab;  // a template
  float TestScore = 0;
  std::function<void()> TestCompleted;

  bool WantsUpdate() const override { return false; }
  void BeginDraw();
  void EndDraw();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Step(engine::Camera* camera);
  void DrawQuads();
  engine::EventToken token_ = 0;
};

}  // namespace moxa

// Shows the effects of a list one at a time under Fxlayer, with their name and place.
class FxTest : public engine::Component {
  ENGINE_COMPONENT(FxTest)
 public:
  static constexpr std::string_view kNoPrefabs = "===FxPrefabs 不可為空";
  engine::Ref<engine::GameObject> Fxlayer;
  engine::Ref<engine::ui::Text> TotalTxt;
  engine::Ref<engine::ui::Text> PrefabName;
  std::vector<engine::Ref<engine::GameObject>> FxPrefabs;  // templates
  int CurrentIndex = 0;

  bool WantsUpdate() const override { return false; }
  void BtnPrev();
  void BtnNext();
  void BtnPlay();
  void BtnFirst();
  void BtnLast();

 protected:
  void Start() override;

 private:
  void ShowCurrent();
};

// Each release of the first mouse button drops a copy of the template where the main camera
// sees the pointer 10 units deep; it rises at 3 units a second and goes after 5 s.
class PrefabTest : public engine::Component {
  ENGINE_COMPONENT(PrefabTest)
 public:
  static constexpr float kDepth = 10;
  static constexpr float kRiseSpeed = 3;
  static constexpr float kLifetime = 5;
  engine::Ref<engine::GameObject> prefab;  // a template

 protected:
  void Update() override;
};

class ColorPrefab : public engine::Component {
  ENGINE_COMPONENT(ColorPrefab)
 public:
  engine::Color color = engine::Color::White();
  bool WantsUpdate() const override { return false; }
};

// Logs the colours of the built-in templates "RedPrefab", "WhitePrefab" and "BlackPrefab".
class ColorReader : public engine::Component {
  ENGINE_COMPONENT(ColorReader)
 public:
  static constexpr const char* kTemplates[] = {"RedPrefab", "WhitePrefab", "BlackPrefab"};
  static constexpr const char* kLabels[] = {"Red Color: ", "White Color: ", "Black Color: "};

  struct Color32 {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Color32&, const Color32&) = default;
  };
  // The colour of the built-in template's ColorPrefab, whose copy stays in the scene; opaque
  // white (logged) when there is no such template or it has no ColorPrefab.
  static Color32 ReadColor(std::string_view templateName);
  // "RGBA(255, 0, 0, 255)"
  static std::string Format(const Color32& c);
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

// Collider outlines drawn by the editor; there is no editor, so nothing is drawn.
class DrawGizmos : public engine::Component {
  ENGINE_COMPONENT(DrawGizmos)
 public:
  bool WantsUpdate() const override { return false; }
};

// Marks editor-only objects, which a built application removes: there is no editor, so its
// object always goes.
class DestroyInBuild : public engine::Component {
  ENGINE_COMPONENT(DestroyInBuild)
 public:
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};
