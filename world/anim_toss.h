#pragma once
// The two animation-state behaviours on the states of an actor's toss animation: entering the
// first marks the actor busy (the animator's boolean "Immobile"), leaving the last frees it.
#include "engine/animator.h"

#include <string_view>

namespace moxa {

inline constexpr std::string_view kImmobileParameter = "Immobile";

class AnimCtrlStd_TossBegin : public engine::StateMachineBehaviour {
 public:
  static constexpr const char* kTypeName = "AnimCtrlStd_TossBegin";
  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) override {
    animator.SetBool(kImmobileParameter, true);
  }
};

class AnimCtrlStd_TossEnd : public engine::StateMachineBehaviour {
 public:
  static constexpr const char* kTypeName = "AnimCtrlStd_TossEnd";
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int) override {
    animator.SetBool(kImmobileParameter, false);
  }
};

}  // namespace moxa
