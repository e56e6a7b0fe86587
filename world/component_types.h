#pragma once
// The world's scene component types in the reflection registry (templates, scenes, method
// bindings). Called through app/component_registry.cpp; calling it again does nothing.
namespace moxa {

void RegisterWorldComponentTypes();

}  // namespace moxa
