#pragma once
// The game data's scene components (Global, GameData, HeroData) in the reflection registry,
// so templates, scenes and the packing tool know them by name. Calling it again does nothing.
void RegisterGameDataComponentTypes();
