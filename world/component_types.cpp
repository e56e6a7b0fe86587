#include "world/component_types.h"

#include "core/component_types.h"
#include "engine/reflection.h"
#include "world/actor.h"
#include "world/agent.h"
#include "world/fabrik.h"
#include "world/motion_types.h"

#include <mutex>

namespace moxa {

void RegisterWorldComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterComponentTypes();
    RegisterMotionTypes();
    auto& r = engine::TypeRegistry::Get();
    r.Register<Fabrik>()
        .Field("Actors", &Fabrik::Actors)
        .Field("Agents", &Fabrik::Agents)
        .Field("FX", &Fabrik::FX)
        .Field("Statics", &Fabrik::Statics);
    r.Register<Agent>();
    r.Register<Actor, Agent>();
  });
}

}  // namespace moxa
