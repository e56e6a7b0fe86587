#pragma once
// What every reward screen does with the wallet and a grant. Spend and Refund move currency
// only through GameData::UpdateWallet (which redraws the header); Claim runs a claim in one
// handler, so the frame pump saves its record and its grant together.
//
//   if (meta::Spend("DIA", 300) == meta::PayResult::OK) ...
//   meta::Claim({.recheck = ..., .record = ..., .undo = ..., .grant = ...});
#include "core/json.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace meta {

// The wallet currency codes a price may name.
inline constexpr std::array<std::string_view, 23> kTokenTypes = {"DIA",
                                                                 "GLD",
                                                                 "TokenTalent",
                                                                 "TokenSkill",
                                                                 "TokenElementalFire",
                                                                 "TokenElementalWater",
                                                                 "TokenElementalWind",
                                                                 "TokenGuardianFire",
                                                                 "TokenGuardianWater",
                                                                 "TokenGuardianWind",
                                                                 "TokenGuardianFireBless",
                                                                 "TokenGuardianWaterBless",
                                                                 "TokenGuardianWindBless",
                                                                 "TokenDungeonTicketDia",
                                                                 "TokenDungeonTicketGld",
                                                                 "TokenDungeonTicketSkill",
                                                                 "TokenDungeonTicketElementalFire",
                                                                 "TokenDungeonTicketElementalWater",
                                                                 "TokenDungeonTicketElementalWind",
                                                                 "TokenAwake",
                                                                 "TokenSummonHero",
                                                                 "TokenSummonTower",
                                                                 "TokenFree"};
bool IsTokenType(std::string_view code);

enum class PayResult { OK, InsufficientBalance, Failed };

// Takes the amount off the balance: InsufficientBalance (nothing changed) when the balance
// is smaller, Failed for an unknown currency or a negative amount. A price of 0 is paid.
PayResult Spend(std::string_view currency, std::int64_t amount);
// Gives a spent amount back.
void Refund(std::string_view currency, std::int64_t amount);

// The "loca_system" texts the reward screens show.
inline constexpr const char* kInsufficientBalance = "insufficient_balance";
inline constexpr const char* kFailed = "failed";
inline constexpr const char* kSucceeded = "succeeded";
// The message box with that "loca_system" text.
void ShowSystemMessage(const char* key);

struct ClaimSteps {
  std::function<bool()> recheck;  // judged again at the tap: false claims nothing
  std::function<void()> record;   // what marks the claim (a counter taken down, a date written)
  std::function<void()> undo;     // takes the record back when the grant gives nothing
  std::function<moxa::JSONNode()> grant;
};
// recheck, record, grant; a null grant is undone and shows "failed". The granted records, or
// null when nothing was claimed.
moxa::JSONNode Claim(const ClaimSteps& steps);

}  // namespace meta
