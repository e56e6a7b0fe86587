/*
 * Shakes an object by adding decaying sine offsets to its local transform. ShakeOnce queues a
 * shake, Update advances and sums them all around the stored rest pose, and the pose is restored
 * when the last one ends. OnEnable and OnDisable maintain the shared reference that Instance
 * returns.
 */
#include "engine/camera_shaker.h"

#include "engine/reflection.h"
#include "engine/type_registrations.h"
#include "engine/runtime.h"
#include "engine/transform.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
Ref<CameraShaker>& Current() {
  static auto* current = new Ref<CameraShaker>();  // lives for the process
  return *current;
}

// How loud a shake is now: rising over its fade-in, then falling over its fade-out.
float Amplitude(const CameraShaker::Shake& s) {
  // A zero fadeIn skips this branch, which also avoids dividing by it.
  if (s.elapsed < s.fadeIn) return s.elapsed / s.fadeIn;
  if (s.fadeOut <= 0) return 0;
  // With fadeIn 0.1 and fadeOut 0.4, an elapsed time of 0.3 gives 1 - 0.2 / 0.4 = 0.5.
  return std::max(0.0f, 1 - (s.elapsed - s.fadeIn) / s.fadeOut);
}
}  // namespace

CameraShaker* CameraShaker::Instance() { return Current().Get(); }

void CameraShaker::ShakeOnce(float magnitude, float roughness, float fadeIn, float fadeOut) {
  // Only while nothing shakes is the transform at rest; later its pose includes an offset.
  if (shakes_.empty()) {
    restPosition_ = transform()->localPosition;
    restRotation_ = transform()->localRotation;
  }
  Shake s;
  s.magnitude = magnitude;
  s.roughness = roughness;
  s.fadeIn = std::max(0.0f, fadeIn);
  s.fadeOut = std::max(0.0f, fadeOut);
  s.tick = static_cast<float>(shakes_.size()) * 17.0f;  // shakes side by side wobble apart
  shakes_.push_back(s);
}

void CameraShaker::OnEnable() { Current() = Ref<CameraShaker>(this); }

void CameraShaker::OnDisable() {
  // An older shaker being disabled must not clear a newer one.
  if (Current().Get() == this) Current() = Ref<CameraShaker>();
}

void CameraShaker::Update() {
  if (shakes_.empty()) return;
  float dt = Time::deltaTime();
  Vector3 sum(0);
  for (Shake& s : shakes_) {
    s.elapsed += dt;
    s.tick += dt * s.roughness;
    float a = Amplitude(s) * s.magnitude;
    sum += a * Vector3(std::sin(s.tick * 1.13f), std::sin(s.tick * 0.91f + 2.1f), std::sin(s.tick * 1.37f + 4.2f));
  }
  // Amplitude is also 0 at the very start of a fade-in, so the elapsed test keeps such a shake
  // alive.
  std::erase_if(shakes_, [](const Shake& s) { return s.elapsed >= s.fadeIn && Amplitude(s) <= 0; });
  Transform* t = transform();
  if (shakes_.empty()) {
    t->localPosition = restPosition_;
    t->localRotation = restRotation_;
    return;
  }
  t->localPosition = restPosition_ + sum * positionInfluence;
  t->localRotation = restRotation_ * math::Euler(sum * rotationInfluence);
}

void RegisterShakerTypes(TypeRegistry& r) {
  r.Register<CameraShaker>()
      .Field("positionInfluence", &CameraShaker::positionInfluence)
      .Field("rotationInfluence", &CameraShaker::rotationInfluence);
}

}  // namespace engine
