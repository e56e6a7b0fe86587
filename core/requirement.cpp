/*
 * Decides whether a script-written list of conditions holds, and turns such lists into progress
 * and limit texts. Each list entry is wrapped as a condition that remembers whether one of its
 * keys had the wrong type, and values come from the wallet, the journal, caller-supplied
 * parameters, the clock, scripts or registered status queries. Validation needs every entry to
 * hold and stops at the first that does not, while the two text builders look for the first entry
 * they can show. One evaluation shares a single set of account books across its entries. Status
 * queries live in a process-wide table and must be registered before a condition names them.
 */
#include "core/requirement.h"

#include "core/account.h"
#include "core/localizer.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "core/platform_utils.h"
#include "core/sandbox.h"
#include "engine/log.h"

#include <cmath>
#include <limits>
#include <memory>

namespace moxa {
namespace {

// Built on first use, so a query can be registered during static initialisation whatever the order
// of the source files.
std::map<std::string, Requirement::StatusQueryFn, std::less<>>& StatusQueries() {
  static std::map<std::string, Requirement::StatusQueryFn, std::less<>> queries;
  return queries;
}

// A condition being read: keys of the wrong type spoil it (logged once per key).
struct Condition {
  lua::Table table;
  // Once set it stays set for the life of the condition. It is what separates a wrong type from an
  // absent key, as the readers below return nothing for both.
  bool bad = false;

  bool Has(std::string_view key) const { return table.Has(key); }

  std::optional<std::string> Text(std::string_view key) {
    lua::Value v = table.Get(key);
    if (v.IsNil()) return std::nullopt;
    if (v.IsString()) return v.AsString();
    Spoil(key, "text");
    return std::nullopt;
  }
  std::optional<double> Number(std::string_view key) {
    lua::Value v = table.Get(key);
    if (v.IsNil()) return std::nullopt;
    if (v.IsNumber()) return v.AsNumber();
    Spoil(key, "a number");
    return std::nullopt;
  }
  // Whole seconds: an integer as it is, a float rounded to the nearest (halves to even).
  std::optional<std::int64_t> Seconds(std::string_view key) {
    lua::Value v = table.Get(key);
    if (v.IsNil()) return std::nullopt;
    if (v.IsInteger()) return v.AsInteger();
    if (v.IsFloat()) {
      double r = std::nearbyint(v.AsNumber());
      // The bounds sit just inside the signed 64-bit range, so the cast is defined. NaN,
      // infinities and larger values fall through and spoil the condition.
      if (std::isfinite(r) && r >= -9.2e18 && r <= 9.2e18) return static_cast<std::int64_t>(r);
    }
    Spoil(key, "a whole number of seconds");
    return std::nullopt;
  }
  void Spoil(std::string_view key, const char* wanted) {
    bad = true;
    engine::Log::Errorf("<Requirement> condition key \"{}\" must be {}", key, wanted);
  }
};

// Entry i of the requirement as a condition; a non-table entry is a spoilt one.
Condition ConditionAt(const lua::Table& requirement, std::int64_t i) {
  lua::Value v = requirement.Get(i);
  if (v.IsTable()) return Condition{v.AsTable()};
  engine::Log::Errorf("<Requirement> condition {} is not a table", i);
  // Marked bad from the start, so validation fails on it and the display methods pass over it.
  return Condition{lua::Table(), true};
}

// The wallet and journal of one evaluation, taken when first needed.
struct Books {
  // Held for the whole evaluation, so the account outlives any script or query run in between.
  std::shared_ptr<Account> account;
  std::shared_ptr<Trait> wallet, journal;

  double Wallet(const std::string& code) {
    // Fetched once and reused by later entries. Without a wallet every currency reads as 0.
    if (!wallet) wallet = account->Wallet();
    return wallet ? wallet->GetProperty<double>(code) : 0;
  }
  double Journal(const std::string& name) {
    if (!journal) journal = account->Journal();
    return journal ? journal->GetProperty<double>(name) : 0;
  }
};

std::optional<Books> OpenBooks() {
  std::shared_ptr<Account> account = Sandbox::Instance()->PlayerAccount();
  if (!account) return std::nullopt;
  return Books{std::move(account), nullptr, nullptr};
}

// The registered query's value, or nothing (logged) when none is registered.
std::optional<double> QueryStatus(const std::string& name) {
  auto& queries = StatusQueries();
  auto it = queries.find(name);
  if (it == queries.end() || !it->second) {
    engine::Log::Error(std::string(Requirement::kNoStatusQuery) + name + ".");
    return std::nullopt;
  }
  Requirement::StatusQueryFn query = it->second;  // it may register others while it runs
  return query();
}

bool ScriptHolds(const std::string& path) {
  lua::Function fn = Lua::Instance().env.GetFunction(path);
  if (!fn) return false;
  lua::Results results = fn.Call();
  // The first result must be the boolean true; no result, or a value such as 1, counts as false.
  return !results.empty() && results.front().IsBoolean() && results.front().AsBoolean();
}

// The first key present picks the kind, in the order script, currency, tracker, onset, status, and
// the rest are ignored. Script and onset answer on their own, without looking at the equal, limit
// or threshold keys. The others produce a value for the comparisons at the end.
bool ConditionHolds(Condition& c, Books& books, const Requirement::Parameters* parameters) {
  if (c.bad) return false;
  if (c.Has(Requirement::kScript)) {
    std::optional<std::string> path = c.Text(Requirement::kScript);
    return path && ScriptHolds(*path);
  }
  // Stays 0 when no source key is present, so an entry with just a limit of 5 holds and one with
  // just a threshold of 1 fails.
  double value = 0;
  if (c.Has(Requirement::kCurrency)) {
    std::optional<std::string> code = c.Text(Requirement::kCurrency);
    if (!code) return false;
    value = books.Wallet(*code);
  } else if (c.Has(Requirement::kTracker)) {
    std::optional<std::string> name = c.Text(Requirement::kTracker);
    if (!name) return false;
    // A supplied parameter takes precedence over the journal entry of the same name. The default
    // iterator is a placeholder and is not compared unless parameters were given.
    auto given = parameters ? parameters->find(*name) : Requirement::Parameters::const_iterator{};
    if (parameters && given != parameters->end())
      value = given->second;
    else
      value = books.Journal(*name);
  } else if (c.Has(Requirement::kOnset)) {
    std::optional<std::int64_t> onset = c.Seconds(Requirement::kOnset);
    std::optional<std::int64_t> duration = c.Seconds(Requirement::kDuration);
    std::optional<std::int64_t> interval = c.Seconds(Requirement::kInterval);
    // Must come before *onset: a wrong type leaves onset empty and sets bad. Reading all three
    // keys first also logs every wrong one in a single pass.
    if (c.bad) return false;
    return Requirement::InWindow(*onset, duration.value_or(0), interval.value_or(0), Platform::UnixTimeSeconds());
  } else if (c.Has(Requirement::kStatus)) {
    std::optional<std::string> name = c.Text(Requirement::kStatus);
    if (!name) return false;
    // An unregistered status counts as 0 in the comparisons, after being logged.
    value = QueryStatus(*name).value_or(0);
  }
  std::optional<double> equal = c.Number(Requirement::kEqual);
  std::optional<double> limit = c.Number(Requirement::kLimit);
  std::optional<double> threshold = c.Number(Requirement::kThreshold);
  if (c.bad) return false;
  // The comparisons combine, and an absent one is skipped. The limit is exclusive and the
  // threshold inclusive: with threshold 3 and limit 5, the values 3 and 4 hold but 5 does not.
  if (equal && value != *equal) return false;
  if (limit && value >= *limit) return false;
  if (threshold && value < *threshold) return false;
  return true;
}

// The value of a condition for display: wallet, journal or status only.
std::optional<double> DisplayValue(Condition& c, Books& books) {
  if (c.bad) return std::nullopt;
  if (c.Has(Requirement::kCurrency)) {
    std::optional<std::string> code = c.Text(Requirement::kCurrency);
    return code ? std::optional<double>(books.Wallet(*code)) : std::nullopt;
  }
  if (c.Has(Requirement::kTracker)) {
    std::optional<std::string> name = c.Text(Requirement::kTracker);
    return name ? std::optional<double>(books.Journal(*name)) : std::nullopt;
  }
  if (c.Has(Requirement::kStatus)) {
    std::optional<std::string> name = c.Text(Requirement::kStatus);
    return name ? QueryStatus(*name) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool Requirement::InWindow(std::int64_t onset, std::int64_t duration, std::int64_t interval, std::int64_t now) {
  std::int64_t elapsed = 0;
  // A distance too large for 64 bits counts as outside the window.
  if (__builtin_sub_overflow(now, onset, &elapsed)) return false;
  // -1 divides everything; asking the machine would overflow for the smallest value.
  if (interval != 0) elapsed = interval == -1 ? 0 : elapsed % interval;
  // Both ends are included, so duration 0 covers the single second of the onset. With onset 1000,
  // duration 60 and interval 100, a time of 1230 is 230 seconds on, which reduces to 30 and is
  // inside; 1270 reduces to 70 and is outside.
  return elapsed >= 0 && elapsed <= duration;
}

bool Requirement::Validate(const lua::Table& requirement, const Parameters* parameters) {
  // Nothing to meet: valid with or without an account.
  if (!requirement) return true;
  const std::int64_t n = requirement.Length();
  if (n == 0) return true;
  std::optional<Books> books = OpenBooks();
  if (!books) return false;
  // Lua arrays start at 1, so the last entry is n itself.
  for (std::int64_t i = 1; i <= n; ++i) {
    Condition c = ConditionAt(requirement, i);
    // Stopping here also means the scripts and queries of later entries are not run.
    if (!ConditionHolds(c, *books, parameters)) return false;
  }
  return true;
}

bool Requirement::ToProgressTuple(const std::optional<std::string>& format, const lua::Table& requirement,
                                  std::string& text, double& progress) {
  // Both outputs are reset first, so a false result leaves an empty text and 0.
  text.clear();
  progress = 0;
  std::optional<Books> books = OpenBooks();
  if (!books || !requirement) return false;
  const std::int64_t n = requirement.Length();
  for (std::int64_t i = 1; i <= n; ++i) {
    Condition c = ConditionAt(requirement, i);
    std::optional<double> value = DisplayValue(c, *books);
    if (!value) continue;
    std::optional<double> threshold = c.Number(kThreshold);
    // Entries without a numeric threshold are passed over, as there is no goal to measure against.
    if (!threshold) continue;
    text = Localizer::GetLocalizedString(format ? std::string_view(*format) : kDefaultProgressFormat,
                                         FormatArgs{*value, *threshold});
    // Not capped: 5 of 10 gives 0.5, and 15 of 10 gives 1.5.
    progress = *value / *threshold;
    return true;
  }
  return false;
}

std::optional<std::string> Requirement::ToLimitString(const lua::Table& requirement) {
  std::optional<Books> books = OpenBooks();
  if (!books || !requirement) return std::nullopt;
  const std::int64_t n = requirement.Length();
  for (std::int64_t i = 1; i <= n; ++i) {
    Condition c = ConditionAt(requirement, i);
    if (c.bad || !c.Has(kLimit)) continue;
    // Kept beside the converted number because Number returns a double, which loses whether the
    // script wrote an integer.
    lua::Value written = c.table.Get(kLimit);
    std::optional<double> limit = c.Number(kLimit);
    std::optional<std::string> tracker = c.Text(kTracker);
    if (c.bad) continue;
    // Without a tracker nothing counts as used and the full limit remains. A limit of 5 with 2 in
    // the journal passes 3 and 5 to the text.
    double used = tracker ? books->Journal(*tracker) : 0;
    FormatArg shown = written.IsInteger() ? FormatArg(static_cast<long long>(written.AsInteger())) : FormatArg(*limit);
    return Localizer::GetLocalizedString(kPurchaseLimit, FormatArgs{*limit - used, shown});
  }
  return std::nullopt;
}

void Requirement::RegisterStatusQuery(const std::string& name, StatusQueryFn query) {
  // Registering a name again replaces its query, and an empty function makes the name count as
  // unregistered.
  StatusQueries()[name] = std::move(query);
}

void Requirement::ClearStatusQueriesForTests() { StatusQueries().clear(); }

}  // namespace moxa
