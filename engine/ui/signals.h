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
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// A signal as a receiver hears it: the stream it came on and its text.
struct Signal {
  std::string category;
  std::string name;
  std::string text;
};

// One named stream, found by category and name; Send is Signals::Send on its pair.
class SignalStream {
 public:
  // Nothing for an empty category or name.
  static std::optional<SignalStream> Get(std::string_view category, std::string_view name);
  const std::string& category() const { return category_; }
  const std::string& name() const { return name_; }
  void Send(std::string_view text = "") const { Signals::Send(category_, name_, text); }

 private:
  SignalStream(std::string category, std::string name) : category_(std::move(category)), name_(std::move(name)) {}
  std::string category_, name_;
};

// A handler that is connected to streams and disconnected again (a component connects on
// enable and disconnects on disable). Connecting twice to one stream connects once; the
// destructor disconnects everything.
class SignalReceiver {
 public:
  using Handler = std::function<void(const Signal& signal)>;
  explicit SignalReceiver(Handler handler) : handler_(std::move(handler)) {}
  ~SignalReceiver() { DisconnectAll(); }
  SignalReceiver(const SignalReceiver&) = delete;
  SignalReceiver& operator=(const SignalReceiver&) = delete;

  void Connect(const SignalStream& stream);
  void Disconnect(const SignalStream& stream);
  void DisconnectAll();
  bool IsConnected(const SignalStream& stream) const;

 private:
  struct Link {
    std::string category, name;
    EventToken token;
  };
  Handler handler_;
  std::vector<Link> links_;
};

}  // namespace engine::ui
