/*
 * Gives screen and scene components their per-frame and on-demand work. The layout element
 * measures its children when the layout asks, and the depiction hands its pop-in to a routine and
 * then a tween. The help panel searches for its control in Update, lets clicks through to it, and
 * ends in Close, which runs the follow-up callback. The billboards take their rotation from a
 * camera each frame.
 */
#include "core/behaviours.h"

#include "core/engine_extensions.h"
#include "core/ui_extensions.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"

#include <cmath>

namespace moxa {

// The height is the distance from zero down to the lowest child edge. A child with yMin -50 at y
// -100 has its bottom at -150, giving 150; with no children the result is kMinHeight, 80.
void AutoFitElement::CalculateLayoutInputVertical() {
  auto* self = engine::ui::RectOf(gameObject());
  float bottom = 0;
  bool first = true;
  if (self) {
    for (auto& child : gameObject()->children()) {
      auto* r = engine::ui::RectOf(child.get());
      if (!r) continue;
      float b = r->rect().yMin() + r->anchoredPosition().y;
      // The first child is taken whatever its value, so the starting 0 can't win over children
      // whose edges are all above it.
      if (first || b < bottom) bottom = b;
      first = false;
    }
    // Wrong anchors are only logged; the height is still set from what was measured.
    if (self->anchorMin().y != 1 || self->anchorMax().y != 1) engine::Log::Error(std::string(kAnchorError));
  }
  _totalHeight = std::max(std::fabs(bottom), kMinHeight);
}

namespace {
engine::Routine PopIn(engine::Ref<engine::RectTransform> container, float delay) {
  co_await engine::Seconds(delay);
  if (!container) co_return;
  // The tween runs on after this routine has ended, so its setter holds a reference of its own and
  // checks it on each step.
  engine::Ref<engine::RectTransform> c = container;
  engine::Tweens::Value(container.Get(), container->localScale.x, 1, Depiction::kPopSeconds, [c](float v) {
    if (c) c->localScale = engine::Vector3(v, v, 0);
  }).SetEase(engine::Ease::InOutBounce);
}
}  // namespace

void Depiction::CueIn(float delay) {
  if (!Container) return;
  // Shrunk at once and not after the delay, so the container doesn't show at full size while it
  // waits.
  Container->localScale = engine::Vector3(0.01f, 0.01f, 0);
  engine::StartRoutine(this, PopIn(Container, delay));
}

void HelpPanel::Update() {
  // The search runs once per frame until the control is found. After that _focused stays set, so a
  // control destroyed later isn't searched for again.
  if (!_focusedControl && !_focused && !_focus.empty()) {
    engine::GameObject* control = engine::GameObject::FindActive(_focus);
    if (control) {
      _focusedControl = engine::Ref<engine::GameObject>(control);
      if (auto* view = control->GetComponentInParent<engine::ui::ScrollRect>()) {
        if (auto* rect = engine::ui::RectOf(control)) ScrollRectExtension::FocusOnItem(*view, *rect);
      }
      if (FocusIndicator)
        _foucusIndicatorInst = engine::Ref<engine::GameObject>(engine::Instantiate(*FocusIndicator, gameObject()));
      _focused = true;
    } else {
      engine::Log::Info(std::string(kNotFound) + _focus);
      searchingFor_ += engine::Time::unscaledDeltaTime();
      if (searchingFor_ >= kFocusTimeout) {
        engine::Log::Errorf("<HelpPanel> Focus control {} did not appear; closing the panel", _focus);
        Close();
        return;
      }
    }
  }
  // Placed anew each frame, so the indicator follows a control that scrolls or moves.
  if (_foucusIndicatorInst && _focusedControl) {
    auto* rect = engine::ui::RectOf(_focusedControl.Get());
    if (rect) _foucusIndicatorInst->transform()->SetPosition(RectTransformExtension::GetWorldCenter(*rect));
  }
}

engine::GameObject* HelpPanel::GetNewTarget(const engine::ui::PointerEventData& e) const {
  if (!_focusedControl) return nullptr;
  // Goes through all hits and not just the topmost, so a graphic lying over the control doesn't
  // block it. The hit must be on the control itself; one on its child doesn't count.
  for (auto& hit : engine::ui::RaycastAll(e.position)) {
    if (hit.gameObject == _focusedControl.Get() && hit.graphic && hit.graphic->raycastTarget) return hit.gameObject;
  }
  return nullptr;
}

void HelpPanel::OnPointerClick(engine::ui::PointerEventData& e) {
  // Without a focus name, or when nonblocking, a click anywhere closes the panel and isn't passed
  // on.
  if (!_focus.empty() && !_nonblocking) {
    engine::GameObject* target = GetNewTarget(e);
    if (!target) return;  // swallowed: only the control may be clicked
    engine::Ref<HelpPanel> self(this);
    engine::ui::ExecuteEvents::Execute<engine::ui::IPointerClickHandler>(
        target, e, &engine::ui::IPointerClickHandler::OnPointerClick);
    if (!self) return;  // the click took the panel away
  }
  Close();
}

void HelpPanel::Close() {
  if (_foucusIndicatorInst) engine::Destroy(_foucusIndicatorInst.Get());
  _foucusIndicatorInst = {};
  // The callback is moved out first and run last: it no longer depends on this panel, may open
  // another one, and can't run twice if Close is called again.
  auto next = std::move(_next);
  _next = nullptr;
  engine::Destroy(gameObject());
  if (next) next();
}

void AxialBillboard::Update() {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) return;
  engine::Transform* t = transform();
  engine::Quaternion q = QuaternionExtension::FromToRotation(t->up(), -cam->transform()->forward(), t->forward());
  // Facing straight along the axis there is no turn about it: keep the rotation.
  if (QuaternionExtension::IsZero(q)) return;
  t->localRotation = q;
}

void Billboard::Update() {
  // The camera is the one found in Start; without it the object keeps its rotation.
  if (!_camera) return;
  engine::Transform* cam = _camera->transform();
  engine::Quaternion look = engine::math::LookRotation(-cam->forward(), cam->up());
  transform()->SetRotation(glm::inverse(engine::math::LookRotation(front, up)) * look);
}

}  // namespace moxa
