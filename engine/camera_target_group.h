#pragma once
// The camera rig's weighted target group: the transforms a camera keeps in frame, each with a
// weight (its pull on the group's centre) and a radius (the room it needs round it). Members
// whose object went are skipped by Position and dropped by the next change.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"

#include <vector>

namespace engine {

class Transform;

class CameraTargetGroup : public Component {
  ENGINE_COMPONENT(CameraTargetGroup)
 public:
  struct Member {
    Ref<Transform> target;
    float weight = 1;
    float radius = 1;
  };

  bool WantsUpdate() const override { return false; }

  // A transform already in the group keeps its place and takes the new weight and radius.
  void AddMember(Transform* target, float weight, float radius);
  void RemoveMember(const Transform* target);
  void Clear() { members_.clear(); }
  const std::vector<Member>& members() const { return members_; }
  // The weighted centre of the live members; the group's own position without any.
  Vector3 Position() const;

 private:
  void DropGone();
  std::vector<Member> members_;
};

}  // namespace engine
