#pragma once
// The scripts' view of the director, audio tracks, rule tables, lighting, the UI and engine
// extension methods and the engine classes they act on. Called from RegisterCoreLuaExports.
namespace moxa {

void RegisterUiLuaExports();

}  // namespace moxa
