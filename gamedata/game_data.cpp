#include "gamedata/game_data.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "net/game_log.h"
#include "net/web_api.h"
#include "gamedata/lua_exports.h"

void GameData::Install() {
  moxa::Account::SaveFatalTextSource() = [] {
    return GetTrans(moxa::Account::kDataErrorKey, moxa::Account::kDataErrorTable);
  };
  // The analytics' play time is the own cached public profile's, 0 while it is not cached.
  game::Log::SetPlayTimeSource([]() -> std::int64_t {
    const auto& own = moxa::WebAPI::Instance().PID();
    if (!own) return 0;
    auto it = AccountProfiles().find(*own);
    return it == AccountProfiles().end() ? 0 : it->second.PlayTime;
  });
  static const bool subscribed = [] {
    moxa::Account::OnSaveFatal().Subscribe([] { AccountProfiles().clear(); });
    return true;
  }();
  (void)subscribed;
}

void GameData::Awake() { State().Instance = this; }

void GameData::Start() {
  RegisterGameDataLuaExports();
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
}
