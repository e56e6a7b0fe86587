#pragma once
// Requirements and quests as the scripts see them; the application calls this at start-up
// with the other export entry points. Calling it again does nothing.
namespace moxa {

// CS.MOXA.Requirement, CS.MOXA.Quest and CS.MOXA.QuestHub.
void RegisterQuestLuaExports();

}  // namespace moxa
