/*
 * Holds the nearest-point geometry of the collider shapes and ties a collider component to the
 * collision world. Enabling a collider hands it to the physics world, which sets `world_` and
 * `body_`; while these are set, the setters store their value and ask for a rebuild through
 * ShapeChanged. ReadShapePose and the Scaled helpers turn local fields into world-space sizes,
 * which the primitives' ClosestPoint methods pass on to the NearestOn functions. The rigid body at
 * the end only accumulates a velocity and moves nothing.
 */
#include "engine/physics/collider.h"

#include "engine/game_object.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"
#include "engine/runtime.h"
#include "engine/transform.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine::physics {

// ---- shapes ----

ShapePose ReadShapePose(const Collider& collider) {
  ShapePose p;
  const Transform* t = collider.transform();
  glm::mat4 m = t->localToWorldMatrix();
  p.objectPosition = Vector3(m[3]);
  p.objectRotation = t->rotation();
  // Sizes use the absolute scale, so a mirrored object still gets positive radii and extents; the
  // centre goes through the full matrix and is mirrored with the object.
  p.scale = glm::abs(t->lossyScale());
  p.centre = Vector3(m * glm::vec4(collider.center(), 1));
  return p;
}

float ScaledSphereRadius(float radius, const Vector3& scale) { return radius * std::max({scale.x, scale.y, scale.z}); }

// `height` includes both caps, so the radius comes off each half: radius 0.5, height 2 and scale
// (1, 2, 1) give a half segment of 2 - 0.5 = 1.5. A height too small for its caps clamps to 0,
// which leaves a sphere.
void ScaledCapsule(float radius, float height, const Vector3& scale, float& scaledRadius, float& halfSegment) {
  scaledRadius = radius * std::max(scale.x, scale.z);
  halfSegment = std::max(0.0f, height * scale.y * 0.5f - scaledRadius);
}

Vector3 ScaledHalfExtents(const Vector3& size, const Vector3& scale) { return glm::abs(size) * scale * 0.5f; }

Vector3 NearestOnSphere(const Vector3& centre, float radius, const Vector3& point) {
  Vector3 d = point - centre;
  float len = glm::length(d);
  // A point at the centre returns here too, before the division by its zero length.
  if (len <= radius) return point;
  return centre + d * (radius / len);
}

Vector3 NearestOnSegment(const Vector3& a, const Vector3& b, const Vector3& point) {
  Vector3 ab = b - a;
  float len2 = glm::dot(ab, ab);
  if (len2 <= 0) return a;
  float t = std::clamp(glm::dot(point - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

Vector3 NearestOnCapsule(const Vector3& centre, const Quaternion& rotation, float halfSegment, float radius,
                         const Vector3& point) {
  Vector3 axis = rotation * math::kUp * halfSegment;
  return NearestOnSphere(NearestOnSegment(centre - axis, centre + axis, point), radius, point);
}

Vector3 NearestOnBox(const Vector3& centre, const Quaternion& rotation, const Vector3& halfExtents,
                     const Vector3& point) {
  Vector3 local = glm::inverse(rotation) * (point - centre);
  Vector3 clamped = glm::clamp(local, -halfExtents, halfExtents);
  // An inside point is returned as given, without the rounding of rotating it there and back.
  if (clamped == local) return point;
  return centre + rotation * clamped;
}

// By the Voronoi regions of the triangle: vertices, then edges, then the face.
Vector3 NearestOnTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p) {
  Vector3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vector3 bp = p - b;
  float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  // With a (0,0,0), b (2,0,0), c (0,2,0) and p (1,-1,0), d1 is 2, d3 is -2 and vc is -8, so p lies
  // outside edge ab and the answer is a + ab * 2/4 = (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vector3 cp = p - c;
  float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  float denom = va + vb + vc;
  if (denom == 0) return a;  // degenerate triangle
  float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}

// ---- Collider ----

Collider::Collider(const Collider& other)
    : Component(other), center_(other.center_), isTrigger_(other.isTrigger_), excludeLayers_(other.excludeLayers_) {}

Collider::~Collider() {
  // A collider destroyed while still registered must leave, or the world's record would point at
  // freed memory. After OnDisable `world_` is null and nothing is left to do.
  if (world_) world_->Remove(*this);
}

void Collider::OnEnable() { Runtime::Get().physics().Add(*this); }

void Collider::OnDisable() {
  if (world_) world_->Remove(*this);
}

void Collider::ShapeChanged() {
  // Outside a world there is nothing to rebuild: Add reads the current fields when the collider is
  // enabled.
  if (world_) world_->Rebuild(*this);
}

void Collider::SetCenter(const Vector3& value) {
  center_ = value;
  ShapeChanged();
}

void Collider::SetTrigger(bool value) {
  // A rebuild takes the object out of the broadphase and puts it back, so an unchanged value is
  // not worth one.
  if (isTrigger_ == value) return;
  isTrigger_ = value;
  ShapeChanged();
}

void Collider::SetExcludeLayers(std::uint32_t mask) {
  if (excludeLayers_ == mask) return;
  excludeLayers_ = mask;
  ShapeChanged();
}

void SphereCollider::SetRadius(float value) {
  radius_ = value;
  ShapeChanged();
}

Vector3 SphereCollider::ClosestPoint(const Vector3& point) const {
  ShapePose p = ReadShapePose(*this);
  return NearestOnSphere(p.centre, ScaledSphereRadius(radius_, p.scale), point);
}

void CapsuleCollider::SetRadius(float value) {
  radius_ = value;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float value) {
  height_ = value;
  ShapeChanged();
}

void CapsuleCollider::SetDimensions(float radius, float height, const Vector3& center) {
  radius_ = radius;
  height_ = height;
  center_ = center;
  ShapeChanged();
}

Vector3 CapsuleCollider::ClosestPoint(const Vector3& point) const {
  ShapePose p = ReadShapePose(*this);
  float r, half;
  ScaledCapsule(radius_, height_, p.scale, r, half);
  return NearestOnCapsule(p.centre, p.objectRotation, half, r, point);
}

void BoxCollider::SetSize(const Vector3& value) {
  size_ = value;
  ShapeChanged();
}

Vector3 BoxCollider::ClosestPoint(const Vector3& point) const {
  ShapePose p = ReadShapePose(*this);
  return NearestOnBox(p.centre, p.objectRotation, ScaledHalfExtents(size_, p.scale), point);
}

void MeshCollider::SetVertices(std::vector<Vector3> value) {
  vertices_ = std::move(value);
  ShapeChanged();
}

void MeshCollider::SetIndices(std::vector<int> value) {
  indices_ = std::move(value);
  ShapeChanged();
}

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
  // Both arrays change before the one rebuild. Setting them one by one on an enabled collider has
  // the world check new vertices against old indices in between.
  vertices_ = std::move(vertices);
  indices_ = std::move(indices);
  ShapeChanged();
}

std::string MeshCollider::Check(const std::vector<Vector3>& vertices, const std::vector<int>& indices) {
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const Vector3& v = vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return fmt::format("vertex {} is not a finite point", i);
  }
  if (indices.size() < 3) return "the mesh has no triangle";
  if (indices.size() % 3 != 0) return fmt::format("{} indices don't make whole triangles", indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i)
    if (indices[i] < 0 || static_cast<std::size_t>(indices[i]) >= vertices.size())
      return fmt::format("index {} ({}) is out of range of {} vertices", i, indices[i], vertices.size());
  return {};
}

Vector3 MeshCollider::ClosestPoint(const Vector3&) const { return transform()->position(); }

}  // namespace engine::physics

namespace engine::physics {

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  float step = Time::fixedDeltaTime();
  // A mass of zero or less counts as 1, which keeps the divisions below finite.
  float m = mass > 0 ? mass : 1;
  switch (mode) {
    // A force acts for one fixed step: 10 on a mass of 2 over 0.02 s adds 0.1 to the velocity.
    case ForceMode::Force: velocity += force * step / m; break;
    case ForceMode::Acceleration: velocity += force * step; break;
    case ForceMode::Impulse: velocity += force / m; break;
    case ForceMode::VelocityChange: velocity += force; break;
  }
}

}  // namespace engine::physics
