#pragma once
// The scripts' view of the director, the audio tracks, the rule tables and the lighting
// context. Called from RegisterCoreLuaExports.
namespace moxa {

void RegisterDirectorLuaExports();

}  // namespace moxa
