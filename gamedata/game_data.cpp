/*
 * Connects the component to the account's save-failure text, the shared Instance reference and the
 * script environment.
 */
#include "gamedata/game_data.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "gamedata/lua_exports.h"

void GameData::Install() {
  // The text is looked up when the function is called, not at installation.
  moxa::Account::SaveFatalTextSource() = [] {
    return GetTrans(moxa::Account::kDataErrorKey, moxa::Account::kDataErrorTable);
  };
}

void GameData::Awake() { State().Instance = this; }

void GameData::Start() {
  RegisterGameDataLuaExports();
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
}
