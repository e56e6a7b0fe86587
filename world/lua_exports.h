#pragma once
// The world's classes as the scripts see them: CS.MOXA.Agent with CS.MOXA.AgentExtension,
// CS.MOXA.Actor (States, Impulse, Impulse.Modes), CS.MOXA.Affix, CS.MOXA.Fabrik and the path
// list CS.MOXA.Waypoints. After RegisterCoreLuaExports, before the first script; calling it
// again does nothing.
namespace moxa {

void RegisterWorldLuaExports();
// The map, queries and sites (CS.MOXA.Kosmos's, CS.MOXA.LayerMask, the sites); the call above
// makes it.
void RegisterMapLuaExports();

}  // namespace moxa
