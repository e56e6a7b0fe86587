// Mail between players (and to oneself), with a time to live and a state.
#include "server/api.h"
#include "server/envelopes.h"

#include <unordered_set>

namespace moxa::server {
namespace {

// Sends mails, lists them and moves them through their states, all for the session's player.
// SendMail checks a batch and stores it in the mail table, FetchMail reads the received mails in
// pages by id, and MarkMail takes a sealed batch of state changes and answers with a sealed list
// of results. An expires_at of 0 means that a mail does not expire: FetchMail leaves expired mails
// out, while MarkMail deletes the player's own.
constexpr std::int64_t kMaxMailsPerFetch = 100;
// The numeric order matters, since MarkMail compares states by size to allow forward moves only.
// kDeleted is a request and not a stored state: MarkMail removes the row instead. SendMail writes
// the starting state as a literal 0 in its SQL.
enum State : std::int64_t { kUnread = 0, kRead = 1, kCollected = 2, kDeleted = 3 };

// A member that may be absent or JSON null (read as empty text).
std::string OptionalMember(const Json& obj, const char* name, std::size_t maxBytes) {
  auto it = obj.find(name);
  if (it == obj.end() || it->is_null()) return {};
  return JsonTextAtMost(*it, name, maxBytes);
}

Json SendMail(Call& call) {
  Json data = call.JsonField("Data", call.limits.requestBytes);
  if (!data.is_array()) throw ApiError(code::kParamError, "Data must be a JSON array");
  if (data.size() > call.limits.itemsPerRequest) throw ApiError(code::kLimitReached, "too many mails");
  struct Mail {
    std::int64_t to, lifeTime;
    std::string category, title, text, payload;
  };
  const Player& me = call.player();
  // Mails are collected here and inserted only after the whole batch has passed, so a bad third
  // mail keeps the first two from being stored as well.
  std::vector<Mail> mails;
  auto& db = call.db();
  for (auto& m : data) {
    if (!m.is_object()) throw ApiError(code::kParamError, "a mail must be a JSON object");
    if (!m.contains("LifeTime") || !m.contains("TargetPID"))
      throw ApiError(code::kParamError, "a mail needs LifeTime and TargetPID");
    Mail mail{};
    mail.lifeTime = JsonInteger(m["LifeTime"], "LifeTime");
    auto to = ParsePid(JsonText(m["TargetPID"], "TargetPID"));
    // A TargetPID that does not parse gets the same answer as a pid without a player.
    if (!to) throw ApiError(code::kNotExist, "no such recipient");
    mail.to = *to;
    mail.category = OptionalMember(m, "Category", call.limits.textBytes);
    mail.title = OptionalMember(m, "Title", call.limits.textBytes);
    mail.text = OptionalMember(m, "Text", call.limits.textBytes);
    mail.payload = OptionalMember(m, "Payload", call.limits.mailPayloadBytes);
    // Mail to oneself skips both lookups. For others the row must have the sender as pid and the
    // recipient as friend_pid; a row in the other direction alone is not enough.
    if (mail.to != me.pid) {
      auto st = db.Prepare("SELECT 1 FROM players WHERE pid = ?1");
      if (!st.Bind(1, mail.to).Step()) throw ApiError(code::kNotExist, "no such recipient");
      // Players post to themselves and to their friends only.
      auto fr = db.Prepare("SELECT 1 FROM friends WHERE pid = ?1 AND friend_pid = ?2");
      if (!fr.Bind(1, me.pid).Bind(2, mail.to).Step())
        throw ApiError(code::kWritingRejected, "mail goes to oneself and to friends only");
    }
    mails.push_back(std::move(mail));
  }
  // The name is copied into each mail, so a later change of name leaves sent mails as they were.
  // It stays empty when the sender has no profile row.
  std::string senderName;
  {
    auto st = db.Prepare("SELECT name FROM profiles WHERE pid = ?1");
    if (st.Bind(1, me.pid).Step()) senderName = st.Text(0);
  }
  // Both the life time and the expiry derived from it are stored: FetchMail returns the first to
  // the client and filters by the second.
  for (auto& m : mails) {
    db.Prepare(
          "INSERT INTO mail(to_pid, from_pid, sender_name, category, title, body, payload, sent_at, life_time, "
          "expires_at, state) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0)")
        .Args(m.to, me.pid, senderName, m.category, m.title, m.text, m.payload, call.now, m.lifeTime,
              ExpiryTime(call.now, m.lifeTime))
        .Exec();
  }
  return Json::object();
}

Json FetchMail(Call& call) {
  const Player& me = call.player();
  std::optional<std::string> category;
  std::int64_t beginId = 0;
  if (auto filter = call.OptionalJsonField("Filter", call.limits.textBytes)) {
    if (!filter->is_object()) throw ApiError(code::kParamError, "Filter must be a JSON object");
    // A Category of null counts as no filter, whereas an empty text matches only mails whose
    // category is empty.
    if (filter->contains("Category") && !(*filter)["Category"].is_null())
      category = JsonText((*filter)["Category"], "Filter.Category");
    if (filter->contains("BeginID")) beginId = JsonInteger((*filter)["BeginID"], "Filter.BeginID");
  }
  // Mails after the given id, oldest first, so a client that asks again from the highest id it
  // has seen gets each mail once.
  auto st = call.db().Prepare(
      "SELECT id, sent_at, life_time, category, sender_name, from_pid, title, body, payload, state FROM mail "
      "WHERE to_pid = ?1 AND id > ?2 AND (?3 IS NULL OR category = ?3) AND (expires_at = 0 OR expires_at > ?4) "
      "ORDER BY id LIMIT ?5");
  // A page holds at most 100 mails. With ids 1 to 250 waiting, calls with BeginID 0, 100 and 200
  // return 100, 100 and 50 mails.
  st.Bind(1, me.pid).Bind(2, beginId).Bind(4, call.now).Bind(5, kMaxMailsPerFetch);
  // Binding NULL makes "?3 IS NULL" true for every row, which switches the category condition off.
  if (category)
    st.Bind(3, *category);
  else
    st.BindNull(3);
  // Made an array at once, so that no mail gives an empty list and not null.
  Json list = Json::array();
  while (st.Step()) {
    list.push_back({{"MailID", st.Int(0)},
                    {"Time", st.Int(1)},
                    {"LifeTime", st.Int(2)},
                    {"Category", st.Text(3)},
                    {"SenderName", st.Text(4)},
                    {"SenderPID", PidText(st.Int(5))},
                    {"Title", st.Text(6)},
                    {"Text", st.Text(7)},
                    {"Payload", st.Text(8)},
                    {"State", st.Int(9)}});
  }
  return {{"List", std::move(list)}};
}

Json MarkMail(Call& call) {
  const Player& me = call.player();
  std::string sealed = call.Text("d", call.limits.requestBytes);
  auto text = Envelopes::Open(call.core, me.ikey, sealed, true);
  if (!text) throw ApiError(code::kDataError, "d does not decipher under the player's key");
  // Parsing with exceptions off gives a discarded value for malformed text; it is not an array, so
  // the next check refuses it too.
  auto changes = Json::parse(*text, nullptr, false);
  if (!changes.is_array()) throw ApiError(code::kParamError, "d must hold a JSON array");
  if (changes.size() > call.limits.itemsPerRequest) throw ApiError(code::kLimitReached, "too many changes");
  auto& db = call.db();
  // Runs before the lookups, so that a change naming an expired mail finds no row and gets
  // NotExist.
  db.Prepare("DELETE FROM mail WHERE to_pid = ?1 AND expires_at <> 0 AND expires_at <= ?2")
      .Bind(1, me.pid)
      .Bind(2, call.now)
      .Exec();
  Json results = Json::array();
  std::unordered_set<std::int64_t> named;
  for (auto& c : changes) {
    if (!c.is_object() || !c.contains("id") || !c.contains("st"))
      throw ApiError(code::kParamError, "a change must be {\"id\", \"st\"}");
    std::int64_t id = JsonInteger(c["id"], "id");
    std::int64_t state = JsonInteger(c["st"], "st");
    std::optional<std::int64_t> current;
    {
      // Matching to_pid here is what limits changes to the player's own mails; the DELETE and
      // UPDATE below go by id alone and are reached only when this query found a row.
      auto st = db.Prepare("SELECT state FROM mail WHERE id = ?1 AND to_pid = ?2");
      if (st.Bind(1, id).Bind(2, me.pid).Step()) current = st.Int(0);
    }
    int result = Status(webapi::ResultCode::OK);
    // The first test that fits decides, and an id counts as named even if its first change was
    // refused. For mail 7 in state 1, a batch asking for 2 and then 3 gives OK and AlreadyDone,
    // and the mail stays at 2.
    if (!named.insert(id).second) {
      // One change per mail and batch: a second one could collect it twice.
      result = Status(webapi::ResultCode::AlreadyDone);
    } else if (state < kUnread || state > kDeleted) {
      result = Status(webapi::ResultCode::ParamError);
    } else if (!current) {
      result = Status(webapi::ResultCode::NotExist);
    } else if (state == *current) {
      // Collecting a collected mail again (a replayed request, say) grants nothing.
      result = Status(webapi::ResultCode::AlreadyDone);
    } else if (state < *current) {
      // States only move forward: a collected mail can't be made collectable again.
      result = Status(webapi::ResultCode::WritingRejected);
    } else if (state == kDeleted) {
      db.Prepare("DELETE FROM mail WHERE id = ?1").Bind(1, id).Exec();
    } else {
      db.Prepare("UPDATE mail SET state = ?2 WHERE id = ?1").Bind(1, id).Bind(2, state).Exec();
    }
    // Each change gets an entry, in the order sent and with OK ones included, although the
    // answer's field is called FailData.
    results.push_back({{"id", id}, {"r", result}});
  }
  return {{"FailData", Envelopes::Seal(call.core, me.ikey, results.dump(), true)}};
}

}  // namespace

std::vector<Endpoint> MailEndpoints() {
  // FetchMail only selects, hence Read; deleting expired mails is left to MarkMail, which has
  // Write.
  return {
      {webapi::endpoint::FetchMail, true, Access::Read, FetchMail},
      {webapi::endpoint::MarkMail, true, Access::Write, MarkMail},
      {webapi::endpoint::SendMail, true, Access::Write, SendMail},
  };
}

}  // namespace moxa::server
