#pragma once
// The merge-defense battle's scene components (StagePVP, StageController, EnemyController,
// HeroController, Countdown, UpdateBothHp) for templates and for the scripts. Called by the
// battle's own registrations (battle/component_types.cpp, battle/lua_exports.cpp).
void RegisterMergeBattleComponentTypes();
void RegisterMergeBattleLuaExports();
