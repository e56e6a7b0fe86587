#pragma once
// Registers the component types of the image widgets, UI motion effects, scene behaviours,
// diagnostics and layout, text and scrolling behaviours with the reflection registry, for
// templates and method bindings. Calling it again does nothing.
void RegisterWidgetComponentTypes();
