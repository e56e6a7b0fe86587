#pragma once
// MOXA.Drone: a light scripted object of a battle, such as a projectile; an agent
// (world/agent.h) without driver, physics or path finding. Every frame its behaviour and
// trajectory functions run, then it moves along its path at its speed, points reached leaving
// the (shared) list, and turns its model's front to where it moved. Despawn lets it vanish: its
// "Disappear" animation plays until "FX Active" falls, or without an animator its particles stop
// and it goes at once or 5 s later. An object pool's spawn makes a disappearing drone fly again.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/pool.h"
#include "world/agent.h"
#include "world/waypoints.h"

#include <functional>

namespace moxa {

class Drone : public Agent, public engine::PoolListener {
  ENGINE_COMPONENT(Drone)
 public:
  static constexpr const char* kDisappear = "Disappear";
  static constexpr float kFadeOut = 5;

  using BehaviorDelegate = std::function<void(Drone* drone, float elapsed)>;
  using TrajectoryDelegate = std::function<void(Drone* drone, float elapsed)>;

  Drone();
  // A copy is a new drone with the same speed, front and AutoDespawn, and a path of its own.
  Drone(const Drone& other);

  // Vanish by itself once the path is used up.
  bool AutoDespawn = false;

  void SetBehavior(BehaviorDelegate fn);
  void SetTrajectory(TrajectoryDelegate fn);
  // The list itself is kept and consumed; none is an empty path.
  void SetPath(WaypointsPtr path);
  const WaypointsPtr& Path() const { return path_; }
  void SetSpeed(float speed) { speed_ = speed; }
  float Speed() const { return speed_; }
  const engine::Vector3& Front() const { return front_; }
  // Moves every remaining point by delta.
  void ShiftPath(const engine::Vector3& delta);
  // The path's last point; the drone's own position when the path is empty.
  engine::Vector3 Destination() const;
  bool HasDestination() const { return !path_->Empty(); }
  bool Despawning() const { return despawning_; }
  void Despawn(bool immediate);

  void OnSpawned() override;
  void OnDespawned() override {}

  bool WantsUpdate() const override { return true; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Move(float elapsed);

  BehaviorDelegate behaviorFn_;
  TrajectoryDelegate trajectoryFn_;
  WaypointsPtr path_;
  float speed_ = 0;
  engine::Vector3 front_{0, 0, 1};
  bool despawning_ = false;
};

}  // namespace moxa
