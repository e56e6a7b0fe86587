#pragma once
// The hero screens' scene components in the reflection registry, so templates, scenes and the
// packing tool know them by name; also registers the hero screens behind HeroData's tiles and
// panels. Calling it again does nothing.
void RegisterHeroesComponentTypes();
