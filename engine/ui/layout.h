#pragma once
// The layout system. Elements report minimum, preferred and flexible sizes; controllers (layout
// groups, content-size fitters) size and place rectangles from them. A pass runs, per root
// canvas: horizontal sizes bottom-up, horizontal placement top-down, then the same vertically
// (a text's height depends on its width), then every localPosition is brought in step.
//
// Passes are lazy: any change of a rect transform or of a layout value, and any change of
// the hierarchy (activation, parenting, order, enabling), marks the layout dirty, and
// UpdateLayout runs a pass only then. Hit-testing, world corners, the driver's reads and
// every canvas's LateUpdate call it.
#include "engine/component.h"
#include "engine/ui/rect_transform.h"

namespace engine::ui {

// Sizes an element reports; a negative value means "no opinion". Among the elements on one
// object the highest priority with an opinion wins, and the largest value within it.
class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return -1; }
  virtual float preferredWidth() const { return -1; }
  virtual float flexibleWidth() const { return -1; }
  virtual float minHeight() const { return -1; }
  virtual float preferredHeight() const { return -1; }
  virtual float flexibleHeight() const { return -1; }
  virtual int layoutPriority() const { return 1; }
};

// Sizes or places rectangles: its own (ILayoutSelfController) or its children's.
class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};
class ILayoutSelfController : public ILayoutController {};

// A child that layout groups leave alone.
class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool ignoreLayout() const = 0;
};

bool IsLayoutDirty();
// Runs a pass over every enabled root canvas when something changed since the last one.
void UpdateLayout();
// Runs a pass over this subtree now (also outside canvases or scenes).
void RebuildLayout(RectTransform* root);

namespace LayoutUtility {
float GetMinSize(const RectTransform* rect, int axis);
float GetPreferredSize(const RectTransform* rect, int axis);
float GetFlexibleSize(const RectTransform* rect, int axis);
}  // namespace LayoutUtility

// Overrides the sizes the other elements of its object report, or takes it out of layout.
class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
  ENGINE_COMPONENT(LayoutElement)
  ENGINE_UI_LAYOUT_VALUE(bool, ignoreLayoutValue, SetIgnoreLayout, false)
  ENGINE_UI_LAYOUT_VALUE(float, minWidthValue, SetMinWidth, -1)
  ENGINE_UI_LAYOUT_VALUE(float, preferredWidthValue, SetPreferredWidth, -1)
  ENGINE_UI_LAYOUT_VALUE(float, flexibleWidthValue, SetFlexibleWidth, -1)
  ENGINE_UI_LAYOUT_VALUE(float, minHeightValue, SetMinHeight, -1)
  ENGINE_UI_LAYOUT_VALUE(float, preferredHeightValue, SetPreferredHeight, -1)
  ENGINE_UI_LAYOUT_VALUE(float, flexibleHeightValue, SetFlexibleHeight, -1)
  ENGINE_UI_LAYOUT_VALUE(int, layoutPriorityValue, SetLayoutPriority, 1)
 public:
  bool WantsUpdate() const override { return false; }
  bool ignoreLayout() const override { return ignoreLayoutValue_; }
  float minWidth() const override { return minWidthValue_; }
  float preferredWidth() const override { return preferredWidthValue_; }
  float flexibleWidth() const override { return flexibleWidthValue_; }
  float minHeight() const override { return minHeightValue_; }
  float preferredHeight() const override { return preferredHeightValue_; }
  float flexibleHeight() const override { return flexibleHeightValue_; }
  int layoutPriority() const override { return layoutPriorityValue_; }
};

// Base of the groups that place their children: padding, child alignment, and the sizes the
// group itself reports to its parent.
class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
  ENGINE_UI_LAYOUT_VALUE(RectOffset, padding, SetPadding)
  ENGINE_UI_LAYOUT_VALUE(TextAnchor, childAlignment, SetChildAlignment, TextAnchor::UpperLeft)
 public:
  bool WantsUpdate() const override { return false; }

  float minWidth() const override { return totalMin_[0]; }
  float preferredWidth() const override { return totalPreferred_[0]; }
  float flexibleWidth() const override { return totalFlexible_[0]; }
  float minHeight() const override { return totalMin_[1]; }
  float preferredHeight() const override { return totalPreferred_[1]; }
  float flexibleHeight() const override { return totalFlexible_[1]; }
  int layoutPriority() const override { return 0; }

  RectTransform* rectTransform() const;
  // Active children with a rect transform that take part in layout, in sibling order.
  std::vector<RectTransform*> Children() const;

 protected:
  void CollectChildren();
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  float GetAlignmentOnAxis(int axis) const;
  static void SetChildAlongAxis(RectTransform* rect, int axis, float pos);
  static void SetChildAlongAxisWithScale(RectTransform* rect, int axis, float pos, float size, float scale);

  std::vector<RectTransform*> children_;  // gathered at the start of each pass
  Vector2 totalMin_{0}, totalPreferred_{0}, totalFlexible_{0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
  ENGINE_UI_LAYOUT_VALUE(float, spacing, SetSpacing, 0)
  ENGINE_UI_LAYOUT_VALUE(bool, childForceExpandWidth, SetChildForceExpandWidth, true)
  ENGINE_UI_LAYOUT_VALUE(bool, childForceExpandHeight, SetChildForceExpandHeight, true)
  ENGINE_UI_LAYOUT_VALUE(bool, childControlWidth, SetChildControlWidth, false)
  ENGINE_UI_LAYOUT_VALUE(bool, childControlHeight, SetChildControlHeight, false)
  ENGINE_UI_LAYOUT_VALUE(bool, childScaleWidth, SetChildScaleWidth, false)
  ENGINE_UI_LAYOUT_VALUE(bool, childScaleHeight, SetChildScaleHeight, false)
  ENGINE_UI_LAYOUT_VALUE(bool, reverseArrangement, SetReverseArrangement, false)

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& preferred,
                     float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  ENGINE_COMPONENT(HorizontalLayoutGroup)
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, false); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, false); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
  ENGINE_COMPONENT(VerticalLayoutGroup)
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetChildrenAlongAxis(0, true); }
  void SetLayoutVertical() override { SetChildrenAlongAxis(1, true); }
};

class GridLayoutGroup : public LayoutGroup {
  ENGINE_COMPONENT(GridLayoutGroup)
 public:
  enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
  enum class StartAxis { Horizontal, Vertical };
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  ENGINE_UI_LAYOUT_VALUE(Vector2, cellSize, SetCellSize, 100, 100)
  ENGINE_UI_LAYOUT_VALUE(Vector2, spacing, SetSpacing, 0, 0)
  ENGINE_UI_LAYOUT_VALUE(Corner, startCorner, SetStartCorner, Corner::UpperLeft)
  ENGINE_UI_LAYOUT_VALUE(StartAxis, startAxis, SetStartAxis, StartAxis::Horizontal)
  ENGINE_UI_LAYOUT_VALUE(Constraint, constraint, SetConstraint, Constraint::Flexible)
  ENGINE_UI_LAYOUT_VALUE(int, constraintCount, SetConstraintCount, 2)

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override { SetCellsAlongAxis(0); }
  void SetLayoutVertical() override { SetCellsAlongAxis(1); }

 private:
  void SetCellsAlongAxis(int axis);
};

// Sizes its own rectangle to the minimum or preferred size its object's elements report.
class ContentSizeFitter : public Component, public ILayoutSelfController {
  ENGINE_COMPONENT(ContentSizeFitter)
 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };
  ENGINE_UI_LAYOUT_VALUE(FitMode, horizontalFit, SetHorizontalFit, FitMode::Unconstrained)
  ENGINE_UI_LAYOUT_VALUE(FitMode, verticalFit, SetVerticalFit, FitMode::Unconstrained)
  bool WantsUpdate() const override { return false; }
  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }

 private:
  void Fit(int axis);
};

}  // namespace engine::ui
