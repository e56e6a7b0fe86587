#pragma once
// Colliders: the shapes a game object puts into the collision world (PhysicsWorld) while it is
// active and the collider enabled. Every collider has a centre in its object's frame, a trigger
// flag and a mask of layers it never touches; its layer is its game object's layer. Shapes
// follow the object's pose and scale; the world reads them at each fixed step, and at once
// when a shape field is written through its setter.
//
//   sphere   radius                    scaled by the largest axis of the object's scale
//   capsule  radius, height (total)    upright along the object's y axis; height below
//                                      2 x radius is a sphere
//   box      size (full edge lengths)
//   mesh     vertices, indices         a static triangle mesh (three indices a triangle) for
//                                      scenery, in its object's frame (the centre is unused);
//                                      a triangle (a, b, c) faces along (b - a) x (c - a),
//                                      and navigation walks on those facing up;
//                                      one with an index out of range, a non-finite vertex or
//                                      no triangle is refused (logged, no shape)
//
// Triggers take part in no motor's movement and in no non-allocating query; they report which
// colliders they overlap through TriggerHandler after each fixed step (PhysicsWorld).
#include "engine/component.h"
#include "engine/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine::physics {

class PhysicsWorld;
struct Body;

class Collider : public Component {
 public:
  Collider() = default;
  Collider(const Collider& other);
  ~Collider() override;
  std::string TypeName() const override { return "Collider"; }
  bool WantsUpdate() const override { return false; }

  const Vector3& center() const { return center_; }
  void SetCenter(const Vector3& value);
  bool isTrigger() const { return isTrigger_; }
  void SetTrigger(bool value);
  // Layers (as a mask) this collider never touches, whatever the layer matrix says.
  std::uint32_t excludeLayers() const { return excludeLayers_; }
  void SetExcludeLayers(std::uint32_t mask);

  // The point of the collider nearest to `point` in world space; `point` itself when it lies
  // inside. A triangle mesh answers its object's position.
  virtual Vector3 ClosestPoint(const Vector3& point) const = 0;

  // The world this collider is in (null while disabled or inactive), and the world's record
  // of it (for engine/physics itself).
  PhysicsWorld* world() const { return world_; }
  Body* body() const { return body_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  // Rebuilds the shape in the world after a shape field changed.
  void ShapeChanged();

  Vector3 center_{0};
  bool isTrigger_ = false;
  std::uint32_t excludeLayers_ = 0;

 private:
  friend class PhysicsWorld;
  PhysicsWorld* world_ = nullptr;
  Body* body_ = nullptr;
};

class SphereCollider : public Collider {
  ENGINE_COMPONENT(SphereCollider)
 public:
  SphereCollider() = default;
  SphereCollider(const SphereCollider&) = default;
  float radius() const { return radius_; }
  void SetRadius(float value);
  Vector3 ClosestPoint(const Vector3& point) const override;

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
  ENGINE_COMPONENT(CapsuleCollider)
 public:
  CapsuleCollider() = default;
  CapsuleCollider(const CapsuleCollider&) = default;
  float radius() const { return radius_; }
  void SetRadius(float value);
  float height() const { return height_; }
  void SetHeight(float value);
  // All three at once, rebuilding the shape once.
  void SetDimensions(float radius, float height, const Vector3& center);
  Vector3 ClosestPoint(const Vector3& point) const override;

 private:
  float radius_ = 0.5f;
  float height_ = 2;
};

class BoxCollider : public Collider {
  ENGINE_COMPONENT(BoxCollider)
 public:
  BoxCollider() = default;
  BoxCollider(const BoxCollider&) = default;
  const Vector3& size() const { return size_; }
  void SetSize(const Vector3& value);
  Vector3 ClosestPoint(const Vector3& point) const override;

 private:
  Vector3 size_{1};
};

class MeshCollider : public Collider {
  ENGINE_COMPONENT(MeshCollider)
 public:
  MeshCollider() = default;
  MeshCollider(const MeshCollider&) = default;
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }
  void SetVertices(std::vector<Vector3> value);
  void SetIndices(std::vector<int> value);
  void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
  // Why the mesh can't be used ("index 7 of 6 vertices is out of range"); empty when it can.
  static std::string Check(const std::vector<Vector3>& vertices, const std::vector<int>& indices);
  Vector3 ClosestPoint(const Vector3& point) const override;

 private:
  std::vector<Vector3> vertices_;
  std::vector<int> indices_;
};

// A rigid body. The engine simulates no dynamics: a body moves with its transform alone, as a
// kinematic one does, and `isKinematic` is kept for the code and templates that set it. The
// velocity is kept as forces change it, for the code that reads it back.
class Rigidbody : public Component {
  ENGINE_COMPONENT(Rigidbody)
 public:
  enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };
  bool WantsUpdate() const override { return false; }
  bool isKinematic = false;
  float mass = 1;
  Vector3 velocity{0};
  // Force and Acceleration act over one fixed step; Impulse and Force divide by the mass.
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
};

// Components on a collider's object that implement this hear of the colliders it starts and
// stops overlapping while one of the two is a trigger. `other` is the collider on the far side.
class TriggerHandler {
 public:
  virtual ~TriggerHandler() = default;
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
};

}  // namespace engine::physics
