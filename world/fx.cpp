/*
 * Ages an effect by scaled frame time and ends it when the age reaches its Duration. Update runs
 * the expiry action and, with AutoDestroy, stops the particles and destroys the object after a
 * delay. Spawning from a pool resets the age, and a playback duration changes the scale shared by
 * age, animators and particles. Effects ended by their animator instead go through the routine at
 * the bottom.
 */
#include "world/fx.h"

#include "core/engine_extensions.h"
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/runtime.h"

#include <algorithm>
#include <limits>

namespace moxa {

// The particle list is left empty on purpose of ownership: its references would point at the
// template's systems, and Start gathers the copy's own.
FX::FX(const FX& other)
    : Component(other),
      Attach(other.Attach),
      Link(other.Link),
      Offset(other.Offset),
      AutoDestroy(other.AutoDestroy),
      Duration(other.Duration),
      Loop(other.Loop) {}

void FX::GatherParticleSystems() {
  particleSystems.clear();
  for (engine::ParticleSystem* p : gameObject()->GetComponentsInChildren<engine::ParticleSystem>(true))
    particleSystems.emplace_back(p);
}

void FX::Start() { GatherParticleSystems(); }

void FX::Update() {
  // Age stands still while there is nothing to do at the end. The negated comparison also turns
  // away a NaN Duration.
  if (!(Duration > 0) || expired_ || !(AutoDestroy || ExpirationAction)) return;
  age_ += engine::Runtime::Get().clock().deltaTime() * timeScale_;
  if (age_ < Duration) return;
  // Once: the action may destroy the effect, and a second stop would push the end back.
  expired_ = true;
  // Moved out before the call, so the member is already empty while the action runs.
  if (std::function<void()> action = std::exchange(ExpirationAction, nullptr)) action();
  if (!AutoDestroy) return;
  for (const auto& ref : particleSystems)
    if (engine::ParticleSystem* p = ref.Get()) p->Stop(false);
  engine::Destroy(gameObject(), kAutoDestroyDelay);
}

void FX::OnSpawned() {
  age_ = 0;
  expired_ = false;
  // A measured Duration is kept, so later spawns of the same object return here without measuring
  // again.
  if (Duration >= std::numeric_limits<float>::denorm_min()) return;
  GatherParticleSystems();
  float longest = 0;
  for (const auto& ref : particleSystems)
    if (engine::ParticleSystem* p = ref.Get()) longest = std::max(longest, p->duration);
  // Systems of 1.5 and 2 seconds give 2. With none it stays 0, and Update then never expires the
  // effect.
  Duration = longest;
}

void FX::SetPlaybackDuration(float seconds) {
  if (!(seconds > 0) || !(Duration > 0)) return;
  // Duration 3 played in 1.5 seconds gives 2: the age grows by 2 a second and reaches 3 after 1.5.
  timeScale_ = Duration / seconds;
  for (engine::Animator* a : gameObject()->GetComponentsInChildren<engine::Animator>(true)) a->speed = timeScale_;
  GatherParticleSystems();
  for (const auto& ref : particleSystems)
    if (engine::ParticleSystem* p = ref.Get()) p->simulationSpeed = timeScale_;
}

engine::Routine DestroyWhenFxInactive(engine::Ref<engine::Animator> animator, engine::Ref<engine::GameObject> obj) {
  const std::int64_t start = engine::Time::frameCount();
  co_await engine::Until([start] { return engine::Time::frameCount() > start; });
  // A lost object or animator also ends the wait, so the routine cannot hang on something already
  // destroyed.
  co_await engine::Until([animator, obj] { return !obj || !animator || !animator->GetBool(kFxActive); });
  if (engine::GameObject* g = obj.Get()) engine::Destroy(g);
}

}  // namespace moxa
