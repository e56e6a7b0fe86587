// Each player's key/value account store, in the player's store shard. Values are kept as the
// exact text sent.
#include "server/api.h"

#include <rapidjson/document.h>

#include <cstdint>

namespace moxa::server {
namespace {

Json GetKeysList(Call& call) {
  const Player& me = call.player();
  auto st = call.store(Access::Read).Prepare("SELECT key, rev FROM store WHERE pid = ?1 ORDER BY key");
  st.Bind(1, me.pid);
  Json rows = Json::array();
  while (st.Step()) rows.push_back(Json::array({st.Text(0), st.Int(1)}));
  return {{"Data", std::move(rows)}};
}

Json GetDataEx(Call& call) {
  Json keys = call.JsonField("Keys", call.limits.requestBytes);
  if (!keys.is_array()) throw ApiError(code::kParamError, "Keys must be a JSON array");
  if (keys.size() > call.limits.itemsPerRequest) throw ApiError(code::kLimitReached, "too many keys");
  for (auto& k : keys) JsonText(k, "a key");
  const Player& me = call.player();
  auto& db = call.store(Access::Read);
  Json rows = Json::array();
  for (auto& k : keys) {
    // One row per requested key, in request order; a missing key says so in its own status.
    auto st = db.Prepare("SELECT value, rev FROM store WHERE pid = ?1 AND key = ?2");
    st.Bind(1, me.pid).Bind(2, k.get_ref<const std::string&>());
    if (st.Step())
      rows.push_back(Json::array({Status(webapi::ResultCode::OK), st.Text(0), st.Int(1)}));
    else
      rows.push_back(Json::array({Status(webapi::ResultCode::NotExist), "", 0}));
  }
  return {{"Values", std::move(rows)}};
}

struct Change {
  std::string key;
  std::string value;
};

// The rows of "Data", the bulk of every save, read with rapidjson: several times quicker at it
// than the general reader. Every row is checked before anything is written, so a bad row
// stores nothing.
std::vector<Change> ReadRows(const Call& call) {
  const std::string text = call.Text("Data", call.limits.requestBytes);
  rapidjson::Document data;
  // Iterative: no depth of nesting can exhaust the stack.
  data.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  if (data.HasParseError()) throw ApiError(code::kParamError, "field Data is not JSON");
  if (!data.IsArray()) throw ApiError(code::kParamError, "Data must be a JSON array");
  if (data.Size() > call.limits.itemsPerRequest) throw ApiError(code::kLimitReached, "too many rows");
  auto textOf = [](const rapidjson::Value& v, const char* what, std::size_t maxBytes) {
    if (!v.IsString()) throw ApiError(code::kParamError, std::string(what) + " must be a text");
    if (v.GetStringLength() > maxBytes) throw ApiError(code::kLimitReached, std::string(what) + " is too long");
    return std::string(v.GetString(), v.GetStringLength());
  };
  std::vector<Change> changes;
  changes.reserve(data.Size());
  for (const auto& row : data.GetArray()) {
    if (!row.IsArray() || row.Size() < 3 || row.Size() > 4)
      throw ApiError(code::kParamError, "a row must be [\"2\", key, value, \"\"]");
    if (textOf(row[0], "a row's operation", SIZE_MAX) != "2")
      throw ApiError(code::kParamError, "unknown row operation");
    std::string key = textOf(row[1], "a key", call.limits.keyBytes);
    if (key.empty()) throw ApiError(code::kParamError, "empty key");
    changes.push_back({std::move(key), textOf(row[2], "a value", call.limits.valueBytes)});
  }
  return changes;
}

struct Usage {
  std::int64_t keys = 0, bytes = 0;
};

Usage UsageOf(Connection& db, std::int64_t pid) {
  auto st = db.Prepare("SELECT keys, bytes FROM store_usage WHERE pid = ?1");
  if (!st.Bind(1, pid).Step()) return {};
  return {st.Int(0), st.Int(1)};
}

Json SetDataEx(Call& call) {
  const std::vector<Change> changes = ReadRows(call);
  const Player& me = call.player();
  auto& db = call.store(Access::Write);
  const Usage before = UsageOf(db, me.pid);
  for (auto& c : changes) {
    if (c.value.empty()) {
      db.Prepare("DELETE FROM store WHERE pid = ?1 AND key = ?2").Bind(1, me.pid).Bind(2, c.key).Exec();
    } else {
      db.Prepare(
            "INSERT INTO store(pid, key, value, rev) VALUES (?1, ?2, ?3, 1) "
            "ON CONFLICT(pid, key) DO UPDATE SET value = excluded.value, rev = rev + 1")
          .Args(me.pid, c.key, c.value)
          .Exec();
    }
  }
  // A save may not take a store past its bounds; one that shrinks it is taken, over them or not.
  const Usage after = UsageOf(db, me.pid);
  auto past = [](std::int64_t now, std::int64_t was, std::size_t limit) {
    return now > was && static_cast<std::uint64_t>(now) > limit;
  };
  if (past(after.keys, before.keys, call.limits.storeKeys) || past(after.bytes, before.bytes, call.limits.storeBytes))
    throw ApiError(code::kLimitReached, "the account store is full");
  return Json::object();
}

}  // namespace

std::vector<Endpoint> StoreEndpoints() {
  return {
      {webapi::endpoint::GetKeysList, true, Access::Read, GetKeysList},
      {webapi::endpoint::GetDataEx, true, Access::Read, GetDataEx},
      // The main database is only read (the session); the store itself is written.
      {webapi::endpoint::SetDataEx, true, Access::Read, SetDataEx},
  };
}

}  // namespace moxa::server
