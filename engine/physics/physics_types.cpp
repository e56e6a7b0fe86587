// The physics components in the reflection registry, for templates and scenes.
#include "engine/physics/character_motor.h"
#include "engine/physics/collider.h"
#include "engine/reflection.h"

namespace engine {

void RegisterPhysicsTypes(TypeRegistry& r) {
  using namespace physics;
  // Colliders are registered through getters and setters, so a value written from data to an
  // enabled collider also rebuilds its shape in the world; writing the member directly would leave
  // the old shape there.
  r.Register<Collider>()
      .Property("center", &Collider::center, &Collider::SetCenter)
      .Property("isTrigger", &Collider::isTrigger, &Collider::SetTrigger)
      .Property("excludeLayers", &Collider::excludeLayers, &Collider::SetExcludeLayers);
  r.Register<SphereCollider, Collider>().Property("radius", &SphereCollider::radius, &SphereCollider::SetRadius);
  r.Register<CapsuleCollider, Collider>()
      .Property("radius", &CapsuleCollider::radius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::height, &CapsuleCollider::SetHeight);
  r.Register<BoxCollider, Collider>().Property("size", &BoxCollider::size, &BoxCollider::SetSize);
  // Vertices and indices arrive as separate properties, so the check looks at both together and
  // gives the same reason the world logs when it refuses a mesh.
  r.Register<MeshCollider, Collider>()
      .Property("vertices", &MeshCollider::vertices, &MeshCollider::SetVertices)
      .Property("indices", &MeshCollider::indices, &MeshCollider::SetIndices)
      .Check([](const MeshCollider& m) { return MeshCollider::Check(m.vertices(), m.indices()); });
  // Plain fields suffice here, as no shape depends on them. The velocity is run-time state and is
  // not registered.
  r.Register<Rigidbody>().Field("isKinematic", &Rigidbody::isKinematic).Field("mass", &Rigidbody::mass);
  // These settings are plain members without setters; the controller pointer is left for code to
  // set.
  r.Register<CharacterMotor>()
      .Field("maxStepHeight", &CharacterMotor::maxStepHeight)
      .Field("maxStableSlopeAngle", &CharacterMotor::maxStableSlopeAngle)
      .Field("maxStableDistanceFromLedge", &CharacterMotor::maxStableDistanceFromLedge)
      .Field("maxVelocityForLedgeSnap", &CharacterMotor::maxVelocityForLedgeSnap)
      .Field("stepHandling", &CharacterMotor::stepHandling)
      .Field("ledgeHandling", &CharacterMotor::ledgeHandling)
      .Field("stableOnOtherCharacters", &CharacterMotor::stableOnOtherCharacters);
}

}  // namespace engine
