#pragma once
// The account-level services of namespace Game as the scripts see them: CS.Game.Payload
// (the grant operations and its rule-hook fields, readable and writable), CS.Game.Log,
// CS.Game.Account, CS.Game.Team and CS.Game.Rank. Called at start-up after
// moxa::RegisterCoreLuaExports; calling it again does nothing.
namespace game {

void RegisterGameLuaExports();

}  // namespace game
