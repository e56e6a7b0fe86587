// Friends, invitations both ways, and the search for other players.
#include "server/api.h"

namespace moxa::server {
namespace {

constexpr std::int64_t kDefaultFindNumber = 10;
constexpr std::int64_t kMaxFindNumber = 50;
// In seconds: 2,592,000.
constexpr std::int64_t kMaxInviteLifeTime = 30 * 86400;

// The columns a friend row can carry, by their number in "Ret".
enum Column : std::int64_t {
  kName = 0,
  kPid = 2,
  kIcon = 4,
  kBrief = 10,
  kCountry = 11,
  kLastLogin = 12,
  kPayload = 14
};

// The order and repeats of "Ret" are kept, as Rows fills each row in this order. Without "Ret" the
// caller gets the six columns below, which leave out the payload; an empty array gives empty rows.
std::vector<std::int64_t> RetColumns(Call& call) {
  auto ret = call.OptionalJsonField("Ret", call.limits.textBytes);
  if (!ret) return {kName, kPid, kIcon, kBrief, kCountry, kLastLogin};
  if (!ret->is_array()) throw ApiError(code::kParamError, "Ret must be a JSON array");
  std::vector<std::int64_t> columns;
  for (auto& c : *ret) {
    std::int64_t n = JsonInteger(c, "a Ret column");
    if (n != kName && n != kPid && n != kIcon && n != kBrief && n != kCountry && n != kLastLogin && n != kPayload)
      throw ApiError(code::kParamError, "unknown Ret column");
    columns.push_back(n);
  }
  return columns;
}

// Every row query selects: pid, name, icon, brief, country, last login, payload.
constexpr const char* kRowColumns =
    "pl.pid, IFNULL(pr.name, ''), IFNULL(pr.icon, ''), IFNULL(pr.brief, ''), IFNULL(pr.country, ''), "
    "pl.last_login, IFNULL(pr.payload, '')";

// Expects a statement built by Query, with its parameters bound: the indexes 0 to 6 follow the
// order of kRowColumns, so the two must change together. Column numbers are not these indexes; for
// "Ret" = [2, 0] a row is the pid text from index 0, then the name from index 1.
Json Rows(Statement& st, const std::vector<std::int64_t>& columns) {
  Json rows = Json::array();
  while (st.Step()) {
    Json row = Json::array();
    for (std::int64_t c : columns) {
      switch (c) {
        case kName: row.push_back(st.Text(1)); break;
        case kPid: row.push_back(PidText(st.Int(0))); break;
        case kIcon: row.push_back(st.Text(2)); break;
        case kBrief: row.push_back(st.Text(3)); break;
        case kCountry: row.push_back(st.Text(4)); break;
        case kLastLogin: row.push_back(st.Int(5)); break;
        case kPayload: row.push_back(st.Text(6)); break;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// `from` must bring in the players table under the alias `pl`, which both the columns and the join
// use. The left join keeps players without a profile, whose texts come out empty through IFNULL.
std::string Query(const std::string& from, const std::string& rest) {
  return "SELECT " + std::string(kRowColumns) + " FROM " + from + " LEFT JOIN profiles pr ON pr.pid = pl.pid " + rest;
}

// The other player named by "PID": code 10 when nobody has that id, 3 for oneself.
std::int64_t OtherPlayer(Call& call) {
  const Player& me = call.player();
  std::string text = call.Text("PID", 32);
  auto pid = ParsePid(text);
  // A text that is no pid gets the same answer as a pid nobody has.
  if (!pid) throw ApiError(code::kNotExist, "no such player");
  if (*pid == me.pid) throw ApiError(code::kParamError, "that is the player's own id");
  auto st = call.db().Prepare("SELECT 1 FROM players WHERE pid = ?1");
  if (!st.Bind(1, *pid).Step()) throw ApiError(code::kNotExist, "no such player");
  return *pid;
}

// Clears the player's expired invitations in both directions. An `expires_at` of 0 means no
// expiry. One expiring at 1000 is gone when `now` is 1000, which matches the `> ?2` test in
// GetFriendsList.
void DropExpiredInvites(Call& call, std::int64_t pid) {
  call.db()
      .Prepare("DELETE FROM invites WHERE (from_pid = ?1 OR to_pid = ?1) AND expires_at <> 0 AND expires_at <= ?2")
      .Bind(1, pid)
      .Bind(2, call.now)
      .Exec();
}

std::int64_t FriendCount(Call& call, std::int64_t pid) {
  auto st = call.db().Prepare("SELECT count(*) FROM friends WHERE pid = ?1");
  return st.Bind(1, pid).Step() ? st.Int(0) : 0;
}

// True while one more friend fits: with a limit of 100, a count of 99 passes and 100 does not.
bool HasRoomForFriends(Call& call, std::int64_t pid) {
  return static_cast<std::uint64_t>(FriendCount(call, pid)) < call.limits.friends;
}

// Removes the live invitation from `from` to `to`; code 10 when there is none.
void TakeInvitation(Call& call, std::int64_t from, std::int64_t to) {
  // Expired rows go first, so that the delete below can match none but a live invitation.
  DropExpiredInvites(call, to);
  auto& db = call.db();
  db.Prepare("DELETE FROM invites WHERE from_pid = ?1 AND to_pid = ?2").Args(from, to).Exec();
  // Changes() has to be read right after the delete it is about; another write in between would
  // replace the count.
  if (db.Changes() == 0) throw ApiError(code::kNotExist, "no invitation from that player");
}

// Builds three lists of the same row shape: friends, invitations received and invitations sent.
// Expired invitations are filtered by the queries and not deleted, since this endpoint is
// registered with Access::Read. The pid at the end of each ORDER BY keeps rows with equal times in
// a stable order.
Json GetFriendsList(Call& call) {
  const Player& me = call.player();
  auto columns = RetColumns(call);
  auto& db = call.db();
  // The query texts hold no request data, so they are built once and shared by all calls; the
  // values come in through Bind.
  static const std::string friends =
      Query("friends f JOIN players pl ON pl.pid = f.friend_pid", "WHERE f.pid = ?1 ORDER BY f.since, f.friend_pid");
  static const std::string invites =
      Query("invites i JOIN players pl ON pl.pid = i.from_pid",
            "WHERE i.to_pid = ?1 AND (i.expires_at = 0 OR i.expires_at > ?2) ORDER BY i.created_at, i.from_pid");
  static const std::string invited =
      Query("invites i JOIN players pl ON pl.pid = i.to_pid",
            "WHERE i.from_pid = ?1 AND (i.expires_at = 0 OR i.expires_at > ?2) ORDER BY i.created_at, i.to_pid");
  Json answer;
  {
    auto st = db.Prepare(friends);
    st.Bind(1, me.pid);
    answer["Friends"] = Rows(st, columns);
  }
  {
    auto st = db.Prepare(invites);
    st.Bind(1, me.pid).Bind(2, call.now);
    answer["Invites"] = Rows(st, columns);
  }
  {
    auto st = db.Prepare(invited);
    st.Bind(1, me.pid).Bind(2, call.now);
    answer["HasInvited"] = Rows(st, columns);
  }
  return answer;
}

// Searches in one of two ways. With a keyword it matches part of the name, ignoring ASCII case, or
// the whole pid, and puts the latest sign-ins first; the login times are then not used. Without
// one it picks players at random from the login time range.
Json FindStrangerList(Call& call) {
  const Player& me = call.player();
  std::string keyword = call.OptionalText("KeyWord", call.limits.textBytes).value_or("");
  std::int64_t count = call.OptionalInteger("FindNumber").value_or(kDefaultFindNumber);
  if (count < 1) throw ApiError(code::kParamError, "FindNumber must be positive");
  // Too large a number is cut, not refused: 200 becomes 50, while 0 has failed above.
  count = std::min(count, kMaxFindNumber);
  auto since = call.OptionalInteger("LastLoginTime1");
  auto until = call.OptionalInteger("LastLoginTime2");
  auto columns = RetColumns(call);
  // Strangers: players with a public profile who are neither oneself nor a friend.
  static const std::string byName = Query(
      "players pl",
      "WHERE pr.pid IS NOT NULL AND pl.pid <> ?1 AND pl.pid NOT IN (SELECT friend_pid FROM friends WHERE pid = ?1) "
      "AND (instr(lower(pr.name), lower(?2)) > 0 OR CAST(pl.pid AS TEXT) = ?2) "
      "ORDER BY pl.last_login DESC, pl.pid LIMIT ?3");
  static const std::string recent = Query(
      "players pl",
      "WHERE pr.pid IS NOT NULL AND pl.pid <> ?1 AND pl.pid NOT IN (SELECT friend_pid FROM friends WHERE pid = ?1) "
      "AND pl.last_login BETWEEN ?2 AND ?3 ORDER BY random() LIMIT ?4");
  Json list;
  if (!keyword.empty()) {
    auto st = call.db().Prepare(byName);
    st.Bind(1, me.pid).Bind(2, keyword).Bind(3, count);
    list = Rows(st, columns);
  } else {
    auto st = call.db().Prepare(recent);
    // A missing bound opens its side of the range, so with neither given any login time fits.
    st.Bind(1, me.pid).Bind(2, since.value_or(INT64_MIN)).Bind(3, until.value_or(INT64_MAX)).Bind(4, count);
    list = Rows(st, columns);
  }
  return {{"List", std::move(list)}};
}

// Checks come before the write, and each throws its own code: already friends, own list full,
// turned down lately, too many invitations out. The other player's room is not looked at here but
// in AcceptFrReq, when the friendship is made.
Json InviteFriend(Call& call) {
  const Player& me = call.player();
  std::int64_t other = OtherPlayer(call);
  std::int64_t lifeTime = call.Integer("LifeTime");
  if (lifeTime < 1 || lifeTime > kMaxInviteLifeTime)
    throw ApiError(code::kParamError, "LifeTime must be 1 second to 30 days");
  auto& db = call.db();
  {
    auto st = db.Prepare("SELECT 1 FROM friends WHERE pid = ?1 AND friend_pid = ?2");
    if (st.Bind(1, me.pid).Bind(2, other).Step()) throw ApiError(code::kAlreadyDone, "already friends");
  }
  if (!HasRoomForFriends(call, me.pid)) throw ApiError(code::kLimitReached, "the friend list is full");
  {
    auto st = db.Prepare("SELECT 1 FROM rejections WHERE from_pid = ?1 AND to_pid = ?2 AND rejected_at > ?3");
    // With a wait of 3600 seconds and `now` at 10000 the threshold is 6400: a rejection at 6401
    // still blocks, one at 6400 no longer does.
    if (st.Args(me.pid, other, call.now - call.settings.inviteAfterRejectSeconds).Step())
      throw ApiError(code::kWritingRejected, "that player turned an invitation down lately");
  }
  // Must run before the count below, or expired invitations would still take up places.
  DropExpiredInvites(call, me.pid);
  {
    // Invitations out at once, but for the one this renews.
    auto st = db.Prepare("SELECT count(*) FROM invites WHERE from_pid = ?1 AND to_pid <> ?2");
    // The invitation being renewed is left out of the count, so a player at the limit can still
    // renew one.
    if (st.Args(me.pid, other).Step() && static_cast<std::uint64_t>(st.Int(0)) >= call.limits.pendingInvites)
      throw ApiError(code::kLimitReached, "too many invitations out");
  }
  // Inviting again renews the invitation.
  db.Prepare(
        "INSERT INTO invites(from_pid, to_pid, created_at, expires_at) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT(from_pid, to_pid) DO UPDATE SET created_at = excluded.created_at, "
        "expires_at = excluded.expires_at")
      .Args(me.pid, other, call.now, ExpiryTime(call.now, lifeTime))
      .Exec();
  return Json::object();
}

// Turns an invitation into a friendship. The invitation is taken before the room is checked; if a
// list is full, the throw keeps HandleApi from reaching Commit.
Json AcceptFrReq(Call& call) {
  const Player& me = call.player();
  std::int64_t other = OtherPlayer(call);
  TakeInvitation(call, other, me.pid);
  if (!HasRoomForFriends(call, me.pid) || !HasRoomForFriends(call, other))
    throw ApiError(code::kLimitReached, "a friend list is full");
  auto& db = call.db();
  // Both players may have invited each other. The opposite invitation has no use once they are
  // friends, and there may be none, so the change count is not checked.
  db.Prepare("DELETE FROM invites WHERE from_pid = ?1 AND to_pid = ?2").Args(me.pid, other).Exec();
  // A friendship is two rows, one for each side, because lists and counts look only at `pid`. A
  // row that exists already keeps its `since`.
  for (auto [a, b] : {std::pair{me.pid, other}, std::pair{other, me.pid}}) {
    db.Prepare("INSERT INTO friends(pid, friend_pid, since) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING")
        .Args(a, b, call.now)
        .Exec();
  }
  return Json::object();
}

// Uses up the invitation and notes the time, which InviteFriend reads to hold back a new one.
Json RejectFrReq(Call& call) {
  const Player& me = call.player();
  std::int64_t other = OtherPlayer(call);
  TakeInvitation(call, other, me.pid);
  // The pair is stored in the direction of the invitation, inviter first, as InviteFriend looks it
  // up. Each pair has one row, so a later rejection moves the time forward.
  call.db()
      .Prepare(
          "INSERT INTO rejections(from_pid, to_pid, rejected_at) VALUES (?1, ?2, ?3) "
          "ON CONFLICT(from_pid, to_pid) DO UPDATE SET rejected_at = excluded.rejected_at")
      .Args(other, me.pid, call.now)
      .Exec();
  return Json::object();
}

}  // namespace

// The write handlers change several rows that belong together, so they are registered with
// Access::Write; HandleApi passes that access on to the Call.
std::vector<Endpoint> FriendEndpoints() {
  return {
      {webapi::endpoint::GetFriendsList, true, Access::Read, GetFriendsList},
      {webapi::endpoint::FindStrangerList, true, Access::Read, FindStrangerList},
      {webapi::endpoint::AcceptFrReq, true, Access::Write, AcceptFrReq},
      {webapi::endpoint::InviteFriend, true, Access::Write, InviteFriend},
      {webapi::endpoint::RejectFrReq, true, Access::Write, RejectFrReq},
  };
}

}  // namespace moxa::server
