#pragma once
// MOXA.AutoFitter: a container that sets its own height to fit its children during the
// layout passes (a self-controller), never less than 20 units, plus Padding.y.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui/layout.h"

namespace moxa {

class AutoFitter : public engine::Component, public engine::ui::ILayoutSelfController {
  ENGINE_COMPONENT(AutoFitter)
 public:
  static constexpr float kMinHeight = 20;

  engine::Vector2 Padding{0, 0};  // only y is used

  bool WantsUpdate() const override { return false; }
  void SetLayoutHorizontal() override {}
  void SetLayoutVertical() override { UpdateRectTransform(); }
  // The children's vertical bounds in the container's space (children that ignore layout
  // left out; the bounds start at the line 0 unless the first child counts), measured from
  // the top edge when the container hangs from its parent's top, from the bottom edge when it
  // stands on its parent's bottom, else their extent.
  void UpdateRectTransform();
};

}  // namespace moxa
