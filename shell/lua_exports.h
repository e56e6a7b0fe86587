#pragma once
// The app shell as the scripts see it: CS.Msgbox (the openers, the newest box as Instance,
// and a box's text and buttons) and CS.Toast (Show). Calling it again does nothing.
void RegisterShellLuaExports();
