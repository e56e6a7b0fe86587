/*
 * Holds objects in a map by identifier, with a second list repeating the accounts among them in
 * registration order. Insert and Delete change both together, because Get reads the map first and
 * walks the list last. The first call to Instance also hooks this lookup into Kernel, and a
 * namespace-scope constant makes that call during static initialisation. Script functions wait in
 * a separate queue that Update counts down.
 */
#include "core/sandbox.h"

#include "core/account.h"
#include "core/lua/env.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace moxa {

const std::shared_ptr<Sandbox>& Sandbox::Instance() {
  static const std::shared_ptr<Sandbox> instance = [] {
    auto s = std::make_shared<Sandbox>();
    // Goes back through Instance() and so must not run before this initialiser has returned:
    // re-entering the initialisation of a static is undefined behaviour.
    Kernel::SetLookup([](const std::string& id) { return Sandbox::Instance()->Get(id); });
    return s;
  }();
  return instance;
}

namespace {
// Forms read before anything else touched the sandbox still find their parents.
const bool g_lookupInstalled = (Sandbox::Instance(), true);
}  // namespace

KernelPtr Sandbox::Get(const std::optional<std::string>& identifier) const {
  return identifier ? Get(std::string_view(*identifier)) : nullptr;
}

KernelPtr Sandbox::Get(std::string_view identifier) const {
  auto it = _objects.find(std::string(identifier));
  if (it != _objects.end()) return it->second;
  auto player = PlayerAccount();
  if (player)
    if (auto found = player->Get(identifier)) return found;
  if (Account::IsWellKnown(identifier)) return nullptr;
  for (const auto& account : _accounts) {
    if (account == player) continue;
    if (auto found = account->Get(identifier)) return found;
  }
  return nullptr;
}

bool Sandbox::Insert(KernelPtr object) {
  if (!object || !object->Identifier()) return false;
  const std::string& id = *object->Identifier();
  if (_objects.count(id)) return false;
  _objects.emplace(id, object);
  if (auto account = std::dynamic_pointer_cast<Account>(object)) _accounts.push_back(std::move(account));
  return true;
}

bool Sandbox::Insert(const std::string& identifier, KernelPtr object) {
  if (!object || _objects.count(identifier)) return false;
  object->SetIdentifier(identifier);
  return Insert(std::move(object));
}

bool Sandbox::Delete(const KernelPtr& object) {
  if (!object || !object->Identifier()) return false;
  auto it = _objects.find(*object->Identifier());
  if (it == _objects.end()) return false;
  // Deletion goes by identifier, so the registered object may not be the one passed in; the
  // account list is purged of both.
  KernelPtr removed = std::move(it->second);
  _objects.erase(it);
  std::erase_if(_accounts, [&](const std::shared_ptr<Account>& a) { return a == removed || a == object; });
  return true;
}

std::shared_ptr<Account> Sandbox::PlayerAccount() const {
  auto it = _objects.find(std::string(kAccount));
  return it == _objects.end() ? nullptr : std::dynamic_pointer_cast<Account>(it->second);
}

void Sandbox::ScheduleFunction(lua::Function function, float delay) {
  // A NaN would never compare as due in Update and would stay queued for good, so it runs now,
  // like zero and negative delays.
  if (std::isnan(delay) || delay < std::numeric_limits<float>::denorm_min()) {
    if (function) function.Call<void>();
    return;
  }
  _scheduledFunctions.push_back(ScheduledFunction{std::move(function), delay});
}

void Sandbox::Update() { Update(engine::Time::deltaTime()); }

// With an elapsed of 1, delays of 0.5 and 2 become -0.5, which is called, and 1, which stays. A
// function queued by that call with a delay of 0.5 is counted down by the same 1 and also runs in
// this pass.
void Sandbox::Update(float elapsed) {
  // The length is read again at every step: calls may queue more, which this pass reaches.
  for (std::size_t i = 0; i < _scheduledFunctions.size();) {
    _scheduledFunctions[i].Delay -= elapsed;
    if (!(_scheduledFunctions[i].Delay < std::numeric_limits<float>::denorm_min())) {
      ++i;
      continue;
    }
    // Out of the queue before the call, so a failing function is not retried every pass.
    lua::Function fn = std::move(_scheduledFunctions[i].Function);
    // The next entry slides into slot i, so the index is not advanced here.
    _scheduledFunctions.erase(_scheduledFunctions.begin() + static_cast<std::ptrdiff_t>(i));
    try {
      if (fn) fn.Call<void>();
    } catch (const std::exception& e) {
      engine::Log::Errorf("<MOXA.Sandbox.Update> scheduled function failed: {}", e.what());
    }
  }
}

void Sandbox::ClearForTests() {
  _objects.clear();
  _accounts.clear();
  _scheduledFunctions.clear();
}

}  // namespace moxa
