/*
 * Turns the velocity, facing and placement asked of an actor into motion, through one of three
 * drivers picked by class name. The two motor drivers store the velocity until the capsule motor
 * fetches it with UpdateVelocity, while SimpleDynamo adds it to the transform in Update. KCCDynamo
 * also holds its rotation back until UpdateRotation, whereas CCProDynamo writes rotation straight
 * to the motor. The motor is attached in Awake; without one, calls to it are skipped and the pose
 * getters fall back on the transform.
 */
#include "world/dynamo.h"

#include "engine/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "world/layers.h"

#include <algorithm>
#include <string>

namespace moxa {

using engine::Quaternion;
using engine::Vector3;
using engine::physics::CapsuleCollider;
using engine::physics::CharacterMotor;
using engine::physics::GroundingReport;

namespace {

// A made-up report, not the result of a probe: it lets a driver count as standing right after a
// placement or a forced grounding.
GroundingReport StableGround() {
  GroundingReport report;
  report.foundAnyGround = true;
  report.isStableOnGround = true;
  return report;
}

}  // namespace

// A capsule cannot be lower than its own diameter. Radius 0.5 gives height 2, radius 1.5 gives 3.
float OuterCapsuleHeight(float radius) { return std::max(2 * radius, 2.0f); }

// ---- Dynamo ----

Vector3 Dynamo::Forward() const { return transform()->forward(); }
Vector3 Dynamo::Position() const { return transform()->position(); }
Quaternion Dynamo::Rotation() const { return transform()->rotation(); }

// ---- MotorDynamo ----

void MotorDynamo::Awake() {
  CharacterMotor* motor = gameObject()->GetOrAddComponent<CharacterMotor>();
  // The motor takes its velocity and rotation from this controller, so a driver added later to the
  // same holder takes the motor over.
  motor->controller = this;
  _motor = motor;
}

void MotorDynamo::OnDestroy() {
  // The link is cut only while it still points here; if another driver has taken the motor over,
  // its link must survive.
  if (CharacterMotor* m = _motor.Get(); m && m->controller == this) m->controller = nullptr;
}

bool MotorDynamo::Grounded() const {
  CharacterMotor* m = _motor.Get();
  // A pending unground request counts as airborne even while the last grounding status still says
  // stable.
  return m && m->groundingStatus().isStableOnGround && !m->MustUnground();
}

Vector3 MotorDynamo::Forward() const {
  CharacterMotor* m = _motor.Get();
  return m ? m->characterForward() : Dynamo::Forward();
}

Vector3 MotorDynamo::Position() const {
  CharacterMotor* m = _motor.Get();
  return m ? m->transientPosition() : Dynamo::Position();
}

void MotorDynamo::SetPosition(const Vector3& value) {
  if (CharacterMotor* m = _motor.Get()) m->SetPosition(value);
}

Quaternion MotorDynamo::Rotation() const {
  CharacterMotor* m = _motor.Get();
  return m ? m->transientRotation() : Dynamo::Rotation();
}

// ---- KCCDynamo ----

void KCCDynamo::Awake() {
  gameObject()->GetOrAddComponent<engine::physics::Rigidbody>()->isKinematic = true;
  MotorDynamo::Awake();
  CharacterMotor* motor = _motor.Get();
  motor->maxStepHeight = kMaxStepHeight;
  motor->maxStableDistanceFromLedge = kMaxStableDistanceFromLedge;
  motor->maxVelocityForLedgeSnap = kMaxVelocityForLedgeSnap;
  // UpdateRotation hands _rotation to the motor, so without this seed the first step would turn
  // the holder to the identity rotation.
  _rotation = transform()->rotation();
}

void KCCDynamo::SetGrounded(bool value) {
  // Writing true does nothing here: landing is left to the motor's own ground detection.
  if (CharacterMotor* m = _motor.Get(); m && !value) m->ForceUnground(kUngroundSeconds);
}

void KCCDynamo::SetForward(const Vector3& value) { _rotation = engine::math::LookRotation(value, engine::math::kUp); }

float KCCDynamo::Radius() const {
  CharacterMotor* m = _motor.Get();
  return m ? m->capsuleRadius() : Dynamo::Radius();
}

void KCCDynamo::SetBodySize(float height, float radius) {
  CharacterMotor* m = _motor.Get();
  if (!m) return;
  m->SetCapsuleDimensions(radius, height, height * 0.5f);
  // Replaces the ledge distance of 0.5 set in Awake, so that it follows the body's size.
  m->maxStableDistanceFromLedge = radius;
}

void KCCDynamo::Teleport(const Vector3& position, const Quaternion& orientation) {
  CharacterMotor* m = _motor.Get();
  if (!m) return;
  // A copy, because the probe works on the position it is given and the result is what gets
  // placed. What it reports in found is not used: the stable status below is set either way.
  Vector3 probed = position;
  GroundingReport found;
  m->ProbeGround(probed, orientation, kTeleportProbe, found);
  // The stored rotation has to change along with the motor's, or the next step would turn the body
  // back to the old one.
  _rotation = orientation;
  m->SetPositionAndRotation(probed, orientation);
  m->SetGroundingStatus(StableGround());
}

void KCCDynamo::UpdateRotation(Quaternion& rotation, float) { rotation = _rotation; }

// ---- CCProDynamo ----

void CCProDynamo::Start() {
  // Other characters are no ground to stand on; nothing else is pushed or followed.
  if (CharacterMotor* m = _motor.Get()) m->stableOnOtherCharacters = false;
  _canPushRigidBodies = false;
}

void CCProDynamo::OnEnable() {
  if (CharacterMotor* m = _motor.Get()) m->SetEnabled(true);
}

void CCProDynamo::OnDisable() {
  if (CharacterMotor* m = _motor.Get()) m->SetEnabled(false);
}

void CCProDynamo::ForceGrounded() {
  if (CharacterMotor* m = _motor.Get()) m->SetGroundingStatus(StableGround());
}

void CCProDynamo::SetGrounded(bool value) {
  if (value) {
    ForceGrounded();
  } else if (CharacterMotor* m = _motor.Get()) {
    m->ForceUngroundForSteps(kUngroundSteps);
  }
}

void CCProDynamo::SetForward(const Vector3& value) {
  // Written straight to the motor, and it lasts because UpdateRotation leaves the motor's rotation
  // alone.
  if (CharacterMotor* m = _motor.Get()) m->SetRotation(engine::math::LookRotation(value, engine::math::kUp));
}

void CCProDynamo::SetRotation(const Quaternion& value) {
  if (CharacterMotor* m = _motor.Get()) m->SetRotation(value);
}

float CCProDynamo::Radius() const {
  if (CapsuleCollider* outer = _outerCollider.Get()) return outer->radius();
  CharacterMotor* m = _motor.Get();
  return m ? 2 * m->capsuleRadius() : Dynamo::Radius();
}

// The height argument is ignored; both capsules get their height from the radius and are centred
// at half of it, so they stand on the holder's origin.
void CCProDynamo::SetBodySize(float, float radius) {
  float height = OuterCapsuleHeight(radius);
  if (CharacterMotor* m = _motor.Get()) m->SetCapsuleDimensions(radius, height, height / 2);
  // Made on the first call only; later calls just resize it. The new capsule overlaps the holder's
  // own colliders, so collisions with each of them are switched off, skipping itself.
  if (!_outerCollider) {
    _outerCollider = gameObject()->AddComponent<CapsuleCollider>();
    auto& world = engine::Runtime::Get().physics();
    for (auto* c : gameObject()->GetComponents<engine::physics::Collider>())
      if (c != _outerCollider.Get()) world.IgnoreCollision(*_outerCollider, *c);
  }
  _outerCollider->SetDimensions(radius, height, Vector3(0, height / 2, 0));
}

void CCProDynamo::Teleport(const Vector3& position, const Quaternion& orientation) {
  if (CharacterMotor* m = _motor.Get()) m->SetPositionAndRotation(position, orientation);
  ForceGrounded();
}

// ---- SimpleDynamo ----

void SimpleDynamo::Update() {
  // A driver at rest leaves its transform unwritten.
  if (glm::length(_velocity) > 0)
    transform()->SetPosition(transform()->position() + _velocity * engine::Time::deltaTime());
}

void SimpleDynamo::SetForward(const Vector3& value) {
  transform()->SetRotation(engine::math::LookRotation(value, engine::math::kUp));
}

void SimpleDynamo::SetPosition(const Vector3& value) { transform()->SetPosition(value); }
void SimpleDynamo::SetRotation(const Quaternion& value) { transform()->SetRotation(value); }

void SimpleDynamo::SetBodySize(float, float radius) {
  if (!_outerCollider) _outerCollider = gameObject()->AddComponent<CapsuleCollider>();
  // Kept separately so that Radius answers 0.5 before the first sizing and needs no collider.
  _radius = radius;
  _outerCollider->SetExcludeLayers(engine::Runtime::Get().physics().GetMask({kRagdollLayerName}));
  float height = OuterCapsuleHeight(radius);
  _outerCollider->SetDimensions(radius, height, Vector3(0, height / 2, 0));
}

void SimpleDynamo::Teleport(const Vector3& position, const Quaternion& orientation) {
  transform()->SetPosition(position);
  transform()->SetRotation(orientation);
}

// ---- registry ----

Dynamo* AddDynamo(engine::GameObject& holder, std::string_view className) {
  // The indices rely on the order of kDynamoClassNames: reordering that array without changing
  // these lines would add the wrong driver. Names must match exactly, including case.
  if (className == kDynamoClassNames[0]) return holder.AddComponent<KCCDynamo>();
  if (className == kDynamoClassNames[1]) return holder.AddComponent<CCProDynamo>();
  if (className == kDynamoClassNames[2]) return holder.AddComponent<SimpleDynamo>();
  return nullptr;
}

}  // namespace moxa
