/*
 * Builds short-lived shapes that show tested volumes. Each insert goes through AddShape, which
 * makes a root with the world pose, a child for the drawable, and a record with the birth time.
 * The insert then sets the child's local pose and adds the shape component. DrawShapes later
 * removes the records that are too old, together with their roots.
 */
#include "world/bounding_volume_viz.h"

#include "engine/game_object.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/transform.h"

#include <glm/gtc/quaternion.hpp>

namespace moxa {

namespace {

const engine::Vector3 kUpLift(0, BoundingVolumeViz::kLift, 0);

// The shortest turn taking `from` to `to`; none for a zero vector.
engine::Quaternion FromToRotation(engine::Vector3 from, engine::Vector3 to) {
  if (glm::length(from) <= 0 || glm::length(to) <= 0) return engine::math::Identity();
  from = glm::normalize(from);
  to = glm::normalize(to);
  float d = glm::dot(from, to);
  // For opposite vectors both 1 + d and the cross product come close to zero, so the general
  // formula has nothing to normalize. Any axis at right angles to `from` gives the half turn: (1,
  // 0, 0) yields (0, 0, -1).
  if (d < -0.999999f) {
    engine::Vector3 axis = glm::cross(engine::Vector3(0, 1, 0), from);
    // A `from` along Y has no cross product with Y, so Z serves instead.
    if (glm::length(axis) < 1e-6f) axis = glm::cross(engine::Vector3(0, 0, 1), from);
    return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
  }
  engine::Vector3 c = glm::cross(from, to);
  // Adding 1 to the dot product halves the angle, as a quaternion needs. From X to Z, d is 0 and c
  // is (0, -1, 0), which normalizes to 0.707 and -0.707: a quarter turn about Y.
  return engine::math::Normalize(engine::Quaternion(1 + d, c.x, c.y, c.z));
}

}  // namespace

engine::GameObject* BoundingVolumeViz::AddShape(const char* name, const engine::Vector3& position,
                                                const engine::Quaternion& rotation) {
  // In the viz's own scene, so the shapes go with it whichever scene is active.
  engine::Scene* scene = gameObject() ? gameObject()->scene() : nullptr;
  engine::GameObject* root = scene ? scene->CreateRoot(name) : engine::GameObject::Create(name);
  root->transform()->SetPosition(position);
  root->transform()->SetRotation(rotation);
  engine::GameObject* shape = engine::GameObject::Create("Shape", root);
  moo_.push_back({static_cast<float>(engine::Time::timeSinceLevelLoad()), engine::Ref<engine::GameObject>(root)});
  return shape;
}

void BoundingVolumeViz::InsertSphere(const engine::Vector3&, float) {}

void BoundingVolumeViz::InsertCapsule(const engine::Vector3& centre, float radius, float) {
  if (!VizEnabled) return;
  engine::GameObject* shape = AddShape("VizCapsule", centre + kUpLift, engine::math::Identity());
  // A quarter turn about X brings the child's XY plane into the root's XZ plane.
  shape->transform()->localRotation = engine::math::Euler(90, 0, 0);
  auto* disc = shape->AddComponent<engine::Disc>();
  disc->radius = radius;
  disc->color = kColor;
}

void BoundingVolumeViz::InsertFan(const engine::Vector3& position, const engine::Vector3& direction, float spread,
                                  float) {
  if (!VizEnabled) return;
  engine::GameObject* shape =
      AddShape("VizFan", position + kUpLift, FromToRotation(engine::Vector3(1, 0, 0), direction));
  shape->transform()->localRotation = engine::math::Euler(90, 0, 0);
  auto* pie = shape->AddComponent<engine::Disc>();
  pie->radius = glm::length(direction);
  pie->pie = true;
  // Half the spread goes to each side: 1.0 runs from -0.5 to 0.5.
  pie->angleStart = -spread / 2;
  pie->angleEnd = spread / 2;
  pie->color = kColor;
}

void BoundingVolumeViz::InsertOBB(const engine::Vector3& origin, const engine::Quaternion& orientation, float range,
                                  float width, float height) {
  if (!VizEnabled) return;
  engine::GameObject* shape = AddShape("VizOBB", origin + kUpLift, orientation);
  // The origin is the near end of the volume, not its middle: a range of 4 puts the child at z =
  // 2.
  shape->transform()->localPosition = engine::Vector3(0, 0, range / 2);
  auto* box = shape->AddComponent<engine::Cuboid>();
  box->size = engine::Vector3(width, height, range);
  box->color = kColor;
}

void BoundingVolumeViz::DrawShapes(engine::Camera*) {
  const double now = engine::Time::timeSinceLevelLoad();
  for (auto it = moo_.begin(); it != moo_.end();) {
    if (now - it->Birth > vizTTL) {
      // The root may already be gone; its record is dropped all the same.
      if (engine::GameObject* root = it->Root.Get()) engine::Destroy(root);
      it = moo_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace moxa
