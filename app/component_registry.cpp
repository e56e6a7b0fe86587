#include "app/component_registry.h"

#include "core/component_types.h"

namespace moxa::app {

void RegisterEveryComponentType() { RegisterComponentTypes(); }

}  // namespace moxa::app
