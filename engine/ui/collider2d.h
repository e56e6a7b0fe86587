#pragma once
// 2D overlaps between UI elements: a box collider on an element, and enter and exit calls to
// the components of both objects when two boxes start or stop overlapping. Overlaps are
// brought up to date after every pointer event and once per frame by the canvases.
#include "engine/component.h"
#include "engine/math.h"

#include <vector>

namespace engine::ui {

class BoxCollider2D : public Component {
  ENGINE_COMPONENT(BoxCollider2D)
 public:
  BoxCollider2D() = default;
  BoxCollider2D(const BoxCollider2D& o) : Component(o), size(o.size), offset(o.offset) {}

  // Size in local units; zero takes the element's rectangle.
  Vector2 size{0};
  // From the pivot (or, with a rectangle, from its centre).
  Vector2 offset{0};

  bool WantsUpdate() const override { return false; }
  // Axis-aligned world bounds of the box.
  void WorldBounds(Vector2& min, Vector2& max) const;
  bool OverlapPoint(Vector2 world) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// Components that want to hear about overlaps of their object's collider.
class ICollisionHandler2D {
 public:
  virtual ~ICollisionHandler2D() = default;
  virtual void OnCollisionEnter2D(BoxCollider2D* /*other*/) {}
  // `other` is null when its collider was destroyed.
  virtual void OnCollisionExit2D(BoxCollider2D* /*other*/) {}
};

namespace Physics2D {
// Compares the overlapping pairs with the last call's: new pairs get enter, ended pairs
// (also those whose collider was disabled or destroyed) get exit, on both sides still alive.
void SyncOverlaps();
std::vector<BoxCollider2D*> OverlapPointAll(Vector2 world);
}  // namespace Physics2D

}  // namespace engine::ui
