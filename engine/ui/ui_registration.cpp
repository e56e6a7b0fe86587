// Registers the UI component types with the reflection registry.
#include "engine/reflection.h"
#include "engine/type_registrations.h"
#include "engine/ui/canvas.h"
#include "engine/ui/collider2d.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"

namespace engine {

// Gives UI enums and components the names by which reflection reaches them. Enums come first, then
// the components, with a base registered here ahead of the types built on it. Property goes
// through a getter and setter, so the setter's side effects run; Field binds the member itself;
// ReadOnly has a getter alone. The strings are independent of the C++ identifiers, so renaming a
// member leaves its registered name as it was.
void RegisterUiTypes(TypeRegistry& r) {
  using namespace ui;
  using TA = TextAnchor;
  // The pairs are listed by hand, so a new TextAnchor enumerator has no name until it is added
  // here.
  r.RegisterEnum<TextAnchor>("TextAnchor", {{"UpperLeft", TA::UpperLeft},
                                            {"UpperCenter", TA::UpperCenter},
                                            {"UpperRight", TA::UpperRight},
                                            {"MiddleLeft", TA::MiddleLeft},
                                            {"MiddleCenter", TA::MiddleCenter},
                                            {"MiddleRight", TA::MiddleRight},
                                            {"LowerLeft", TA::LowerLeft},
                                            {"LowerCenter", TA::LowerCenter},
                                            {"LowerRight", TA::LowerRight}});
  // Filled is the value that makes Slider::UpdateVisuals drive the fill amount and leave the
  // anchors at full size.
  r.RegisterEnum<Image::Type>("ImageType", {{"Simple", Image::Type::Simple},
                                            {"Sliced", Image::Type::Sliced},
                                            {"Tiled", Image::Type::Tiled},
                                            {"Filled", Image::Type::Filled}});
  r.RegisterEnum<Image::FillMethod>("FillMethod", {{"Horizontal", Image::FillMethod::Horizontal},
                                                   {"Vertical", Image::FillMethod::Vertical},
                                                   {"Radial90", Image::FillMethod::Radial90},
                                                   {"Radial180", Image::FillMethod::Radial180},
                                                   {"Radial360", Image::FillMethod::Radial360}});
  // Overflow also appears in the vertical enum below; the two are separate registrations, so the
  // same string maps to a different enumerator in each.
  r.RegisterEnum<Text::HorizontalWrapMode>("HorizontalWrapMode", {{"Wrap", Text::HorizontalWrapMode::Wrap},
                                                                  {"Overflow", Text::HorizontalWrapMode::Overflow}});
  r.RegisterEnum<Text::VerticalWrapMode>("VerticalWrapMode", {{"Truncate", Text::VerticalWrapMode::Truncate},
                                                              {"Overflow", Text::VerticalWrapMode::Overflow}});
  // LeftToRight and RightToLeft run along axis 0, the others along axis 1. RightToLeft and
  // TopToBottom are reversed, so a normalised 0.25 puts the handle at 0.75.
  r.RegisterEnum<Slider::Direction>("SliderDirection", {{"LeftToRight", Slider::Direction::LeftToRight},
                                                        {"RightToLeft", Slider::Direction::RightToLeft},
                                                        {"BottomToTop", Slider::Direction::BottomToTop},
                                                        {"TopToBottom", Slider::Direction::TopToBottom}});
  // ScrollRect::CalculateOffset tests only for Unrestricted, so Elastic and Clamped limit a drag
  // the same way; a new ScrollRect starts as Elastic.
  r.RegisterEnum<ScrollRect::MovementType>("MovementType", {{"Unrestricted", ScrollRect::MovementType::Unrestricted},
                                                            {"Elastic", ScrollRect::MovementType::Elastic},
                                                            {"Clamped", ScrollRect::MovementType::Clamped}});
  r.RegisterEnum<GridLayoutGroup::Corner>("Corner", {{"UpperLeft", GridLayoutGroup::Corner::UpperLeft},
                                                     {"UpperRight", GridLayoutGroup::Corner::UpperRight},
                                                     {"LowerLeft", GridLayoutGroup::Corner::LowerLeft},
                                                     {"LowerRight", GridLayoutGroup::Corner::LowerRight}});
  // The registered name is Axis although the C++ type is StartAxis; the property that uses it is
  // startAxis.
  r.RegisterEnum<GridLayoutGroup::StartAxis>("Axis", {{"Horizontal", GridLayoutGroup::StartAxis::Horizontal},
                                                      {"Vertical", GridLayoutGroup::StartAxis::Vertical}});
  r.RegisterEnum<GridLayoutGroup::Constraint>("Constraint",
                                              {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                                               {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                                               {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
  r.RegisterEnum<ContentSizeFitter::FitMode>("FitMode", {{"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                                                         {"MinSize", ContentSizeFitter::FitMode::MinSize},
                                                         {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize}});

  // Transform is given as the base. The placement values are written through setters, while rect
  // can be read but not set by name.
  r.Register<RectTransform, Transform>()
      .Property("anchorMin", &RectTransform::anchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::anchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::pivot, &RectTransform::SetPivot)
      .Property("anchoredPosition", &RectTransform::anchoredPosition, &RectTransform::SetAnchoredPosition)
      .Property("sizeDelta", &RectTransform::sizeDelta, &RectTransform::SetSizeDelta)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
      .ReadOnly("rect", &RectTransform::rect);

  r.Register<Canvas>()
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("overrideSorting", &Canvas::overrideSorting)
      .RequiresRectTransform();
  // This interactable is the group's switch; Selectable::IsInteractable combines a control's own
  // flag with the state of the groups. No RectTransform is asked for, unlike Canvas.
  r.Register<CanvasGroup>()
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);

  // The base for Image, RawImage and Text, which do not repeat these fields or the RectTransform
  // requirement. canvasAlpha is not listed, though Toggle::ShowGraphic writes it to show or hide a
  // check mark.
  r.Register<Graphic>("Graphic")
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .Field("maskable", &Graphic::maskable)
      .Field("material", &Graphic::material)
      .RequiresRectTransform();
  r.Register<Image, Graphic>()
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillMethod", &Image::fillMethod)
      .Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount)
      .Field("fillOrigin", &Image::fillOrigin)
      .Field("fillClockwise", &Image::fillClockwise)
      .Field("preserveAspect", &Image::preserveAspect);
  r.Register<RawImage, Graphic>().Field("texture", &RawImage::texture).Field("uvRect", &RawImage::uvRect);
  // Text, font size and the overflow modes change through setters, while alignment, font and
  // colorGradientPreset are written directly. The preferred sizes have getters only.
  r.Register<Text, Graphic>()
      .Property("text", &Text::text, &Text::SetText)
      .Property("fontSize", &Text::fontSize, &Text::SetFontSize)
      .Field("alignment", &Text::alignment)
      .Property("richText", &Text::richText, &Text::SetRichText)
      .Property("lineSpacing", &Text::lineSpacing, &Text::SetLineSpacing)
      .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::SetHorizontalOverflow)
      .Property("verticalOverflow", &Text::verticalOverflow, &Text::SetVerticalOverflow)
      .Field("font", &Text::font)
      .Field("colorGradientPreset", &Text::colorGradientPreset)
      .ReadOnly("preferredWidth", &Text::preferredWidth)
      .ReadOnly("preferredHeight", &Text::preferredHeight);
  r.Register<Mask>().Field("showMaskGraphic", &Mask::showMaskGraphic).RequiresRectTransform();
  r.Register<RectMask2D>().RequiresRectTransform();

  // interactable reads and writes the control's own flag, not the combined answer of
  // IsInteractable, so it can read true under a group that blocks interaction. The pressed and
  // selection states are left out.
  r.Register<Selectable>()
      .Property("interactable", &Selectable::interactable, &Selectable::SetInteractable)
      .Field("targetGraphic", &Selectable::targetGraphic)
      .RequiresRectTransform();
  r.Register<Button, Selectable>().Field("onClick", &Button::onClick);
  // isOn is written through SetIsOn, so the group's rules apply and, on a live object, a change
  // raises the event. The group needs lambdas because group() returns a raw pointer while the
  // property's type is a Ref; writing it calls SetGroup, which leaves the old group and joins the
  // new one if the toggle is enabled.
  r.Register<Toggle, Selectable>()
      .Property("isOn", &Toggle::isOn, &Toggle::SetIsOn)
      .Property(
          "group", [](const Toggle& t) { return Ref<ToggleGroup>(t.group()); },
          [](Toggle& t, const Ref<ToggleGroup>& g) { t.SetGroup(g.Get()); })
      .Field("graphic", &Toggle::graphic)
      .Field("onValueChanged", &Toggle::onValueChanged);
  // The member list is not registered, because toggles add themselves through RegisterToggle when
  // enabled. Writing allowSwitchOff = false does not turn a toggle on by itself; calling
  // EnsureValidState does, if the group has members and none is on.
  r.Register<ToggleGroup>()
      .Field("allowSwitchOff", &ToggleGroup::allowSwitchOff)
      .Method("SetAllTogglesOff", &ToggleGroup::SetAllTogglesOff)
      .Method("EnsureValidState", &ToggleGroup::EnsureValidState);
  // Order matters when writing to a live slider, as SetValue clamps against the range held at that
  // moment. With the default range of 0 to 1, writing value = 50 stores 1, and raising maxValue to
  // 100 afterwards leaves it at 1. A detached template stores the raw 50, which reads as 50 once
  // the maximum allows it.
  r.Register<Slider, Selectable>()
      .Property("minValue", &Slider::minValue, &Slider::SetMinValue)
      .Property("maxValue", &Slider::maxValue, &Slider::SetMaxValue)
      .Property("wholeNumbers", &Slider::wholeNumbers, &Slider::SetWholeNumbers)
      .Property("value", &Slider::value, &Slider::SetValue)
      .Property("normalizedValue", &Slider::normalizedValue, &Slider::SetNormalizedValue)
      .Field("direction", &Slider::direction)
      .Field("fillRect", &Slider::fillRect)
      .Field("handleRect", &Slider::handleRect)
      .Field("onValueChanged", &Slider::onValueChanged);
  // The normalised positions are computed from the rectangles on each read and move the content
  // when written. Without content they read 0 and ignore writes; a write also has no effect on an
  // axis whose horizontal or vertical flag is off.
  r.Register<ScrollRect>()
      .Field("content", &ScrollRect::content)
      .Field("viewport", &ScrollRect::viewport)
      .Field("horizontal", &ScrollRect::horizontal)
      .Field("vertical", &ScrollRect::vertical)
      .Field("movementType", &ScrollRect::movementType)
      .Field("onValueChanged", &ScrollRect::onValueChanged)
      .Property("normalizedPosition", &ScrollRect::normalizedPosition, &ScrollRect::SetNormalizedPosition)
      .Property("horizontalNormalizedPosition", &ScrollRect::horizontalNormalizedPosition,
                &ScrollRect::SetHorizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::verticalNormalizedPosition,
                &ScrollRect::SetVerticalNormalizedPosition)
      .Method("StopMovement", &ScrollRect::StopMovement)
      .RequiresRectTransform();

  // A value declared with ENGINE_UI_LAYOUT_VALUE has to be registered by getter and setter, as
  // here, because the setter is what marks the layout dirty; a bare member write would skip that.
  r.Register<LayoutElement>()
      .Property("ignoreLayout", &LayoutElement::ignoreLayout, &LayoutElement::SetIgnoreLayout)
      .Property("minWidth", &LayoutElement::minWidth, &LayoutElement::SetMinWidth)
      .Property("preferredWidth", &LayoutElement::preferredWidth, &LayoutElement::SetPreferredWidth)
      .Property("flexibleWidth", &LayoutElement::flexibleWidth, &LayoutElement::SetFlexibleWidth)
      .Property("minHeight", &LayoutElement::minHeight, &LayoutElement::SetMinHeight)
      .Property("preferredHeight", &LayoutElement::preferredHeight, &LayoutElement::SetPreferredHeight)
      .Property("flexibleHeight", &LayoutElement::flexibleHeight, &LayoutElement::SetFlexibleHeight)
      .Property("layoutPriority", &LayoutElement::layoutPriority, &LayoutElement::SetLayoutPriority)
      .RequiresRectTransform();
  // padding is read as an object whose absent keys become 0: {"left": 8} gives left 8 and the
  // other sides 0 whatever was there before, and an unknown key fails the read.
  r.Register<LayoutGroup>("LayoutGroup")
      .Property("padding", &LayoutGroup::padding, &LayoutGroup::SetPadding)
      .Property("childAlignment", &LayoutGroup::childAlignment, &LayoutGroup::SetChildAlignment)
      .RequiresRectTransform();
  using HV = HorizontalOrVerticalLayoutGroup;
  r.Register<HV, LayoutGroup>("HorizontalOrVerticalLayoutGroup")
      .Property("spacing", &HV::spacing, &HV::SetSpacing)
      .Property("childForceExpandWidth", &HV::childForceExpandWidth, &HV::SetChildForceExpandWidth)
      .Property("childForceExpandHeight", &HV::childForceExpandHeight, &HV::SetChildForceExpandHeight)
      .Property("childControlWidth", &HV::childControlWidth, &HV::SetChildControlWidth)
      .Property("childControlHeight", &HV::childControlHeight, &HV::SetChildControlHeight)
      .Property("childScaleWidth", &HV::childScaleWidth, &HV::SetChildScaleWidth)
      .Property("childScaleHeight", &HV::childScaleHeight, &HV::SetChildScaleHeight)
      .Property("reverseArrangement", &HV::reverseArrangement, &HV::SetReverseArrangement);
  r.Register<HorizontalLayoutGroup, HV>();
  r.Register<VerticalLayoutGroup, HV>();
  // Built on LayoutGroup and not on the horizontal-or-vertical base, so it registers a spacing of
  // its own.
  r.Register<GridLayoutGroup, LayoutGroup>()
      .Property("cellSize", &GridLayoutGroup::cellSize, &GridLayoutGroup::SetCellSize)
      .Property("spacing", &GridLayoutGroup::spacing, &GridLayoutGroup::SetSpacing)
      .Property("startCorner", &GridLayoutGroup::startCorner, &GridLayoutGroup::SetStartCorner)
      .Property("startAxis", &GridLayoutGroup::startAxis, &GridLayoutGroup::SetStartAxis)
      .Property("constraint", &GridLayoutGroup::constraint, &GridLayoutGroup::SetConstraint)
      .Property("constraintCount", &GridLayoutGroup::constraintCount, &GridLayoutGroup::SetConstraintCount);
  r.Register<ContentSizeFitter>()
      .Property("horizontalFit", &ContentSizeFitter::horizontalFit, &ContentSizeFitter::SetHorizontalFit)
      .Property("verticalFit", &ContentSizeFitter::verticalFit, &ContentSizeFitter::SetVerticalFit)
      .RequiresRectTransform();

  // The registered names show and hide stand for the members showAnimation and hideAnimation, so a
  // lookup by member name would not match.
  r.Register<UIView>()
      .Field("show", &UIView::showAnimation)
      .Field("hide", &UIView::hideAnimation)
      .Field("showOnStart", &UIView::showOnStart)
      .Field("instantOnStart", &UIView::instantOnStart)
      .Field("ignoreTimeScale", &UIView::ignoreTimeScale)
      .RequiresRectTransform();
  // Neither this type nor the collider below names a base or asks for a RectTransform.
  r.Register<EventSystem>().Field("pixelDragThreshold", &EventSystem::pixelDragThreshold);
  r.Register<BoxCollider2D>().Field("size", &BoxCollider2D::size).Field("offset", &BoxCollider2D::offset);
}

}  // namespace engine
