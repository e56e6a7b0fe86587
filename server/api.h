#pragma once
// What every endpoint handler works with: the server's shared state, the call (form fields,
// the transaction, the player of the session) and the error that ends a call with a code.
#include "engine/platform/identity_token.h"
#include "server/form.h"
#include "server/result_codes.h"
#include "server/settings.h"
#include "server/sqlite.h"
#include "server/storage.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxa::server {

using Json = nlohmann::json;
// Unix seconds now.
using WallClock = std::function<std::int64_t()>;
std::int64_t SystemUnixSeconds();

// Ends a call: everything it wrote is rolled back and the answer carries `code`.
class ApiError : public std::runtime_error {
 public:
  ApiError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

struct Player {
  std::int64_t pid = 0;
  std::string uid;
  std::string ikey;
};

// Counts events per address in a sliding minute: at most `limit` of them in any 60 seconds.
class PerMinuteQuota {
 public:
  // True, and the event counted, when `address` has room for one more at `now`.
  bool Take(const std::string& address, std::int64_t now, std::size_t limit);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::deque<std::int64_t>> events_;
  std::size_t calls_ = 0;
};

// State shared by every call; read-only once the server serves, but for the quotas, which
// lock themselves.
struct ServerCore {
  ServerCore(Settings s, WallClock c);
  ~ServerCore();

  Settings settings;
  WallClock clock;
  StoreShards store;  // before `database`, which may move an older store into it
  Database database;
  std::optional<engine::platform::IdentityTokenVerifier> identity;
  // This server's own address ("http://host:port"), known once it is bound.
  std::string selfUrl;
  PerMinuteQuota newUids;
};

class Call {
 public:
  Call(const Form& form, ServerCore& core, Access access, const std::string& peer);

  const Form& form;
  ServerCore& core;
  const Settings& settings;
  const Limits& limits;
  const std::int64_t now;
  const std::string& peer;  // the client's address

  // A required text field: missing, sent twice or not UTF-8 -> code 3; longer than maxBytes
  // -> code 21.
  std::string Text(std::string_view name, std::size_t maxBytes) const;
  std::optional<std::string> OptionalText(std::string_view name, std::size_t maxBytes) const;
  // A decimal whole number field (code 3 when it is not one).
  std::int64_t Integer(std::string_view name) const;
  std::optional<std::int64_t> OptionalInteger(std::string_view name) const;
  // A field holding JSON text (code 3 when it does not parse).
  Json JsonField(std::string_view name, std::size_t maxBytes) const;
  std::optional<Json> OptionalJsonField(std::string_view name, std::size_t maxBytes) const;

  // The call's transaction on the main database, begun on first use.
  Connection& db();
  // The transaction on the player's own account store, begun on first use. A call writes to
  // the main database or to the store, never to both, so each commit stands on its own.
  Connection& store(Access access);
  // The player of the "SessionID" field; code 1 when it is missing or not a live session.
  const Player& player();
  // The "SessionID" field when it has the form of a session (code 1 otherwise); not looked up.
  const std::string& SessionField() const;
  bool hasPlayer() const { return player_.has_value(); }
  // Commits the transaction, when one was begun.
  void Commit();

 private:
  const std::string* Raw(std::string_view name) const;
  Access access_;
  std::optional<Database::Lease> lease_;
  std::optional<Player> player_;
  std::optional<Database::Lease> storeLease_;
  Access storeAccess_ = Access::Read;
};

using Handler = Json (*)(Call&);

struct Endpoint {
  std::string_view path;  // under "/tw/"
  bool session;           // the player comes from "SessionID"
  Access access;
  Handler handler;
};

std::vector<Endpoint> IdentityEndpoints();
std::vector<Endpoint> StoreEndpoints();
std::vector<Endpoint> ProfileEndpoints();
std::vector<Endpoint> FriendEndpoints();
std::vector<Endpoint> RankEndpoints();
std::vector<Endpoint> MailEndpoints();
std::vector<Endpoint> ServiceEndpoints();

// ---- shared helpers ----

bool IsUtf8(std::string_view text);
// Player ids travel as decimal text.
std::string PidText(std::int64_t pid);
std::optional<std::int64_t> ParsePid(std::string_view text);
std::optional<std::int64_t> ParseInteger(std::string_view text);

// When something with a life time (seconds) given now runs out: 0, never, for a life time of 0
// or less; far futures are cut to about a century.
std::int64_t ExpiryTime(std::int64_t now, std::int64_t lifeTime);

std::string RandomHex(std::size_t bytes);
std::string RandomAlphanumeric(std::size_t length);
std::string Sha256(std::string_view data);

// Typed reads of JSON request members; each throws ApiError(code 3) naming `what`.
std::int64_t JsonInteger(const Json& v, const char* what);
const std::string& JsonText(const Json& v, const char* what);
// A text member no longer than maxBytes (code 21 otherwise).
std::string JsonTextAtMost(const Json& v, const char* what, std::size_t maxBytes);

}  // namespace moxa::server
