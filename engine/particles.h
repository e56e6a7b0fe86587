#pragma once
// Particle systems without pixels: emission over time and in bursts, particle lifetimes,
// duration, looping, start delay and child systems on the engine's clock, so effects know
// when they are over. A system plays from its start when enabled (playOnAwake) and stops
// and clears when disabled.
#include "engine/component.h"
#include "engine/math.h"

#include <deque>
#include <vector>

namespace engine {

enum class ParticleStopBehavior { StopEmitting, StopEmittingAndClear };

class ParticleSystem : public Component {
  ENGINE_COMPONENT(ParticleSystem)
 public:
  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& o);

  // Main settings.
  float duration = 5;  // seconds of one emission cycle
  bool loop = true;
  float startDelay = 0;
  float startLifetime = 5;  // seconds each particle lives
  float simulationSpeed = 1;
  bool useUnscaledTime = false;
  bool playOnAwake = true;
  int maxParticles = 1000;
  // Emission: particles per second, and bursts as (time in the cycle, count).
  float rateOverTime = 10;
  std::vector<Vector2> bursts;

  // withChildren: also the systems on active descendants.
  void Play(bool withChildren = true);
  // Emission ends; particles live out their lifetimes unless cleared.
  void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  void Emit(int count);
  // Emitting or still holding live particles.
  bool IsAlive(bool withChildren = true) const;

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  bool isEmitting() const { return emitting_ && state_ == State::Playing; }
  int particleCount() const { return static_cast<int>(deaths_.size()); }
  // Seconds into the current cycle (after the start delay).
  float time() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  enum class State { Stopped, Playing, Paused };
  std::vector<ParticleSystem*> Family(bool withChildren) const;
  void PlaySelf();
  void Simulate(double dt);
  void Spawn(int count);

  State state_ = State::Stopped;
  bool emitting_ = false;
  double clock_ = 0;    // the system's own time, for particle deaths
  double elapsed_ = 0;  // since Play, start delay included
  double pendingRate_ = 0;
  std::deque<double> deaths_;  // when each live particle dies, in clock_ time, ascending
};

}  // namespace engine
