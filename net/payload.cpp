/*
 * Turns a payload table into changes on the loaded account and a table of what was granted. Grant
 * passes the payload through PreGrantOp, lists its whole-number elements and hands them one by one
 * to a Granter, whose Entry routes each to an item grant or to a numeric property of the journal
 * or wallet. Entries that cannot be carried out are skipped without a record, but an element that
 * is not a table ends the walk with an exception. PostGrantOp gets the collected records last.
 */
#include "net/payload.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace game {

namespace {

using moxa::Account;
using moxa::Sandbox;
using moxa::Trait;

// The entries of a payload: its elements under whole-number keys, in traversal order.
std::vector<std::pair<std::int64_t, lua::Value>> Elements(const lua::Table& payload) {
  // The pairs are gathered in full before the caller walks them, so a script run while an entry is
  // granted can add or remove elements without changing which ones Grant visits.
  std::vector<std::pair<std::int64_t, lua::Value>> out;
  if (!payload) return out;
  for (auto& [k, v] : payload.Pairs())
    if (k.IsInteger()) out.emplace_back(k.AsInteger(), std::move(v));
  return out;
}

std::optional<std::string> Text(const lua::Table& entry, const char* key) {
  lua::Value v = entry.Get(key);
  if (v.IsString()) return v.AsString();
  return std::nullopt;
}

// Numbers, and text that is a whole decimal number; anything else 0.
double Number(const lua::Value& v) {
  if (v.IsNumber()) return v.AsNumber();
  if (v.IsString()) {
    const std::string& s = v.AsString();
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return 0;
    double d = 0;
    auto r = std::from_chars(s.data() + b, s.data() + e + 1, d);
    // The whole trimmed text must be used up: " 12 " gives 12 and "1.5" gives 1.5, while "12abc"
    // stops early and gives 0. "inf" parses but is not finite.
    if (r.ec == std::errc() && r.ptr == s.data() + e + 1 && std::isfinite(d)) return d;
  }
  return 0;
}

std::int32_t TruncateToInt32(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // Clamped before the cast, because converting a double that does not fit in int32 is undefined.
  // 2.9 becomes 2, -2.9 becomes -2 and 1e12 becomes 2147483647.
  if (d <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (d >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(d);
}

std::mt19937_64& Rng() {
  static std::mt19937_64 rng{std::random_device{}()};
  return rng;
}

// A whole number from lo up to, not including, hi; lo itself when the range is empty.
double Draw(std::int32_t lo, std::int32_t hi) {
  if (hi <= lo + 1) return lo;
  // The distribution includes both its bounds, so hi - 1 keeps hi out: 3 and 6 give 3, 4 or 5.
  return static_cast<double>(std::uniform_int_distribution<std::int64_t>(lo, std::int64_t{hi} - 1)(Rng()));
}

// Matches just the two spellings given: "SET" is neither "Set" nor "set", so Entry treats it as no
// op and adds.
bool Is(const std::optional<std::string>& op, const char* a, const char* b) { return op && (*op == a || *op == b); }

bool GrantsNoItem(const std::optional<std::string>& op) {
  return Is(op, "Set", "set") || Is(op, "Min", "min") || Is(op, "Max", "max") || Is(op, "Delete", "delete");
}

// Applies entries one after another to a single account and keeps the records of those carried
// out. It borrows the account and the environment, which must outlive it.
class Granter {
 public:
  Granter(Account& account, lua::Env& env) : account_(account), env_(env), granted_(env.NewTable()) {}

  void Entry(const lua::Table& entry) {
    std::optional<std::string> op = Text(entry, Payload::kOp);
    double amount = Number(entry.Get(Payload::kAmount));
    lua::Value range = entry.Get(Payload::kRange);
    if (range.IsTable()) {
      const lua::Table& r = range.AsTable();
      amount = Draw(TruncateToInt32(Number(r.Get(1))), TruncateToInt32(Number(r.Get(2))));
    }

    // Item is looked at before Tracker and Tracker before Currency, so an entry naming several
    // uses the first of these.
    if (entry.Has(Payload::kItem)) {
      Item(entry, op, amount);
      return;
    }
    std::shared_ptr<Trait> target;
    const char* kind = nullptr;
    std::optional<std::string> key;
    if (entry.Has(Payload::kTracker)) {
      kind = Payload::kTracker;
      key = Text(entry, Payload::kTracker);
      target = account_.Journal();
    } else if (entry.Has(Payload::kCurrency)) {
      kind = Payload::kCurrency;
      key = Text(entry, Payload::kCurrency);
      target = account_.Wallet();
    }
    if (!kind || !key || !target) return;

    double current = target->GetProperty<double>(*key);
    if (Is(op, "Delete", "delete")) {
      target->DeleteProperty(*key);
    } else {
      // With 5 stored and Amount 3, Set and Min give 3, Max gives 5, and no op or an unknown one
      // gives 8.
      double result = Is(op, "Set", "set")   ? amount
                      : Is(op, "Min", "min") ? std::min(current, amount)
                      : Is(op, "Max", "max") ? std::max(current, amount)
                                             : current + amount;
      // A zero result removes the property: 5 stored and Amount -5 deletes it.
      if (result == 0)
        target->DeleteProperty(*key);
      else
        target->SetProperty(*key, result);
    }
    lua::Table record = env_.NewTable();
    record.Set(kind, *key);
    // The record carries the entry's amount, not the new total; a Max that changed nothing is
    // still recorded.
    record.Set(Payload::kAmount, amount);
    Append(record);
  }

  lua::Table granted() const { return granted_; }
  int count() const { return count_; }

 private:
  void Item(const lua::Table& entry, const std::optional<std::string>& op, double amount) {
    if (GrantsNoItem(op)) return;
    std::optional<std::string> id = Text(entry, Payload::kItem);
    if (!id) return;
    moxa::KernelPtr found = Sandbox::Instance()->Get(*id);
    if (!found) return;
    moxa::KernelPtr instance = found->Instantiate();
    if (!instance) return;
    auto trait = std::dynamic_pointer_cast<Trait>(instance);
    if (trait)
      trait->SetProperty(Payload::kBirthDate, static_cast<double>(engine::Runtime::Get().clock().UnixSeconds()));

    if (trait && trait->GetProperty<bool>(Payload::kStackable)) {
      // An Amount of 0, which is also what unreadable text gives, still grants one copy.
      double copies = std::max(amount, 1.0);
      std::shared_ptr<Trait> existing = found->Identifier() ? account_.FindExisting(*found->Identifier()) : nullptr;
      // With a stack already held, only its quantity grows and the fresh instance is dropped: 4
      // held and 3 granted make 7.
      if (existing) {
        double qty = existing->GetProperty<double>(Payload::kQuantity) + copies;
        existing->SetProperty(Payload::kQuantity, qty);
        engine::Log::Info(std::string(Payload::kQuantityLog) + lua::FormatNumber(qty));
      } else {
        trait->SetProperty(Payload::kQuantity, copies);
        account_.Insert(trait);
      }
      Append(entry);
      return;
    }

    if (trait) {
      if (auto spawn = trait->GetProperty<std::optional<std::string>>(Payload::kSpawnFn)) {
        // Runs before Insert, so the script can shape the instance before the account receives it.
        if (lua::Function fn = env_.GetFunction(*spawn)) fn.Call<void>(trait, entry);
      }
    }
    if (!account_.Insert(instance)) return;
    lua::Table record = env_.NewTable();
    record.Set(Payload::kItem, instance->Identifier().value_or(""));
    Append(record);
  }

  void Append(const lua::Table& record) {
    granted_.Set(granted_.Length() + 1, record);
    ++count_;
  }

  Account& account_;
  lua::Env& env_;
  lua::Table granted_;
  int count_ = 0;
};

}  // namespace

lua::Table Payload::Grant(const lua::Table& payload, int* grantedCount) {
  if (grantedCount) *grantedCount = 0;
  std::shared_ptr<Account> account = Sandbox::Instance()->PlayerAccount();
  if (!account) throw std::logic_error("Game.Payload.Grant: no account is loaded");
  lua::Env& env = moxa::Lua::Instance().env;
  Granter granter(*account, env);

  lua::Table source = payload;
  if (source && PreGrantOp) source = PreGrantOp(source);
  if (!source) {
    engine::Log::Warning(kNothingGranted);
  } else {
    for (auto& [key, value] : Elements(source)) {
      if (!value.IsTable())
        throw std::invalid_argument(fmt::format("Game.Payload.Grant: element {} is a {}, not an entry table", key,
                                                lua::Value::TypeName(value.type())));
      granter.Entry(value.AsTable());
      // Updated after each entry, so when a later element throws the caller still sees how many
      // records came before it.
      if (grantedCount) *grantedCount = granter.count();
    }
  }
  lua::Table granted = granter.granted();
  if (PostGrantOp) granted = PostGrantOp(granted);
  return granted;
}

int Payload::Size(const lua::Table& payload) { return static_cast<int>(Elements(payload).size()); }

std::shared_ptr<Trait> Payload::GetFirstItem(const lua::Table& payload) {
  if (!payload) return nullptr;
  auto named = [](const lua::Table& entry) -> std::shared_ptr<Trait> {
    std::optional<std::string> id = Text(entry, kItem);
    // A kernel that is not a Trait casts to null, so the search moves on to the next element.
    return id ? std::dynamic_pointer_cast<Trait>(Sandbox::Instance()->Get(*id)) : nullptr;
  };
  if (payload.Length() == 0) return named(payload);
  for (auto& [key, value] : Elements(payload)) {
    if (!value.IsTable()) continue;
    if (auto trait = named(value.AsTable())) return trait;
  }
  return nullptr;
}

}  // namespace game
