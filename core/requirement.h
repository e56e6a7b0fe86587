#pragma once
// MOXA.Requirement: when rule data says something is allowed, available or complete, it writes
// a requirement: a script array of condition tables, all of which must hold.
//
//   { {Tracker = "kills", Threshold = 10},            -- the journal's "kills" is at least 10
//     {Currency = "GLD", Limit = 500},                 -- the wallet holds less than 500 gold
//     {Onset = 1750000000, Duration = 3600, Interval = 86400},  -- an hour a day from the onset
//     {Status = "arena_open", Equal = 1},              -- a status query the scripts registered
//     {Script = "Rules.CanEnter"} }                    -- a script function returning true
//
// A condition's value comes from the first of "Currency" (the wallet), "Tracker" (a caller's
// parameter of that name, else the journal), "Onset" (a time window instead of value tests),
// "Status" (a registered query); with none of them it is 0. Then "Equal", "Limit" (below) and
// "Threshold" (at least) test it. Absent currencies and trackers read 0.
//
// Everything reads the sandbox's "Account"; without one nothing is met: Validate and
// ToProgressTuple give false, ToLimitString nothing. A requirement without conditions (nil or
// an empty list) is valid all the same. A condition that is not a table, or a key
// of the wrong type, fails its condition with an error line. Main thread only; script functions
// and status queries run inside the call, and their errors reach the caller.
#include "core/lua/value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace moxa {

class Requirement {
 public:
  using StatusQueryFn = std::function<double()>;
  using Parameters = std::map<std::string, double, std::less<>>;

  static constexpr std::string_view kScript = "Script";
  static constexpr std::string_view kCurrency = "Currency";
  static constexpr std::string_view kTracker = "Tracker";
  static constexpr std::string_view kOnset = "Onset";
  static constexpr std::string_view kDuration = "Duration";
  static constexpr std::string_view kInterval = "Interval";
  static constexpr std::string_view kStatus = "Status";
  static constexpr std::string_view kEqual = "Equal";
  static constexpr std::string_view kLimit = "Limit";
  static constexpr std::string_view kThreshold = "Threshold";
  static constexpr std::string_view kDefaultProgressFormat = "{0:0.} / {1:0.}";
  static constexpr std::string_view kPurchaseLimit = "UI/Label/Composite/PurchaseLimit";
  static constexpr std::string_view kNoStatusQuery = "<Requirement.Validate> No query function for status variable ";

  // True when every condition holds; an empty handle (no requirement) holds. Parameters
  // override journal trackers of the same name for this evaluation.
  static bool Validate(const lua::Table& requirement, const Parameters* parameters = nullptr);
  // The first condition with a value (wallet, journal or status; no parameters) and a
  // "Threshold": text = the localised format (the default one when none is given) of value and
  // threshold, progress = value / threshold, true. Otherwise "", 0 and false.
  static bool ToProgressTuple(const std::optional<std::string>& format, const lua::Table& requirement,
                              std::string& text, double& progress);
  // For the first condition with a "Limit": the localised purchase-limit text of what is left
  // (the limit less its tracker's journal value) and the limit. Nothing when none has one.
  static std::optional<std::string> ToLimitString(const lua::Table& requirement);
  static bool IsPinned(const lua::Table&) { return false; }

  // Registers the query under the name, replacing an earlier one.
  static void RegisterStatusQuery(const std::string& name, StatusQueryFn query);
  static void ClearStatusQueriesForTests();

  // A time window at `now`: elapsed = now - onset, taken modulo a non-zero interval (keeping
  // its sign), must lie in [0, duration]. False when the arithmetic overflows.
  static bool InWindow(std::int64_t onset, std::int64_t duration, std::int64_t interval, std::int64_t now);
};

}  // namespace moxa
