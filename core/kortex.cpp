/*
 * Raises named events to the handlers registered under each name. The handler lists are
 * copy-on-write: Register and Unregister build a new vector and swap the pointer in, while Invoke
 * holds a pointer to the list it began with. Helpdesk uses the same bus to add a handler that does
 * nothing.
 */
#include "core/kortex.h"

#include "core/lua/env.h"

namespace moxa {

Kortex::Handler::Handler(std::function<void(const Parameter&)> fn) {
  // An empty function leaves native_ null, so calling the handler does nothing instead of throwing
  // std::bad_function_call.
  if (fn) native_ = std::make_shared<const std::function<void(const Parameter&)>>(std::move(fn));
}

Kortex::Handler::Handler(lua::Function fn) : script_(std::move(fn)) {}

void Kortex::Handler::operator()(const Parameter& parameter) const {
  if (native_)
    (*native_)(parameter);
  else if (script_)
    script_.Call<void>(parameter);
}

bool operator==(const Kortex::Handler& a, const Kortex::Handler& b) {
  if (a.native_ || b.native_) return a.native_ == b.native_;
  return a.script_.SameAs(b.script_);
}

void Kortex::Event::Register(Handler handler) {
  auto next = std::make_shared<std::vector<Handler>>(*_internalEvent);
  next->push_back(std::move(handler));
  _internalEvent = std::move(next);
}

void Kortex::Event::Unregister(const Handler& handler) {
  const auto& list = *_internalEvent;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (*it == handler) {
      auto next = std::make_shared<std::vector<Handler>>(list);
      // With three entries and a match in the middle, rend() - it is 2, so index 1 is erased.
      next->erase(next->begin() + (list.rend() - it - 1));
      _internalEvent = std::move(next);
      return;
    }
  }
}

void Kortex::Event::Invoke(const Parameter& parameter) const {
  auto snapshot = _internalEvent;
  for (const Handler& h : *snapshot) h(parameter);
}

Kortex& Kortex::Instance() {
  static Kortex bus;
  return bus;
}

Kortex::Event& Kortex::operator[](std::string_view name) {
  auto it = _events.find(name);
  if (it == _events.end()) it = _events.emplace(std::string(name), Event()).first;
  return it->second;
}

void Kortex::ClearHandlersForTests() {
  // Events are reset in place because callers may hold references from operator[].
  for (auto& [name, event] : _events) event = Event();
}

Helpdesk& Helpdesk::Instance() {
  static Helpdesk desk;
  return desk;
}

void Helpdesk::Initialize() {
  Kortex::Instance().Register(Kortex::kUIActivated, Kortex::Handler([](const Kortex::Parameter&) {}));
}

}  // namespace moxa
