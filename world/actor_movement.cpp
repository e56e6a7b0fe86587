// The actor's movement intents and its movement step.
#include "world/actor.h"

#include <limits>

namespace moxa {

namespace {
constexpr float kSmallest = std::numeric_limits<float>::denorm_min();
// A new destination this close to the current one changes nothing.
constexpr float kSameDestination = 0.01f;
}  // namespace

void Actor::SetMotionVector(const engine::Vector3& v) {
  if (!(glm::distance(v, motionVector_) > kSmallest)) return;
  motionVector_ = v;
  SetDestination(std::nullopt);
}

void Actor::SetDestination(const std::optional<engine::Vector3>& v) {
  if (destination_ && v && glm::distance(*destination_, *v) < kSameDestination) return;
  destination_ = v;
  if (v)
    path_.reset();
  else
    ClearSteeringPath();
}

void Actor::SetPath(WaypointsPtr path) {
  path_ = std::move(path);
  if (path_) destination_.reset();
}

void Actor::SetSpeed(float speed) {
  if (speed == speed_) return;
  speed_ = speed;
  reapplySteering_ = true;
}

void Actor::SetTurnSpeed(float degreesPerSecond) {
  turnSpeed_ = degreesPerSecond;
  reapplySteering_ = true;
}

void Actor::AddImpulse(Impulse::Modes mode, const engine::Vector3& velocity, float duration) {
  if (GetProperty<double>(kWeight) > 1) return;
  impulses_.push_back(Impulse{mode, velocity, duration});
}

void Actor::DiscardMovement() {
  SetDestination(std::nullopt);
  lookAt_.reset();
  ClearSteeringPath();
}

bool Actor::HasDriver() const { return false; }
void Actor::SetDriverEnabled(bool) {}
void Actor::SetAvoidanceEnabled(bool) {}
void Actor::ClearSteeringPath() {}

void Actor::MovementStep(float) {
  // A driverless actor has nothing to move.
  if (!HasDriver() || suspended_) return;
}

}  // namespace moxa
