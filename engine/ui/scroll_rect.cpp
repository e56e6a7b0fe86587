/*
 * Slides a content rectangle under a viewport and converts between its anchored position, its
 * bounds and a 0 to 1 scroll position. GetBounds measures both rectangles in the viewport's space,
 * and the readers, setters and drag clamping all work from it. Drags and normalised setters meet
 * in SetContentAnchoredPosition, which drops movement on a locked axis and raises onValueChanged.
 * OnDrag relies on the start points that OnBeginDrag stored.
 */
#include "engine/ui/scroll_rect.h"

#include "engine/game_object.h"
#include "engine/ui/layout.h"

#include <cmath>

namespace engine::ui {

RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.Get()) return v;
  return RectOf(gameObject());
}

bool ScrollRect::GetBounds(Bounds& view, Bounds& contentBounds) const {
  UpdateLayout();
  RectTransform* v = viewRect();
  RectTransform* c = content.Get();
  if (!v || !c) return false;
  Rect vr = v->rect();
  view.min = vr.min();
  view.max = vr.max();
  Vector3 corners[4];
  c->GetLocalCorners(corners);
  glm::mat4 toView = v->worldToLocalMatrix() * c->localToWorldMatrix();
  for (int i = 0; i < 4; ++i) {
    Vector3 p(toView * glm::vec4(corners[i], 1));
    Vector2 q(p.x, p.y);
    contentBounds.min = i == 0 ? q : glm::min(contentBounds.min, q);
    contentBounds.max = i == 0 ? q : glm::max(contentBounds.max, q);
  }
  // Smaller content is widened to the view's size, shared out by pivot: view 100, content 60 and
  // pivot 0.25 leave an excess of 40, so min drops by 10 and max rises by 30.
  Vector2 pivot = c->pivot();
  for (int a = 0; a < 2; ++a) {
    float excess = view.size()[a] - contentBounds.size()[a];
    if (excess > 0) {
      contentBounds.min[a] -= excess * pivot[a];
      contentBounds.max[a] += excess * (1 - pivot[a]);
    }
  }
  return true;
}

float ScrollRect::NormalizedOnAxis(int axis) const {
  Bounds view, c;
  if (!GetBounds(view, c)) return 0;
  float hidden = c.size()[axis] - view.size()[axis];
  // Nothing is hidden, so there is no length to divide by; the answer is 1 when the content starts
  // before the view's lower edge, otherwise 0.
  if (hidden <= 1e-4f) return view.min[axis] > c.min[axis] + 1e-4f ? 1.0f : 0.0f;
  return (view.min[axis] - c.min[axis]) / hidden;
}

void ScrollRect::SetNormalizedOnAxis(float v, int axis) {
  Bounds view, c;
  if (!GetBounds(view, c)) return;
  float hidden = c.size()[axis] - view.size()[axis];
  // With a view from 0 to 100 and content 300 long, 200 is hidden, so v = 0.5 wants the content's
  // min at -100.
  float wantedMin = view.min[axis] - v * hidden;
  float change = wantedMin - c.min[axis];
  if (std::fabs(change) <= 0.01f) return;
  Vector2 pos = content->anchoredPosition();
  pos[axis] += change;
  SetContentAnchoredPosition(pos);
}

float ScrollRect::horizontalNormalizedPosition() const { return NormalizedOnAxis(0); }
float ScrollRect::verticalNormalizedPosition() const { return NormalizedOnAxis(1); }
Vector2 ScrollRect::normalizedPosition() const { return {NormalizedOnAxis(0), NormalizedOnAxis(1)}; }
void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedOnAxis(v, 0); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedOnAxis(v, 1); }
void ScrollRect::SetNormalizedPosition(Vector2 v) {
  SetNormalizedOnAxis(v.x, 0);
  SetNormalizedOnAxis(v.y, 1);
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector2 old = c->anchoredPosition();
  if (!horizontal) position.x = old.x;
  if (!vertical) position.y = old.y;
  if (position == old) return;
  c->SetAnchoredPosition(position);
  onValueChanged.Invoke(normalizedPosition());
}

// With a view of 0 to 100 and content of 0 to 300, a delta of 20 puts lo at 20 and returns -20,
// while a delta of -250 puts hi at 50 and returns 50.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset(0);
  if (movementType == MovementType::Unrestricted) return offset;
  Bounds view, c;
  if (!GetBounds(view, c)) return offset;
  for (int a = 0; a < 2; ++a) {
    if (a == 0 ? !horizontal : !vertical) continue;
    float lo = c.min[a] + delta[a], hi = c.max[a] + delta[a];
    float maxOffset = view.max[a] - hi;
    float minOffset = view.min[a] - lo;
    if (minOffset < -0.001f)
      offset[a] = minOffset;
    else if (maxOffset > 0.001f)
      offset[a] = maxOffset;
  }
  return offset;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  RectTransform* v = viewRect();
  if (!isActiveAndEnabled() || !content || !v) return;
  // From where the press was, so the content moves as far as the finger did.
  if (!v->ScreenPointToLocalPoint(e.pressPosition, pointerStart_)) return;
  contentStart_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* v = viewRect();
  if (!dragging_ || !isActiveAndEnabled() || !content || !v) return;
  Vector2 local;
  if (!v->ScreenPointToLocalPoint(e.position, local)) return;
  Vector2 target = contentStart_ + (local - pointerStart_);
  // The bounds reflect where the content is now, so the offset needs the step from there, not from
  // the drag's start.
  Vector2 delta = target - content->anchoredPosition();
  SetContentAnchoredPosition(target + CalculateOffset(delta));
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

}  // namespace engine::ui
