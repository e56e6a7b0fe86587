#pragma once
// Placing rect transforms against their parent and scrolling views to a point or an item.
// "Own" sizes are read before anything changes. A zero-sized element or a grid of fewer than
// two elements gives size or spacing 0 rather than dividing by zero.
#include "engine/routine.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"

#include <functional>

namespace moxa {

class RectTransformExtension {
 public:
  using RectTransform = engine::RectTransform;
  using Vector2 = engine::Vector2;

  // Each gives where the next element of a stack begins.
  static float AlignBottom(RectTransform& t, float offset);
  static float AlignTop(RectTransform& t, float offset);
  static float AlignLeft(RectTransform& t, float offset);
  static float AlignLeftCentered(RectTransform& t, float offset);
  static float AlignLeftWithAspectRatio(RectTransform& t, float offset, float aspectRatio);
  static void AlignLeftWithCenteredGridSpacing(RectTransform& t, int elementIndex, int totalElements);
  static void CenteredHorizontalFill(RectTransform& t, float padding);
  static void Fill(RectTransform& t);
  static float FillHorizontalWithOffset(RectTransform& t, float offset);
  static float FillHorizontalPreserveAspectRatio(RectTransform& t, float offset);
  static float FillVerticalWithOffset(RectTransform& t, float offset);
  static float FillVerticalPreserveAspectRatio(RectTransform& t, float offset);

  static engine::Vector3 GetWorldCenter(const RectTransform& t);
  static engine::Rect GetWorldRect(const RectTransform& t, Vector2 scale);
  // Moves the pivot and keeps the element where it is.
  static void SetPivot(RectTransform& t, Vector2 pivot);
  // Puts the element at its place + displacement and slides it back over 0.3 s; gives the place.
  static Vector2 TweenInDisplacement(RectTransform& t, Vector2 displacement, std::function<void()> onComplete = {});
};

class ScrollRectExtension {
 public:
  using ScrollRect = engine::ui::ScrollRect;
  using Vector2 = engine::Vector2;

  static constexpr float kLerpSpeed = 2;

  // The normalised position that centres `focus` (content units from its lower-left corner);
  // axes that can't scroll there keep their current value.
  static Vector2 CalculateFocusedScrollPosition(const ScrollRect& view, Vector2 focus);
  static Vector2 CalculateFocusedScrollPosition(const ScrollRect& view, const engine::RectTransform& item);
  static void FocusAtPoint(ScrollRect& view, Vector2 focus);
  static void FocusOnItem(ScrollRect& view, const engine::RectTransform& item);
  // Eased scrolls in real time, one step per frame; they end exactly on the target.
  static engine::Routine LerpToScrollPositionRoutine(ScrollRect& view, Vector2 target, float speed);
  static engine::Routine FocusAtPointRoutine(ScrollRect& view, Vector2 focus, float speed);
  static engine::Routine FocusOnItemRoutine(ScrollRect& view, const engine::RectTransform& item, float speed);
  // A last child of the content as wide as half the view.
  static void InsertHorizontalEdgeSpacer(ScrollRect& view);
};

}  // namespace moxa
