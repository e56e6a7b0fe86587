#pragma once
// The scripts' view of the UI and engine extension methods and of the engine classes they act
// on (objects, transforms, scroll views, canvases, animators). Called from
// RegisterCoreLuaExports.
namespace moxa {

void RegisterUiLuaExports();

}  // namespace moxa
