#pragma once
// Short animations any screen or rule script plays on a UI element: a fade, a lift with
// trailing ghost copies, a slam with ghost copies, and a flight along a bent path. Each Cue
// keeps its state in the routines and tweens it starts, all on game time; they run on the
// target object and die with it (a completion not reached by then never runs). A completion
// action may be empty.
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/routine.h"

#include <functional>

namespace moxa {

using Action = std::function<void()>;

class FadeUIFX {
 public:
  static constexpr float kGhostGap = 0.15f;
  // From the target's current alpha (its canvas group, added when it has none) to `alpha`,
  // ease out-quad.
  static void Cue(engine::GameObject* target, float duration, float alpha, Action action);
  // From 1 to 0 (fadeOut) or from 0 to 1.
  static void Cue(engine::GameObject* target, float duration, bool fadeOut, Action action);
};

class GhostLiftUIFX {
 public:
  static constexpr int kGhosts = 5;
  // Five ghosts 0.15 s apart, each growing in from 1.5 to 1 while it fades in; after the last
  // the target bounces from 1 to 1.5, and 0.5 s later the action runs. Without a canvas above
  // no ghost is drawn and the last ghost's turn runs the action.
  static void Cue(engine::GameObject* target, Action action);
};

class GhostSlamUIFX {
 public:
  static constexpr int kGhosts = 3;
  // The target bounces from 1.5 down to 1 while three ghosts, 0.15 s apart, spread to 1.5
  // and fade out; the last ghost's end (or its turn, without a canvas) runs the action.
  static void Cue(engine::GameObject* target, Action action);
};

class MotionUIFX {
 public:
  // Moves the target's local position along a quadratic curve to `destination`, bent by
  // `deviation` to the left of the direction of travel (to the right when negative), one
  // step a frame for `duration` seconds, then runs the action once.
  static void Cue(engine::GameObject* target, engine::Vector2 destination, float deviation, float duration,
                  Action action);
};

}  // namespace moxa
