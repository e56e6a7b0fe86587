/*
 * Delivers text messages to handlers subscribed under a (category, name) pair. Subscribe records
 * each subscription by pair for Send and by token for Unsubscribe, in one process-wide Streams
 * object that the runtime's reset hook empties. Send calls the handlers from a copy of the list,
 * so they may change subscriptions as they run. SignalReceiver sits on top and keeps the tokens of
 * its links, so that it can drop them together.
 */
#include "engine/ui/signals.h"

#include "engine/log.h"
#include "engine/runtime.h"

#include <exception>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace engine::ui {

namespace {

// Shared between byKey and the copies Send walks; alive tells a running Send that an entry has
// since been removed.
struct Entry {
  EventToken token;
  Signals::Handler handler;
  bool alive = true;
};

using Key = std::pair<std::string, std::string>;

struct Streams {
  std::map<Key, std::vector<std::shared_ptr<Entry>>, std::less<>> byKey;
  std::map<EventToken, Key> keyOf;
  // Clear leaves this counter alone, so a token kept from before a reset cannot match a newer
  // subscription.
  EventToken next = 0;

  void Clear() {
    // Marked before the maps are emptied, so a Send in progress during the reset runs no further
    // handlers.
    for (auto& [key, list] : byKey)
      for (auto& e : list) e->alive = false;
    byKey.clear();
    keyOf.clear();
  }
};

Streams& State() {
  static Streams* s = [] {
    auto* streams = new Streams();  // lives for the whole process
    Runtime::AddResetHook([streams] { streams->Clear(); });
    return streams;
  }();
  return *s;
}

}  // namespace

EventToken Signals::Subscribe(std::string_view category, std::string_view name, Handler handler) {
  auto& s = State();
  EventToken token = ++s.next;
  Key key{std::string(category), std::string(name)};
  s.byKey[key].push_back(std::make_shared<Entry>(Entry{token, std::move(handler)}));
  s.keyOf.emplace(token, std::move(key));
  return token;
}

bool Signals::Unsubscribe(EventToken token) {
  auto& s = State();
  auto k = s.keyOf.find(token);
  if (k == s.keyOf.end()) return false;
  auto list = s.byKey.find(k->second);
  s.keyOf.erase(k);
  if (list == s.byKey.end()) return false;
  auto& entries = list->second;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if ((*it)->token != token) continue;
    (*it)->alive = false;
    entries.erase(it);
    break;
  }
  // Empty lists are dropped, so byKey holds only pairs with subscribers.
  if (entries.empty()) s.byKey.erase(list);
  return true;
}

void Signals::Send(std::string_view category, std::string_view name, std::string_view text) {
  auto& s = State();
  auto it = s.byKey.find(Key{std::string(category), std::string(name)});
  if (it == s.byKey.end()) return;
  // The shared pointers keep each handler alive even if it unsubscribes itself while running. A
  // handler added meanwhile is not in the copy and first hears the next send.
  auto snapshot = it->second;
  const std::string message(text);
  for (auto& entry : snapshot) {
    // A handler removed by an earlier one in this same send does not run.
    if (!entry->alive) continue;
    try {
      entry->handler(message);
    } catch (const std::exception& e) {
      Log::Errorf("<Signals.Send> a handler of {}/{} failed: {}", category, name, e.what());
    } catch (...) {
      Log::Errorf("<Signals.Send> a handler of {}/{} failed", category, name);
    }
  }
}

std::size_t Signals::Count(std::string_view category, std::string_view name) {
  auto& s = State();
  auto it = s.byKey.find(Key{std::string(category), std::string(name)});
  return it == s.byKey.end() ? 0 : it->second.size();
}

std::optional<SignalStream> SignalStream::Get(std::string_view category, std::string_view name) {
  if (category.empty() || name.empty()) return std::nullopt;
  return SignalStream(std::string(category), std::string(name));
}

void SignalReceiver::Connect(const SignalStream& stream) {
  if (IsConnected(stream)) return;
  std::string category = stream.category(), name = stream.name();
  // The handler holds this, which stays valid because the receiver cannot be copied and its
  // destructor unsubscribes. The strings are captured by copy, which leaves the locals free to be
  // moved into links_.
  EventToken token = Signals::Subscribe(category, name, [this, category, name](const std::string& text) {
    if (handler_) handler_(Signal{category, name, text});
  });
  links_.push_back({std::move(category), std::move(name), token});
}

void SignalReceiver::Disconnect(const SignalStream& stream) {
  for (auto it = links_.begin(); it != links_.end(); ++it) {
    if (it->category != stream.category() || it->name != stream.name()) continue;
    Signals::Unsubscribe(it->token);
    links_.erase(it);
    return;
  }
}

void SignalReceiver::DisconnectAll() {
  for (auto& link : links_) Signals::Unsubscribe(link.token);
  links_.clear();
}

bool SignalReceiver::IsConnected(const SignalStream& stream) const {
  for (const auto& link : links_)
    if (link.category == stream.category() && link.name == stream.name()) return true;
  return false;
}

}  // namespace engine::ui
