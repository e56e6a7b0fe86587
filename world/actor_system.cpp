/*
 * Keeps the live actors in one array and steps them from the engine's callbacks. An actor stores
 * its own index in systemSlot_, with -1 meaning it is not in the array, so leaving needs no
 * search. Leaving only nulls the slot; the pass that follows skips the hole and closes it once the
 * loop is over. Stat calculations wait in a second list that LateUpdate drains.
 */
#include "world/actor_system.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "world/actor.h"

#include <exception>

namespace moxa {

namespace {
engine::Ref<ActorSystem>& Instance() {
  static engine::Ref<ActorSystem> instance;
  return instance;
}
}  // namespace

ActorSystem* ActorSystem::Get(bool make) {
  ActorSystem* s = Instance().Get();
  // A system already being destroyed counts as absent, so a caller that passes make gets a fresh
  // one.
  if (s && s->IsDestroying()) s = nullptr;
  if (s || !make) return s;
  auto& keep = engine::Runtime::Get().scenes().DontDestroyScene();
  engine::GameObject* obj = keep.AddRoot(engine::GameObject::CreateDetached(kObjectName));
  s = obj->AddComponent<ActorSystem>();
  Instance() = s;
  return s;
}

void ActorSystem::Add(Actor* actor) {
  if (!actor || actor->systemSlot_ >= 0) return;
  ActorSystem* s = Get(true);
  actor->systemSlot_ = static_cast<std::int32_t>(s->actors_.size());
  s->actors_.push_back(actor);
}

void ActorSystem::Remove(Actor* actor) {
  if (!actor || actor->systemSlot_ < 0) return;
  // Get(false) keeps a leaving actor from creating a system. The slot must still hold this very
  // actor, or another actor's entry would be cleared.
  if (ActorSystem* s = Get(false); s && static_cast<std::size_t>(actor->systemSlot_) < s->actors_.size() &&
                                   s->actors_[actor->systemSlot_] == actor) {
    // Erasing here would shift later actors under a ForEach that is walking by index, and make
    // their stored slots wrong.
    s->actors_[actor->systemSlot_] = nullptr;
    s->holes_ = true;
  }
  actor->systemSlot_ = -1;
}

void ActorSystem::QueueCalculate(Actor* actor) {
  if (ActorSystem* s = Get(true)) s->calculations_.emplace_back(actor);
}

std::size_t ActorSystem::Count() {
  ActorSystem* s = Get(false);
  if (!s) return 0;
  std::size_t n = 0;
  // Holes stay until the next Compact, so the array's size can exceed the number of actors.
  for (Actor* a : s->actors_) n += a ? 1 : 0;
  return n;
}

template <class Step>
void ActorSystem::ForEach(const char* what, Step step) {
  // Actors that join meanwhile wait for the next pass; those that leave are skipped.
  const std::size_t n = actors_.size();
  // An index survives a step that adds an actor and makes the vector move its storage; an iterator
  // would not.
  for (std::size_t i = 0; i < n; ++i) {
    Actor* a = actors_[i];
    if (!a) continue;
    try {
      step(*a);
    } catch (const std::exception& e) {
      engine::Log::Errorf("<MOXA.Actor.{}> '{}': {}", what, a->gameObject() ? a->gameObject()->GetPath() : "?",
                          e.what());
    }
  }
  Compact();
}

// Closes the holes in place and keeps the order: [A, null, C] becomes [A, C], and C's slot goes
// from 2 to 1. The write position never passes the read position, so no unread entry is lost.
void ActorSystem::Compact() {
  if (!holes_) return;
  std::size_t out = 0;
  for (Actor* a : actors_) {
    if (!a) continue;
    a->systemSlot_ = static_cast<std::int32_t>(out);
    actors_[out++] = a;
  }
  actors_.resize(out);
  holes_ = false;
}

void ActorSystem::Update() {
  float dt = engine::Time::deltaTime();
  ForEach("Update", [dt](Actor& a) { a.Tick(dt); });
}

void ActorSystem::FixedUpdate() {
  float dt = engine::Time::fixedDeltaTime();
  ForEach("MovementStep", [dt](Actor& a) { a.MovementStep(dt); });
}

void ActorSystem::LateUpdate() {
  // Calculations a calculation asks for run in this same pass.
  for (std::size_t i = 0; i < calculations_.size(); ++i) {
    Actor* a = calculations_[i].Get();
    if (!a) continue;
    try {
      a->RunScheduledCalculate();
    } catch (const std::exception& e) {
      engine::Log::Errorf("<MOXA.Actor.Calculate> '{}': {}", a->gameObject() ? a->gameObject()->GetPath() : "?",
                          e.what());
    }
  }
  calculations_.clear();
}

void ActorSystem::OnDestroy() {
  // Without this reset, Add would take these actors for members and never put them in a later
  // system.
  for (Actor* a : actors_)
    if (a) a->systemSlot_ = -1;
  actors_.clear();
  calculations_.clear();
}

}  // namespace moxa
