#pragma once
// Internal to engine/physics: the collision world's Bullet side. Only the .cpp files of this
// folder include it, so Bullet's headers stay out of everything else.
#include "engine/physics/character_motor.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace engine::physics {

inline btVector3 ToBt(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
inline Vector3 FromBt(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quaternion& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline btTransform ToBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }
inline bool Finite(float v) { return std::isfinite(v); }
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool Finite(const Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

enum class ShapeKind { None, Sphere, Capsule, Box, Mesh };

// A collider's presence in the world: its Bullet object and shape, and the world-space shape
// parameters the analytic tests (closest point, start overlaps) use.
struct Body {
  Collider* collider = nullptr;
  std::uint32_t serial = 0;  // unique per world, for stable pair keys
  std::size_t index = 0;     // in PhysicsWorld::Impl::bodies
  btCollisionObject object;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleIndexVertexArray> meshArray;
  std::vector<btScalar> meshVertices;  // scaled copies Bullet reads in place
  std::vector<int> meshIndices;
  ShapeKind kind = ShapeKind::None;
  bool inWorld = false;  // has a shape and a broadphase proxy
  bool trigger = false;
  std::uint32_t excludeLayers = 0;
  int layer = 0;
  // Pose read from the transform at the last sync.
  Vector3 objectPosition{0};
  Quaternion objectRotation{1, 0, 0, 0};
  Vector3 scale{1};
  // World-space shape: centre and rotation, radius, half height of the capsule's segment,
  // half extents of the box.
  Vector3 centre{0};
  Quaternion rotation{1, 0, 0, 0};
  float radius = 0;
  float halfSegment = 0;
  Vector3 halfExtents{0};

  // Distance from `point` to the shape (0 inside) and the nearest point of it; meshes walk
  // their triangles near the point within `reach`. False for a mesh with no triangle in reach.
  bool Nearest(const Vector3& point, float reach, Vector3& nearest, float& distance) const;
};

inline Body* BodyOf(const btCollisionObject* o) { return static_cast<Body*>(o->getUserPointer()); }

struct TriggerPair {
  std::uint64_t key = 0;
  Collider* a = nullptr;
  Collider* b = nullptr;
  bool announced = false;
};

struct PhysicsWorld::Impl {
  explicit Impl(PhysicsWorld& owner);
  ~Impl();

  PhysicsWorld& owner;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  struct PairFilter : btOverlapFilterCallback {
    Impl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  } pairFilter;

  std::string layerNames[kLayerCount];
  LayerMask matrix[kLayerCount];
  std::unordered_set<std::uint64_t> ignored;

  std::vector<Body*> bodies;
  std::uint32_t nextSerial = 1;
  std::vector<Ref<CharacterMotor>> motors;
  std::vector<TriggerPair> pairs;  // sorted by key: what the last step reported
  std::vector<TriggerPair> scratchPairs;

  // Query scratch, reused so queries allocate nothing.
  btCollisionObject queryObject;
  btSphereShape querySphere{0.5f};
  alignas(16) unsigned char capsuleStorage[sizeof(btCapsuleShape)];
  btCapsuleShape* queryCapsule = nullptr;
  alignas(16) unsigned char boxStorage[sizeof(btBoxShape)];
  btBoxShape* queryBox = nullptr;

  static std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<std::uint64_t>(a) << 32) | b;
  }
  bool CanTouch(const Body& a, const Body& b) const;
  // Whether a collider passes a query's mask (its layer now, not at the last sync).
  static bool OnMask(const Body& b, LayerMask mask) { return (mask & MaskOf(b.collider->gameObject()->layer())) != 0; }

  void BuildShape(Body& body);
  void ReadPose(Body& body, bool& moved, bool& rescaled) const;
  void PlaceBody(Body& body);
  void Sync(Body& body);
  int Overlap(btConvexShape& shape, const btTransform& at, Collider** out, int capacity, bool triggers, LayerMask mask,
              std::vector<Collider*>* all);
  bool Touching(Body& a, Body& b);
  void StepTriggers();
  void Deliver(Collider& self, Collider& other, bool enter);
  void DropPairsOf(Body& body);
};

// What a character motor asks of the world while it moves.
struct MotorHit {
  Collider* collider = nullptr;
  Vector3 point{0};
  Vector3 normal{0};
  float distance = 0;
};

class MotorQueries {
 public:
  MotorQueries(PhysicsWorld::Impl& world, CharacterMotor& motor, Body& self, CharacterController* controller)
      : world_(world), motor_(motor), self_(self), controller_(controller) {}
  bool Accept(const Body& other) const;
  // The nearest obstruction of the motor's capsule moved from `position` along `direction`
  // (unit) over `distance`.
  bool Sweep(const Vector3& position, const Quaternion& rotation, const Vector3& direction, float distance,
             MotorHit& hit) const;
  // The same sweep straight down the capsule's axis. Along its axis the capsule first meets
  // anything with its lower end, so only that sphere is swept: a fraction of the cost.
  bool SweepDown(const Vector3& position, const Quaternion& rotation, float distance, MotorHit& hit) const;
  // The deepest overlap of the capsule where it stands: the push out of it.
  bool Penetration(Vector3& push, Collider*& with) const;
  bool Ray(const Vector3& from, const Vector3& direction, float distance, MotorHit& hit) const;
  Body& self() const { return self_; }

 private:
  bool SweepShape(const btConvexShape& shape, const Vector3& centre, const Quaternion& rotation,
                  const Vector3& direction, float distance, MotorHit& hit) const;

  PhysicsWorld::Impl& world_;
  CharacterMotor& motor_;
  Body& self_;
  CharacterController* controller_;
};

}  // namespace engine::physics
