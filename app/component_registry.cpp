#include "app/component_registry.h"

#include "core/component_types.h"
#include "world/motion_types.h"

namespace moxa::app {

void RegisterEveryComponentType() {
  RegisterComponentTypes();
  RegisterMotionTypes();
}

}  // namespace moxa::app
