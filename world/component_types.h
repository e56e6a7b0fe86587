#pragma once
// The world's scene component types in the reflection registry (templates, scenes, method
// bindings), the movement drivers and toss behaviours (world/motion_types.h) among them.
// Called through app/component_registry.cpp; calling it again does nothing.
namespace moxa {

void RegisterWorldComponentTypes();

}  // namespace moxa
