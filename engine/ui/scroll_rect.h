#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging or by its
// normalised position (0 = left or bottom edge of the content in view, 1 = right or top).
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
  ENGINE_COMPONENT(ScrollRect)
 public:
  // Clamped and Elastic both keep the content covering the viewport (nothing springs back
  // headless); Unrestricted lets it go anywhere.
  enum class MovementType { Unrestricted, Elastic, Clamped };

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // null: this object's rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  BoundEvent<Vector2> onValueChanged;

  bool WantsUpdate() const override { return false; }
  RectTransform* viewRect() const;

  Vector2 normalizedPosition() const;
  void SetNormalizedPosition(Vector2 v);
  float horizontalNormalizedPosition() const;
  float verticalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float v);
  void SetVerticalNormalizedPosition(float v);
  // Stops any movement in progress (there is no inertia headless; kept for callers).
  void StopMovement() {}

  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;

 private:
  struct Bounds {
    Vector2 min{0}, max{0};
    Vector2 size() const { return max - min; }
  };
  // Content and viewport in the viewport's space; content smaller than the view is treated
  // as filling it around its pivot.
  bool GetBounds(Bounds& view, Bounds& content) const;
  float NormalizedOnAxis(int axis) const;
  void SetNormalizedOnAxis(float v, int axis);
  // How far the content must move to cover the view after moving by `delta`.
  Vector2 CalculateOffset(Vector2 delta) const;
  void SetContentAnchoredPosition(Vector2 position);

  Vector2 pointerStart_{0};
  Vector2 contentStart_{0};
  bool dragging_ = false;
};

}  // namespace engine::ui
