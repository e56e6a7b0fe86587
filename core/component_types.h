#pragma once
// Core's scene components in the reflection registry, so templates, scenes and the packing
// tool know them by name. Calling it again does nothing.
namespace moxa {

void RegisterComponentTypes();

}  // namespace moxa
