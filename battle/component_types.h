#pragma once
// Registers the battle's component types for templates and scenes. Calling it again does
// nothing.
void RegisterBattleComponentTypes();
