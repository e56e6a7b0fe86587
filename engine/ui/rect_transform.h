#pragma once
// The transform of UI objects: a rectangle placed against its parent's rectangle by anchors
// (fractions of the parent), a pivot (fraction of its own rectangle), an anchored position
// (pivot offset from the anchor point) and a size delta (size beyond what the anchors span).
//
// localPosition stays in step with the anchored position both ways: code that writes
// localPosition (or moves the object in world space) moves the anchored position with it.
// A parent's size change reaches the children's localPosition in the next layout pass, which
// runs before hit-testing, before world corners are read, once per frame and on demand.
#include "engine/transform.h"
#include "engine/ui/types.h"

namespace engine {

class GameObject;
namespace ui {
class Canvas;
}

class RectTransform : public Transform {
  ENGINE_COMPONENT(RectTransform)
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  RectTransform() = default;
  RectTransform(const RectTransform&) = default;
  RectTransform* AsRect() override { return this; }
  const RectTransform* AsRect() const override { return this; }

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 anchoredPosition() const;
  Vector2 sizeDelta() const { return sizeDelta_; }
  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetPivot(Vector2 v);  // keeps the anchored position, so the rectangle moves
  void SetAnchoredPosition(Vector2 v);
  void SetSizeDelta(Vector2 v);

  // Lower-left and upper-right corners relative to the anchors.
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 v);
  void SetOffsetMax(Vector2 v);

  // Own rectangle in local space (relative to the pivot).
  Rect rect() const;
  // The parent's rectangle size (zero without a rect-transform parent).
  Vector2 ParentSize() const;

  // Corners in local and world space: lower left, upper left, upper right, lower right.
  void GetLocalCorners(Vector3 corners[4]) const;
  void GetWorldCorners(Vector3 corners[4]) const;
  Vector3 WorldCenter() const;

  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors at that parent edge; `inset` from it, `size` along the axis.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // A screen point onto the rectangle's plane, in local space; false when the plane is
  // edge-on to the screen.
  bool ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const;
  bool ContainsScreenPoint(Vector2 screen) const;

  // A root canvas covers the screen whatever its own values say.
  bool IsScreenRoot() const;

  // Recomputes localPosition from the anchored position and the parent's rectangle.
  void SyncLocalPosition();

 private:
  friend class ui::Canvas;
  void Absorb() const;
  Vector2 AnchorReference() const;
  void Changed();

  Vector2 anchorMin_{0.5f}, anchorMax_{0.5f}, pivot_{0.5f};
  mutable Vector2 anchoredPosition_{0};
  Vector2 sizeDelta_{100, 100};
  // The localPosition this transform last wrote; a difference is someone else's move.
  mutable Vector2 syncedLocal_{0};
  bool hasCanvas_ = false;  // an enabled canvas sits on this object
};

namespace ui {
// A new object with a rect transform, under `parent` (or at the root of the active scene).
GameObject* CreateUIObject(std::string name, GameObject* parent = nullptr);
// The rect transform of an object, or null.
RectTransform* RectOf(const GameObject* obj);
}  // namespace ui

}  // namespace engine
