#pragma once
// The stage battle as the scripts see it: CS.GameStart (Instance, StageDef, every field and
// operation of the controller). Calling it again does nothing.
void RegisterBattleLuaExports();
