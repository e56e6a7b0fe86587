#pragma once
// Immediate-mode shapes kept as scene data. A Disc (whole, or a pie between two angles) or a
// Cuboid sits on an object and lies in that object's frame; a ShapeDrawer is told once per
// camera per frame (RenderPipelineManager::beginCameraRendering) and draws, or tends, the
// shapes it made. Headless nothing reaches a screen: the shapes are what code and tests read.
//
//   class Marks : public engine::ShapeDrawer {
//     void DrawShapes(engine::Camera* camera) override { ... }
//   };
#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"

namespace engine {

class Camera;

// In its object's xy plane, facing +z; a pie runs counter-clockwise from +x, in radians.
class Disc : public Component {
  ENGINE_COMPONENT(Disc)
 public:
  bool WantsUpdate() const override { return false; }
  float radius = 1;
  bool pie = false;
  float angleStart = 0;
  float angleEnd = 0;
  Color color = Color::White();
};

// A box of `size` centred on its object.
class Cuboid : public Component {
  ENGINE_COMPONENT(Cuboid)
 public:
  bool WantsUpdate() const override { return false; }
  Vector3 size{1};
  Color color = Color::White();
};

// A sphere of `radius` centred on its object, drawn only: it has no collider.
class Sphere : public Component {
  ENGINE_COMPONENT(Sphere)
 public:
  bool WantsUpdate() const override { return false; }
  float radius = 0.5f;
  Color color = Color::White();
};

class ShapeDrawer : public Component {
 public:
  ShapeDrawer() = default;
  ShapeDrawer(const ShapeDrawer& other) : Component(other) {}
  ~ShapeDrawer() override;

 protected:
  // Once per enabled camera per frame, after LateUpdate, while this drawer is enabled.
  virtual void DrawShapes(Camera* camera) = 0;
  void OnEnable() override;
  void OnDisable() override;

 private:
  EventToken token_ = 0;
};

}  // namespace engine
