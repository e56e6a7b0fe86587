/*
 * Fits a container's height to its children in the vertical layout pass. The children's edges are
 * merged into one bottom and extent, the container's own anchors choose the distance that counts,
 * and the new height marks the layout dirty.
 */
#include "shell/widgets/auto_fitter.h"

#include "engine/game_object.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace moxa {

namespace {
bool IgnoresLayout(const engine::GameObject& child) {
  // A disabled component does not take its child out of the layout.
  for (auto& c : child.components()) {
    auto* ignorer = dynamic_cast<engine::ui::ILayoutIgnorer*>(c.get());
    if (ignorer && c->enabled() && ignorer->ignoreLayout()) return true;
  }
  return false;
}
}  // namespace

void AutoFitter::UpdateRectTransform() {
  engine::RectTransform* container = engine::ui::RectOf(gameObject());
  if (!container) return;
  engine::Rect box = container->rect();
  float bottom = 0, extent = 0;
  const auto& children = gameObject()->children();
  for (std::size_t i = 0; i < children.size(); ++i) {
    const engine::GameObject& child = *children[i];
    const engine::RectTransform* r = engine::ui::RectOf(&child);
    if (!r || IgnoresLayout(child)) continue;
    // Anchors are fractions of the current height: with yMin -100, height 100, anchor 0.5 and
    // offset 20, the top is -100 + 50 + 20 = -30.
    float top = box.yMin() + box.height * r->anchorMax().y + r->offsetMax().y;
    float low = box.yMin() + box.height * r->anchorMin().y + r->offsetMin().y;
    if (i == 0) {
      bottom = low;
      extent = top - low;
    } else {
      float highest = std::max(bottom + extent, top);
      bottom = std::min(bottom, low);
      extent = highest - bottom;
    }
  }
  float needed = extent;
  engine::Vector2 aMin = container->anchorMin(), aMax = container->anchorMax();
  // Hanging from the top, a bottom of -130 with Padding.y 10 gives a height of 140.
  if (aMin.y == 1 && aMax.y == 1)
    needed = std::fabs(bottom);
  else if (aMin.y == 0 && aMax.y == 0)
    needed = std::fabs(bottom + extent);
  container->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Vertical, Padding.y + std::max(needed, kMinHeight));
  // Every rectangle above lays out again.
  engine::ui::MarkLayoutDirty();
}

}  // namespace moxa
