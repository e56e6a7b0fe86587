/*
 * A press stores its event and time, and updates repeat the click until the release clears the
 * event. The dispatcher defers its activation message to an update but sends the deactivation
 * directly.
 */
#include "shell/widgets/button_repeat.h"

#include "core/kortex.h"
#include "engine/runtime.h"

namespace moxa {

void ButtonRepeat::Awake() { _button = engine::Ref<engine::ui::Button>(GetComponent<engine::ui::Button>()); }

void ButtonRepeat::OnPointerDown(engine::ui::PointerEventData& e) {
  _pointerData = e;
  _lastTrigger = static_cast<float>(engine::Time::realtimeSinceStartup());
}

void ButtonRepeat::OnPointerUp(engine::ui::PointerEventData&) {
  _pointerData.reset();
  _lastTrigger = 0;
}

void ButtonRepeat::Update() {
  if (!_pointerData) return;
  float now = static_cast<float>(engine::Time::realtimeSinceStartup());
  if (now - _lastTrigger < _repeatDelay) return;
  // A submit: the click action runs as a click would run it.
  if (engine::ui::Button* b = _button.Get(); b && b->isActiveAndEnabled() && b->IsInteractable()) b->onClick.Invoke();
  // Backdated so that the same delay test passes after one interval: a repeat at 5 s stores 4.1,
  // and the next is due at 5.1.
  _lastTrigger = now - (_repeatDelay - _repeatRetriggerInterval);
}

namespace UI {

void KortexDispatcher::Update() {
  if (!_triggerActivationDispatch) return;
  // Cleared before the call, so an enabling caused by a handler keeps its own request.
  _triggerActivationDispatch = false;
  Kortex::Instance().Invoke(Kortex::kUIActivated, lua::Value(Source));
}

void KortexDispatcher::OnDestroy() { Kortex::Instance().Invoke(Kortex::kUIDeactivated, lua::Value(Source)); }

}  // namespace UI
}  // namespace moxa
