// The version answer, news, the heartbeat, game logs and the server-wide counters.
#include "server/api.h"
#include "server/envelopes.h"
#include "server/static_files.h"

#include "engine/files.h"
#include "engine/log.h"

#include <algorithm>

namespace moxa::server {
namespace {

// Heartbeats come about a minute apart; a longer gap means the player was away.
constexpr std::int64_t kMaxCountedGap = 180;
constexpr std::size_t kLogIdBytes = 64;

Json GetVersion(Call& call) {
  // The platform is read, but it does not change the answer.
  call.Integer("Platform");
  const Settings& s = call.settings;
  std::string patch = s.patchUri.empty() ? call.core.selfUrl + "/patch" : s.patchUri;
  return {{"LastVersion", s.latestVersion},
          {"MinVersion", s.minVersion},
          {"Extrainfo",
           {{"flag_maintain", s.maintenance}, {"var", {{"patch_uri", patch}, {"update_uri_googleplay", s.storeUri}}}}}};
}

// Each file is sealed with the player's own ikey, so the list has to be built anew for each
// player.
Json GetNewsInfo(Call& call) {
  const Player& me = call.player();
  Json list = Json::array();
  for (auto& name : ListServableFiles(call.settings.NewsFolder())) {
    auto path = call.settings.NewsFolder() / name;
    std::error_code ec;
    // The size is checked before reading, so a file over the limit is never loaded. The error_code
    // form reports a failure without throwing, which lets one bad file be skipped while the others
    // are still sent.
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > call.limits.newsFileBytes) {
      engine::Log::Warningf("<toolapi.GetNewsInfo> skipped news file {}: too large or unreadable", name);
      continue;
    }
    auto bytes = engine::files::Read(path);
    // A file may disappear after its size was taken; it is then left out.
    if (!bytes) continue;
    // Only the last extension is dropped: "a.b.xlsx" gets the key "a.b", while "n" keeps the full
    // name.
    std::string key = std::filesystem::path(name).stem().string();
    list.push_back({{"k", key}, {"n", name}, {"d", Envelopes::Seal(call.core, me.ikey, *bytes, true)}});
  }
  return {{"l", std::move(list)}};
}

// With last_seen at 1000, a heartbeat at 1060 adds 60 seconds. One at 1200 adds nothing, as 200 is
// over kMaxCountedGap, but last_seen still moves to 1200 so that counting resumes from there. If
// the clock steps back, the gap is negative and adds nothing, and max() keeps last_seen from going
// down.
Json ActionLog(Call& call) {
  const Player& me = call.player();
  std::int64_t platform = call.Integer("PF");
  // Play time grows by the gaps between heartbeats (and since the login) that are short
  // enough to mean the player was there all along.
  call.db()
      .Prepare(
          "UPDATE players SET play_time = play_time + CASE WHEN ?2 - last_seen BETWEEN 1 AND ?3 "
          "THEN ?2 - last_seen ELSE 0 END, last_seen = max(last_seen, ?2), platform = ?4 WHERE pid = ?1")
      .Args(me.pid, call.now, kMaxCountedGap, platform)
      .Exec();
  return Json::object();
}

// Takes {"login": {"data": [[1, "a"], [2, "b"]]}} as two rows under the id "login". The whole
// document is checked and flattened before the first insert.
Json GameLog3(Call& call) {
  Json data = call.JsonField("Data", call.limits.requestBytes);
  if (!data.is_object()) throw ApiError(code::kParamError, "Data must be a JSON object");
  std::vector<std::pair<std::string, std::string>> rows;
  for (auto& [logId, member] : data.items()) {
    if (logId.empty() || logId.size() > kLogIdBytes) throw ApiError(code::kParamError, "bad log id");
    if (!member.is_object() || !member.contains("data") || !member["data"].is_array())
      throw ApiError(code::kParamError, "a log member must be {\"data\": [...], \"child_index\": 0}");
    for (auto& row : member["data"]) {
      if (!row.is_array()) throw ApiError(code::kParamError, "a log row must be an array");
      // Rows must be flat: nested arrays, objects, booleans and nulls are refused.
      for (auto& v : row) {
        if (!v.is_string() && !v.is_number()) throw ApiError(code::kParamError, "log values are texts or numbers");
      }
      rows.emplace_back(logId, row.dump());
    }
  }
  // The second limit keeps one request from bringing more rows than a player may keep, so the
  // trimming below does not remove rows that were just added.
  if (rows.size() > call.limits.itemsPerRequest || rows.size() > call.limits.gameLogRows)
    throw ApiError(code::kLimitReached, "too many log rows");
  const Player& me = call.player();
  auto& db = call.db();
  for (auto& [logId, row] : rows) {
    db.Prepare("INSERT INTO game_logs(pid, received_at, log_id, row) VALUES (?1, ?2, ?3, ?4)")
        .Args(me.pid, call.now, logId, row)
        .Exec();
  }
  // A player's log keeps its newest rows.
  if (!rows.empty()) {
    // The subquery skips the newest gameLogRows ids and takes the next one; that row and the older
    // ones go. With a limit of 3 and ids 1 to 5, it finds 2 and deletes 1 and 2. With no more rows
    // than the limit it yields NULL, which matches nothing.
    db.Prepare(
          "DELETE FROM game_logs WHERE pid = ?1 AND id <= "
          "(SELECT id FROM game_logs WHERE pid = ?1 ORDER BY id DESC LIMIT 1 OFFSET ?2)")
        .Args(me.pid, static_cast<std::int64_t>(call.limits.gameLogRows))
        .Exec();
  }
  return Json::object();
}

// Each counter counts players: a player raises it once, however often they ask.
Json UpdateGlobalKeyValue(Call& call) {
  const Player& me = call.player();
  std::string key = call.Text("Key", call.limits.keyBytes);
  if (key.empty()) throw ApiError(code::kParamError, "empty key");
  // Only listed counters exist, so a client can't create new ones by sending other keys.
  if (std::find(webapi::counter::kAll.begin(), webapi::counter::kAll.end(), key) == webapi::counter::kAll.end())
    throw ApiError(code::kNotExist, "no such counter");
  // "1" counts the player in, "0" only reads; nothing else is taken.
  std::string value = call.Text("Value", 32);
  if (value != "0" && value != "1") throw ApiError(code::kParamError, "Value must be 1 or 0");
  auto& db = call.db();
  if (value == "1") {
    // The row in "counted" remembers that this player has been counted. On a repeat the insert
    // does nothing and Changes() is 0, so the counter stays as it is. Changes() must be read
    // before another write runs.
    db.Prepare("INSERT INTO counted(key, pid) VALUES (?1, ?2) ON CONFLICT DO NOTHING").Args(key, me.pid).Exec();
    if (db.Changes() > 0) {
      db.Prepare("INSERT INTO counters(key, value) VALUES (?1, 1) ON CONFLICT(key) DO UPDATE SET value = value + 1")
          .Bind(1, key)
          .Exec();
    }
  }
  // A counter that nobody has raised has no row and reads as 0. The read comes after the raise, so
  // the answer includes the caller.
  std::int64_t result = 0;
  auto st = db.Prepare("SELECT value FROM counters WHERE key = ?1");
  if (st.Bind(1, key).Step()) result = st.Int(0);
  return {{"Value", result}};
}

}  // namespace

// GetVersion is the one handler here that doesn't ask for a player, and the one entered with
// false.
std::vector<Endpoint> ServiceEndpoints() {
  return {
      {webapi::endpoint::GetVersion, false, Access::Read, GetVersion},
      {webapi::endpoint::UpdateGlobalKeyValue, true, Access::Write, UpdateGlobalKeyValue},
      {webapi::endpoint::GetNewsInfo, true, Access::Read, GetNewsInfo},
      {webapi::endpoint::ActionLog, true, Access::Write, ActionLog},
      {webapi::endpoint::GameLog3, true, Access::Write, GameLog3},
  };
}

}  // namespace moxa::server
