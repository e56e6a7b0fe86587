#pragma once
// GameData, Global and HeroData as the scripts see them: CS.GameData, CS.Global and
// CS.HeroData with every static member under its own name, also reachable through the
// published objects ("GameData", "Global"). Calling it again does nothing; the components
// call it before they publish themselves.
void RegisterGameDataLuaExports();
