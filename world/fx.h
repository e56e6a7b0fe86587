#pragma once
// Visual effects. MOXA.FX sits on effect templates and says where an effect attaches (Attach,
// Link, Offset), how long it lives (Duration; 0 on a pooled effect: its longest particle
// system) and how it ends: an expiry action run once its age reaches Duration, and with
// AutoDestroy its particles stopped there and the object destroyed 3 s later. The scene root's
// CreateFX (world/fabrik.h) places copies and arranges their end. PlaybackDuration fits the
// whole effect into a time by speeding up its age, animators and particle systems.
//
// MOXA.VizTrait sits on model templates: the model's own front and its uniform scale.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/particles.h"
#include "engine/pool.h"
#include "engine/routine.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Animator;
}

namespace moxa {

class VizTrait : public engine::Component {
  ENGINE_COMPONENT(VizTrait)
 public:
  engine::Vector3 front{0, 0, 1};
  float scale = 1;

  bool WantsUpdate() const override { return false; }
};

class FX : public engine::Component, public engine::PoolListener {
  ENGINE_COMPONENT(FX)
 public:
  static constexpr float kAutoDestroyDelay = 3;

  FX() = default;
  // A copy takes the template's settings; its age, speed and expiry start afresh.
  FX(const FX& other);

  bool Attach = false;
  std::string Link;
  engine::Vector3 Offset{0};
  bool AutoDestroy = false;
  float Duration = 0;
  bool Loop = false;
  // Run once when the age reaches Duration.
  std::function<void()> ExpirationAction;
  std::vector<engine::Ref<engine::ParticleSystem>> particleSystems;

  // Ignored unless both it and Duration are positive.
  void SetPlaybackDuration(float seconds);
  float Age() const { return age_; }
  float TimeScale() const { return timeScale_; }

  // Taken from a pool: young again; without a Duration, the longest particle system's.
  void OnSpawned() override;

 protected:
  void Start() override;
  void Update() override;

 private:
  void GatherParticleSystems();

  float timeScale_ = 1;
  float age_ = 0;
  bool expired_ = false;
};

// Destroys the object once the animator's "FX Active" falls (or the animator goes). It looks
// first a frame later, after the animator has stepped into what was just played: the enter
// behaviour of that state is what raises the flag.
engine::Routine DestroyWhenFxInactive(engine::Ref<engine::Animator> animator, engine::Ref<engine::GameObject> obj);

}  // namespace moxa
