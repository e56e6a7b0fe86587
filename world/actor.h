#pragma once
// MOXA.Actor: the entity that fights, an agent (world/agent.h) on a holder object that also
// carries its movement driver, a steering agent and a local-avoidance agent, with the model
// and its animator below. The scripts hand it functions that decide what it does and steer it
// through intents; the actor supplies the frame:
//
//   tick, every frame     its time counts down; at 0 (and in the first frame) the status
//                         effects are updated, then the update and behaviour functions run,
//                         each given the period (0.1 s by default), never the measured time;
//                         at most one tick per frame, the overshoot carried over
//   movement, per fixed   intents (motion vector > path > destination > look-at direction)
//   step                  and impulses become the driver's velocity and rotation
//   Calculate(false)      any number of calls in a frame run the stat calculation once, at
//                         the end of the frame
//
// Life states Dead, Live and Suspended: Dead ends walking to a destination, switches the
// avoidance agent off at once and the driver 1 s later, and moves the holder to layer
// Suspended (9); any later state write cancels the pending switch-off. The tick runs in every
// state; Suspended stops only the movement step.
//
// Status effects (world/affix.h) are kept in creation order, aged on the tick, queried and
// trimmed by the scripts; OnAffixCreated and OnAffixDestroyed tell the HUD.
//
// Script functions are typed callbacks over Lua functions: a setter given none throws, and an
// error raised inside one propagates out of the operation that ran it.
#include "core/lua/value.h"
#include "engine/animator.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "world/affix.h"
#include "world/agent.h"
#include "world/layers.h"
#include "world/waypoints.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::navigation {
class AvoidanceAgent;
class SteeringAgent;
}  // namespace engine::navigation

namespace moxa {

class ActorSystem;
class Dynamo;

class Actor : public Agent {
  ENGINE_COMPONENT(Actor)
 public:
  enum class States { Dead = 0, Live = 1, Suspended = 2 };

  struct Impulse {
    enum class Modes { Continuous = 0, Force = 1 };
    Modes Mode = Modes::Continuous;
    engine::Vector3 Velocity{0};
    float TTL = 0;  // seconds left, for Continuous
  };

  using UpdateDelegate = std::function<void(Actor* actor, float elapsed)>;
  using CalculateDelegate = std::function<void(Actor* actor)>;
  using BooleanDelegate = std::function<bool(Actor* actor)>;

  static constexpr float kDefaultUpdatePeriod = 0.1f;
  static constexpr float kDriverOffDelay = 1.0f;
  static constexpr const char* kImmobile = "Immobile";
  static constexpr const char* kDead = "Dead";
  static constexpr const char* kMultiplier = "Multiplier";
  static constexpr const char* kWeight = "Weight";
  static constexpr const char* kToss = "Toss";
  static constexpr const char* kSpeed = "Speed";
  static constexpr const char* kWalkMultiplier = "WalkMultiplier";
  static constexpr const char* kWalkSpeedBasis = "WalkSpeedBasis";
  static constexpr std::string_view kNoClipDuration =
      "Playback duration is specified but unable to retrieve clip duration for ";

  Actor() = default;
  // A copy keeps the settings (period, layer, speeds, gravity, front), none of the run-time
  // state (scripts, effects, intents).
  Actor(const Actor& other);
  ~Actor() override;

  engine::Event<const AffixPtr&> OnAffixCreated{"MOXA.Actor.OnAffixCreated"};
  engine::Event<const AffixPtr&> OnAffixDestroyed{"MOXA.Actor.OnAffixDestroyed"};
  engine::Event<Actor*> OnDestroyed{"MOXA.Actor.OnDestroyed"};

  // ---- script functions ----
  void SetBehavior(UpdateDelegate fn);
  void SetUpdateFn(UpdateDelegate fn);
  void SetCalculateFn(CalculateDelegate fn);
  void SetIncapacitatedFn(BooleanDelegate fn);
  void SetMobilityCheckFn(BooleanDelegate fn);

  // The incapacitation test; false without one.
  bool IsIncapacitated();
  // The mobility test, or without one: the animator is not busy.
  bool IsMobile();
  // An animator whose "Immobile" is true.
  bool IsAnimatorBusy() const;

  // ---- life ----
  States State() const { return actorState_; }
  void SetState(States state);
  bool Suspended() const { return suspended_; }
  void SetSuspended(bool suspended);
  moxa::Layer Layer() const { return layer_; }
  // Writes the state again, which applies the layer (a dead actor stays on Suspended).
  void SetLayer(moxa::Layer layer);
  float UpdatePeriod() const { return updatePeriod_; }
  void SetUpdatePeriod(float seconds) { updatePeriod_ = seconds; }
  // A second script table, made empty on the first read.
  const lua::Table& EventAgents();

  // ---- pose, through the driver (the holder's without one) ----
  engine::Vector3 Position() const;
  engine::Vector3 Forward() const;
  // The driver's; 0 without one.
  float Radius() const;
  // Between the two bodies: the distance of the positions less both radii, at least 0.
  float GetDistance(const Actor& other) const;
  // Turns the driver in place; true.
  bool Orient(const engine::Quaternion& rotation);
  // Places the driver, and stops the steering agent there: no destination, no path.
  bool Teleport(const engine::Vector3& position, const engine::Quaternion& rotation);
  Dynamo* GetDynamo() const;
  // Null also once destroyed.
  engine::navigation::SteeringAgent* GetSteeringAgent() const;
  engine::navigation::AvoidanceAgent* GetAvoidanceAgent() const;

  // ---- stats and animation ----
  // Runs the stat calculation now, or once at the end of this frame.
  void Calculate(bool immediate);
  bool CalculatePending() const { return calculateScheduled_; }
  // Whether the animator's controller has a clip of that name, and its length (0 when not).
  bool GetAnimLength(const std::string& clip, float& length);
  // Plays the state from its start on layer 0; a positive duration fits the clip of the same
  // name into it through "Multiplier". Nothing while the animator is busy.
  void Play(const std::string& state, float duration);
  engine::Animator* GetAnimator() const { return animator_.Get(); }

  // ---- movement intents ----
  const engine::Vector3& MotionVector() const { return motionVector_; }
  void SetMotionVector(const engine::Vector3& v);
  const std::optional<engine::Vector3>& Destination() const { return destination_; }
  void SetDestination(const std::optional<engine::Vector3>& v);
  const WaypointsPtr& Path() const { return path_; }
  // The list itself is kept and consumed; a list also drops the destination.
  void SetPath(WaypointsPtr path);
  const std::optional<engine::Vector3>& LookAt() const { return lookAt_; }
  void SetLookAt(const std::optional<engine::Vector3>& v) { lookAt_ = v; }
  float Speed() const { return speed_; }
  void SetSpeed(float speed);
  float TurnSpeed() const { return turnSpeed_; }
  void SetTurnSpeed(float degreesPerSecond);
  const engine::Vector3& RotationConstraint() const { return rotationConstraint_; }
  void SetRotationConstraint(const engine::Vector3& axis) { rotationConstraint_ = axis; }
  void SetCanPushRigidBodies(bool value);
  const engine::Vector3& LatentVelocity() const { return latentVelocity_; }
  const std::vector<Impulse>& Impulses() const { return impulses_; }
  // Ignored when the actor's "Weight" is above 1.
  void AddImpulse(Impulse::Modes mode, const engine::Vector3& velocity, float duration);
  void DiscardMovement();

  // ---- status effects ----
  // The sandbox object of that identifier as template; null when it is no affix.
  AffixPtr CreateAffix(const std::string& identifier, lua::Table parameters, Actor* owner);
  AffixPtr CreateAffix(const AffixPtr& templ, lua::Table parameters, Actor* owner);
  bool DestroyAffix(const AffixPtr& affix);
  std::size_t GetAffixCount() const { return affixes_.size(); }
  // Throws std::out_of_range outside the list.
  const AffixPtr& GetAffix(std::size_t index) const;
  AffixPtr GetAffix(std::string_view text) const;
  const std::vector<AffixPtr>& GetAffixes() const { return affixes_; }
  // Those whose "Category" is a key of the table, in list order.
  std::vector<AffixPtr> GetAffixes(const lua::Table& categories) const;
  // The most time left among affixes whose identifier is one of the table's texts; 0 for none.
  double GetAffixTTL(const lua::Table& identifiers) const;
  double GetAffixTTLByCategory(std::string_view category) const;
  AffixPtr GetFirstAffixByCategory(std::string_view category) const;
  bool HasAffix(std::string_view text) const;
  // Any value of the list (an affix template or a text) that an attached affix matches.
  bool HasAnyAffix(const lua::Table& list) const;
  // Ends or thins the matching affixes with the least time left until at most `maximum`
  // stacks remain; the stacks left.
  std::int64_t TrimAffix(std::string_view text, std::int64_t maximum);
  void UpdateAffixes();

  // ---- steps, run by the actor system ----
  void Tick(float elapsed);
  void MovementStep(float dt);
  void RunScheduledCalculate();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class ActorSystem;
  engine::Routine DriverOffAfter(float delay);
  void SetDriverEnabled(bool enabled);
  void SetAvoidanceEnabled(bool enabled);
  void ClearSteeringPath();
  // After a teleport: no destination, and the steering agent stopped at the new pose.
  void StopSteeringAt(const engine::Vector3& position, const engine::Quaternion& rotation);
  // The path step: the driver placed along the path; no walking velocity.
  void FollowPath(Dynamo& driver, float dt);
  // The steering step toward the destination or the look-at direction; the walking velocity.
  engine::Vector3 Steer(Dynamo& driver, float dt, float maxTurn);
  // Out of the list; false when it was not in it.
  bool Unlist(const Affix* affix);
  void EndAffix(const AffixPtr& affix);

  moxa::Layer layer_ = moxa::Layer::Actor;
  bool suspended_ = false;
  float updatePeriod_ = kDefaultUpdatePeriod;
  float updateTTL_ = 0;
  engine::Vector3 gravity_{0, -12.5f, 0};
  engine::Ref<engine::Animator> animator_;
  engine::Ref<Dynamo> dynamo_;
  engine::Ref<engine::navigation::SteeringAgent> steering_;
  engine::Ref<engine::navigation::AvoidanceAgent> avoidance_;
  engine::Vector3 latentVelocity_{0};
  engine::Vector3 motionVector_{0};
  engine::Vector3 front_{0, 0, 1};
  engine::Vector3 rotationConstraint_{0, 1, 0};
  bool reapplySteering_ = true;
  float speed_ = 5;
  float turnSpeed_ = 720;
  States actorState_ = States::Live;
  std::optional<engine::Vector3> destination_;
  std::optional<engine::Vector3> lookAt_;
  WaypointsPtr path_;
  bool calculateScheduled_ = false;
  UpdateDelegate behaviorFn_;
  CalculateDelegate calculateFn_;
  BooleanDelegate incapacitatedFn_;
  BooleanDelegate mobilityCheckFn_;
  UpdateDelegate updateFn_;
  std::vector<AffixPtr> affixes_;
  std::uint64_t affixVersion_ = 0;
  std::optional<std::map<std::string, float, std::less<>>> animLengths_;
  std::vector<Impulse> impulses_;
  lua::Table eventAgents_;
  engine::RoutineId driverOff_ = 0;
  std::int32_t systemSlot_ = -1;
};

}  // namespace moxa
