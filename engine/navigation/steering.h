#pragma once
// The navigation components of a scene:
//
//   PathFinder           holds the scene's navigation world (nav_world.h), computes its queued
//                        path requests each frame, or starts `threadCount` workers for them.
//   PathSeeker           on an agent's object: which world its paths come from (one set with
//                        SetWorld, else the first active PathFinder of the loaded scenes).
//   SteeringAgent        plans a corridor to its destination and proposes, for a time step,
//                        the next position and rotation (MovementUpdate); it never moves its
//                        object: its position and rotation are set from outside.
//   AvoidanceSimulator   one per scene: the agents that avoid each other.
//   AvoidanceAgent       on an agent's object: while enabled, its steering agent's velocity is
//                        bent round the other agents of the first simulator of the loaded scenes.
//
// Steering, per MovementUpdate(dt):
//   - re-planning: Off plans nothing by itself; Dynamic plans when there is no path and again
//     whenever the destination moves;
//   - the wanted speed is maxSpeed, falling linearly in time to 0 over the last slowdownTime
//     seconds before the end (a constant deceleration, so the end is reached); not facing the
//     next corner scales it by max(0, cos angle) when slowWhenNotFacingTarget;
//   - the velocity changes toward the wanted one by at most maxAcceleration x dt;
//   - the rotation turns toward the direction of motion by at most rotationSpeed x dt degrees.
// Motion is horizontal: the proposed position keeps the agent's height, which the mover owns.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::navigation {

class NavWorld;
class PathFinder;

// The PathFinder an agent found in the loaded scenes, looked for again (at most once a frame)
// when there is none or it has gone.
struct FoundPathFinder {
  Ref<PathFinder> finder;
  std::int64_t searchedFrame = -1;
  NavWorld* world();
};

class PathFinder : public Component {
  ENGINE_COMPONENT(PathFinder)
 public:
  PathFinder();
  PathFinder(const PathFinder& other);
  ~PathFinder() override;

  int threadCount = 0;
  NavWorld& world() { return *world_; }
  static PathFinder* FindInScenes();

 protected:
  void Awake() override;
  void Update() override;

 private:
  std::unique_ptr<NavWorld> world_;
};

class PathSeeker : public Component {
  ENGINE_COMPONENT(PathSeeker)
 public:
  bool WantsUpdate() const override { return false; }
  void SetWorld(NavWorld* world) { world_ = world; }
  // The world set, else the first active PathFinder's (found once, again when it is gone); null
  // without either.
  NavWorld* world() const;

 private:
  NavWorld* world_ = nullptr;
  mutable FoundPathFinder found_;
};

class AvoidanceAgent;

class SteeringAgent : public Component {
  ENGINE_COMPONENT(SteeringAgent)
 public:
  enum class Replan { Off, Dynamic };
  // Within this of the end the agent has arrived.
  static constexpr float kArrived = 0.01f;

  SteeringAgent();
  SteeringAgent(const SteeringAgent& other);
  ~SteeringAgent() override;
  bool WantsUpdate() const override { return false; }

  float maxSpeed = 5;
  float maxAcceleration = 100;
  float slowdownTime = 0;  // seconds
  bool slowWhenNotFacingTarget = false;
  float rotationSpeed = 360;  // degrees per second
  float radius = 0.5f;
  // Kept for the code that drives the agent; it never moves its object itself.
  bool canMove = false;
  Replan replan = Replan::Off;

  // The agent's own record of where it is, set from outside (it starts at the object's pose).
  const Vector3& position() const { return position_; }
  void SetPosition(const Vector3& value) { position_ = value; }
  const Quaternion& rotation() const { return rotation_; }
  void SetRotation(const Quaternion& value) { rotation_ = value; }
  const Vector3& velocity() const { return velocity_; }

  bool hasDestination() const { return hasDestination_; }
  const Vector3& destination() const { return destination_; }
  void SetDestination(const Vector3& value);
  // Plans a corridor from the position to the destination now; false when there is none.
  bool SearchPath();
  bool hasPath() const;
  // Distance left along the corridor's corners (0 without a path).
  float remainingDistance() const;
  bool reachedEnd() const;

  // The position and rotation the agent proposes after `dt`; nothing is moved.
  void MovementUpdate(float dt, Vector3& nextPosition, Quaternion& nextRotation);
  // Stops: no motion of its own, no re-planning, no path.
  void Stop();
  void ClearPath();

 protected:
  void Awake() override;

 private:
  struct Corridor;
  NavWorld* World() const;
  std::unique_ptr<Corridor> corridor_;
  mutable FoundPathFinder found_;  // without a seeker
  // Asked for in every movement update.
  CachedComponent<PathSeeker> seeker_;
  CachedComponent<AvoidanceAgent> avoidance_;
  Vector3 position_{0};
  Quaternion rotation_{1, 0, 0, 0};
  Vector3 velocity_{0};
  Vector3 destination_{0};
  Vector3 plannedFor_{0};
  std::uint64_t plannedOn_ = 0;  // the mesh's revision the corridor was planned on
  bool hasDestination_ = false;
};

class AvoidanceSimulator : public Component {
  ENGINE_COMPONENT(AvoidanceSimulator)
 public:
  AvoidanceSimulator();
  AvoidanceSimulator(const AvoidanceSimulator& other);
  ~AvoidanceSimulator() override;
  bool WantsUpdate() const override { return false; }

  // How far ahead (seconds) agents look for each other, and how many neighbours count.
  float horizonTime = 2.5f;
  int maxNeighbours = 6;

  static AvoidanceSimulator* FindInScenes();
  // The velocity `agent` should take instead of `desired`, given the others' last velocities.
  Vector3 Avoid(const AvoidanceAgent& agent, const Vector3& position, const Vector3& velocity, const Vector3& desired,
                float maxSpeed);
  void Add(AvoidanceAgent& agent);
  void Remove(AvoidanceAgent& agent);

 protected:
  // Takes in the agents already enabled, and lets them all go when disabled.
  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Query;
  std::unique_ptr<Query> query_;
  std::vector<AvoidanceAgent*> agents_;
};

class AvoidanceAgent : public Component {
  ENGINE_COMPONENT(AvoidanceAgent)
 public:
  AvoidanceAgent() = default;
  AvoidanceAgent(const AvoidanceAgent& other) : Component(other), radius(other.radius) {}
  ~AvoidanceAgent() override;
  bool WantsUpdate() const override { return false; }

  float radius = 0.5f;
  AvoidanceSimulator* simulator() const { return simulator_; }
  // What the others see of it: set by its steering agent at each update.
  Vector3 position{0};
  Vector3 velocity{0};
  Vector3 desiredVelocity{0};

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AvoidanceSimulator;
  AvoidanceSimulator* simulator_ = nullptr;
};

}  // namespace engine::navigation
