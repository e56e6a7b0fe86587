#pragma once
// Registers the app shell's component types for templates and scenes. Calling it again does
// nothing.
void RegisterShellComponentTypes();
