/*
 * Turns JSON text into Settings by walking tables that map each member name to a function that
 * stores its value. LoadSettingsFile reads the file and passes its text to ApplySettingsJson,
 * which runs ReadObject over the top table; members that are objects run ReadObject again with a
 * table of their own. One Reader goes along the whole way, carrying the base folder and the error
 * text. Types are checked while reading, but most value ranges are not: ValidateSettings does that
 * and has to be called separately.
 */
#include "server/settings.h"

#include "engine/files.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <map>

namespace moxa::server {
namespace {

using nlohmann::json;

// Converts single JSON values. Each method either stores into `out` and returns true, or leaves
// `out` alone, sets the error and returns false. It holds references only, so the base path and
// the error text must outlive it.
struct Reader {
  const std::filesystem::path& base;
  std::string& error;

  // Returns false so that a caller can report and leave in one statement. The name is the full
  // dotted one, as in: setting "limits.friends" must be a whole number.
  bool Fail(const std::string& name, const char* want) {
    error = "setting \"" + name + "\" must be " + want;
    return false;
  }
  bool Text(const std::string& name, const json& v, std::string& out) {
    if (!v.is_string()) return Fail(name, "a text");
    out = v.get<std::string>();
    return true;
  }
  bool Path(const std::string& name, const json& v, std::filesystem::path& out) {
    std::string text;
    if (!Text(name, v, text)) return false;
    std::filesystem::path p(text);
    // An empty path has to stay empty, because PatchFolder and NewsFolder take that as "use the
    // folder inside contentDir"; joined to the base it would no longer be empty. With base "conf",
    // "data/x.db" becomes "conf/data/x.db".
    out = p.empty() || p.is_absolute() ? p : base / p;
    return true;
  }
  bool Flag(const std::string& name, const json& v, bool& out) {
    if (!v.is_boolean()) return Fail(name, "true or false");
    out = v.get<bool>();
    return true;
  }
  template <typename T>
  bool Number(const std::string& name, const json& v, T& out) {
    // True for signed and unsigned whole numbers alike. A number written with a fraction, such as
    // 5.0, is stored as floating point and is refused.
    if (!v.is_number_integer()) return Fail(name, "a whole number");
    // The parser stores numbers without a minus sign as unsigned, so ordinary values take this
    // branch. Comparing as unsigned keeps those above the signed 64-bit range from wrapping to
    // negative. For an int target, 3000000000 is refused here, while 70000 fits and a port of that
    // size is left for ValidateSettings to refuse.
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return Fail(name, "smaller");
      out = static_cast<T>(u);
      return true;
    }
    auto i = v.get<std::int64_t>();
    // For unsigned targets the minimum is 0, so -1 is refused and does not turn into a huge limit.
    // The i > 0 test is needed because a negative number cast to unsigned looks enormous, which
    // would refuse a good value such as -5 for a signed target.
    if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return Fail(name, "in range");
    }
    out = static_cast<T>(i);
    return true;
  }
};

using Member = std::function<bool(Reader&, const std::string&, const json&, Settings&)>;

// Reads the members of an object through a table; unknown members are refused so a typo in
// the file does not silently leave a default in place.
bool ReadObject(Reader& r, const std::string& prefix, const json& obj, const std::map<std::string, Member>& table,
                Settings& s) {
  // The outermost object has no name of its own, so the error calls it "(file)".
  if (!obj.is_object()) return r.Fail(prefix.empty() ? "(file)" : prefix, "a JSON object");
  for (auto& [key, value] : obj.items()) {
    // Builds the dotted name used in errors, and passes it on as the prefix for nested objects:
    // "limits", then "limits.friends".
    std::string name = prefix.empty() ? key : prefix + "." + key;
    auto it = table.find(key);
    if (it == table.end()) {
      r.error = "unknown setting \"" + name + "\"";
      return false;
    }
    // Values are stored as they are met, so members handled before a failing one have already
    // changed `s`. The caller must pass a Settings it can throw away.
    if (!it->second(r, name, value, s)) return false;
  }
  return true;
}

// The table is built on the first call and shared from then on. Its functions capture nothing and
// get the Reader and Settings with each call, so sharing it keeps no state between reads.
const std::map<std::string, Member>& VersionTable() {
  static const std::map<std::string, Member> table = {
      {"latest", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.latestVersion); }},
      {"minimum", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.minVersion); }},
  };
  return table;
}

// Any text is accepted here; the form of the iv and the length of the associated data are checked
// in ValidateSettings.
const std::map<std::string, Member>& EnvelopeTable() {
  static const std::map<std::string, Member> table = {
      {"plain_key", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.envelope.plainKey); }},
      {"iv", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.envelope.iv); }},
      {"associated_data",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.envelope.associatedData); }},
  };
  return table;
}

// Leaderboard rows are stored under the cycle index worked out from these two values. Changing
// either on a database in use renumbers the cycles, so existing rows may fall into another season.
const std::map<std::string, Member>& RankCycleTable() {
  static const std::map<std::string, Member> table = {
      {"seconds", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.rankCycleSeconds); }},
      {"epoch", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.rankCycleEpoch); }},
  };
  return table;
}

// A new field in Limits needs an entry here too; until then it keeps its default, and a file that
// names it is refused. The targets are unsigned, so negative numbers fail in Number, while 0
// passes.
const std::map<std::string, Member>& LimitsTable() {
  static const std::map<std::string, Member> table = {
      {"request_bytes", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.requestBytes); }},
      {"value_bytes", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.valueBytes); }},
      {"key_bytes", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.keyBytes); }},
      {"items_per_request",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.itemsPerRequest); }},
      {"text_bytes", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.textBytes); }},
      {"profile_payload_bytes",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.profilePayloadBytes); }},
      {"mail_payload_bytes",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.mailPayloadBytes); }},
      {"news_file_bytes",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.newsFileBytes); }},
      {"profile_answer_bytes",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.profileAnswerBytes); }},
      {"store_keys", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.storeKeys); }},
      {"store_bytes", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.storeBytes); }},
      {"game_log_rows", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.gameLogRows); }},
      {"pending_invites",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.pendingInvites); }},
      {"friends", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.friends); }},
      {"new_uids_per_minute",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.newUidsPerMinute); }},
      {"connections_per_address",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.limits.connectionsPerAddress); }},
  };
  return table;
}

// Groups are merged member by member: {"version": {"latest": "1.2.0"}} leaves the minimum version
// as it was. Only the entries read with Path are resolved against the base folder; the addresses
// are plain texts and are stored as written.
const std::map<std::string, Member>& TopTable() {
  static const std::map<std::string, Member> table = {
      {"bind_address", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.bindAddress); }},
      {"port", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.port); }},
      {"database", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Path(n, v, s.database); }},
      {"content_dir", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Path(n, v, s.contentDir); }},
      {"patch_dir", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Path(n, v, s.patchDir); }},
      {"news_dir", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Path(n, v, s.newsDir); }},
      {"threads", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.threads); }},
      {"version", [](Reader& r, auto& n, auto& v, Settings& s) { return ReadObject(r, n, v, VersionTable(), s); }},
      {"maintenance", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Flag(n, v, s.maintenance); }},
      {"patch_uri", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.patchUri); }},
      {"store_uri", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.storeUri); }},
      {"identity_public_key",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Text(n, v, s.identityPublicKey); }},
      {"envelope", [](Reader& r, auto& n, auto& v, Settings& s) { return ReadObject(r, n, v, EnvelopeTable(), s); }},
      {"session_ttl_seconds",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.sessionTtlSeconds); }},
      {"rank_cycle", [](Reader& r, auto& n, auto& v, Settings& s) { return ReadObject(r, n, v, RankCycleTable(), s); }},
      {"keep_alive_seconds",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.keepAliveSeconds); }},
      {"request_seconds", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.requestSeconds); }},
      {"invite_after_reject_seconds",
       [](Reader& r, auto& n, auto& v, Settings& s) { return r.Number(n, v, s.inviteAfterRejectSeconds); }},
      {"durable_commits", [](Reader& r, auto& n, auto& v, Settings& s) { return r.Flag(n, v, s.durableCommits); }},
      {"limits", [](Reader& r, auto& n, auto& v, Settings& s) { return ReadObject(r, n, v, LimitsTable(), s); }},
  };
  return table;
}

}  // namespace

bool ApplySettingsJson(const std::string& text, const std::filesystem::path& base, Settings& settings,
                       std::string& error) {
  // The last argument turns exceptions off, so bad JSON comes back as a discarded value and has to
  // be tested for before use.
  auto doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    error = "settings are not valid JSON";
    return false;
  }
  // Works on a copy, so that a document refused halfway changes nothing: with {"port": 9000,
  // "threads": "x"} the port is read first, then threads fails, and the caller keeps the old port.
  Settings next = settings;
  Reader reader{base, error};
  if (!ReadObject(reader, "", doc, TopTable(), next)) return false;
  settings = std::move(next);
  return true;
}

bool LoadSettingsFile(const std::filesystem::path& file, Settings& settings, std::string& error) {
  auto text = engine::files::Read(file);
  if (!text) {
    error = "can't read " + file.string();
    return false;
  }
  // For a file given without a folder the parent path is empty, so relative paths in it stay
  // relative to the working directory.
  if (!ApplySettingsJson(*text, file.parent_path(), settings, error)) {
    // Puts the file name in front of the message, which by itself names only the setting.
    error = file.string() + ": " + error;
    return false;
  }
  return true;
}

// The checks form one chain that stops at the first failure, so one problem is reported at a time.
// A new check must go before the closing else, which is the only way to return true. On success
// `error` is not touched. The cycle length must be at least 1 because CurrentCycle divides by it.
bool ValidateSettings(const Settings& s, std::string& error) {
  // Port 0 passes this check.
  if (s.port < 0 || s.port > 65535)
    error = "port must be 0 to 65535";
  else if (s.threads < 1 || s.threads > 1024)
    error = "threads must be 1 to 1024";
  else if (s.sessionTtlSeconds < 1)
    error = "session_ttl_seconds must be positive";
  else if (s.rankCycleSeconds < 1)
    error = "rank_cycle.seconds must be positive";
  else if (s.keepAliveSeconds < 0)
    error = "keep_alive_seconds must not be negative";
  else if (s.requestSeconds < 1)
    error = "request_seconds must be positive";
  else if (s.inviteAfterRejectSeconds < 0)
    error = "invite_after_reject_seconds must not be negative";
  else if (s.limits.connectionsPerAddress < 1)
    error = "limits.connections_per_address must be positive";
  else if (s.database.empty())
    error = "database must be given";
  else if (s.limits.requestBytes < 1024)
    error = "limits.request_bytes must be 1024 or more";
  else if (!Crypto::Aes::FormIv(s.envelope.iv))
    error = "envelope.iv must be 16 ASCII characters";
  else if (s.envelope.associatedData.size() != 8)
    error = "envelope.associated_data must be 8 characters";
  else
    return true;
  // Reached only after one of the branches above has set `error`.
  return false;
}

}  // namespace moxa::server
