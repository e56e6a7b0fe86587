#pragma once
// Steps every live actor as data, in one array: the update tick once per frame, the movement
// step once per fixed step, and the deferred stat calculations at the end of the frame. Actors
// join when enabled and leave when disabled or destroyed; one that joins during a pass is
// stepped from the next one. A script error in an actor's step ends that actor's step (it is
// logged) and the others still run.
//
// The system is a component of a hidden object kept across scene loads, made when the first
// actor joins, so it takes the engine's frame and fixed-step callbacks once for all actors.
#include "engine/component.h"

#include <cstdint>
#include <vector>

namespace moxa {

class Actor;

class ActorSystem : public engine::Component {
  ENGINE_COMPONENT(ActorSystem)
 public:
  static constexpr const char* kObjectName = "ActorSystem";

  static void Add(Actor* actor);
  static void Remove(Actor* actor);
  // Runs the actor's pending calculation at the end of this frame.
  static void QueueCalculate(Actor* actor);
  static std::size_t Count();

 protected:
  void Update() override;
  void FixedUpdate() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  static ActorSystem* Get(bool make);
  template <class Step>
  void ForEach(const char* what, Step step);
  void Compact();

  std::vector<Actor*> actors_;
  std::vector<engine::Ref<Actor>> calculations_;
  bool holes_ = false;
};

}  // namespace moxa
