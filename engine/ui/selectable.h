#pragma once
// Controls: buttons, toggles with their groups, sliders. A control reacts only while it is
// interactable and every canvas group above allows interaction.
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"

#include <vector>

namespace engine::ui {

class Selectable : public Component, public IPointerDownHandler, public IPointerUpHandler {
  ENGINE_COMPONENT(Selectable)
 public:
  Selectable() = default;
  Selectable(const Selectable& o)
      : Component(o), targetGraphic(o.targetGraphic), interactable_(o.interactable_), state_(o.state_) {}

  // The look it shows; headless, only recorded.
  enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

  Ref<Graphic> targetGraphic;

  bool interactable() const { return interactable_; }
  void SetInteractable(bool v) { interactable_ = v; }
  // interactable and allowed by the canvas groups above.
  bool IsInteractable() const;
  // Held down by the pointer right now.
  bool isPressed() const { return pressed_; }
  SelectionState currentSelectionState() const { return state_; }
  // Shows the state (at once, or through its transition when not instant).
  void DoStateTransition(SelectionState state, bool instant) {
    (void)instant;
    state_ = state;
  }

  bool WantsUpdate() const override { return false; }
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;

 protected:
  void OnDisable() override { pressed_ = false; }

 private:
  bool interactable_ = true;
  bool pressed_ = false;
  SelectionState state_ = SelectionState::Normal;
};

class Button : public Selectable, public IPointerClickHandler {
  ENGINE_COMPONENT(Button)
 public:
  BoundEvent<> onClick;
  void OnPointerClick(PointerEventData& e) override;
};

class ToggleGroup;

// A check box; in a group, turning one on turns the others off.
class Toggle : public Selectable, public IPointerClickHandler {
  ENGINE_COMPONENT(Toggle)
 public:
  Toggle() = default;
  Toggle(const Toggle& o)
      : Selectable(o), graphic(o.graphic), onValueChanged(o.onValueChanged), isOn_(o.isOn_), group_(o.group_) {}

  // The check mark: shown (canvasAlpha 1) while on.
  Ref<Graphic> graphic;
  BoundEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Raises onValueChanged when the value changes, except on a template (a detached object).
  void SetIsOn(bool value);
  void SetIsOnWithoutNotify(bool value);
  ToggleGroup* group() const { return group_.Get(); }
  void SetGroup(ToggleGroup* group);

  void OnPointerClick(PointerEventData& e) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class ToggleGroup;
  void Set(bool value, bool notify);
  void ShowGraphic();
  bool isOn_ = true;
  Ref<ToggleGroup> group_;
};

class ToggleGroup : public Component {
  ENGINE_COMPONENT(ToggleGroup)
 public:
  ToggleGroup() = default;
  ToggleGroup(const ToggleGroup& o) : Component(o), allowSwitchOff(o.allowSwitchOff) {}  // members join again

  bool allowSwitchOff = false;

  bool WantsUpdate() const override { return false; }
  bool AnyTogglesOn() const;
  std::vector<Toggle*> ActiveToggles() const;
  Toggle* GetFirstActiveToggle() const;
  void SetAllTogglesOff(bool notify = true);
  // Turns every other member off.
  void NotifyToggleOn(Toggle* toggle, bool notify = true);
  void RegisterToggle(Toggle* toggle);
  void UnregisterToggle(Toggle* toggle);
  // Without switching off, exactly one member is on: the first, when none is.
  void EnsureValidState();
  const std::vector<Ref<Toggle>>& toggles() const { return toggles_; }

 protected:
  void Start() override { EnsureValidState(); }
  void OnEnable() override { EnsureValidState(); }

 private:
  std::vector<Ref<Toggle>> toggles_;
};

class Slider : public Selectable, public IDragHandler {
  ENGINE_COMPONENT(Slider)
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  BoundEvent<float> onValueChanged;

  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  bool wholeNumbers() const { return wholeNumbers_; }
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool v);
  // Clamped to the range (and rounded with whole numbers) when read.
  float value() const;
  // Raises onValueChanged when the value changes, except on a template.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  float normalizedValue() const;
  void SetNormalizedValue(float v);

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;

 protected:
  void OnEnable() override { UpdateVisuals(); }

 private:
  void Set(float v, bool notify);
  float Clamp(float v) const;
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& e);
  int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
  bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
  float minValue_ = 0, maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
};

}  // namespace engine::ui
