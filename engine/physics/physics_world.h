#pragma once
// The collision world: every enabled collider of every loaded scene, the layer settings, the
// queries, and the fixed step that moves the character motors and reports triggers. The
// runtime owns the one world colliders join (Runtime::physics()) and steps it after the
// components' FixedUpdate in every fixed step.
//
// Layers: 32 (0-31), each with an optional name. The layer matrix says which pairs of layers
// touch: it decides motor movement and trigger reports, never queries, which follow their
// mask alone. By default everything touches everything. Two colliders never touch when they
// sit on the same game object, when the pair is ignored (IgnoreCollision), or when either
// excludes the other's layer (Collider::excludeLayers).
//
// A fixed step (Step):
//   1. collider poses: every collider takes its object's current pose, scale and layer;
//   2. motors: each enabled CharacterMotor moves once (character_motor.h), in the order they
//      were enabled, each seeing those before it where they ended;
//   3. triggers: every pair of touching colliders of which one is a trigger is found exactly
//      (overlapping, touching counts), and the difference from the last step is reported:
//      OnTriggerExit for pairs that stopped, then OnTriggerEnter for new ones, each pair in a
//      stable order, to both sides' TriggerHandler components (of the collider's own object).
//      A collider that leaves the world (destroyed, disabled, its object deactivated) reports
//      the exit of each of its pairs at once, to both sides.
//
// Queries allocate nothing, except OverlapSphereAll; they see poses as of the last step (or
// the last setter of a moved collider: motors and shape setters write through at once).
// Non-finite input, a negative radius or distance, or an empty result buffer give no hits.
// Results hold raw collider pointers: valid until that collider is destroyed.
#include "engine/math.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::physics {

class Collider;
class CharacterMotor;

inline constexpr int kLayerCount = 32;
// A set of layers, layer n being bit (1 << n).
using LayerMask = std::uint32_t;
inline constexpr LayerMask kAllLayers = 0xFFFFFFFFu;
inline constexpr LayerMask MaskOf(int layer) { return layer >= 0 && layer < kLayerCount ? 1u << layer : 0u; }

struct SweepHit {
  Collider* collider = nullptr;
  Vector3 point{0};    // where the swept shape first touches the collider
  Vector3 normal{0};   // the collider's surface normal there, pointing at the swept shape
  float distance = 0;  // along the sweep; 0 for a collider overlapping the start
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // ---- Layers ----
  // False (logged) for a layer outside 0-31.
  bool SetLayerName(int layer, std::string name);
  // Empty for an unnamed layer or one outside 0-31.
  const std::string& LayerToName(int layer) const;
  // -1 when no layer has the name.
  int NameToLayer(std::string_view name) const;
  // The mask of the named layers; a name no layer has is logged and adds nothing.
  LayerMask GetMask(std::initializer_list<std::string_view> names) const;
  // The matrix is symmetric; false (logged) for a layer outside 0-31.
  bool SetLayerCollision(int a, int b, bool collide);
  bool GetLayerCollision(int a, int b) const;
  // The layers that `layer` touches (0 outside 0-31).
  LayerMask CollisionMask(int layer) const;
  // Back to no names and everything touching.
  void ResetLayers();

  // Ignored pairs last until undone or until either collider leaves the world.
  void IgnoreCollision(Collider& a, Collider& b, bool ignore = true);
  bool IsIgnored(const Collider& a, const Collider& b) const;
  // Whether the two may touch at all: layer matrix, excluded layers, ignored pair, same object.
  bool CanTouch(const Collider& a, const Collider& b) const;

  // ---- Queries ----
  // Non-trigger colliders on `mask` that overlap the shape, each once, into `results`;
  // returns how many were written (at most its size: the rest are dropped).
  int OverlapSphere(const Vector3& center, float radius, std::span<Collider*> results, LayerMask mask = kAllLayers);
  // A capsule round the segment point0-point1.
  int OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius, std::span<Collider*> results,
                     LayerMask mask = kAllLayers);
  int OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                 std::span<Collider*> results, LayerMask mask = kAllLayers);
  // Every collider on `mask` overlapping the sphere, triggers included, in a new list.
  std::vector<Collider*> OverlapSphereAll(const Vector3& center, float radius, LayerMask mask = kAllLayers);
  // A sphere swept from `origin` along `direction` (normalised here) over `maxDistance`: every
  // non-trigger collider on `mask` it touches, once each with its first contact, in no
  // particular order. One already overlapping the sphere at the origin is a hit at distance 0
  // whose point is its ClosestPoint to the origin (for a mesh, the nearest point of its
  // triangles) and whose normal is -direction. A zero distance or direction reports those only.
  int SweepSphere(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                  std::span<SweepHit> results, LayerMask mask = kAllLayers);

  // ---- Stepping ----
  // One fixed step of `dt` seconds (see the top of this file).
  void Step(float dt);
  // Step 1 alone: colliders take their objects' poses now.
  void SyncTransforms();
  std::size_t colliderCount() const;
  std::size_t triggerPairCount() const;

  // Bookkeeping of colliders and motors (called by them, not by game code).
  void Add(Collider& collider);
  void Remove(Collider& collider);
  void Rebuild(Collider& collider);
  void AddMotor(CharacterMotor& motor);
  void RemoveMotor(CharacterMotor& motor);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::physics
