#pragma once
// What the world adds to the process before the boot scene starts the rule scripts: its script
// exports (agents, actors, affixes, the scene root), the collision layers of the physics world,
// and the disposer team logs use for the agents the stat hooks make. From then on the scene
// roots' frame pump (world/fabrik.h) keeps the interpreter, the server link and the account
// going.
#include "core/lua/value.h"

namespace moxa {

// Once per process; repeating it changes nothing.
void InstallWorld();

// What team logs do with the agent a rule script made for a unit, once its values are read:
// the agent's scene object is destroyed (anything else is left alone). InstallWorld installs it.
void DisposeScriptAgent(const lua::Value& agent);

}  // namespace moxa
