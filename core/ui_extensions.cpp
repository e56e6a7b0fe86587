/*
 * Anchors UI elements against their parent and works out where a scroll view must stand to show a
 * point. The aligning and filling calls read the element's own size first, then set pivot, anchors
 * and position; those with a result give offset plus size, so it can be passed on as the next
 * element's offset. The scrolling calls share one calculation of a normalised position: the
 * immediate ones assign it, and the routines hand it to one eased scroll that advances once per
 * frame.
 */
#include "core/ui_extensions.h"

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>

namespace moxa {

namespace {
using engine::Vector2;
using engine::Vector3;

// Position goes in last, because an anchored position is read against the pivot and anchors set
// just before it.
void Place(engine::RectTransform& t, Vector2 pivot, Vector2 anchorMin, Vector2 anchorMax, Vector2 position) {
  t.SetPivot(pivot);
  t.SetAnchorMin(anchorMin);
  t.SetAnchorMax(anchorMax);
  t.SetAnchoredPosition(position);
}

// A parent counts only when it is itself a rect transform; otherwise there is no parent size to
// measure against and callers fall back to the element's own.
bool HasParent(const engine::RectTransform& t) { return t.parent() && t.parent()->AsRect(); }
}  // namespace

// With height 40 and offset 10 the element sits 10 above the parent's bottom edge and the result
// is 50.
float RectTransformExtension::AlignBottom(RectTransform& t, float offset) {
  float h = t.rect().height;
  Place(t, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, offset});
  return h + offset;
}

// The offset is negated because y grows upwards while a stack from the top grows down.
float RectTransformExtension::AlignTop(RectTransform& t, float offset) {
  float h = t.rect().height;
  Place(t, {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -offset});
  return h + offset;
}

float RectTransformExtension::AlignLeft(RectTransform& t, float offset) {
  float w = t.rect().width;
  Place(t, {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {offset, 0});
  return w + offset;
}

// The pivot stays in the middle, so offset places the element's centre, not its left edge,
// relative to the parent's left side.
float RectTransformExtension::AlignLeftCentered(RectTransform& t, float offset) {
  float w = t.rect().width;
  Place(t, {0.5f, 0.5f}, {0, 0.5f}, {0, 0.5f}, {offset, 0});
  return w + offset;
}

// The width follows the parent's height: height 200 at ratio 0.5 gives 100, and offset 10 then
// returns 110. The anchors span the full height, so a size delta of 0 in y means as tall as the
// parent.
float RectTransformExtension::AlignLeftWithAspectRatio(RectTransform& t, float offset, float aspectRatio) {
  float w = HasParent(t) ? t.ParentSize().y * aspectRatio : t.rect().width;
  Place(t, {0, 0}, {0, 0}, {0, 1}, {offset, 0});
  t.SetSizeDelta({w, 0});
  return w + offset;
}

// The first element's centre lands on the left edge and the last one's on the right. Width 300
// with 4 elements gives spacing 100, so index 2 sits at 200. The index is not checked against the
// total.
void RectTransformExtension::AlignLeftWithCenteredGridSpacing(RectTransform& t, int elementIndex, int totalElements) {
  float width = HasParent(t) ? t.ParentSize().x : t.rect().width;
  float spacing = totalElements > 1 ? width / static_cast<float>(totalElements - 1) : 0;
  Place(t, {0.5f, 0.5f}, {0, 0.5f}, {0, 0.5f}, {spacing * static_cast<float>(elementIndex), 0});
}

// Between stretched anchors the size delta is added to the parent's width, so padding 20 in a
// parent of 300 leaves 260. The height is not stretched and is written back as it was.
void RectTransformExtension::CenteredHorizontalFill(RectTransform& t, float padding) {
  float h = t.rect().height;
  Place(t, {0.5f, 0.5f}, {0, 0.5f}, {1, 0.5f}, {0, 0});
  t.SetSizeDelta({-2 * padding, h});
}

// The anchored position is left as found; the other stretching calls set it through Place.
void RectTransformExtension::Fill(RectTransform& t) {
  t.SetPivot({0.5f, 0.5f});
  t.SetAnchorMin({0, 0});
  t.SetAnchorMax({1, 1});
  t.SetSizeDelta({0, 0});
}

float RectTransformExtension::FillHorizontalWithOffset(RectTransform& t, float offset) {
  float h = t.rect().height;
  Place(t, {0.5f, 1}, {0, 1}, {1, 1}, {0, -offset});
  t.SetSizeDelta({0, h});
  return h + offset;
}

// Own size 200 by 100 in a parent 300 wide gives height 150. The ratio must be taken before Place,
// since changing the anchors changes the rect.
float RectTransformExtension::FillHorizontalPreserveAspectRatio(RectTransform& t, float offset) {
  engine::Rect own = t.rect();
  float h = own.width != 0 ? own.height / own.width * t.ParentSize().x : 0;
  Place(t, {0.5f, 1}, {0, 1}, {1, 1}, {0, -offset});
  t.SetSizeDelta({0, h});
  return h + offset;
}

float RectTransformExtension::FillVerticalWithOffset(RectTransform& t, float offset) {
  float w = t.rect().width;
  Place(t, {0, 0}, {0, 0}, {0, 1}, {offset, 0});
  t.SetSizeDelta({w, 0});
  return w + offset;
}

// The same idea turned round: own size 200 by 100 in a parent 50 high gives 50 / 0.5 = 100. Both
// sides are tested because each of them ends up in a divisor.
float RectTransformExtension::FillVerticalPreserveAspectRatio(RectTransform& t, float offset) {
  engine::Rect own = t.rect();
  float w = own.width != 0 && own.height != 0 ? t.ParentSize().y / (own.height / own.width) : 0;
  Place(t, {0, 0}, {0, 0}, {0, 1}, {offset, 0});
  t.SetSizeDelta({w, 0});
  return w + offset;
}

// The mean of the four corners is the middle even when the element is rotated.
Vector3 RectTransformExtension::GetWorldCenter(const RectTransform& t) {
  Vector3 c[4];
  t.GetWorldCorners(c);
  return (c[0] + c[1] + c[2] + c[3]) / 4.0f;
}

// The origin is the first world corner, but the size is the element's own times the scale passed
// in; the other corners are not used.
engine::Rect RectTransformExtension::GetWorldRect(const RectTransform& t, Vector2 scale) {
  Vector3 c[4];
  t.GetWorldCorners(c);
  engine::Rect own = t.rect();
  return {c[0].x, c[0].y, scale.x * own.width, scale.y * own.height};
}

// Unrotated at scale 1 and width 100, moving the pivot from 0 to 0.5 gives a shift of -50, so the
// position moves by +50 and the drawn area stays put.
void RectTransformExtension::SetPivot(RectTransform& t, Vector2 pivot) {
  Vector2 old = t.pivot();
  engine::Rect own = t.rect();
  Vector3 shift((old.x - pivot.x) * own.width * t.localScale.x, (old.y - pivot.y) * own.height * t.localScale.y, 0);
  shift = t.rotation() * shift;
  t.SetPivot(pivot);
  t.localPosition -= shift;
  (void)t.anchoredPosition();  // take the moved position in now
}

// The place is whatever the element has at the call, so call it on an element at rest. The result
// is that place, although the element is still displaced when the call returns.
Vector2 RectTransformExtension::TweenInDisplacement(RectTransform& t, Vector2 displacement,
                                                    std::function<void()> onComplete) {
  Vector2 end = t.anchoredPosition();
  t.SetAnchoredPosition(end + displacement);
  // The tween can outlive the element, so both callbacks go through a reference that they test
  // first.
  engine::Ref<RectTransform> ref(&t);
  auto tween = engine::Tweens::To(
      &t, [ref] { return ref ? ref->anchoredPosition() : Vector2(0); },
      [ref](const Vector2& v) {
        if (ref) ref->SetAnchoredPosition(v);
      },
      end, 0.3f);
  tween.SetEase(engine::Ease::OutCirc);
  if (onComplete) tween.OnComplete(std::move(onComplete));
  return end;
}

Vector2 ScrollRectExtension::CalculateFocusedScrollPosition(const ScrollRect& view, Vector2 focus) {
  Vector2 result = view.normalizedPosition();
  engine::RectTransform* content = view.content.Get();
  if (!content) return result;
  // The visible area is the content's parent, not the view's own rect.
  engine::RectTransform* viewport = content->parent() ? content->parent()->AsRect() : nullptr;
  if (!viewport) return result;
  Vector2 contentSize = content->rect().size();
  Vector2 viewSize = viewport->rect().size();
  Vector3 scale = content->localScale;
  // Content 1000 wide in a view of 200 with focus 300 gives (300 - 100) / 800 = 0.25; focus 50
  // would be negative and clamps to 0. Requiring content larger than the view also keeps the
  // divisor above zero.
  if (view.horizontal && contentSize.x * scale.x > viewSize.x)
    result.x = std::clamp((focus.x * scale.x - viewSize.x / 2) / (contentSize.x * scale.x - viewSize.x), 0.0f, 1.0f);
  if (contentSize.y * scale.y > viewSize.y && view.vertical)
    result.y = std::clamp((focus.y * scale.y - viewSize.y / 2) / (contentSize.y * scale.y - viewSize.y), 0.0f, 1.0f);
  return result;
}

Vector2 ScrollRectExtension::CalculateFocusedScrollPosition(const ScrollRect& view, const engine::RectTransform& item) {
  engine::RectTransform* content = view.content.Get();
  if (!content) return view.normalizedPosition();
  Vector3 centre = item.TransformPoint(Vector3(item.rect().center(), 0));
  Vector3 local = content->InverseTransformPoint(centre);
  // Local coordinates start at the content's pivot, so size times pivot moves them to the
  // lower-left corner. Width 1000, pivot 0.5 and local x -200 give 300.
  Vector2 focus = Vector2(local.x, local.y) + content->rect().size() * content->pivot();
  return CalculateFocusedScrollPosition(view, focus);
}

void ScrollRectExtension::FocusAtPoint(ScrollRect& view, Vector2 focus) {
  view.SetNormalizedPosition(CalculateFocusedScrollPosition(view, focus));
}

void ScrollRectExtension::FocusOnItem(ScrollRect& view, const engine::RectTransform& item) {
  view.SetNormalizedPosition(CalculateFocusedScrollPosition(view, item));
}

// At speed 2 the scroll lasts about half a second. The speed must be above zero, or the time never
// reaches 1 and the loop runs until the view is gone.
engine::Routine ScrollRectExtension::LerpToScrollPositionRoutine(ScrollRect& view, Vector2 target, float speed) {
  engine::Ref<ScrollRect> ref(&view);
  Vector2 start = view.normalizedPosition();
  float t = 0;
  view.SetNormalizedPosition(start);
  co_await engine::NextFrame();
  for (;;) {
    // The view may have been destroyed during the wait, so it is tested after every frame.
    if (!ref) co_return;
    t += speed * engine::Time::unscaledDeltaTime();
    if (t >= 1) {
      ref->SetNormalizedPosition(target);
      co_return;
    }
    // Quadratic ease-out: at half the time 0.75 of the way is done.
    float k = 1 - (1 - t) * (1 - t);
    ref->SetNormalizedPosition(start + (target - start) * k);
    co_await engine::NextFrame();
  }
}

// The target is worked out once, before scrolling; content that changes size meanwhile doesn't
// move it.
engine::Routine ScrollRectExtension::FocusAtPointRoutine(ScrollRect& view, Vector2 focus, float speed) {
  Vector2 target = CalculateFocusedScrollPosition(view, focus);
  co_await LerpToScrollPositionRoutine(view, target, speed);
}

engine::Routine ScrollRectExtension::FocusOnItemRoutine(ScrollRect& view, const engine::RectTransform& item,
                                                        float speed) {
  Vector2 target = CalculateFocusedScrollPosition(view, item);
  co_await LerpToScrollPositionRoutine(view, target, speed);
}

// Half the view's width lets the last real element be scrolled to the middle. Every call adds
// another spacer.
void ScrollRectExtension::InsertHorizontalEdgeSpacer(ScrollRect& view) {
  engine::RectTransform* content = view.content.Get();
  engine::RectTransform* own = engine::ui::RectOf(view.gameObject());
  if (!content || !own) return;
  auto* spacer = engine::ui::CreateUIObject("EdgeSpacer", content->gameObject());
  engine::ui::RectOf(spacer)->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, own->rect().width / 2);
}

}  // namespace moxa
