/*
 * Registers the movement drivers, the navigation tags and the toss behaviours in one pass, the
 * first two in the type registry and the last with the state machine behaviours.
 */
#include "world/motion_types.h"

#include "engine/reflection.h"
#include "world/anim_toss.h"
#include "world/dynamo.h"
#include "world/navigation.h"

#include <mutex>

namespace moxa {

void RegisterMotionTypes() {
  static std::once_flag once;
  // Threads calling at the same time wait here until the first has finished, so none returns with
  // half the types registered.
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    r.Register<Dynamo>();
    r.Register<KCCDynamo, Dynamo>();
    r.Register<CCProDynamo, Dynamo>();
    r.Register<SimpleDynamo, Dynamo>();
    r.Register<Tag::NavConfig>(Tag::NavConfig::kRegisteredName).Field("TileSize", &Tag::NavConfig::TileSize);
    r.Register<Tag::NavData>(Tag::NavData::kRegisteredName).Field("navData", &Tag::NavData::navData);
    engine::StateMachineBehaviour::Register<AnimCtrlStd_TossBegin>(AnimCtrlStd_TossBegin::kTypeName);
    engine::StateMachineBehaviour::Register<AnimCtrlStd_TossEnd>(AnimCtrlStd_TossEnd::kTypeName);
  });
}

}  // namespace moxa
