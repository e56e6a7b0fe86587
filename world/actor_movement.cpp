// The actor's movement intents and its movement step.
#include "core/engine_extensions.h"
#include "world/actor.h"
#include "world/dynamo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace moxa {

namespace {

using engine::Quaternion;
using engine::Vector3;

constexpr float kSmallest = std::numeric_limits<float>::denorm_min();
// A new destination this close to the current one changes nothing.
constexpr float kSameDestination = 0.01f;
// Moves this short have no direction.
constexpr float kNoMove = 1e-5f;
constexpr float kDegToRad = 3.14159265358979f / 180;

// `from` turned toward the direction of `to` by at most maxRadians, its length kept.
Vector3 TurnToward(const Vector3& from, const Vector3& to, float maxRadians) {
  Vector3 b = engine::math::Normalized(to);
  float length = glm::length(from);
  if (length <= kNoMove) return b;
  if (b == Vector3(0)) return from;
  Vector3 a = from / length;
  float angle = std::acos(std::clamp(glm::dot(a, b), -1.0f, 1.0f));
  if (angle <= maxRadians) return b * length;
  Vector3 axis = glm::cross(a, b);
  if (glm::length(axis) <= kNoMove) {
    // Opposite directions: turn about the vertical (about an axis across for a vertical one).
    axis = std::fabs(a.y) < 0.999f ? engine::math::kUp : glm::cross(a, engine::math::kRight);
  }
  return glm::angleAxis(maxRadians, glm::normalize(axis)) * a * length;
}

}  // namespace

void Actor::SetMotionVector(const Vector3& v) {
  if (!(glm::distance(v, motionVector_) > kSmallest)) return;
  motionVector_ = v;
  SetDestination(std::nullopt);
}

void Actor::SetDestination(const std::optional<Vector3>& v) {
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

void Actor::SetCanPushRigidBodies(bool value) {
  if (Dynamo* d = dynamo_.Get()) d->SetCanPushRigidBodies(value);
}

void Actor::AddImpulse(Impulse::Modes mode, const Vector3& velocity, float duration) {
  if (GetProperty<double>(kWeight) > 1) return;
  impulses_.push_back(Impulse{mode, velocity, duration});
}

void Actor::DiscardMovement() {
  SetDestination(std::nullopt);
  lookAt_.reset();
  ClearSteeringPath();
}

void Actor::ClearSteeringPath() {}

void Actor::StopSteeringAt(const Vector3&, const Quaternion&) {}

void Actor::MovementStep(float dt) {
  Dynamo* d = dynamo_.Get();
  // A driverless actor has nothing to move.
  if (!d || suspended_ || !(dt > 0)) return;

  // Impulses: forces change the latent velocity once, continuous pushes add for their time.
  Vector3 pushed(0);
  for (std::size_t i = 0; i < impulses_.size();) {
    Impulse& impulse = impulses_[i];
    if (impulse.Mode == Impulse::Modes::Force) {
      d->SetGrounded(false);
      latentVelocity_ += impulse.Velocity;
      impulses_.erase(impulses_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (impulse.Mode == Impulse::Modes::Continuous) {
      // The last step of a push counts only the part of the step that was left.
      pushed += impulse.Velocity * std::min(impulse.TTL / dt, 1.0f);
      impulse.TTL -= dt;
      if (!(impulse.TTL >= kSmallest)) {
        impulses_.erase(impulses_.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
    }
    ++i;
  }

  if (d->Grounded())
    latentVelocity_ = Vector3(0);
  else
    latentVelocity_ += gravity_ * dt;

  Vector3 walk(0);
  float turn = turnSpeed_ * kDegToRad * dt;
  if (glm::length(motionVector_) > 0) {
    if (IsMobile()) {
      lookAt_.reset();
      Vector3 forward = TurnToward(d->Forward(), motionVector_, turn);
      d->SetForward(forward);
      walk = engine::math::Normalized(motionVector_) * speed_ * std::max(glm::dot(forward, motionVector_), 0.0f);
    }
  } else if (path_ && !path_->Empty()) {
    FollowPath(*d, dt);
  } else {
    walk = Steer(*d, dt, turn);
  }

  d->SetVelocity(pushed + latentVelocity_ + walk);

  if (engine::Animator* a = animator_.Get()) {
    if (d->Grounded()) {
      a->SetBool(kToss, false);
      float w = path_ && !path_->Empty() ? speed_ : glm::length(walk);
      a->SetFloat(kSpeed, w);
      // A controller without a walking basis gets no multiplier rather than an endless one.
      float basis = a->GetFloat(kWalkSpeedBasis);
      if (basis > 0) a->SetFloat(kWalkMultiplier, w / basis);
    } else {
      a->SetBool(kToss, true);
      a->SetFloat(kSpeed, 0);
    }
  }
}

void Actor::FollowPath(Dynamo& d, float dt) {
  engine::Transform* holder = transform();
  float left = speed_ * dt;
  Vector3 position = holder->position();
  Vector3 direction = holder->forward();
  while (left > 0 && !path_->Empty()) {
    Vector3 toNext = path_->Front() - position;
    float distance = glm::length(toNext);
    Vector3 move;
    if (left >= distance) {
      path_->PopFront();
      left -= distance;
      move = toNext;
    } else {
      move = (distance <= kNoMove ? Vector3(0) : toNext / distance) * left;
      left = 0;
    }
    direction = engine::math::Normalized(move);
    position += move;
  }
  // A last move too short for a direction keeps the driver's rotation.
  Quaternion rotation = QuaternionExtension::FromToRotation(front_, direction, rotationConstraint_);
  d.Teleport(position, QuaternionExtension::IsZero(rotation) ? d.Rotation() : rotation);
}

Vector3 Actor::Steer(Dynamo&, float, float) { return Vector3(0); }

}  // namespace moxa
