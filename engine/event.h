#pragma once
// Multicast event: handlers run in subscription order on a snapshot of the list, so a handler
// may subscribe or unsubscribe others while it runs. A handler that throws is logged and the
// rest still run.
#include "engine/log.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

using EventToken = std::uint64_t;

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  explicit Event(std::string name = "Event") : name_(std::move(name)) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  EventToken Subscribe(Handler handler) {
    auto token = ++next_;
    handlers_.push_back(std::make_shared<Entry>(Entry{token, std::move(handler), true}));
    return token;
  }

  bool Unsubscribe(EventToken token) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if ((*it)->token == token) {
        (*it)->alive = false;
        handlers_.erase(it);
        return true;
      }
    }
    return false;
  }

  void Clear() {
    for (auto& h : handlers_) h->alive = false;
    handlers_.clear();
  }

  size_t Count() const { return handlers_.size(); }
  bool Empty() const { return handlers_.empty(); }

  void Invoke(Args... args) const {
    if (handlers_.empty()) return;
    auto snapshot = handlers_;
    for (auto& entry : snapshot) {
      // A handler removed by an earlier one in this same call does not run.
      if (!entry->alive) continue;
      try {
        entry->handler(args...);
      } catch (const std::exception& e) {
        Log::Errorf("<{}> handler failed: {}", name_, e.what());
      } catch (...) {
        Log::Errorf("<{}> handler failed", name_);
      }
    }
  }

  void operator()(Args... args) const { Invoke(args...); }

 private:
  struct Entry {
    EventToken token;
    Handler handler;
    bool alive;
  };
  std::string name_;
  std::vector<std::shared_ptr<Entry>> handlers_;
  EventToken next_ = 0;
};

// Unsubscribes on destruction; for members that listen to something that may outlive them.
class Subscription {
 public:
  Subscription() = default;
  template <typename E>
  Subscription(E& event, EventToken token) : cancel_([&event, token] { event.Unsubscribe(token); }) {}
  Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  ~Subscription() { Reset(); }
  void Reset() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }
  // Forget the subscription without cancelling it (the event is gone).
  void Release() { cancel_ = nullptr; }

 private:
  std::function<void()> cancel_;
};

}  // namespace engine
