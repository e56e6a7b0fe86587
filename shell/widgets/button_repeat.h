#pragma once
// Two small components of the UI kit: MOXA.ButtonRepeat, which repeats the click of a held
// button in real time, and MOXA.UI.KortexDispatcher, which announces a screen's activation
// on the named event bus.
#include "engine/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/selectable.h"

#include <optional>
#include <string>

namespace moxa {

// Held down, the button's click runs 1 s after the press and every 0.1 s after that, also
// while the game is paused; the release still clicks as usual.
class ButtonRepeat : public engine::Component,
                     public engine::ui::IPointerDownHandler,
                     public engine::ui::IPointerUpHandler {
  ENGINE_COMPONENT(ButtonRepeat)
 public:
  float _repeatDelay = 1;
  float _repeatRetriggerInterval = 0.1f;
  engine::Ref<engine::ui::Button> _button;
  std::optional<engine::ui::PointerEventData> _pointerData;  // the press in progress
  float _lastTrigger = 0;                                    // real seconds since start-up

  void OnPointerDown(engine::ui::PointerEventData& e) override;
  void OnPointerUp(engine::ui::PointerEventData& e) override;

 protected:
  void Awake() override;
  void Update() override;
};

namespace UI {

// Each enabling announces "UI.Activated" with Source at the next update; destruction
// announces "UI.Deactivated". Disabling announces nothing.
class KortexDispatcher : public engine::Component {
  ENGINE_COMPONENT(KortexDispatcher)
 public:
  bool _triggerActivationDispatch = false;
  std::string Source;

 protected:
  void OnEnable() override { _triggerActivationDispatch = true; }
  void Update() override;
  void OnDestroy() override;
};

}  // namespace UI
}  // namespace moxa
