#pragma once
// The reflection entries of the quest screens, the mission, the side bar and the quest panel.
namespace engine {
class TypeRegistry;
}
namespace meta {
void RegisterQuestTypes(engine::TypeRegistry& r);
}  // namespace meta
