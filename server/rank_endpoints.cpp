// Leaderboards: named boards split into branches and into cycles (seasons) of fixed length.
#include "server/api.h"

namespace moxa::server {
namespace {

// ReadRanks checks the client's number only against kByRank and kRandom, so these two must stay
// the ends of an unbroken run of values.
enum Filter : std::int64_t { kByRank = 0, kGlobalFB = 1, kByPid = 2, kFBID = 3, kRandom = 4 };
enum Sort : std::int64_t { kByScore = 0, kByTime = 1 };
// The last rank sent when a by-rank request gives no usable range.
constexpr std::int64_t kDefaultRows = 100;
// Caps both the by-rank window and the random pick.
constexpr std::int64_t kMaxRows = 1000;

// The index of the running cycle.
std::int64_t CurrentCycle(const Call& call) {
  // ValidateSettings refuses a length below 1, which keeps the divisions below defined.
  std::int64_t length = call.settings.rankCycleSeconds;
  std::int64_t since = call.now - call.settings.rankCycleEpoch;
  // C++ division rounds toward zero, which would put the seconds just before the epoch into cycle
  // 0 as well. The negative side therefore rounds down by hand: with a length of 604800, one
  // second before the epoch gives -((1 + 604799) / 604800) = -1, and 604801 seconds before it
  // gives -2.
  return since >= 0 ? since / length : -((-since + length - 1) / length);
}

// When the cycle after `index` starts; code 3 for a cycle too far off to have a start.
std::int64_t NextStart(const Call& call, std::int64_t index) {
  std::int64_t offset = 0, start = 0;
  // The index can come straight from a client through ReadRanks, so each step is checked for
  // overflow. INT64_MAX has to be tested first, because index + 1 would itself overflow. With the
  // default settings, index 0 gives 1704067200 + 604800 = 1704672000.
  if (index == INT64_MAX || __builtin_mul_overflow(index + 1, call.settings.rankCycleSeconds, &offset) ||
      __builtin_add_overflow(call.settings.rankCycleEpoch, offset, &start))
    throw ApiError(code::kParamError, "no such cycle");
  return start;
}

Json SaveRank(Call& call) {
  // Works in two passes: the first loop checks and collects the rows, the second writes them. A
  // row refused by the checks therefore stops the request before anything is stored.
  Json data = call.JsonField("Data", call.limits.requestBytes);
  if (!data.is_array()) throw ApiError(code::kParamError, "Data must be a JSON array");
  if (data.size() > call.limits.itemsPerRequest) throw ApiError(code::kLimitReached, "too many records");
  struct Record {
    std::string board;
    std::int64_t score, branch, lifeTime;
    std::string remark, guild;
  };
  std::int64_t current = CurrentCycle(call);
  std::vector<Record> records;
  for (auto& row : data) {
    if (!row.is_array() || row.size() != 7)
      throw ApiError(code::kParamError, "a record must be [name, score, branch, remark, life time, cycle, guild]");
    // The values follow the member order of Record, not the order of the row: the life time
    // (row[4]) comes before the remark (row[3]). Remark and guild are both strings, so swapping
    // them would still compile.
    Record r{JsonTextAtMost(row[0], "a board name", call.limits.keyBytes),
             JsonInteger(row[1], "a score"),
             JsonInteger(row[2], "a branch"),
             JsonInteger(row[4], "a life time"),
             JsonTextAtMost(row[3], "a remark", call.limits.textBytes),
             JsonTextAtMost(row[6], "a guild id", call.limits.keyBytes)};
    if (r.board.empty()) throw ApiError(code::kParamError, "empty board name");
    // The client reads scores as 32-bit numbers.
    if (r.score < INT32_MIN || r.score > INT32_MAX) throw ApiError(code::kParamError, "a score must fit in 32 bits");
    // -1 means whichever cycle is running. A client that names a cycle must match it, so a score
    // sent for a season that has just ended is refused and not filed under the new one.
    std::int64_t cycle = JsonInteger(row[5], "a cycle");
    // Scores go into the running season only.
    if (cycle != -1 && cycle != current) throw ApiError(code::kParamError, "not the current cycle");
    records.push_back(std::move(r));
  }
  const Player& me = call.player();
  auto& db = call.db();
  for (auto& r : records) {
    // A player has one row per board, branch and cycle, and the last score sent replaces the
    // stored one even if it is lower: 500 followed by 300 leaves 300. The same holds for a board
    // and branch repeated within one request.
    db.Prepare(
          "INSERT INTO ranks(board, branch, cycle, pid, score, remark, guild, updated_at, expires_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(board, branch, cycle, pid) DO UPDATE SET "
          "score = excluded.score, remark = excluded.remark, guild = excluded.guild, "
          "updated_at = excluded.updated_at, expires_at = excluded.expires_at")
        .Args(r.board, r.branch, current, me.pid, r.score, r.remark, r.guild, call.now,
              ExpiryTime(call.now, r.lifeTime))
        .Exec();
  }
  return Json::object();
}

// The entries of one board, branch and cycle, numbered in the board's order. ?1 board,
// ?2 branch, ?3 cycle, ?4 now, ?5 guild or NULL.
std::string Ranked(Sort sort) {
  // Ending on pid makes the order complete, so ties are numbered the same way on each read. By
  // score, the earlier of two equal scores ranks higher; by time, the newest entry comes first and
  // the score plays no part.
  std::string order = sort == kByTime ? "r.updated_at DESC, r.pid" : "r.score DESC, r.updated_at, r.pid";
  // The ranks are numbered inside the WITH part, after expired rows and other guilds are dropped.
  // Whatever a caller appends only picks from the finished numbering, and its own parameters start
  // at ?6. The left join keeps players without a profile, under an empty name.
  return "WITH ranked AS (SELECT r.pid, r.score, r.remark, row_number() OVER (ORDER BY " + order +
         ") AS rank FROM ranks r WHERE r.board = ?1 AND r.branch = ?2 AND r.cycle = ?3 "
         "AND (r.expires_at = 0 OR r.expires_at > ?4) AND (?5 IS NULL OR r.guild = ?5)) "
         "SELECT ranked.pid, IFNULL(pr.name, ''), ranked.score, ranked.rank, ranked.remark FROM ranked "
         "LEFT JOIN profiles pr ON pr.pid = ranked.pid ";
}

// The answer is one array, sent as text in "Data": a header row first, then one row per entry
// chosen by FilterCond.
Json ReadRanks(Call& call) {
  call.player();
  std::string board = call.Text("Index", call.limits.keyBytes);
  std::int64_t branch = call.Integer("BranchNumber");
  std::int64_t filter = call.Integer("FilterCond");
  std::int64_t sort = call.Integer("Sort");
  if (filter < kByRank || filter > kRandom) throw ApiError(code::kParamError, "unknown FilterCond");
  if (sort != kByScore && sort != kByTime) throw ApiError(code::kParamError, "unknown Sort");
  auto minValue = call.OptionalInteger("MinValue");
  auto maxValue = call.OptionalInteger("MaxValue");
  auto ids = call.OptionalJsonField("IDs", call.limits.requestBytes);
  auto guild = call.OptionalText("GuildID", call.limits.keyBytes);
  Json time = call.JsonField("Time", call.limits.textBytes);

  const std::int64_t current = CurrentCycle(call);
  std::int64_t cycle = current;
  if (!time.is_object() || !time.contains("Mode")) throw ApiError(code::kParamError, "Time needs a Mode");
  std::int64_t mode = JsonInteger(time["Mode"], "Time.Mode");
  // Mode 0 names a cycle by its index, where -1 or no index means the running one. Mode 1 counts
  // back from the running cycle: with 110 running, a CountBack of 2 reads cycle 108.
  if (mode == 0) {
    std::int64_t index = time.contains("CycleIndex") ? JsonInteger(time["CycleIndex"], "Time.CycleIndex") : -1;
    if (index < -1) throw ApiError(code::kParamError, "Time.CycleIndex below -1");
    if (index >= 0) cycle = index;
  } else if (mode == 1) {
    std::int64_t back = time.contains("CountBack") ? JsonInteger(time["CountBack"], "Time.CountBack") : 0;
    if (back < 0) throw ApiError(code::kParamError, "Time.CountBack below 0");
    if (__builtin_sub_overflow(current, back, &cycle)) throw ApiError(code::kParamError, "no such cycle");
  } else {
    throw ApiError(code::kParamError, "unknown Time.Mode");
  }

  auto& db = call.db();
  // Fills ?1 to ?5, which the count and the Ranked queries share. A missing or empty guild is
  // bound as NULL, which turns the guild condition off. The cycle is captured by reference and
  // must be settled before this is called.
  auto bindBoard = [&](Statement& st) {
    st.Bind(1, board).Bind(2, branch).Bind(3, cycle).Bind(4, call.now);
    if (guild && !guild->empty())
      st.Bind(5, *guild);
    else
      st.BindNull(5);
  };
  std::int64_t population = 0;
  {
    // These conditions must stay the same as those in Ranked, so that the header counts the whole
    // ranking and not just the rows sent.
    auto st = db.Prepare(
        "SELECT count(*) FROM ranks WHERE board = ?1 AND branch = ?2 AND cycle = ?3 "
        "AND (expires_at = 0 OR expires_at > ?4) AND (?5 IS NULL OR guild = ?5)");
    bindBoard(st);
    if (st.Step()) population = st.Int(0);
  }

  // The header names the cycle read and when the one after it starts.
  Json data = Json::array();
  data.push_back(Json::array({cycle, NextStart(call, cycle), population}));
  // The columns are read by their position in Ranked's SELECT, and the name goes out before the
  // pid.
  auto addRows = [&](Statement& st) {
    while (st.Step()) data.push_back(Json::array({st.Text(1), PidText(st.Int(0)), st.Int(2), st.Int(3), st.Text(4)}));
  };
  std::string ranked = Ranked(static_cast<Sort>(sort));
  if (filter == kByRank) {
    std::int64_t first = 1, last = kDefaultRows;
    if (minValue && maxValue && *minValue >= 0 && *maxValue >= 0) {
      // A MinValue of 0 starts at rank 1, and a MaxValue below the start is raised to it: 50 and
      // 20 read rank 50 alone.
      first = std::max<std::int64_t>(*minValue, 1);
      last = std::max(*maxValue, first);
    }
    // Keeps the window to kMaxRows ranks: 1 to 5000 becomes 1 to 1000, and 201 to 9999 becomes 201
    // to 1200.
    last = std::min(last, first + kMaxRows - 1);
    auto st = db.Prepare(ranked + "WHERE ranked.rank BETWEEN ?6 AND ?7 ORDER BY ranked.rank");
    bindBoard(st);
    st.Bind(6, first).Bind(7, last);
    addRows(st);
  } else if (filter == kByPid) {
    if (!ids || !ids->is_array()) throw ApiError(code::kParamError, "IDs must be a JSON array");
    if (ids->size() > call.limits.itemsPerRequest) throw ApiError(code::kLimitReached, "too many ids");
    Json pids = Json::array();
    for (auto& id : *ids) {
      // An id that ParsePid does not accept is left out without failing the request.
      if (auto pid = ParsePid(JsonText(id, "an id"))) pids.push_back(*pid);
    }
    // The ids travel as one JSON text, so the SQL stays the same for any number of them. An id
    // given twice still yields one row, and a player without an entry yields none.
    auto st = db.Prepare(ranked + "WHERE ranked.pid IN (SELECT value FROM json_each(?6)) ORDER BY ranked.rank");
    bindBoard(st);
    st.Bind(6, pids.dump());
    addRows(st);
  } else if (filter == kRandom) {
    // Only the width of the range matters here: 5 and 14 ask for 10 rows, whatever their ranks.
    std::int64_t count = minValue && maxValue && *maxValue >= *minValue && *minValue >= 0
                             ? std::min(*maxValue - *minValue + 1, kMaxRows)
                             : 10;
    // The shuffle comes after the numbering, so each row still carries its real rank.
    auto st = db.Prepare(ranked + "ORDER BY random() LIMIT ?6");
    bindBoard(st);
    st.Bind(6, count);
    addRows(st);
  }
  // The sign-in providers' own friend lists (filters 1 and 3) are not known here: no rows.
  return {{"Data", data.dump()}};
}

}  // namespace

// The handlers are local to this source, so a new one can be reached only once it has a row here.
std::vector<Endpoint> RankEndpoints() {
  return {
      {webapi::endpoint::ReadRanks, true, Access::Read, ReadRanks},
      {webapi::endpoint::SaveRank, true, Access::Write, SaveRank},
  };
}

}  // namespace moxa::server
