#pragma once
// The growth screens (towers, gear, teams, the album, the automatic upgrade) in the reflection
// registry and as the scripts see them. RegisterHeroesComponentTypes and
// RegisterHeroesLuaExports call these; calling one again does nothing.
void RegisterGrowthComponentTypes();
void RegisterGrowthLuaExports();
