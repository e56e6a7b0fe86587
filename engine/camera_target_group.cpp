/*
 * Maintains a list of weighted transforms and computes their centre afresh on each Position call.
 * Adding and removing also discard members whose target is gone.
 */
#include "engine/camera_target_group.h"

#include "engine/reflection.h"
#include "engine/transform.h"
#include "engine/type_registrations.h"

#include <algorithm>

namespace engine {

void CameraTargetGroup::DropGone() {
  std::erase_if(members_, [](const Member& m) { return !m.target; });
}

void CameraTargetGroup::AddMember(Transform* target, float weight, float radius) {
  if (!target) return;
  DropGone();
  for (auto& m : members_)
    if (m.target.Get() == target) {
      m.weight = weight;
      m.radius = radius;
      return;
    }
  members_.push_back(Member{Ref<Transform>(target), weight, radius});
}

void CameraTargetGroup::RemoveMember(const Transform* target) {
  std::erase_if(members_, [&](const Member& m) { return !m.target || m.target.Get() == target; });
}

Vector3 CameraTargetGroup::Position() const {
  Vector3 sum(0);
  float weights = 0;
  for (const auto& m : members_) {
    // Skipping weights of 0 or less keeps the divisor positive whenever a member counts.
    if (!m.target || m.weight <= 0) continue;
    sum += m.target->position() * m.weight;
    weights += m.weight;
  }
  // Weights 1 and 3 at x = 0 and x = 8 give 24 / 4 = 6.
  return weights > 0 ? sum / weights : transform()->position();
}

void RegisterCameraRigTypes(TypeRegistry& r) { r.Register<CameraTargetGroup>(); }

}  // namespace engine
