/*
 * Computes world-space values by walking the parent chain on each call; nothing is cached. The
 * local position, rotation and scale are the sole stored state, and world setters convert into the
 * parent's space before writing them. Hierarchy calls are forwarded to the owning GameObject, and
 * a transform without one acts as a root with no children.
 */
#include "engine/transform.h"

#include "engine/game_object.h"

#include <glm/gtc/matrix_transform.hpp>

namespace engine {

Transform* Transform::parent() const {
  GameObject* g = gameObject();
  return g && g->parent() ? g->parent()->transform() : nullptr;
}

int Transform::childCount() const { return gameObject() ? gameObject()->childCount() : 0; }

Transform* Transform::GetChild(int index) const {
  GameObject* c = gameObject() ? gameObject()->GetChild(index) : nullptr;
  return c ? c->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  GameObject* c = gameObject() ? gameObject()->Find(path) : nullptr;
  return c ? c->transform() : nullptr;
}

// A point is scaled first, then rotated, then moved: with scale 2, no rotation and position x 5, x
// 1 becomes 7. Normalizing keeps a drifted quaternion from adding scale of its own.
glm::mat4 Transform::LocalMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1), localPosition);
  m *= glm::mat4_cast(math::Normalize(localRotation));
  m = glm::scale(m, localScale);
  return m;
}

glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 m = LocalMatrix();
  // Ancestors multiply from the left, so the nearest parent applies right after the local matrix
  // and the root last.
  for (Transform* p = parent(); p; p = p->parent()) m = p->LocalMatrix() * m;
  return m;
}

glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::position() const {
  Transform* p = parent();
  return p ? p->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(const Vector3& world) {
  Transform* p = parent();
  // Goes through the inverse of the parent's matrix, which needs a nonzero scale on each axis of
  // all ancestors.
  localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quaternion Transform::rotation() const {
  Quaternion q = localRotation;
  // Combines rotations alone; scale along the chain has no effect here.
  for (Transform* p = parent(); p; p = p->parent()) q = p->localRotation * q;
  return math::Normalize(q);
}

void Transform::SetRotation(const Quaternion& world) {
  Transform* p = parent();
  // World rotation is parent * local, so the local part is inverse(parent) * world.
  localRotation = p ? math::Normalize(glm::inverse(p->rotation()) * world) : math::Normalize(world);
}

// A per-axis product that ignores rotation, so it is approximate below a rotated child of an
// unevenly scaled parent.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScale;
  for (Transform* p = parent(); p; p = p->parent()) s *= p->localScale;
  return s;
}

Vector3 Transform::TransformPoint(const Vector3& local) const {
  return Vector3(localToWorldMatrix() * glm::vec4(local, 1));
}

Vector3 Transform::InverseTransformPoint(const Vector3& world) const {
  return Vector3(worldToLocalMatrix() * glm::vec4(world, 1));
}

// Undoes rotation alone, so the length of the vector is kept.
Vector3 Transform::InverseTransformDirection(const Vector3& world) const { return glm::inverse(rotation()) * world; }

// A local delta is turned by the rotation but not scaled: under a parent of scale 2, a delta of 1
// still moves 1 world unit.
void Transform::Translate(const Vector3& delta, bool worldSpace) {
  if (worldSpace)
    SetPosition(position() + delta);
  else
    SetPosition(position() + TransformDirection(delta));
}

// Multiplying on the left turns about the world axes, on the right about the object's own.
void Transform::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  Quaternion r = math::Euler(eulerDegrees);
  if (worldSpace)
    SetRotation(r * rotation());
  else
    localRotation = math::Normalize(localRotation * r);
}

void Transform::LookAt(const Vector3& worldTarget, const Vector3& up) {
  Vector3 d = worldTarget - position();
  // A target at the object's own position gives no direction, so the rotation stays.
  if (glm::length(d) < 1e-6f) return;
  SetRotation(math::LookRotation(d, up));
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (gameObject()) gameObject()->SetParent(p ? p->gameObject() : nullptr, worldPositionStays);
}

int Transform::GetSiblingIndex() const { return gameObject() ? gameObject()->GetSiblingIndex() : 0; }
void Transform::SetSiblingIndex(int index) {
  if (gameObject()) gameObject()->SetSiblingIndex(index);
}
void Transform::SetAsLastSibling() {
  // An index far beyond real child counts; GameObject has to take it as the last place.
  if (gameObject()) gameObject()->SetSiblingIndex(1 << 30);
}
bool Transform::IsChildOf(const Transform* other) const {
  return gameObject() && other && other->gameObject() && gameObject()->IsDescendantOf(other->gameObject());
}

}  // namespace engine
