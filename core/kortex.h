#pragma once
// MOXA.Kortex: the process-wide bus of named events. Anyone registers a handler under a name
// and anyone raises the name with one parameter (any script value, or nothing); screens and
// scripts signal each other without holding references. MOXA.Helpdesk listens to
// "UI.Activated".
//
// Unlike engine::Event, a failing handler stops the call and its failure reaches the caller
// of Invoke. Each handler list is replaced whole on change, so a running Invoke keeps the list
// it started with.
#include "core/lua/value.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace moxa {

class Kortex {
 public:
  using Parameter = lua::Value;

  static constexpr std::string_view kUIActivated = "UI.Activated";
  static constexpr std::string_view kUIDeactivated = "UI.Deactivated";

  // A handler: a host callback (equal only to copies of itself) or a script function (equal
  // to the same function).
  class Handler {
   public:
    Handler() = default;
    Handler(std::function<void(const Parameter&)> fn);
    Handler(lua::Function fn);
    void operator()(const Parameter& parameter) const;
    explicit operator bool() const { return native_ || script_; }
    friend bool operator==(const Handler& a, const Handler& b);

   private:
    std::shared_ptr<const std::function<void(const Parameter&)>> native_;
    lua::Function script_;
  };

  class Event {
   public:
    void Register(Handler handler);
    // Removes the last occurrence of an equal handler; nothing when there is none.
    void Unregister(const Handler& handler);
    void Invoke(const Parameter& parameter) const;
    std::size_t Count() const { return _internalEvent->size(); }

   private:
    std::shared_ptr<const std::vector<Handler>> _internalEvent = std::make_shared<const std::vector<Handler>>();
  };

  static Kortex& Instance();

  // The event of that name, made empty when missing. Events are never removed, so the
  // reference stays valid for the process.
  Event& operator[](std::string_view name);
  void Register(std::string_view name, Handler handler) { (*this)[name].Register(std::move(handler)); }
  void Unregister(std::string_view name, const Handler& handler) { (*this)[name].Unregister(handler); }
  void Invoke(std::string_view name, const Parameter& parameter = {}) { (*this)[name].Invoke(parameter); }

  bool Has(std::string_view name) const { return _events.find(name) != _events.end(); }
  // Tests only: drops every handler (the events stay).
  void ClearHandlersForTests();

 private:
  Kortex() = default;
  std::map<std::string, Event, std::less<>> _events;
};

class Helpdesk {
 public:
  static Helpdesk& Instance();
  // Registers one more (empty) handler under "UI.Activated".
  void Initialize();

 private:
  Helpdesk() = default;
};

}  // namespace moxa
