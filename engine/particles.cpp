/*
 * Tracks effects as timekeeping alone: a live particle is nothing but its death time in a queue.
 * Update scales the frame's delta and hands it to Simulate, which drops expired particles, then
 * turns the stretch of emission time into Spawn calls. clock_ advances unless the system is
 * paused, so particles age even after Stop, while elapsed_ advances only during emission.
 */
#include "engine/particles.h"

#include "engine/game_object.h"
#include "engine/runtime.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr double kSlack = 1e-6;
}

// Copies settings only; state_, the clocks and the live particles keep their defaults, so a copy
// of a running effect begins stopped and empty.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o),
      duration(o.duration),
      loop(o.loop),
      startDelay(o.startDelay),
      startLifetime(o.startLifetime),
      simulationSpeed(o.simulationSpeed),
      useUnscaledTime(o.useUnscaledTime),
      playOnAwake(o.playOnAwake),
      maxParticles(o.maxParticles),
      rateOverTime(o.rateOverTime),
      bursts(o.bursts) {}

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) const {
  if (!withChildren || !gameObject()) return {const_cast<ParticleSystem*>(this)};
  auto all = gameObject()->GetComponentsInChildren<ParticleSystem>();
  // Puts this system in when the child search did not return it, so a call still reaches the
  // system it was made on.
  if (std::find(all.begin(), all.end(), this) == all.end()) all.insert(all.begin(), const_cast<ParticleSystem*>(this));
  return all;
}

void ParticleSystem::PlaySelf() {
  if (state_ == State::Paused) {
    state_ = State::Playing;
    return;
  }
  if (state_ == State::Playing) return;
  state_ = State::Playing;
  emitting_ = true;
  elapsed_ = 0;
  pendingRate_ = 0;
}

void ParticleSystem::Play(bool withChildren) {
  for (auto* p : Family(withChildren)) p->PlaySelf();
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
  for (auto* p : Family(withChildren)) {
    p->emitting_ = false;
    p->state_ = State::Stopped;
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) p->deaths_.clear();
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (auto* p : Family(withChildren))
    if (p->state_ == State::Playing) p->state_ = State::Paused;
}

void ParticleSystem::Clear(bool withChildren) {
  for (auto* p : Family(withChildren)) p->deaths_.clear();
}

void ParticleSystem::Emit(int count) { Spawn(count); }

bool ParticleSystem::IsAlive(bool withChildren) const {
  for (auto* p : Family(withChildren))
    if (p->isEmitting() || !p->deaths_.empty()) return true;
  return false;
}

float ParticleSystem::time() const {
  double t = std::max(0.0, elapsed_ - startDelay);
  if (duration <= 0) return 0;
  if (!loop) return static_cast<float>(std::min<double>(t, duration));
  // Looping wraps: 12 s with a duration of 5 gives 12 - 2 * 5 = 2.
  return static_cast<float>(t - std::floor(t / duration) * duration);
}

void ParticleSystem::Spawn(int count) {
  for (int i = 0; i < count && static_cast<int>(deaths_.size()) < maxParticles; ++i)
    deaths_.push_back(clock_ + startLifetime);  // same lifetime for all: stays ascending
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) {
    // Forces a restart: PlaySelf would ignore a playing system and merely resume a paused one.
    state_ = State::Stopped;
    PlaySelf();
  }
}

void ParticleSystem::OnDisable() {
  state_ = State::Stopped;
  emitting_ = false;
  deaths_.clear();
}

void ParticleSystem::Update() {
  if (state_ == State::Paused) return;
  Clock& c = Runtime::Get().clock();
  double dt = (useUnscaledTime ? c.unscaledDeltaTime() : c.deltaTime()) * static_cast<double>(simulationSpeed);
  if (dt > 0) Simulate(dt);
}

void ParticleSystem::Simulate(double dt) {
  clock_ += dt;
  while (!deaths_.empty() && deaths_.front() <= clock_ + kSlack) deaths_.pop_front();

  if (state_ == State::Playing && emitting_) {
    double before = elapsed_ - startDelay;
    elapsed_ += dt;
    double after = elapsed_ - startDelay;
    if (after > 0) {
      // A step that crosses the start delay emits only for the part after it: delay 1 and elapsed_
      // going from 0.75 to 1.25 give from 0 to 0.25.
      double from = std::max(0.0, before);
      double to = after;
      if (!loop) to = std::min<double>(to, duration);
      if (to > from) {
        pendingRate_ += (to - from) * rateOverTime;
        // The fraction carries over: at rate 10 and steps of 0.0625 s, 0.625 yields nothing, then
        // 1.25 yields one and leaves 0.25.
        int n = static_cast<int>(std::floor(pendingRate_ + kSlack));
        pendingRate_ -= n;
        Spawn(n);
        for (const Vector2& b : bursts) {
          double at = b.x;
          if (duration <= 0 || at > duration) continue;
          // Every cycle whose burst time falls in (from, to] (with slack on both ends, so a time
          // that lands on a step boundary counts once); the first step also takes `from`.
          bool opening = before <= 0;
          // k numbers the cycles; without looping it is 0 alone. With duration 5 and a burst at 1,
          // a step from 5.5 to 6.5 gives kMin = floor(0.9) + 1 = 1 and kMax = floor(1.1) = 1,
          // firing once at t = 6.
          double kMin = 0, kMax = 0;
          if (loop) {
            kMin =
                opening ? std::ceil((from - at) / duration - kSlack) : std::floor((from + kSlack - at) / duration) + 1;
            kMax = std::floor((to - at + kSlack) / duration);
          }
          for (double k = std::max(kMin, 0.0); k <= kMax; ++k) {
            double t = at + k * duration;
            bool inside = (opening ? t >= from - kSlack : t > from + kSlack) && t <= to + kSlack;
            if (inside) Spawn(static_cast<int>(b.y));
          }
        }
      }
      if (!loop && after >= duration - kSlack) emitting_ = false;
    }
  }
  // A system that has played out stops by itself.
  if (state_ == State::Playing && !emitting_ && deaths_.empty()) state_ = State::Stopped;
}

}  // namespace engine
