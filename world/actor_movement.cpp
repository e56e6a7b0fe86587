// The actor's movement intents and its movement step.
#include "core/engine_extensions.h"
#include "engine/navigation/steering.h"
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
// A destination closer than this is reached.
constexpr float kArrived = 0.05f;
// The steering agent plans again only for a destination that moved farther than this.
constexpr float kReplanDistance = 0.5f;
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

void Actor::ClearSteeringPath() {
  if (engine::navigation::SteeringAgent* agent = steering_.Get()) agent->ClearPath();
}

void Actor::StopSteeringAt(const Vector3& position, const Quaternion& rotation) {
  engine::navigation::SteeringAgent* agent = steering_.Get();
  if (!agent) return;
  destination_.reset();
  agent->Stop();
  agent->SetPosition(position);
  agent->SetRotation(rotation);
}

Vector3 Actor::Steer(Dynamo& d, float dt, float maxTurn) {
  // A steering agent destroyed by later screens counts as none.
  engine::navigation::SteeringAgent* agent = steering_.Get();
  if (!agent) return Vector3(0);
  if (reapplySteering_) {
    agent->maxSpeed = speed_;
    agent->maxAcceleration = speed_;
    agent->slowdownTime = 1;
    agent->slowWhenNotFacingTarget = true;
    agent->rotationSpeed = turnSpeed_;
    reapplySteering_ = false;
  }
  Vector3 position = d.Position();
  agent->SetPosition(position);
  agent->SetRotation(d.Rotation());
  if (destination_ && glm::distance(position, *destination_) < kArrived) destination_.reset();
  if (destination_) {
    agent->canMove = false;
    // Off the ground or busy: the destination waits.
    if (!d.Grounded() || !IsMobile()) return Vector3(0);
    if (!agent->hasDestination() || glm::distance(agent->destination(), *destination_) > kReplanDistance)
      agent->SetDestination(*destination_);
    agent->replan = engine::navigation::SteeringAgent::Replan::Dynamic;
    Vector3 next;
    Quaternion rotation;
    agent->MovementUpdate(dt, next, rotation);
    // The agent's turn is taken also when it proposes no move: one that will not walk while
    // facing away from its next corner turns on the spot until it faces it.
    d.SetRotation(rotation);
    if (!(glm::distance(next, position) > kSmallest)) return Vector3(0);
    Vector3 velocity = (next - position) / dt;
    return glm::normalize(velocity) * std::min(glm::length(velocity), speed_);
  }
  if (lookAt_) {
    Vector3 forward = TurnToward(d.Forward(), *lookAt_, maxTurn);
    d.SetRotation(engine::math::LookRotation(forward, engine::math::kUp));
  } else {
    agent->Stop();
  }
  return Vector3(0);
}

}  // namespace moxa
