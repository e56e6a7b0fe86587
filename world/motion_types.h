#pragma once
// The world's movement drivers, toss behaviours and navigation tags in the reflection registry
// and the behaviour registry, so templates, animation controllers and the packing tool know
// them by name. Calling it again does nothing.
namespace moxa {

void RegisterMotionTypes();

}  // namespace moxa
