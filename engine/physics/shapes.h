#pragma once
// Internal to engine/physics: the world-space form of a collider's shape and the analytic
// nearest-point tests on it, shared by Collider::ClosestPoint and the world's queries.
#include "engine/math.h"

namespace engine::physics {

class Collider;

struct ShapePose {
  Vector3 objectPosition{0};
  Quaternion objectRotation{1, 0, 0, 0};
  Vector3 scale{1};  // absolute values
  Vector3 centre{0};
};

// The collider's object pose and its centre in world space, from the transform as it is now.
ShapePose ReadShapePose(const Collider& collider);

// Scaled sizes.
float ScaledSphereRadius(float radius, const Vector3& scale);
void ScaledCapsule(float radius, float height, const Vector3& scale, float& scaledRadius, float& halfSegment);
Vector3 ScaledHalfExtents(const Vector3& size, const Vector3& scale);

Vector3 NearestOnSphere(const Vector3& centre, float radius, const Vector3& point);
// Upright capsule: segment along the rotated y axis, half length `halfSegment`.
Vector3 NearestOnCapsule(const Vector3& centre, const Quaternion& rotation, float halfSegment, float radius,
                         const Vector3& point);
Vector3 NearestOnBox(const Vector3& centre, const Quaternion& rotation, const Vector3& halfExtents,
                     const Vector3& point);
Vector3 NearestOnSegment(const Vector3& a, const Vector3& b, const Vector3& point);
Vector3 NearestOnTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& point);

}  // namespace engine::physics
