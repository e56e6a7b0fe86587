#pragma once
// Game.Team: the player's teams of units in the account object "Teams", by team type, and
// their compact descriptions (team logs) for public profiles and leaderboard remarks.
// Game.Rank: a leaderboard score saved with the log of one team type as its remark.
//
// "Teams" holds, per team type, a script array of teams ({"Members": slot -> unit id}) and
// teamType + ".Idx", the 0-based position of the active team. Slots are whole numbers; a
// slot written as numeric text (a team that came through JSON as an object) counts as that
// number. Main thread only.
#include "core/lua/env.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace moxa {
class Account;
}

namespace game {

class Team {
 public:
  static constexpr const char* kMembers = "Members";
  static constexpr const char* kStats = "Stats";
  static constexpr const char* kCP = "CP";
  static constexpr const char* kIndexSuffix = ".Idx";

  // {"Members": slot -> id as stored} of the active team; null (an empty handle) when the
  // account, its "Teams", the type's list or the active team is missing.
  static lua::Table Build(const std::shared_ptr<moxa::Account>& account, const std::string& teamType);
  // {"Members": slot -> root template id, "Stats": slot -> {"CP"}, "CP": sum} of the active
  // team, over the members that are units in the sandbox; null like Build. Needs the rule
  // hooks "Stat.InstantiateAgent" and "Stat.Calculate" (UnboundHook otherwise).
  static lua::Table BuildLog(const std::shared_ptr<moxa::Account>& account, const std::string& teamType);
  // The team at the 1-based position, made empty (with its type's list) when missing.
  static lua::Table GetTeam(const std::shared_ptr<moxa::Account>& account, const std::string& teamType, int teamIndex);
  static std::optional<std::string> GetMember(const std::shared_ptr<moxa::Account>& account,
                                              const std::string& teamType, int teamIndex, int slot);
  // Stores the unit id in the slot and announces the change of the type on "Teams".
  static bool SetMember(const std::shared_ptr<moxa::Account>& account, const std::string& teamType, int teamIndex,
                        int slot, const std::string& unitIdentifier);

  // What is done with an agent once its CP is read: the world registers the destruction of
  // its scene object. Until then agents the scripts made are simply dropped.
  using AgentDisposer = std::function<void(const lua::Value& agent)>;
  static void SetAgentDisposer(AgentDisposer disposer);
};

class Rank {
 public:
  // Saves score on the board (cycle -1, no life time, no guild) with the remark the JSON text
  // of Game.Account.Bio(teamType), or none without a type; the callback gets whether the
  // server said OK.
  static void Set(const std::string& scoreboard, std::int32_t branch, std::int32_t score,
                  const std::optional<std::string>& teamType, std::function<void(bool)> callback);
};

}  // namespace game
