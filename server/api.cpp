/*
 * Builds the state that calls share and gives a handler its view of one request. ServerCore opens
 * the player stores and the main database. A Call reads form fields through Raw, resolves the
 * session to a player and begins each transaction when it is first asked for; Commit then ends
 * those that were begun. Unusable input leaves as an ApiError carrying a result code. The free
 * functions check text, parse numbers and make random ids and digests.
 */
#include "server/api.h"

#include "engine/files.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>

namespace moxa::server {

std::int64_t SystemUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

namespace {

// Returns its argument so that the folder can be made inside the initializer list, before the
// store opens.
const std::filesystem::path& WithFolder(const std::filesystem::path& file) {
  if (!engine::files::EnsureDirectory(file.parent_path())) throw DbError("can't create the folder of " + file.string());
  return file;
}

DatabaseOptions Options(const Settings& s) {
  return DatabaseOptions{.durableCommits = s.durableCommits, .checkpointOnClose = s.checkpointOnClose};
}

}  // namespace

// Members are built in declaration order: the clock and settings come first, and the store must
// exist before the database because the schema callback hands the main connection to it.
ServerCore::ServerCore(Settings s, WallClock c)
    : settings(std::move(s)),
      clock(c ? std::move(c) : WallClock(SystemUnixSeconds)),
      store(WithFolder(settings.database), Options(settings)),
      database(settings.database, MainSchema([this](Connection& main) { store.TakeOver(main); }), Options(settings)) {
  if (!settings.identityPublicKey.empty()) {
    identity = engine::platform::IdentityTokenVerifier::FromPublicKey(settings.identityPublicKey, clock);
    if (!identity) throw std::invalid_argument("identity_public_key is not a base64url Ed25519 public key");
  }
}

ServerCore::~ServerCore() = default;

// With a limit of 3 and events at 100, 110 and 120, a call at 159 is refused; at 160 the event of
// 100 drops out and the call is counted. Refused calls are not counted.
bool PerMinuteQuota::Take(const std::string& address, std::int64_t now, std::size_t limit) {
  constexpr std::int64_t kWindow = 60;
  std::lock_guard lock(mutex_);
  // Now and then the addresses whose last event is a minute old are forgotten.
  if (++calls_ % 1024 == 0) {
    // back() needs a non-empty queue, so no address may be left in the map without events.
    std::erase_if(events_, [&](const auto& entry) { return entry.second.back() <= now - kWindow; });
  }
  auto& times = events_[address];
  while (!times.empty() && times.front() <= now - kWindow) times.pop_front();
  if (times.size() >= limit) {
    // Happens with a limit of 0: the entry just made is removed again, which keeps empty queues
    // out of the sweep above.
    if (times.empty()) events_.erase(address);
    return false;
  }
  times.push_back(now);
  return true;
}

// The time is read once, so every check within a call uses the same now. The form, core and peer
// are held by reference and must outlive the call.
Call::Call(const Form& f, ServerCore& c, Access access, const std::string& p)
    : form(f), core(c), settings(c.settings), limits(c.settings.limits), now(c.clock()), peer(p), access_(access) {}

// Returns null for an absent field; all the typed readers come through here, so each refuses
// duplicates.
const std::string* Call::Raw(std::string_view name) const {
  bool duplicated = false;
  const std::string* v = form.Find(name, duplicated);
  if (duplicated) throw ApiError(code::kParamError, "field " + std::string(name) + " sent twice");
  return v;
}

std::optional<std::string> Call::OptionalText(std::string_view name, std::size_t maxBytes) const {
  const std::string* v = Raw(name);
  if (!v) return std::nullopt;
  if (v->size() > maxBytes) throw ApiError(code::kLimitReached, "field " + std::string(name) + " is too long");
  if (!IsUtf8(*v)) throw ApiError(code::kParamError, "field " + std::string(name) + " is not UTF-8");
  return *v;
}

std::string Call::Text(std::string_view name, std::size_t maxBytes) const {
  auto v = OptionalText(name, maxBytes);
  if (!v) throw ApiError(code::kParamError, "field " + std::string(name) + " is missing");
  return std::move(*v);
}

std::optional<std::int64_t> Call::OptionalInteger(std::string_view name) const {
  const std::string* v = Raw(name);
  if (!v) return std::nullopt;
  auto n = ParseInteger(*v);
  if (!n) throw ApiError(code::kParamError, "field " + std::string(name) + " is not a whole number");
  return n;
}

std::int64_t Call::Integer(std::string_view name) const {
  auto v = OptionalInteger(name);
  if (!v) throw ApiError(code::kParamError, "field " + std::string(name) + " is missing");
  return *v;
}

std::optional<Json> Call::OptionalJsonField(std::string_view name, std::size_t maxBytes) const {
  auto text = OptionalText(name, maxBytes);
  if (!text) return std::nullopt;
  // With exceptions turned off, a parse error comes back as a discarded value.
  auto doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) throw ApiError(code::kParamError, "field " + std::string(name) + " is not JSON");
  return doc;
}

Json Call::JsonField(std::string_view name, std::size_t maxBytes) const {
  auto v = OptionalJsonField(name, maxBytes);
  if (!v) throw ApiError(code::kParamError, "field " + std::string(name) + " is missing");
  return std::move(*v);
}

Connection& Call::db() {
  if (!lease_) lease_.emplace(core.database, access_);
  return *lease_->connection;
}

// The first request fixes the access. A later read may reuse a write transaction, but a write
// can't follow a read.
Connection& Call::store(Access access) {
  if (!storeLease_) {
    if (access == Access::Write && access_ == Access::Write)
      throw std::logic_error("a call writes to the main database or to the store, not both");
    // Finding the player reads the main database, so a store call normally holds a lease on both.
    const Player& me = player();
    storeLease_.emplace(core.store.For(me.pid), access);
    storeAccess_ = access;
  } else if (access == Access::Write && storeAccess_ == Access::Read) {
    throw std::logic_error("the store was begun for reading");
  }
  return *storeLease_->connection;
}

// Only lower-case digits pass, the form RandomHex(16) produces.
const std::string& Call::SessionField() const {
  const std::string* session = Raw("SessionID");
  // Session ids are 32 hexadecimal digits; anything else is not looked up.
  if (!session || session->size() != 32 || session->find_first_not_of("0123456789abcdef") != std::string::npos) {
    throw ApiError(code::kInvalidSession, "no live session");
  }
  return *session;
}

// The lookup runs once per call; later uses return the kept player.
const Player& Call::player() {
  if (player_) return *player_;
  const std::string* session = &SessionField();
  auto st = db().Prepare(
      "SELECT p.pid, p.uid, p.ikey FROM sessions s JOIN players p ON p.pid = s.pid "
      "WHERE s.token_hash = ?1 AND s.expires_at > ?2");
  // The table is keyed by the raw digest of the session id, hence the blob. A session whose expiry
  // equals now is already over.
  st.BindBlob(1, Sha256(*session)).Bind(2, now);
  if (!st.Step()) throw ApiError(code::kInvalidSession, "no live session");
  player_ = Player{st.Int(0), st.Text(1), st.Text(2)};
  return *player_;
}

// If the store's commit throws, the main database is not committed.
void Call::Commit() {
  if (storeLease_) storeLease_->Commit();
  if (lease_) lease_->Commit();
}

bool IsUtf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // C0 and C1 could only start overlong forms, and F5 upwards would exceed 10FFFF, so none of
    // them is a lead byte.
    if (c >= 0xC2 && c <= 0xDF)
      len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
      len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
      len = 4, cp = c & 0x07;
    else
      return false;
    // A sequence cut off by the end of the text is refused before its bytes are read.
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past 10FFFF: E0 80 80 decodes to 0, below 800,
    // and ED A0 80 decodes to D800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string PidText(std::int64_t pid) { return std::to_string(pid); }

// Twenty characters fit the longest value, "-9223372036854775808". A leading plus, spaces,
// trailing characters such as in "12a" and out-of-range numbers all give nullopt.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

// Digits only, so no sign; 18 of them always fit in 64 bits.
std::optional<std::int64_t> ParsePid(std::string_view text) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return ParseInteger(text);
}

std::int64_t ExpiryTime(std::int64_t now, std::int64_t lifeTime) {
  // Capping the life time keeps the addition from overflowing when a huge one is given.
  constexpr std::int64_t kCentury = std::int64_t{100} * 366 * 86400;
  if (lifeTime <= 0) return 0;
  return now + std::min(lifeTime, kCentury);
}

// Each byte becomes two digits, high half first: A7 gives "a7", and 16 bytes give 32 characters.
std::string RandomHex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1)
    throw std::runtime_error("no random bytes");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string RandomAlphanumeric(std::size_t length) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  out.reserve(length);
  // Dropped bytes can leave a round short, so new buffers are drawn until the length is reached.
  while (out.size() < length) {
    unsigned char buf[32];
    if (RAND_bytes(buf, sizeof buf) != 1) throw std::runtime_error("no random bytes");
    for (unsigned char c : buf) {
      // 62 * 4 = 248: drop the last 8 byte values so every character is equally likely.
      if (c < 248 && out.size() < length) out += kChars[c % 62];
    }
  }
  return out;
}

// The result is the 32 raw digest bytes, not hexadecimal text.
std::string Sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("sha-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), len);
}

std::int64_t JsonInteger(const Json& v, const char* what) {
  if (v.is_number_integer()) {
    // A larger unsigned value would turn negative in the conversion below.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      throw ApiError(code::kParamError, std::string(what) + " is out of range");
    return v.get<std::int64_t>();
  }
  // Whole numbers written as doubles ("5.0") are taken; fractions are not.
  if (v.is_number_float()) {
    double d = v.get<double>();
    // The bounds stay inside the 64-bit range, outside which the cast is undefined; NaN fails the
    // comparisons too.
    if (d > -9.2e18 && d < 9.2e18 && d == std::trunc(d)) return static_cast<std::int64_t>(d);
  }
  throw ApiError(code::kParamError, std::string(what) + " must be a whole number");
}

// The reference points into v and is valid only while v lives unchanged.
const std::string& JsonText(const Json& v, const char* what) {
  if (!v.is_string()) throw ApiError(code::kParamError, std::string(what) + " must be a text");
  return v.get_ref<const std::string&>();
}

std::string JsonTextAtMost(const Json& v, const char* what, std::size_t maxBytes) {
  const std::string& text = JsonText(v, what);
  if (text.size() > maxBytes) throw ApiError(code::kLimitReached, std::string(what) + " is too long");
  return text;
}

}  // namespace moxa::server
