#pragma once
// Stand-ins for a ragdoll rig and a camera-feedback player: nothing is simulated or shown
// headless; the state is what code and tests read.
#include "engine/component.h"

namespace engine {

// The ragdoll of an animated model. Enabled it follows the animation (its pose matched to the
// animated one when asked); in free fall the muscles let go. Forces scale the muscles of the
// head, the spine and the arms; the spring holds the body to the animated pose.
class RagdollAnimator : public Component {
  ENGINE_COMPONENT(RagdollAnimator)
 public:
  enum class Mode { Animated, FreeFall };
  bool WantsUpdate() const override { return false; }

  Mode mode = Mode::Animated;
  bool poseMatched = false;
  float spring = 1;
  float headForce = 1, spineForce = 1, rightArmForce = 1, leftArmForce = 1;

  void MatchAnimatedPose() { poseMatched = true; }
  void FreeFall() { mode = Mode::FreeFall; }
};

// A camera effect (shake, zoom) played on request; counts the plays.
class CameraFeedback : public Component {
  ENGINE_COMPONENT(CameraFeedback)
 public:
  bool WantsUpdate() const override { return false; }
  int plays = 0;
  void Play() { ++plays; }
};

}  // namespace engine
