/*
 * Turns the physics triggers and the frame tick into calls to the callbacks the scripts have set;
 * an unset callback is skipped.
 */
#include "world/sites.h"

#include "engine/game_object.h"
#include "world/actor.h"

namespace moxa {

namespace {

// The id fills the upper half and the generation the lower: id 5, generation 2 gives
// 0x0000000500000002.
std::uint64_t KeyOf(const engine::GameObject& obj) {
  return (static_cast<std::uint64_t>(obj.InstanceId()) << 32) | obj.Generation();
}

}  // namespace

void Portal::Refresh() {
  if (onRefresh_) onRefresh_();
}

void Portal::OnTriggerEnter(engine::physics::Collider& other) {
  engine::GameObject* obj = other.gameObject();
  // The object is recorded before the callback is looked at, so one that entered while none was
  // set is not reported later.
  if (!obj || !triggered_.insert(KeyOf(*obj)).second) return;
  if (!onTeleport_) return;
  if (auto* actor = obj->GetComponent<Actor>()) onTeleport_(actor);
}

void Portal::OnTriggerExit(engine::physics::Collider& other) {
  if (engine::GameObject* obj = other.gameObject()) triggered_.erase(KeyOf(*obj));
}

void Portal::OnDestroy() {
  if (onDispose_) onDispose_();
}

void Spawner::Update() {
  if (OnUpdateFn) OnUpdateFn(this);
}

void Spawner::OnTriggerEnter(engine::physics::Collider& other) {
  if (Phase != Phases::Standby || !OnTriggered) return;
  engine::GameObject* obj = other.gameObject();
  if (auto* actor = obj ? obj->GetComponent<Actor>() : nullptr) OnTriggered(this, actor);
}

}  // namespace moxa
