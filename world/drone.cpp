/*
 * Flies a drone along a list of waypoints and takes it out of the world again. Each Update runs
 * the behaviour function, then the trajectory function, then Move, so both functions can change
 * the path before this frame's travel is spent on it. Despawn sets despawning_, which stops this
 * cycle at its next check, and leaves the object to a routine or a delayed destroy. OnSpawned
 * clears that flag and both functions, so a reused drone needs them set after the spawn. path_ is
 * never null, and the methods use it unchecked.
 */
#include "world/drone.h"

#include "core/engine_extensions.h"
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/particles.h"
#include "engine/rendering.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "world/fx.h"
#include "world/layers.h"

#include <exception>
#include <limits>
#include <stdexcept>

namespace moxa {

namespace {

constexpr float kSmallest = std::numeric_limits<float>::denorm_min();
// Moves this short have no direction.
constexpr float kNoMove = 1e-5f;

// Every effect on the object and below it stops at once: particles stop and clear, a renderer
// without particles is switched off.
void StopEffects(engine::GameObject& obj) {
  // Particles are tested first: an object with both has them cleared and its renderer left
  // enabled. The recursion below reaches the children.
  if (auto* p = obj.GetComponent<engine::ParticleSystem>())
    p->Stop(false, engine::ParticleStopBehavior::StopEmittingAndClear);
  else if (auto* r = obj.GetComponent<engine::Renderer>())
    r->SetEnabled(false);
  engine::Transform* t = obj.transform();
  for (int i = 0; i < t->childCount(); ++i) StopEffects(*t->GetChild(i)->gameObject());
}

// The shortest rotation taking one direction to the other.
engine::Quaternion Turning(const engine::Vector3& from, const engine::Vector3& to) {
  engine::Vector3 a = engine::math::Normalized(from), b = engine::math::Normalized(to);
  float d = glm::dot(a, b);
  if (d > 0.999999f) return engine::Quaternion(1, 0, 0, 0);
  // Opposite directions make both 1 + d and the cross product vanish, so some perpendicular axis
  // is chosen for the half turn. A direction along up gives no cross product with up and uses
  // right instead.
  if (d < -0.999999f) {
    engine::Vector3 axis = glm::cross(a, engine::math::kUp);
    if (glm::length(axis) < 1e-6f) axis = glm::cross(a, engine::math::kRight);
    return glm::angleAxis(3.14159265358979f, glm::normalize(axis));
  }
  engine::Vector3 axis = glm::cross(a, b);
  // For unit vectors, (1 + dot, cross) is the wanted rotation up to its length. From (0,0,1) to
  // (1,0,0) the dot is 0 and the cross (0,1,0), so (1, 0,1,0) normalises to about (0.707,
  // 0,0.707,0), a quarter turn about y.
  return glm::normalize(engine::Quaternion(1 + d, axis.x, axis.y, axis.z));
}

}  // namespace

Drone::Drone() : path_(std::make_shared<Waypoints>()) {}

// The functions and despawning_ are left at their defaults, so a copy of a vanishing drone starts
// out flying.
Drone::Drone(const Drone& other)
    : Agent(other),
      AutoDespawn(other.AutoDespawn),
      path_(std::make_shared<Waypoints>()),
      speed_(other.speed_),
      front_(other.front_) {}

void Drone::Awake() {
  engine::GameObject* holder = gameObject();
  if (VizTrait* viz = holder->GetComponentInChildren<VizTrait>(true)) {
    front_ = viz->front;
    holder->transform()->localScale = engine::Vector3(viz->scale);
  } else {
    front_ = engine::Vector3(0, 0, 1);
  }
  TransformExtension::MoveToLayer(*holder->transform(), static_cast<int>(moxa::Layer::Drone));
}

void Drone::SetBehavior(BehaviorDelegate fn) {
  if (!fn) throw std::invalid_argument("Behavior takes a function, got nil");
  behaviorFn_ = std::move(fn);
}

void Drone::SetTrajectory(TrajectoryDelegate fn) {
  if (!fn) throw std::invalid_argument("Trajectory takes a function, got nil");
  trajectoryFn_ = std::move(fn);
}

void Drone::SetPath(WaypointsPtr path) { path_ = path ? std::move(path) : std::make_shared<Waypoints>(); }

void Drone::ShiftPath(const engine::Vector3& delta) {
  // Edits the list in place, so other holders of the same path see the shift.
  for (engine::Vector3& p : path_->Points()) p += delta;
}

engine::Vector3 Drone::Destination() const { return path_->Empty() ? transform()->position() : path_->Back(); }

void Drone::Update() {
  if (despawning_) return;
  const float t = engine::Runtime::Get().clock().deltaTime();
  try {
    // Kept across the calls: a function may replace itself.
    if (BehaviorDelegate fn = behaviorFn_) fn(this, t);
    if (despawning_) return;
    if (TrajectoryDelegate fn = trajectoryFn_) fn(this, t);
  } catch (const std::exception& e) {
    // A function that throws costs the drone this frame's move, but it stays set and runs again
    // next frame.
    engine::Log::Errorf("<Drone.Update> {}: {}", gameObject()->name, e.what());
    return;
  }
  if (despawning_) return;
  Move(t);
  if (AutoDespawn && path_->Empty()) Despawn(false);
}

// One frame may pass several points. With 1 unit to travel and points 0.4 and 2 ahead in a line,
// the first is popped, 0.6 is left, and the drone stops 0.6 beyond it with the second still in the
// list.
void Drone::Move(float elapsed) {
  if (path_->Empty()) return;
  engine::Transform* holder = transform();
  float left = speed_ * elapsed;
  engine::Vector3 position = holder->position();
  engine::Vector3 direction = holder->forward();
  while (left > 0 && !path_->Empty()) {
    engine::Vector3 toNext = path_->Front() - position;
    float distance = glm::length(toNext);
    engine::Vector3 move;
    if (left >= distance) {
      path_->PopFront();
      left -= distance;
      move = toNext;
    } else {
      move = (distance <= kNoMove ? engine::Vector3(0) : toNext / distance) * left;
      left = 0;
    }
    // A move too short for a direction keeps the last one.
    if (glm::length(move) > kNoMove) direction = move / glm::length(move);
    position += move;
  }
  holder->SetPosition(position);
  holder->SetRotation(Turning(front_, direction));
}

// With an animator, immediate has no effect: the object goes at once if the state is missing,
// otherwise when the routine ends.
void Drone::Despawn(bool immediate) {
  despawning_ = true;
  engine::GameObject* holder = gameObject();
  engine::Animator* animator = holder->GetComponentInChildren<engine::Animator>(true);
  if (animator) {
    if (!AnimatorExtension::HasState(*animator, 0, kDisappear)) {
      engine::Destroy(holder);
      return;
    }
    animator->Play(kDisappear, 0, 0.0f);
    engine::StartRoutine(this, DestroyWhenFxInactive(animator, holder));
    return;
  }
  engine::Destroy(holder, immediate ? 0 : kFadeOut);
  StopEffects(*holder);
}

void Drone::OnSpawned() {
  DeleteProperties();
  despawning_ = false;
  behaviorFn_ = nullptr;
  trajectoryFn_ = nullptr;
}

}  // namespace moxa
