#pragma once
// Movement drivers (`MOXA.Dynamo`): the component on an actor's holder through which the actor
// moves. The actor writes a velocity, a forward direction or a rotation, and teleports; the
// driver puts that into effect with its motion model:
//
//   KCCDynamo     the kinematic capsule motor (engine/physics/character_motor.h): it sweeps
//                 the capsule each fixed step, climbs steps of 0.35, stands on slopes, keeps
//                 to ledges; velocity and rotation are handed to it at its next step. The
//                 default driver of units.
//   CCProDynamo   the same motor under other rules: its own outer capsule, placement and
//                 rotation applied at once, forced grounding both ways, and its motor
//                 switched with the driver.
//   SimpleDynamo  no physics: the holder moves by the velocity every frame; always grounded.
//
// The entity factory adds one by class name (AddDynamo), then calls SetBodySize. The base
// class is a driver that does nothing: radius 1, always grounded, zero velocity, the holder's
// pose, every write ignored.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/physics/character_motor.h"
#include "engine/physics/collider.h"

#include <array>
#include <string_view>

namespace engine {
class GameObject;
}

namespace moxa {

class Dynamo : public engine::Component {
  ENGINE_COMPONENT(Dynamo)
 public:
  Dynamo() = default;
  Dynamo(const Dynamo&) = default;

  virtual bool CanPushRigidBodies() const { return false; }
  virtual void SetCanPushRigidBodies(bool) {}
  virtual bool Grounded() const { return true; }
  virtual void SetGrounded(bool) {}
  virtual engine::Vector3 Forward() const;
  virtual void SetForward(const engine::Vector3&) {}
  virtual engine::Vector3 Position() const;
  virtual void SetPosition(const engine::Vector3&) {}
  virtual engine::Quaternion Rotation() const;
  virtual void SetRotation(const engine::Quaternion&) {}
  virtual engine::Vector3 Velocity() const { return engine::Vector3(0); }
  virtual void SetVelocity(const engine::Vector3&) {}
  virtual float Radius() const { return 1; }
  virtual void SetBodySize(float /*height*/, float /*radius*/) {}
  virtual void Teleport(const engine::Vector3& /*position*/, const engine::Quaternion& /*orientation*/) {}

  bool WantsUpdate() const override { return false; }
};

// What the two motor drivers share: the capsule motor on the holder, which asks this driver
// for its velocity in every step.
class MotorDynamo : public Dynamo, public engine::physics::CharacterController {
 public:
  MotorDynamo() = default;
  MotorDynamo(const MotorDynamo& other) : Dynamo(other) {}

  engine::physics::CharacterMotor* motor() const { return _motor.Get(); }

  // Standing stably, and not forced off the ground.
  bool Grounded() const override;
  engine::Vector3 Forward() const override;
  engine::Vector3 Position() const override;
  // Placed at once, bypassing the motor's step.
  void SetPosition(const engine::Vector3& value) override;
  engine::Quaternion Rotation() const override;
  engine::Vector3 Velocity() const override { return _velocity; }
  void SetVelocity(const engine::Vector3& value) override { _velocity = value; }
  void UpdateVelocity(engine::Vector3& velocity, float) override { velocity = _velocity; }

 protected:
  void Awake() override;
  void OnDestroy() override;
  engine::Ref<engine::physics::CharacterMotor> _motor;
  engine::Vector3 _velocity{0};
};

class KCCDynamo : public MotorDynamo {
  ENGINE_COMPONENT(KCCDynamo)
 public:
  static constexpr float kMaxStepHeight = 0.35f;
  static constexpr float kMaxStableDistanceFromLedge = 0.5f;
  static constexpr float kMaxVelocityForLedgeSnap = 10;
  // How long writing Grounded false keeps the motor off the ground.
  static constexpr float kUngroundSeconds = 0.1f;
  // How far Teleport looks down for ground.
  static constexpr float kTeleportProbe = 1;

  KCCDynamo() = default;
  KCCDynamo(const KCCDynamo& other) : MotorDynamo(other) {}

  void SetGrounded(bool value) override;
  // Forward and rotation are handed to the motor at its next step.
  void SetForward(const engine::Vector3& value) override;
  void SetRotation(const engine::Quaternion& value) override { _rotation = value; }
  float Radius() const override;
  void SetBodySize(float height, float radius) override;
  void Teleport(const engine::Vector3& position, const engine::Quaternion& orientation) override;
  void UpdateRotation(engine::Quaternion& rotation, float dt) override;

 protected:
  void Awake() override;

 private:
  engine::Quaternion _rotation{1, 0, 0, 0};
};

class CCProDynamo : public MotorDynamo {
  ENGINE_COMPONENT(CCProDynamo)
 public:
  // Writing Grounded false keeps the motor off the ground for this many fixed steps.
  static constexpr int kUngroundSteps = 3;

  CCProDynamo() = default;
  CCProDynamo(const CCProDynamo& other) : MotorDynamo(other) {}

  engine::physics::CapsuleCollider* outerCollider() const { return _outerCollider.Get(); }

  bool CanPushRigidBodies() const override { return _canPushRigidBodies; }
  void SetCanPushRigidBodies(bool value) override { _canPushRigidBodies = value; }
  void SetGrounded(bool value) override;
  // Forward and rotation are taken at once.
  void SetForward(const engine::Vector3& value) override;
  void SetRotation(const engine::Quaternion& value) override;
  // The outer capsule's radius; before there is one, the motor body's width (2 x its radius).
  float Radius() const override;
  void SetBodySize(float height, float radius) override;
  void Teleport(const engine::Vector3& position, const engine::Quaternion& orientation) override;
  void UpdateRotation(engine::Quaternion&, float) override {}

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void ForceGrounded();
  engine::Ref<engine::physics::CapsuleCollider> _outerCollider;
  bool _canPushRigidBodies = false;
};

class SimpleDynamo : public Dynamo {
  ENGINE_COMPONENT(SimpleDynamo)
 public:
  SimpleDynamo() = default;
  SimpleDynamo(const SimpleDynamo& other) : Dynamo(other), _radius(other._radius) {}

  engine::physics::CapsuleCollider* outerCollider() const { return _outerCollider.Get(); }

  void SetForward(const engine::Vector3& value) override;
  void SetPosition(const engine::Vector3& value) override;
  void SetRotation(const engine::Quaternion& value) override;
  engine::Vector3 Velocity() const override { return _velocity; }
  void SetVelocity(const engine::Vector3& value) override { _velocity = value; }
  float Radius() const override { return _radius; }
  void SetBodySize(float height, float radius) override;
  void Teleport(const engine::Vector3& position, const engine::Quaternion& orientation) override;
  bool WantsUpdate() const override { return true; }

 protected:
  void Update() override;

 private:
  engine::Ref<engine::physics::CapsuleCollider> _outerCollider;
  float _radius = 0.5f;
  engine::Vector3 _velocity{0};
};

// The class names a script or the factory may give for a driver.
inline constexpr std::array<std::string_view, 3> kDynamoClassNames = {"MOXA.KCCDynamo", "MOXA.CCProDynamo",
                                                                      "MOXA.SimpleDynamo"};
// Adds the driver of that class name to `holder`; null (nothing added) when the name is not
// one of kDynamoClassNames.
Dynamo* AddDynamo(engine::GameObject& holder, std::string_view className);

// The outer capsule of CCProDynamo and SimpleDynamo: height max(2 x radius, 2), centred at
// half of it.
float OuterCapsuleHeight(float radius);

}  // namespace moxa
