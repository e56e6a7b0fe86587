#pragma once
// What an account asks of the server link to load and save itself: the player's key/value
// store, one key per account object. The web API client fills it in (net/account_store.h);
// core knows nothing of the wire.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace moxa {

class AccountStoreLink {
 public:
  enum class Outcome {
    OK,
    Failed,       // the request or the server failed; worth another try later
    SessionLost,  // the server no longer accepts the session: sign in again first
  };
  struct Value {
    std::string key;
    // The deciphered value text; none when the key holds nothing.
    std::optional<std::string> text;
    // The key held a value that could not be deciphered.
    bool unreadable = false;
  };
  using Row = std::pair<std::string, std::string>;  // identifier, value text ("" deletes)
  using KeysCallback = std::function<void(Outcome, std::vector<std::string> keys)>;
  using ValuesCallback = std::function<void(Outcome, std::vector<Value> values)>;
  using DoneCallback = std::function<void(Outcome)>;

  virtual ~AccountStoreLink() = default;
  // Every callback runs exactly once, on the main thread, never inside the call.
  virtual void GetKeys(KeysCallback callback) = 0;
  // One value per requested key, in request order.
  virtual void GetValues(const std::vector<std::string>& keys, ValuesCallback callback) = 0;
  // Hands one write request over. Throws when the request cannot be built at all.
  virtual void SetValues(const std::vector<Row>& rows, DoneCallback callback) = 0;
  // A fresh sign-in with the stored identity, after SessionLost.
  virtual void Reconnect(DoneCallback callback) = 0;
};

}  // namespace moxa
