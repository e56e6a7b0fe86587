#include "app/component_registry.h"

#include "core/component_types.h"
#include "gamedata/component_types.h"

namespace moxa::app {

void RegisterEveryComponentType() {
  RegisterComponentTypes();
  RegisterGameDataComponentTypes();
}

}  // namespace moxa::app
