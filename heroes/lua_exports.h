#pragma once
// The hero screens' classes as the scripts see them. Calling it again does nothing.
void RegisterHeroesLuaExports();
