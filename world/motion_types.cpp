#include "world/motion_types.h"

#include "engine/reflection.h"
#include "world/anim_toss.h"
#include "world/dynamo.h"

#include <mutex>

namespace moxa {

void RegisterMotionTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    r.Register<Dynamo>();
    r.Register<KCCDynamo, Dynamo>();
    r.Register<CCProDynamo, Dynamo>();
    r.Register<SimpleDynamo, Dynamo>();
    engine::StateMachineBehaviour::Register<AnimCtrlStd_TossBegin>(AnimCtrlStd_TossBegin::kTypeName);
    engine::StateMachineBehaviour::Register<AnimCtrlStd_TossEnd>(AnimCtrlStd_TossEnd::kTypeName);
  });
}

}  // namespace moxa
