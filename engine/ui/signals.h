#pragma once
// Named signal streams of the UI: a sender raises (category, name) with a text, and every
// handler subscribed to that pair runs at once, inside Send, in subscription order. A handler
// may subscribe or unsubscribe others while it runs; one that throws is logged and the rest
// still run. Subscriptions end with Unsubscribe or with the runtime's Reset.
//
//   auto token = engine::ui::Signals::Subscribe("LobbyHeader", "Reload", [this](const std::string&) { Redraw(); });
//   engine::ui::Signals::Send("LobbyHeader", "Reload");
//   engine::ui::Signals::Unsubscribe(token);
#include "engine/event.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace engine::ui {

class Signals {
 public:
  using Handler = std::function<void(const std::string& text)>;

  // Main thread only, like every call here. Tokens are never reused.
  static EventToken Subscribe(std::string_view category, std::string_view name, Handler handler);
  // True when the token named a live subscription.
  static bool Unsubscribe(EventToken token);
  static void Send(std::string_view category, std::string_view name, std::string_view text = "");
  // Live subscriptions to the pair.
  static std::size_t Count(std::string_view category, std::string_view name);
};

}  // namespace engine::ui
