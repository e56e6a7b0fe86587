#pragma once
// Game.Account: the signed-in player's account as a whole, for the rule scripts and a few of
// the client's classes: the account itself, a team's public biography, publishing the public
// profile with the whole account attached, loading another player's published account, the
// developer flag, and turning pending account experience into the fractional level.
// Stateless: everything lives in the account and the sandbox. Main thread only.
#include "core/lua/env.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace moxa {
class Account;
}

namespace game {

class Account {
 public:
  static constexpr const char* kScenario = "Scenario";
  static constexpr const char* kTeams = "Teams";
  static constexpr const char* kMemoir = "Memoir";
  static constexpr const char* kServer = "Server";
  static constexpr const char* kBio = "Bio";
  static constexpr const char* kPendingXP = "AXP";
  static constexpr const char* kExperienceTable = "tbl_account_basis";
  static constexpr const char* kExperienceColumn = "XP";
  static constexpr const char* kDeveloperTag = "Tag.Developer";

  // The sandbox's "Account", or null before sign-in.
  static std::shared_ptr<moxa::Account> Self();
  // {"Teams": {teamType: team log}}; no type means "Scenario".
  static lua::Table Bio(const std::optional<std::string>& teamType);
  // Publishes the public profile: name, icon, a brief {"Memoir", "Server", "Bio"} and the
  // account's JSON form under the player's id. The answer is not looked at; nothing is sent
  // before sign-in.
  static void Export();
  // Hands the callback the account of player pid: the own account, one imported before, or
  // the one in pid's public profile, which is then registered in the sandbox under pid. A
  // failed request, a profile without payload and a payload that is no account get no call.
  static void Import(const std::string& pid, std::function<void(std::shared_ptr<moxa::Account>)> callback);
  // The Journal's "Tag.Developer" is above 0.
  static bool IsDev();
  // Turns the Wallet's "AXP" into progress of the profile's level along "tbl_account_basis"
  // column "XP" (level -> experience to the next one). oldLv and newLv get the level before
  // and after, xpGain the experience used. False, changing nothing, without pending
  // experience or a table. The climb stops at a level whose requirement is missing or not
  // positive: the level stays there, with its progress at the full requirement or 0.
  static bool ProcessAXP(double& oldLv, double& newLv, double& xpGain);
};

}  // namespace game
