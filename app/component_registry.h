#pragma once
// The scene component types of every folder in the reflection registry, so moxa-pack checks
// templates and scenes against the same names and fields the client loads them with. Each
// folder that adds component types adds its registration call here. Calling it again does
// nothing.
namespace moxa::app {

void RegisterEveryComponentType();

}  // namespace moxa::app
