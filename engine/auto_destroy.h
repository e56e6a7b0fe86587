#pragma once
// Destroys its object a set time after the object starts: one-shot objects (a button's
// click sound, a burst) that remove themselves. Real time unless told otherwise, so a paused
// game does not pile them up.
#include "engine/component.h"

namespace engine {

class AutoDestroy : public Component {
  ENGINE_COMPONENT(AutoDestroy)
 public:
  float delay = 1;  // seconds
  bool ignoreTimeScale = true;
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

}  // namespace engine
