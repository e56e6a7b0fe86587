/*
 * Publishes the static services of namespace game to scripts under "Game." names. Most functions
 * are bound by plain pointer; lambdas adapt those whose C++ form does not suit a script, such as a
 * count returned through a pointer or a list of mixed values. The rule hooks of Payload are bound
 * as properties, so a script can replace a rule that C++ code holds in a static field. One guarded
 * entry point runs all the registrations.
 */
#include "net/lua_exports_game.h"

#include "core/account.h"
#include "core/lua/bind.h"
#include "core/trait.h"
#include "net/account_services.h"
#include "net/game_log.h"
#include "net/payload.h"
#include "net/team.h"

#include <mutex>
#include <type_traits>
#include <utility>
#include <string>
#include <vector>

namespace game {

namespace {

// Builds the getter and setter for one static field. The field's address is a template argument,
// so neither lambda captures anything and both work on the live field: a hook assigned by a script
// replaces the one C++ sees.
template <auto* Field>
auto HookProperty() {
  using F = std::remove_pointer_t<decltype(Field)>;
  return std::pair{[]() -> const F& { return *Field; }, [](F fn) { *Field = std::move(fn); }};
}

void RegisterPayload() {
  lua::StaticClass<Payload> c("Game.Payload");
  // local granted, count = CS.Game.Payload.Grant(payload)
  c.Static("Grant", [](const lua::Table& payload, int& grantedCount) { return Payload::Grant(payload, &grantedCount); })
      .Static("Size", &Payload::Size)
      .Static("GetFirstItem", &Payload::GetFirstItem);
  // A generic lambda, because each HookProperty instance returns a pair of its own closure types.
  auto add = [&c](const char* name, auto hook) { c.StaticProperty(name, hook.first, hook.second); };
  add("Aggregate", HookProperty<&Payload::Aggregate>());
  add("AppendItem", HookProperty<&Payload::AppendItem>());
  add("AppendTracker", HookProperty<&Payload::AppendTracker>());
  add("Create", HookProperty<&Payload::Create>());
  add("Icon", HookProperty<&Payload::Icon>());
  add("IsVisible", HookProperty<&Payload::IsVisible>());
  add("Merge", HookProperty<&Payload::Merge>());
  add("PostGrantOp", HookProperty<&Payload::PostGrantOp>());
  add("PreGrantOp", HookProperty<&Payload::PreGrantOp>());
  add("Quantity", HookProperty<&Payload::Quantity>());
  add("Rarity", HookProperty<&Payload::Rarity>());
  add("Resolve", HookProperty<&Payload::Resolve>());
  add("VisibleCount", HookProperty<&Payload::VisibleCount>());
}

// Script values of a log record: texts stay texts, numbers and booleans become numbers,
// anything else 0.
moxa::WebAPI::LogValue ToLogValue(const lua::Value& v) {
  // Integer and Number are separate cases so that a 64-bit whole number is not rounded by passing
  // through a double.
  switch (v.type()) {
    case lua::Value::Type::String: return v.AsString();
    case lua::Value::Type::Integer: return v.AsInteger();
    case lua::Value::Type::Number: return v.AsNumber();
    case lua::Value::Type::Boolean: return v.AsBoolean();
    default: return std::monostate{};
  }
}

void RegisterLog() {
  lua::StaticClass<Log>("Game.Log")
      .Static("Send",
              [](std::string logID, const lua::Table& values) {
                std::vector<moxa::WebAPI::LogValue> out;
                // A nil table still sends a record, with no values.
                if (values) {
                  std::int64_t n = values.Length();
                  // Lua arrays start at 1, so {5, true, "x"} is read at 1, 2 and 3 and keeps that
                  // order. A nil inside the counted range becomes an empty value, so later values
                  // keep their positions.
                  for (std::int64_t i = 1; i <= n; ++i) out.push_back(ToLogValue(values.Get(i)));
                }
                Log::Send(std::move(logID), std::move(out));
              })
      .Static("SendAccountStats", &Log::SendAccountStats)
      .Static("SendTransactionLog", &Log::SendTransactionLog)
      .Static("ActivatePlayer", &Log::ActivatePlayer)
      .Static("GetActivatedPlayers", &Log::GetActivatedPlayers);
}

void RegisterAccount() {
  // This is the Account of namespace game, a different script class from "MOXA.Account". Self is
  // bound through its getter as a read-only property.
  lua::StaticClass<Account>("Game.Account")
      .StaticReadOnly("Self", &Account::Self)
      .Static("Bio", &Account::Bio)
      .Static("Export", &Account::Export)
      .Static("Import", &Account::Import)
      .Static("IsDev", &Account::IsDev)
      // local converted, oldLv, newLv, xpGain = CS.Game.Account.ProcessAXP()
      .Static("ProcessAXP", &Account::ProcessAXP);
}

void RegisterTeam() {
  lua::StaticClass<Team>("Game.Team")
      .Static("Build", &Team::Build)
      .Static("BuildLog", &Team::BuildLog)
      .Static("GetTeam", &Team::GetTeam)
      .Static("GetMember", &Team::GetMember)
      .Static("SetMember", &Team::SetMember);
  lua::StaticClass<Rank>("Game.Rank").Static("Set", &Rank::Set);
}

}  // namespace

void RegisterGameLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterPayload();
    RegisterLog();
    RegisterAccount();
    RegisterTeam();
  });
}

}  // namespace game
