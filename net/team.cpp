/*
 * Turns the player's stored teams into script tables for others to read, edits them in place, and
 * saves leaderboard scores. Build and BuildLog take the active team found by ActiveTeam, while
 * GetTeam, GetMember and SetMember address a team by its 1-based position and create it when it is
 * missing. Members is the shared reader that turns slot keys of either form into whole numbers.
 * BuildLog additionally passes each unit through the two stat hooks, which have to be bound before
 * it runs.
 */
#include "net/team.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "net/account_services.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace game {

namespace {

using moxa::Sandbox;
using moxa::Trait;

// One process-wide disposer, empty until SetAgentDisposer is called, so BuildLog tests it before
// each use.
Team::AgentDisposer& Disposer() {
  static Team::AgentDisposer disposer;
  return disposer;
}

// A slot key: a whole number, or text that is one.
std::optional<std::int64_t> Slot(const lua::Value& key) {
  if (key.IsInteger()) return key.AsInteger();
  if (key.IsString()) {
    const std::string& s = key.AsString();
    std::int64_t n = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // The parse has to consume the whole text: "12" gives 12, while "12a", "+3", empty text and a
    // number too large for 64 bits name no slot.
    if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size()) return n;
  }
  return std::nullopt;
}

// The members of a team as (slot, value), in the interpreter's order.
std::vector<std::pair<std::int64_t, lua::Value>> Members(const lua::Table& team) {
  std::vector<std::pair<std::int64_t, lua::Value>> out;
  lua::Value members = team.Get(Team::kMembers);
  if (!members.IsTable()) return out;
  // Keys that name no slot are left out. A table holding both 1 and "1" yields slot 1 twice, and
  // Build then keeps the one read last.
  for (auto& [k, v] : members.AsTable().Pairs())
    if (auto slot = Slot(k)) out.emplace_back(*slot, std::move(v));
  return out;
}

// The active team of the type, or an empty handle.
lua::Table ActiveTeam(const std::shared_ptr<moxa::Account>& account, const std::string& teamType) {
  if (!account) return {};
  auto teams = std::dynamic_pointer_cast<Trait>(account->Get(moxa::Account::kTeams));
  if (!teams) return {};
  lua::Table list = teams->GetProperty<lua::Table>(teamType);
  if (!list) return {};
  // The stored index is 0-based and script arrays start at 1, so a stored 2 reads the team at
  // position 3. Without a stored index the first team is the active one.
  std::int64_t position = 1;
  if (teams->FindProperty(teamType + Team::kIndexSuffix))
    position = teams->GetProperty<std::int64_t>(teamType + Team::kIndexSuffix) + 1;
  lua::Value team = list.Get(position);
  return team.IsTable() ? team.AsTable() : lua::Table();
}

// The typed hooks take a lua::Value, so the unit is pushed on the interpreter's stack as a call
// argument would be and read back from the top.
lua::Value ToScript(const std::shared_ptr<moxa::Unit>& unit) {
  lua_State* L = moxa::Lua::Instance().env.state();
  lua::detail::StackGuard guard(L);
  lua::detail::PushArg(L, unit);
  return lua::Value::FromStack(L, -1);
}

// The agent's "CP", read the way the scripts read agent values: agent:GetValue("CP"); 0 when
// it has no such method or gives no number.
double ReadCP(const lua::Value& agent) {
  auto cp = moxa::Lua::Instance().env.CallMethod(agent, "GetValue", Team::kCP);
  return cp && !cp->empty() && cp->front().IsNumber() ? cp->front().AsNumber() : 0;
}

}  // namespace

lua::Table Team::Build(const std::shared_ptr<moxa::Account>& account, const std::string& teamType) {
  lua::Table team = ActiveTeam(account, teamType);
  if (!team) return {};
  lua::Env& env = moxa::Lua::Instance().env;
  lua::Table members = env.NewTable();
  // Copying into a fresh table leaves the stored team untouched and gives the result whole-number
  // slots even where the stored keys are text. The ids are not checked against the sandbox here,
  // unlike in BuildLog.
  for (auto& [slot, id] : Members(team)) members.Set(slot, id);
  lua::Table out = env.NewTable();
  out.Set(kMembers, members);
  return out;
}

lua::Table Team::BuildLog(const std::shared_ptr<moxa::Account>& account, const std::string& teamType) {
  lua::Table team = ActiveTeam(account, teamType);
  if (!team) return {};
  lua::Env& env = moxa::Lua::Instance().env;
  lua::Table members = env.NewTable(), stats = env.NewTable();
  double sum = 0;
  for (auto& [slot, id] : Members(team)) {
    // A member whose id is not text, or is not a unit in the sandbox, appears in neither table and
    // adds nothing to the sum.
    if (!id.IsString()) continue;
    auto unit = std::dynamic_pointer_cast<moxa::Unit>(Sandbox::Instance()->Get(id.AsString()));
    if (!unit) continue;
    members.Set(slot, unit->RootIdentifier().value_or(""));
    lua::Value agent = Call(Stat::InstantiateAgent, "Stat.InstantiateAgent", ToScript(unit), -1, -1);
    // Calculate returns nothing and works on the agent itself, so CP can be read only after it,
    // and the agent is disposed of only after that read.
    Call(Stat::Calculate, "Stat.Calculate", agent);
    double cp = ReadCP(agent);
    if (Disposer()) Disposer()(agent);
    lua::Table entry = env.NewTable();
    entry.Set(kCP, cp);
    stats.Set(slot, entry);
    sum += cp;
  }
  lua::Table log = env.NewTable();
  log.Set(kMembers, members);
  log.Set(kStats, stats);
  log.Set(kCP, sum);
  return log;
}

lua::Table Team::GetTeam(const std::shared_ptr<moxa::Account>& account, const std::string& teamType, int teamIndex) {
  if (!account) return {};
  auto teams = account->Teams();
  lua::Env& env = moxa::Lua::Instance().env;
  lua::Table list = teams->GetProperty<lua::Table>(teamType);
  if (!list) {
    list = env.NewTable();
    // The new list is attached while still empty; script tables are shared by reference, so the
    // team added below lands in the stored list.
    teams->SetProperty(teamType, list);
  }
  lua::Value team = list.Get(teamIndex);
  if (team.IsTable()) return team.AsTable();
  lua::Table made = env.NewTable();
  // The new team has no "Members" yet: Members reads that as no members, and SetMember adds the
  // table on its first write.
  list.Set(teamIndex, made);
  return made;
}

std::optional<std::string> Team::GetMember(const std::shared_ptr<moxa::Account>& account, const std::string& teamType,
                                           int teamIndex, int slot) {
  // Asking about a team that does not exist creates it, because the lookup goes through GetTeam.
  lua::Table team = GetTeam(account, teamType, teamIndex);
  if (!team) return std::nullopt;
  for (auto& [s, id] : Members(team)) {
    if (s != slot || id.IsNil()) continue;
    return id.IsString() ? id.AsString() : id.ToString();
  }
  return std::nullopt;
}

bool Team::SetMember(const std::shared_ptr<moxa::Account>& account, const std::string& teamType, int teamIndex,
                     int slot, const std::string& unitIdentifier) {
  lua::Table team = GetTeam(account, teamType, teamIndex);
  // Reached only with a null account, since GetTeam makes whatever else is missing.
  if (!team) return false;
  lua::Value members = team.Get(kMembers);
  if (!members.IsTable()) {
    members = moxa::Lua::Instance().env.NewTable();
    team.Set(kMembers, members);
  }
  const lua::Table& m = members.AsTable();
  // Slots held as numeric text become whole numbers: a table mixing both kinds of key would
  // be saved as an object, and its whole-number slots lost.
  for (auto& [k, v] : m.Pairs()) {
    if (!k.IsString()) continue;
    if (auto n = Slot(k)) {
      // The text key goes first, and a whole-number key already present wins: {"2": a, 2: b}
      // becomes {2: b}.
      m.Set(k, nullptr);
      if (!m.Has(*n)) m.Set(*n, v);
    }
  }
  // Written after the conversion, so the new id replaces the old one whichever form its key had.
  m.Set(slot, unitIdentifier);
  // The edit was made inside the nested table and not through SetProperty, so the change has to be
  // announced by hand.
  account->Teams()->TriggerPropertyChanged(teamType);
  return true;
}

void Team::SetAgentDisposer(AgentDisposer disposer) { Disposer() = std::move(disposer); }

void Rank::Set(const std::string& scoreboard, std::int32_t branch, std::int32_t score,
               const std::optional<std::string>& teamType, std::function<void(bool)> callback) {
  moxa::WebAPI::RankSaveDesc entry;
  entry.Name = scoreboard;
  entry.Branch = branch;
  entry.Score = score;
  entry.Cycle = -1;
  entry.LifeTime = 0;
  if (teamType) entry.Remark = moxa::Lua::Instance().ToJSONString(Account::Bio(teamType));
  // Every code other than OK reaches the callback as false, and the answer's data is ignored.
  moxa::WebAPI::Instance().SaveRank({entry}, [callback = std::move(callback)](moxa::WebAPI::ResultCode code, auto) {
    if (callback) callback(code == moxa::WebAPI::ResultCode::OK);
  });
}

}  // namespace game
