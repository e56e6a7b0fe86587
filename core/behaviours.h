#pragma once
// Small components that screens and scene objects carry: a layout element as tall as its
// content, a container that pops into view, the tutorial's help panel, and two billboards.
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/rendering.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

#include <functional>
#include <string>

namespace moxa {

class AutoFitElement : public engine::Component, public engine::ui::ILayoutElement {
  ENGINE_COMPONENT(AutoFitElement)
 public:
  static constexpr float kMinHeight = 80;
  static constexpr std::string_view kAnchorError = "Flow control must be anchored to edges of parent";

  float _totalHeight = 0;
  float Padding = 0;  // kept for the screens; the fit doesn't read it

  bool WantsUpdate() const override { return false; }
  void CalculateLayoutInputHorizontal() override {}
  void CalculateLayoutInputVertical() override;
  float minWidth() const override { return 0; }
  float preferredWidth() const override { return 0; }
  float flexibleWidth() const override { return 0; }
  float minHeight() const override { return _totalHeight; }
  float preferredHeight() const override { return _totalHeight; }
  float flexibleHeight() const override { return 0; }
  int layoutPriority() const override { return 1; }
};

class Depiction : public engine::Component {
  ENGINE_COMPONENT(Depiction)
 public:
  engine::Ref<engine::RectTransform> Container;

  // For specialised depictions; this one shows nothing.
  virtual int Mask() const { return 0; }
  virtual lua::Value Payload() const { return {}; }

  // Shrinks the container to 1 % and bounces it back to full size after `delay` seconds.
  void CueIn(float delay);
  static constexpr float kPopSeconds = 0.25f;
};

class HelpPanel : public engine::Component,
                  public engine::ui::IPointerDownHandler,
                  public engine::ui::IPointerUpHandler,
                  public engine::ui::IPointerClickHandler,
                  public engine::ui::IDragHandler {
  ENGINE_COMPONENT(HelpPanel)
 public:
  // A control that doesn't turn up in this many real seconds closes the panel, so a missing
  // control can't lock the player out.
  static constexpr float kFocusTimeout = 10;
  static constexpr std::string_view kNotFound = "<HelpPanel> Unable to find focus control ";

  std::string _focus;
  engine::Ref<engine::GameObject> _focusedControl;
  engine::Ref<engine::GameObject> _foucusIndicatorInst;
  std::function<void()> _next;
  bool _focused = false;
  bool _nonblocking = false;
  engine::Ref<engine::GameObject> FocusIndicator;  // a template

  void SetFocus(std::string name) {
    _focus = std::move(name);
    _focusedControl = {};
    searchingFor_ = 0;
  }
  void SetNext(std::function<void()> next) { _next = std::move(next); }
  void SetNonblocking(bool value) { _nonblocking = value; }

  void Close();
  // The focused control when the pointer hits it, or null.
  engine::GameObject* GetNewTarget(const engine::ui::PointerEventData& e) const;

  void OnPointerDown(engine::ui::PointerEventData&) override {}
  void OnPointerUp(engine::ui::PointerEventData&) override {}
  void OnDrag(engine::ui::PointerEventData&) override {}
  void OnPointerClick(engine::ui::PointerEventData& e) override;

 protected:
  void Update() override;

 private:
  double searchingFor_ = 0;
};

class AxialBillboard : public engine::Component {
  ENGINE_COMPONENT(AxialBillboard)
 public:
  engine::Ref<engine::Camera> _camera;
  engine::Vector3 ConstraitAxis{0, 0, 1};
  engine::Vector3 ForwardAxis{0, 1, 0};

 protected:
  void Update() override;
};

class Billboard : public engine::Component {
  ENGINE_COMPONENT(Billboard)
 public:
  engine::Vector3 front{0, 0, 1};
  engine::Vector3 up{0, 1, 0};
  engine::Ref<engine::Camera> _camera;

 protected:
  void Start() override { _camera = engine::Ref<engine::Camera>(engine::Camera::main()); }
  void Update() override;
};

}  // namespace moxa
