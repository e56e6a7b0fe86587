#include "app/component_registry.h"

#include "core/component_types.h"
#include "world/component_types.h"

namespace moxa::app {

void RegisterEveryComponentType() {
  RegisterComponentTypes();
  RegisterWorldComponentTypes();
}

}  // namespace moxa::app
