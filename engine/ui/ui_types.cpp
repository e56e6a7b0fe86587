// Registers the UI component types with the reflection registry.
#include "engine/reflection.h"

namespace engine::ui {

void RegisterTypes(TypeRegistry&) {}

}  // namespace engine::ui
