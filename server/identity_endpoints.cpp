// User ids, logins and sessions, and the binding of sign-in provider accounts.
#include "server/api.h"

#include "engine/log.h"

namespace moxa::server {
namespace {

// Creates user ids, opens sessions and ties sign-in provider accounts to players. CreateUid stores
// a player row and hands out its uid; Login turns that uid into the pid, the ikey and a fresh
// session; Bind and Unbind then act for the session's player. GetBindUid goes the other way, from
// a proven provider account to the uid that Login takes. The handlers share the tables players,
// sessions and bindings, and refuse by throwing ApiError.
constexpr std::size_t kUidHexBytes = 16;      // 32 hexadecimal digits
constexpr std::size_t kSessionHexBytes = 16;  // 32 hexadecimal digits
constexpr std::size_t kIKeyLength = 16;
constexpr std::size_t kAccountIdBytes = 256;
constexpr std::size_t kUidFieldBytes = 64;
constexpr std::int64_t kFirstPid = 100001;
// The field that carries the identity token with "GetBindUID" and "Bind".
constexpr const char* kTokenField = "IdentityToken";

// The provider code of the "Type" field and the name identity tokens carry.
const char* ProviderName(const std::string& type) {
  // The returned name is compared with the token's claim and stored in bindings.provider, so rows
  // already stored are found only while these names stay the same.
  if (type == "1") return engine::platform::kProviderGoogle;
  if (type == "2") return engine::platform::kProviderFacebook;
  if (type == "3") return engine::platform::kProviderApple;
  throw ApiError(code::kParamError, "unknown sign-in provider type");
}

// The pair that identifies a binding; ProvenAccount fills it only after the token check has
// passed.
struct ProviderAccount {
  std::string provider;
  std::string accountId;
};

// A provider account id counts only with a valid token naming that provider and account.
ProviderAccount ProvenAccount(Call& call) {
  std::string provider = ProviderName(call.Text("Type", 8));
  std::string accountId = call.Text("AccountID", kAccountIdBytes);
  // Read as optional so that a missing token is answered here with kInvalidPassword.
  auto token = call.OptionalText(kTokenField, engine::platform::IdentityTokenVerifier::kMaxTokenBytes);
  if (!token) throw ApiError(code::kInvalidPassword, "the provider account needs an identity token");
  // The verifier may be null, so this test has to come before the call through it.
  if (!call.core.identity) throw ApiError(code::kInvalidPassword, "this server takes no provider accounts");
  auto check = call.core.identity->Verify(*token);
  if (!check.valid()) {
    // The exact status goes to the log only; the client learns just that the token is not valid.
    engine::Log::Warningf("<Loginapi.Token> refused: {}", engine::platform::IdentityTokenStatusName(check.status));
    throw ApiError(code::kInvalidPassword, "the identity token is not valid");
  }
  // A valid token proves only the account it names. Without this comparison, a token for account A
  // would be enough to claim account B by sending B as AccountID.
  if (check.claims.provider != provider || check.claims.accountId != accountId) {
    engine::Log::Warning("<Loginapi.Token> refused: it names another account");
    throw ApiError(code::kInvalidPassword, "the identity token names another account");
  }
  return {provider, accountId};
}

std::string Uid(Call& call) {
  std::string uid = call.Text("UID", kUidFieldBytes);
  if (uid.empty()) throw ApiError(code::kInvalidUid, "empty user id");
  return uid;
}

// The "UID" field of a session call must be the session's own.
void CheckOwnUid(Call& call) {
  // The session decides who acts; the field is only compared with it and never selects the player.
  if (Uid(call) != call.player().uid) throw ApiError(code::kInvalidUid, "the user id is not the session's");
}

Json CreateUid(Call& call) {
  std::int64_t platform = call.Integer("Platform");
  // The value is not kept; the call only puts the field through Text with its length limit.
  call.Text("DeviceID", call.limits.textBytes);
  // Taken before the insert, so a refused request stores nothing. The allowance is counted by peer
  // address, so clients behind one address share it.
  if (!call.core.newUids.Take(call.peer, call.now, call.limits.newUidsPerMinute))
    throw ApiError(code::kLimitReached, "too many new user ids from this address; try again in a minute");
  std::string uid = RandomHex(kUidHexBytes);
  // The pid is worked out inside the INSERT. In an empty table MAX is NULL, so IFNULL gives 100001
  // - 1 and the first pid is 100001; if the highest is 100007, the next is 100008.
  auto st = call.db().Prepare(
      "INSERT INTO players(pid, uid, ikey, platform, created_at) "
      "VALUES ((SELECT IFNULL(MAX(pid), ?5 - 1) + 1 FROM players), ?1, ?2, ?3, ?4)");
  st.Bind(1, uid).Bind(2, RandomAlphanumeric(kIKeyLength)).Bind(3, platform).Bind(4, call.now).Bind(5, kFirstPid);
  st.Exec();
  return {{"UID", uid}};
}

Json ValidateUid(Call& call) {
  std::string uid = Uid(call);
  auto st = call.db().Prepare("SELECT 1 FROM players WHERE uid = ?1");
  if (!st.Bind(1, uid).Step()) throw ApiError(code::kInvalidUid, "no such user id");
  return Json::object();
}

Json Login(Call& call) {
  std::int64_t platform = call.Integer("Platform");
  call.Text("DeviceID", call.limits.textBytes);
  std::string uid = Uid(call);
  auto& db = call.db();
  std::int64_t pid;
  std::string ikey;
  {
    // The block ends the SELECT before the writes below, so pid and ikey are taken out of it
    // first.
    auto st = db.Prepare("SELECT pid, ikey FROM players WHERE uid = ?1");
    if (!st.Bind(1, uid).Step()) throw ApiError(code::kInvalidUid, "no such user id");
    pid = st.Int(0);
    ikey = st.Text(1);
  }
  // A login replaces the player's earlier sessions; expired ones of everybody go as well.
  db.Prepare("DELETE FROM sessions WHERE pid = ?1 OR expires_at <= ?2").Bind(1, pid).Bind(2, call.now).Exec();
  std::string session = RandomHex(kSessionHexBytes);
  // Only the hash of the session is stored; the text itself goes to the client alone. With a time
  // of 1000 and a lifetime of 3600, expires_at is 4600, and the DELETE above removes the row in a
  // login at 4600 or later.
  db.Prepare("INSERT INTO sessions(token_hash, pid, expires_at) VALUES (?1, ?2, ?3)")
      .BindBlob(1, Sha256(session))
      .Bind(2, pid)
      .Bind(3, call.now + call.settings.sessionTtlSeconds)
      .Exec();
  db.Prepare("UPDATE players SET last_login = ?2, last_seen = ?2, platform = ?3 WHERE pid = ?1")
      .Args(pid, call.now, platform)
      .Exec();
  return {{"UID", uid}, {"PID", PidText(pid)}, {"iKey", ikey}, {"Session", session}};
}

Json GetBindUid(Call& call) {
  ProviderAccount account = ProvenAccount(call);
  // No session is needed, as the token is the proof. The join makes a binding without a player row
  // count as not bound.
  auto st = call.db().Prepare(
      "SELECT p.uid FROM bindings b JOIN players p ON p.pid = b.pid WHERE b.provider = ?1 AND b.account_id = ?2");
  if (!st.Bind(1, account.provider).Bind(2, account.accountId).Step())
    throw ApiError(code::kNotExist, "the provider account is not bound");
  return {{"UID", st.Text(0)}};
}

Json Bind(Call& call) {
  const Player& me = call.player();
  CheckOwnUid(call);
  ProviderAccount account = ProvenAccount(call);
  auto& db = call.db();
  {
    auto st = db.Prepare("SELECT pid FROM bindings WHERE provider = ?1 AND account_id = ?2");
    if (st.Bind(1, account.provider).Bind(2, account.accountId).Step()) {
      // Binding the same account again succeeds without a write, so a client can repeat a request
      // whose answer it lost.
      if (st.Int(0) == me.pid) return Json::object();
      throw ApiError(code::kAlreadyDone, "the provider account is bound to another user id");
    }
  }
  {
    // The query above keeps an account to one player; this one keeps a player to one account per
    // provider. A player with Google account A is refused Google account B, but may still add a
    // Facebook account.
    auto st = db.Prepare("SELECT 1 FROM bindings WHERE pid = ?1 AND provider = ?2");
    if (st.Bind(1, me.pid).Bind(2, account.provider).Step())
      throw ApiError(code::kAlreadyDone, "this user id has an account of that provider bound already");
  }
  db.Prepare("INSERT INTO bindings(provider, account_id, pid, bound_at) VALUES (?1, ?2, ?3, ?4)")
      .Args(account.provider, account.accountId, me.pid, call.now)
      .Exec();
  return Json::object();
}

Json Unbind(Call& call) {
  const Player& me = call.player();
  CheckOwnUid(call);
  std::string provider = ProviderName(call.Text("Type", 8));
  auto& db = call.db();
  db.Prepare("DELETE FROM bindings WHERE pid = ?1 AND provider = ?2").Bind(1, me.pid).Bind(2, provider).Exec();
  // The count belongs to the DELETE just run, so no other statement may come between the two.
  if (db.Changes() == 0) throw ApiError(code::kNotExist, "no account of that provider is bound");
  return Json::object();
}

}  // namespace

std::vector<Endpoint> IdentityEndpoints() {
  // Bind and Unbind, which use call.player(), are the entries with true. The Read entries run
  // handlers whose own SQL only selects.
  return {
      {webapi::endpoint::CreateUID, false, Access::Write, CreateUid},
      {webapi::endpoint::ValidateUID, false, Access::Read, ValidateUid},
      {webapi::endpoint::Login, false, Access::Write, Login},
      {webapi::endpoint::Bind, true, Access::Write, Bind},
      {webapi::endpoint::GetBindUID, false, Access::Read, GetBindUid},
      {webapi::endpoint::Unbind, true, Access::Write, Unbind},
  };
}

}  // namespace moxa::server
