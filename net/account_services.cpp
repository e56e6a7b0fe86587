/*
 * Bridges the player's account object, the sandbox that holds accounts by id, and the web API.
 * Export gathers profile fields, a Lua brief and the serialized account into one record and sends
 * it; Import goes the other way and turns a published payload back into an account registered in
 * the sandbox. ProcessAXP works on the signed-in account alone, moving pending experience from the
 * wallet into the profile's level.
 */
#include "net/account_services.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "net/team.h"
#include "net/web_api.h"
#include "net/web_api_read.h"

#include <cmath>
#include <utility>

namespace game {

using moxa::JSONNode;
using moxa::Sandbox;
using moxa::WebAPI;

std::shared_ptr<moxa::Account> Account::Self() { return Sandbox::Instance()->PlayerAccount(); }

lua::Table Account::Bio(const std::optional<std::string>& teamType) {
  std::string type = teamType.value_or(kScenario);
  lua::Env& env = moxa::Lua::Instance().env;
  lua::Table teams = env.NewTable();
  teams.Set(type, Team::BuildLog(Self(), type));
  lua::Table bio = env.NewTable();
  bio.Set(kTeams, teams);
  return bio;
}

void Account::Export() {
  auto account = Self();
  WebAPI& api = WebAPI::Instance();
  // This guard comes first because the code below dereferences both the account and the optional
  // id.
  if (!account || !api.PID()) {
    engine::Log::Warning("<Game.Account.Export> Not signed in; nothing is published.");
    return;
  }
  auto profile = account->Profile();
  auto& host = moxa::Lua::Instance();
  lua::Table brief = host.env.NewTable();
  brief.Set(kMemoir, profile->Memoir());
  brief.Set(kServer, profile->Server());
  brief.Set(kBio, Bio(kScenario));

  JSONNode form = account->Serialize();
  // Set after serializing, so the signed-in id replaces whatever the form held under this member.
  form[moxa::webapi::profile::kIdentifierMember] = *api.PID();

  WebAPI::Profile record;
  record.SubSrvID = 0;
  record.Name = profile->Name();
  record.Icon = profile->AggregateIconDefinition();
  record.Brief = host.ToJSONString(brief);
  // Text that is not UTF-8 is written with replacement characters, as every request writes it.
  record.Payload = moxa::webapi::CompactJSON(form);
  record.Money = 0;
  record.Stage = 0;
  api.SetProfile(record, nullptr);
}

void Account::Import(const std::string& pid, std::function<void(std::shared_ptr<moxa::Account>)> callback) {
  // Lets the paths below report without each testing for an empty callback.
  auto call = [callback](std::shared_ptr<moxa::Account> a) {
    if (callback) callback(std::move(a));
  };
  WebAPI& api = WebAPI::Instance();
  // The own account and a held one are answered at once, so the callback may run before Import
  // returns.
  if (api.PID() && *api.PID() == pid) {
    call(Self());
    return;
  }
  if (auto held = std::dynamic_pointer_cast<moxa::Account>(Sandbox::Instance()->Get(pid))) {
    call(held);
    return;
  }
  // The lambda copies pid, since the caller's string may be gone when the answer arrives.
  api.GetProfile({pid}, true, [pid, call](WebAPI::ResultCode code, WebAPI::List<WebAPI::Profile> profiles) {
    if (code != WebAPI::ResultCode::OK || !profiles) return;
    for (const WebAPI::Profile& p : *profiles) {
      if (!p.Payload) continue;
      JSONNode form = engine::ParseJson<JSONNode>(*p.Payload);
      if (form.is_discarded()) {
        engine::Log::Warning("<Game.Account.Import> A published account is not JSON; passed over.");
        continue;
      }
      // A payload of JSON null still gets a call, so callbacks must accept a null account.
      if (form.is_null()) {
        call(nullptr);
        continue;
      }
      // Imports of one id may cross: the first registered wins.
      if (auto held = std::dynamic_pointer_cast<moxa::Account>(Sandbox::Instance()->Get(pid))) {
        call(held);
        continue;
      }
      auto account = std::dynamic_pointer_cast<moxa::Account>(moxa::Kernel::Create(form));
      if (!account) {
        engine::Log::Warning("<Game.Account.Import> A published account is not an account; passed over.");
        continue;
      }
      account->Profile()->SetPID(p.PID);
      // Registered under the id asked for, whatever the payload calls itself.
      if (!Sandbox::Instance()->Insert(pid, account))
        engine::Log::Warning("<Game.Account.Import> The id of an imported account is taken in the sandbox.");
      call(account);
    }
  });
}

bool Account::IsDev() {
  auto account = Self();
  // A missing account short-circuits to false before the Journal is touched.
  return account && account->Journal()->GetProperty<double>(kDeveloperTag) > 0;
}

bool Account::ProcessAXP(double& oldLv, double& newLv, double& xpGain) {
  auto account = Self();
  if (!account) return false;
  auto profile = account->Profile();
  auto wallet = account->Wallet();
  // Set before the later early returns, so a false result reports an unchanged level; without an
  // account the three outputs stay untouched.
  oldLv = newLv = profile->Level();
  xpGain = wallet->GetProperty<double>(kPendingXP);

  lua::Env& env = moxa::Lua::Instance().env;
  lua::Value basis = env.GetGlobal(kExperienceTable);
  lua::Value table = basis.IsTable() ? basis.AsTable().Get(kExperienceColumn) : lua::Value();
  // Written as a negated comparison so that NaN is turned away too.
  if (!(xpGain > 0) || !table.IsTable()) return false;
  const lua::Table& xp = table.AsTable();
  auto need = [&xp](double level) {
    lua::Value v = xp.Get(static_cast<std::int64_t>(level));
    return v.IsNumber() ? v.AsNumber() : 0.0;
  };

  double level = std::floor(oldLv);
  double required = need(level);
  // At the end of the table already: nothing to convert into.
  if (!(required > 0)) return false;
  // Removed only once a usable row is known, so the earlier returns leave the pending amount in
  // place.
  wallet->DeleteProperty(kPendingXP);
  // The fraction of the level is turned back into experience first. At level 3.25 with 200
  // required and 250 gained, carry is 250 + 50 = 300; one step leaves 100 at level 4, and if that
  // level needs 400 the result is 4.25.
  double carry = xpGain + required * (oldLv - level);
  while (carry >= required) {
    carry -= required;
    level += 1;
    required = need(level);
    if (!(required > 0)) break;
  }
  // The loop leaves required at 0 when the table ran out. From 9.5 with 100 required and 80
  // gained, carry 130 pays for level 10 and, with no row 10, the remaining 30 goes back to the
  // wallet.
  if (required > 0) {
    newLv = level + carry / required;
  } else {
    // The last level of the table: what is beyond it waits in "AXP" for more rows.
    newLv = level;
    if (carry > 0) wallet->SetProperty(kPendingXP, carry);
  }
  profile->SetLevel(newLv);
  return true;
}

}  // namespace game
