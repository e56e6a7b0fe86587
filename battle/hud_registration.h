#pragma once
// The battle HUD's, effects', buttons' and defeat popups' component types and script classes.
void RegisterHudComponentTypes();
void RegisterHudLuaExports();
