#pragma once
// Registers the component types of the shop, its tabs, the reward page and the advert
// collection with the reflection registry, for templates and method bindings. Calling it
// again does nothing.
void RegisterMetaComponentTypes();
