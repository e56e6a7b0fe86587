#pragma once
// Core's classes as the scripts see them. Each subsystem has one such entry point; the
// application calls them at start-up, before the first script runs. Calling one again does
// nothing.
namespace moxa {

// CS.MOXA.Lua (the host) and the engine's value types CS.Engine.Vector2, Vector3,
// Quaternion and Color.
void RegisterCoreLuaExports();

}  // namespace moxa
