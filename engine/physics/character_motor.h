#pragma once
// The kinematic character motor: moves an upright capsule through the collision world once per
// fixed step, by sweeping it (collide and slide), never by simulating forces. A controller
// (CharacterController) is asked for the rotation and the velocity in every step; the motor
// climbs steps, stands on slopes up to a stable angle, keeps to ledges within a distance and
// sticks to the ground when walking down, unless forced off the ground for a while.
//
// One step of `dt`, in this order:
//   1. controller BeforeCharacterUpdate;
//   2. depenetration: while the capsule overlaps something it may touch (at most
//      kMaxDecollisionIterations times), it is pushed out of the deepest overlap;
//   3. ground probe, unless forced off the ground: the capsule is swept down by
//      max(radius, maxStepHeight) when it stood stably in the last step (so it follows the
//      ground down steps and slopes), else by 2 x kSkinWidth. Ground whose normal is within
//      maxStableSlopeAngle of up is stable. A contact on an edge is a ledge: judged by the
//      surface on the inner side, stable while the capsule's axis is at most
//      maxStableDistanceFromLedge past the edge, and not while moving off the ledge faster
//      than maxVelocityForLedgeSnap. On stable ground the capsule is snapped onto it;
//      controller OnGroundHit, then PostGroundingUpdate;
//   4. controller UpdateRotation, then UpdateVelocity; the rotation is taken at once;
//   5. movement of velocity x dt in at most kMaxMovementIterations sweeps: on stable ground
//      the move follows the ground's plane; each obstruction (controller OnMovementHit)
//      either is climbed (an unstable one at most maxStepHeight high with stable ground on
//      top, while on the ground) or slid along (on the ground, walls are slid along
//      horizontally; in the air, along the surface), keeping kSkinWidth away;
//   6. the transform takes the new pose; controller AfterCharacterUpdate.
// Colliders the motor touches: not triggers, not on its own object, allowed by the layer
// matrix for the capsule's layer (PhysicsWorld::CanTouch) and valid for the controller.
//
// The motor's capsule is the CapsuleCollider of its object (added when missing), so queries
// and other motors see it. Placement (SetPosition, SetRotation) takes effect at once, in the
// transform and the world: nothing is interpolated between steps in this engine.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/math.h"
#include "engine/object.h"

namespace engine::physics {

class Collider;
class CapsuleCollider;
class PhysicsWorld;
class MotorQueries;

// How stable the ground (or an obstruction) is where the capsule touches it.
struct HitStabilityReport {
  bool isStable = false;
  bool ledgeDetected = false;
  bool isOnEmptySideOfLedge = false;
  float distanceFromLedge = 0;
  bool isMovingTowardsEmptySideOfLedge = false;
  Vector3 innerNormal{0};
  Vector3 outerNormal{0};
  bool validStepDetected = false;
};

struct GroundingReport {
  bool foundAnyGround = false;
  bool isStableOnGround = false;
  bool snappingPrevented = false;
  Vector3 groundNormal{0, 1, 0};
  Vector3 groundPoint{0};
  Ref<Collider> groundCollider;
};

// What a motor asks of the code that drives it. The first two are asked in every step; the
// rest are told what happens and may be left alone.
class CharacterController {
 public:
  virtual ~CharacterController() = default;
  virtual void UpdateRotation(Quaternion& currentRotation, float dt) = 0;
  virtual void UpdateVelocity(Vector3& currentVelocity, float dt) = 0;
  virtual void BeforeCharacterUpdate(float /*dt*/) {}
  virtual void PostGroundingUpdate(float /*dt*/) {}
  virtual void AfterCharacterUpdate(float /*dt*/) {}
  virtual bool IsColliderValidForCollisions(const Collider& /*collider*/) { return true; }
  virtual void OnGroundHit(const Collider& /*collider*/, const Vector3& /*normal*/, const Vector3& /*point*/,
                           HitStabilityReport& /*report*/) {}
  virtual void OnMovementHit(const Collider& /*collider*/, const Vector3& /*normal*/, const Vector3& /*point*/,
                             HitStabilityReport& /*report*/) {}
  virtual void ProcessHitStabilityReport(const Collider& /*collider*/, const Vector3& /*normal*/,
                                         const Vector3& /*point*/, const Vector3& /*atPosition*/,
                                         const Quaternion& /*atRotation*/, HitStabilityReport& /*report*/) {}
  // Told of each collider the capsule had to be pushed out of.
  virtual void OnDiscreteCollisionDetected(const Collider& /*collider*/) {}
};

class CharacterMotor : public Component {
  ENGINE_COMPONENT(CharacterMotor)
 public:
  // Gap kept between the capsule and what it slides along.
  static constexpr float kSkinWidth = 0.01f;
  static constexpr int kMaxMovementIterations = 5;
  static constexpr int kMaxDecollisionIterations = 4;

  CharacterMotor() = default;
  CharacterMotor(const CharacterMotor& other);
  ~CharacterMotor() override;
  bool WantsUpdate() const override { return false; }

  float maxStepHeight = 0.5f;
  float maxStableSlopeAngle = 60;  // degrees
  float maxStableDistanceFromLedge = 0.5f;
  float maxVelocityForLedgeSnap = 0;
  bool stepHandling = true;
  bool ledgeHandling = true;
  // Whether the capsule of another motor is ground to stand on.
  bool stableOnOtherCharacters = true;

  // Not owned; the motor does not move without one.
  CharacterController* controller = nullptr;

  CapsuleCollider* capsule() const;
  float capsuleRadius() const;
  float capsuleHeight() const;
  float capsuleYOffset() const;
  // The capsule: radius, total height, and height of its centre above the object's origin.
  void SetCapsuleDimensions(float radius, float height, float yOffset);

  const Vector3& transientPosition() const { return position_; }
  const Quaternion& transientRotation() const { return rotation_; }
  Vector3 characterForward() const { return rotation_ * math::kForward; }
  Vector3 characterUp() const { return rotation_ * math::kUp; }
  // The velocity of the last step, as the controller gave it.
  const Vector3& baseVelocity() const { return velocity_; }
  const GroundingReport& groundingStatus() const { return grounding_; }
  const GroundingReport& lastGroundingStatus() const { return lastGrounding_; }
  void SetGroundingStatus(const GroundingReport& report) { grounding_ = report; }

  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);

  // No ground probing for `seconds` of fixed steps (or `steps` fixed steps): not grounded.
  void ForceUnground(float seconds = 0.1f);
  void ForceUngroundForSteps(int steps);
  bool MustUnground() const { return ungroundTime_ > 0 || ungroundSteps_ > 0; }

  // Sweeps the capsule down from `position` (rotated `rotation`) over `distance`; when it finds
  // ground, `position` moves onto it. `report` says what was found. Works whether or not the
  // motor is in a world; without one it finds nothing.
  bool ProbeGround(Vector3& position, const Quaternion& rotation, float distance, GroundingReport& report);

  // One fixed step (called by the world).
  void Simulate(float dt);
  // The world the motor moves in while enabled.
  PhysicsWorld* world() const { return world_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Place(const Vector3& position, const Quaternion& rotation);
  void Depenetrate(MotorQueries& q);
  void Probe(MotorQueries& q, Vector3& position, float distance, const Vector3& velocity, GroundingReport& report);
  HitStabilityReport Evaluate(MotorQueries& q, const Collider& collider, const Vector3& point, const Vector3& normal,
                              const Vector3& position, const Vector3& velocity);
  bool TryStep(MotorQueries& q, const Vector3& from, const Vector3& move, Vector3& landed);
  void Move(MotorQueries& q, const Vector3& displacement);
  bool IsStableNormal(const Vector3& normal) const;

  PhysicsWorld* world_ = nullptr;
  CachedComponent<CapsuleCollider> capsule_;  // asked for several times per step
  Vector3 position_{0};
  Quaternion rotation_{1, 0, 0, 0};
  Vector3 velocity_{0};
  GroundingReport grounding_;
  GroundingReport lastGrounding_;
  float ungroundTime_ = 0;
  int ungroundSteps_ = 0;
};

}  // namespace engine::physics
