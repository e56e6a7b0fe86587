#pragma once
// MOXA.Sandbox: the process-wide registry of objects by identifier (item templates, rule
// definitions, the player's account "Account" and accounts imported from other players'
// public profiles) and the queue of script functions called after a delay.
//
// Get looks in the registry's own objects, then in the player's own account, then in the
// imported accounts in registration order. The identifiers every account holds for itself
// ("Profile", "Wallet", "Journal", "Teams") are only ever the player's own: they never
// resolve to an imported account's object.
#include "core/kernel.h"
#include "core/lua/value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxa {

class Account;

class Sandbox {
 public:
  static constexpr std::string_view kAccount = "Account";

  struct ScheduledFunction {
    lua::Function Function;
    float Delay = 0;  // seconds left
  };

  // The one sandbox, made on first use and never replaced. Object forms find their parents
  // through it.
  static const std::shared_ptr<Sandbox>& Instance();

  Sandbox() = default;
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  KernelPtr Get(const std::optional<std::string>& identifier) const;
  KernelPtr Get(std::string_view identifier) const;
  KernelPtr Get(const std::string& identifier) const { return Get(std::string_view(identifier)); }
  KernelPtr Get(const char* identifier) const { return identifier ? Get(std::string_view(identifier)) : nullptr; }
  // Registers the object under its identifier; false when taken (or null).
  bool Insert(KernelPtr object);
  // Gives the object the identifier and registers it; false, leaving the object as it was,
  // when the identifier is taken.
  bool Insert(const std::string& identifier, KernelPtr object);
  // Removes what is registered under the object's identifier.
  bool Delete(const KernelPtr& object);

  // The account registered as "Account", when it is one.
  std::shared_ptr<Account> PlayerAccount() const;
  const std::vector<std::shared_ptr<Account>>& Accounts() const { return _accounts; }

  // Calls the function now when the delay is not positive; otherwise queues it. A script
  // error of the immediate call reaches the caller.
  void ScheduleFunction(lua::Function function, float delay);
  // Counts the queue down by this frame's scaled time and calls what is due, in scheduling
  // order. A function that fails is logged and dropped; the rest still run.
  void Update();
  void Update(float elapsed);
  const std::vector<ScheduledFunction>& Scheduled() const { return _scheduledFunctions; }

  // Tests only: forgets every object, account and queued call.
  void ClearForTests();

 private:
  std::unordered_map<std::string, KernelPtr> _objects;
  std::vector<std::shared_ptr<Account>> _accounts;
  std::vector<ScheduledFunction> _scheduledFunctions;
};

}  // namespace moxa
