#pragma once
// The camera shaker: shakes of a magnitude and a roughness (how fast the shake wobbles) that
// fade in and out, summed into an offset of its object's local position and rotation around
// where the object rested when the first of them began. Scaled time, like the camera it moves.
//
//   if (auto* shaker = engine::CameraShaker::Instance()) shaker->ShakeOnce(2, 1000, 0.1f, 0.1f);
#include "engine/component.h"
#include "engine/math.h"

#include <vector>

namespace engine {

class CameraShaker : public Component {
  ENGINE_COMPONENT(CameraShaker)
 public:
  struct Shake {
    float magnitude = 0;
    float roughness = 0;
    float fadeIn = 0;
    float fadeOut = 0;
    float elapsed = 0;  // seconds since the shake began
    float tick = 0;     // where the wobble is
  };

  CameraShaker() = default;
  // A copy has the settings and no shake.
  CameraShaker(const CameraShaker& o)
      : Component(o), positionInfluence(o.positionInfluence), rotationInfluence(o.rotationInfluence) {}

  Vector3 positionInfluence{0.15f};
  Vector3 rotationInfluence{1};  // degrees per unit of magnitude

  // The shaker enabled last that is still enabled; null when none is.
  static CameraShaker* Instance();

  void ShakeOnce(float magnitude, float roughness, float fadeIn, float fadeOut);
  const std::vector<Shake>& shakes() const { return shakes_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  std::vector<Shake> shakes_;
  Vector3 restPosition_{0};
  Quaternion restRotation_{1, 0, 0, 0};
};

}  // namespace engine
