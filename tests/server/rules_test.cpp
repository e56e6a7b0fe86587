// Rules a cheat could bend, each at its edge: mail collected once, counters that count players,
// bounded invitations, friends, profile reads, scores, stores, logs and new user ids.
#include "tests/support/game_server_fixture.h"
#include "tests/support/json_text.h"

#include <sqlite3.h>

#include <climits>

namespace moxa::test {
namespace {

using nlohmann::json;

class RulesTest : public ServerTest {
 protected:
  // Takes the changes already encrypted, so that a test can send the very same text twice. Returns
  // null JSON when the answer can't be decrypted, which Results turns into an empty list.
  json Mark(const TestPlayer& p, const std::string& sealed) {
    auto a = As(p, "mailapi/MarkMail", {{"d", sealed}});
    EXPECT_EQ(a.code(), 0);
    auto text = Cipher(p.ikey).Decrypt(a.body.value("FailData", ""), true);
    return text ? ParseJson(*text) : json();
  }
  // Picks the result code of each change, in the order of the answer.
  static std::vector<int> Results(const json& answer) {
    std::vector<int> out;
    for (auto& r : answer) out.push_back(r["r"].get<int>());
    return out;
  }
  Answer Invite(const TestPlayer& from, const TestPlayer& to, const std::string& lifeTime = "3600") {
    return As(from, "accountapi/InviteFriend", {{"PID", to.pid}, {"LifeTime", lifeTime}});
  }
  Answer Accept(const TestPlayer& who, const TestPlayer& from) {
    return As(who, "accountapi/AcceptFrReq", {{"PID", from.pid}});
  }
  // Sends all pairs in one request, because the store's bounds are judged for a save as a whole.
  Answer Save(const TestPlayer& p, const std::vector<std::pair<std::string, std::string>>& pairs) {
    json rows = json::array();
    for (auto& [k, v] : pairs) rows.push_back({"2", k, v, ""});
    return As(p, "accountapi/SetDataEx", {{"Data", rows.dump()}});
  }
  std::size_t KeyCount(const TestPlayer& p) { return As(p, "accountapi/GetKeysList").body["Data"].size(); }
  // One whole-number column of the main database.
  std::vector<std::int64_t> Column(const std::string& sql) {
    // Opens a second, read-only connection beside the running server, to check what was stored and
    // not only what was answered.
    std::vector<std::int64_t> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((serverDir_ / "db" / "server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // A failed prepare leaves the statement null; stepping it then returns an error code, not a
    // row, so the result is an empty list and the test fails without crashing.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) out.push_back(sqlite3_column_int64(st, 0));
    // The statement goes first, since sqlite3_close refuses to close a connection that still has
    // one open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
};

TEST_F(RulesTest, AMailChangesToEachStateOnce) {
  TestPlayer p = NewPlayer();
  json mails = json::array({{{"LifeTime", 3600}, {"TargetPID", p.pid}, {"Title", "gift"}},
                            {{"LifeTime", 3600}, {"TargetPID", p.pid}, {"Title", "note"}}});
  ASSERT_EQ(As(p, "mailapi/SendMail", {{"Data", mails.dump()}}).code(), 0);
  auto list = As(p, "mailapi/FetchMail").body["List"];
  ASSERT_EQ(list.size(), 2u);
  std::int64_t gift = list[0]["MailID"], note = list[1]["MailID"];

  // Encrypted once and sent twice, so the second request is the same to the byte.
  std::string collect = Cipher(p.ikey).Encrypt(json::array({{{"id", gift}, {"st", 2}}}).dump(), true);
  EXPECT_EQ(Results(Mark(p, collect)), std::vector<int>{0});
  // The same request again (replayed, or a client that asks twice) grants nothing.
  EXPECT_EQ(Results(Mark(p, collect)), std::vector<int>{15});
  // One id twice in one batch: the second is refused, whatever it asks.
  json twice = json::array({{{"id", note}, {"st", 1}}, {{"id", note}, {"st", 2}}, {{"id", gift}, {"st", 3}}});
  // Changes are applied in order. The note goes to state 1, its second entry gets 15 although
  // state 2 would be a step forward, and the gift goes on from 2 to 3.
  EXPECT_EQ(Results(Mark(p, Cipher(p.ikey).Encrypt(twice.dump(), true))), (std::vector<int>{0, 15, 0}));
  // The gift in state 3 has left the list. The note still has state 1, so the refused entry did
  // not change it.
  list = As(p, "mailapi/FetchMail").body["List"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["State"], 1);
}

TEST_F(RulesTest, CountersCountEachPlayerOnceAndOnlyTheClientsOwnExist) {
  TestPlayer a = NewPlayer(), b = NewPlayer();
  // Sends one update and leaves the answer to the caller: value 1 counts the player, value 0 only
  // reads the total.
  auto count = [&](const TestPlayer& p, const std::string& key, const std::string& value) {
    return As(p, "accountapi/UpdateGlobalKeyValue", {{"Key", key}, {"Value", value}});
  };
  // Three calls by one player leave the counter at 1; it moves to 2 only when another player
  // calls.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(count(a, "ActivatedPlayers", "1").body["Value"], 1);
  EXPECT_EQ(count(b, "ActivatedPlayers", "1").body["Value"], 2);
  EXPECT_EQ(count(b, "ActivatedPlayers", "0").body["Value"], 2);

  // Names are matched with their case, and an unknown one is refused even for a mere read. The
  // single row in the table shows that neither refusal created a counter.
  EXPECT_EQ(count(a, "Gold", "1").code(), 10);
  EXPECT_EQ(count(a, "activatedplayers", "0").code(), 10);
  EXPECT_EQ(Column("SELECT count(*) FROM counters"), std::vector<std::int64_t>{1});
  // Only the exact texts 0 and 1 are values. Forms such as "01" or "1e0", which a loose number
  // parser would take for 1, get code 3.
  for (const char* value : {"0x1", "1.0", "+1", "-0", " 1", "1 ", "01", "1e0", "", "2"})
    EXPECT_EQ(count(a, "ActivatedPlayers", value).code(), 3) << "'" << value << "'";
}

TEST_F(RulesTest, InvitationsAndFriendsAreBounded) {
  auto s = BaseSettings();
  // Small bounds let four players reach each of them.
  s.limits.pendingInvites = 2;
  s.limits.friends = 2;
  s.inviteAfterRejectSeconds = 100;
  StartServer(s);
  TestPlayer a = NewPlayer(), b = NewPlayer(), c = NewPlayer(), d = NewPlayer();

  // A time to live from a second to thirty days.
  struct LifeTime {
    const char* value;
    int code;
  } lifeTimes[] = {{"0", 3}, {"-5", 3}, {"2592001", 3}, {"1", 0}, {"2592000", 0}};
  // The upper edge is 30 times 86,400, or 2,592,000 seconds. Both accepted calls go to b, and the
  // second renews the first, so one invitation is out after the loop.
  for (const auto& l : lifeTimes) EXPECT_EQ(Invite(a, b, l.value).code(), l.code) << l.value;

  // Two out at once; renewing one of them is no new one.
  ASSERT_EQ(Invite(a, c).code(), 0);
  // The invitations to b and c fill the two places, so a third player is refused while b can still
  // be renewed.
  EXPECT_EQ(Invite(a, d).code(), 21);
  EXPECT_EQ(Invite(a, b).code(), 0);

  // Turned down: not again to that player for a while.
  ASSERT_EQ(As(c, "accountapi/RejectFrReq", {{"PID", a.pid}}).code(), 0);
  // The wait is 100 seconds: still code 16 after 99, accepted one second later.
  Advance(99);
  EXPECT_EQ(Invite(a, c).code(), 16);
  Advance(1);
  EXPECT_EQ(Invite(a, c).code(), 0);

  // Two friends at most: a full list takes no invitation and no acceptance.
  ASSERT_EQ(Accept(b, a).code(), 0);
  ASSERT_EQ(Accept(c, a).code(), 0);
  // Both invitations have been accepted, so none is pending; this 21 comes from the full friends
  // list.
  EXPECT_EQ(Invite(a, d).code(), 21);
  // The bound is on each player's own list: d has no friends and may invite, and the refusal comes
  // when a, with two, tries to accept.
  ASSERT_EQ(Invite(d, a).code(), 0);
  EXPECT_EQ(Accept(a, d).code(), 21);
  EXPECT_EQ(As(a, "accountapi/GetFriendsList", {}).body["Friends"].size(), 2u);
  EXPECT_EQ(As(a, "accountapi/GetFriendsList", {}).body["Invites"].size(), 1u);  // still there
}

TEST_F(RulesTest, AProfileReadIsBounded) {
  auto s = BaseSettings();
  // The bound is on one answer: two payloads of 1,500 bytes fit exactly.
  s.limits.profileAnswerBytes = 3000;
  StartServer(s);
  TestPlayer a = NewPlayer(), b = NewPlayer();
  for (auto* p : {&a, &b}) {
    ASSERT_EQ(As(*p, "accountapi/SetProfile",
                 {{"SubSrvID", "1"}, {"Payload", std::string(1500, 'p')}, {"Money", "0"}, {"Stage", "0"}})
                  .code(),
              0);
  }
  auto read = [&](const json& ids, const std::string& flags) {
    return Post("accountapi/GetMultiProfile", {{"PID", ids.dump()}, {"Flags", flags}});
  };
  EXPECT_EQ(read(json::array({a.pid, b.pid}), "[10]").code(), 0);  // 3,000 bytes: at the bound
  // One byte more makes 3,001 and the whole read is refused, not shortened.
  ASSERT_EQ(As(b, "accountapi/SetProfile",
               {{"SubSrvID", "1"}, {"Payload", std::string(1501, 'p')}, {"Money", "0"}, {"Stage", "0"}})
                .code(),
            0);
  EXPECT_EQ(read(json::array({a.pid, b.pid}), "[10]").code(), 21);
  EXPECT_EQ(read(json::array({a.pid, b.pid}), "[1,2]").code(), 0);  // without the payloads

  EXPECT_EQ(read(json::array({a.pid, a.pid}), "[1]").code(), 3);
  // Ids are compared as numbers, so a leading zero does not hide the repetition.
  EXPECT_EQ(read(json::array({a.pid, "0" + a.pid}), "[1]").code(), 3);  // the same player
  // An answer has a row for each id asked. 100 ids are the most one request may name, and the next
  // one gives 21.
  json hundred = json::array();
  for (int i = 0; i < 100; ++i) hundred.push_back(std::to_string(200000 + i));
  EXPECT_EQ(read(hundred, "[1]").body["Data"].size(), 100u);
  hundred.push_back("300000");
  EXPECT_EQ(read(hundred, "[1]").code(), 21);
}

TEST_F(RulesTest, ScoresFitIn32BitsAndEachCycleAnswersItsOwnNextStart) {
  TestPlayer p = NewPlayer();
  // The sixth element is the cycle, where -1 means the current one.
  auto save = [&](std::int64_t score) {
    return As(p, "accountapi/SaveRank",
              {{"Data", json::array({json::array({"Arena", score, 1, "", 0, -1, ""})}).dump()}});
  };
  // Both ends of the 32-bit range are valid scores, negative ones included.
  for (std::int64_t ok : {std::int64_t{INT32_MAX}, std::int64_t{INT32_MIN}, std::int64_t{0}})
    EXPECT_EQ(save(ok).code(), 0) << ok;
  // The low 32 bits of 1 << 40 are all zero, so a plain narrowing would have stored a believable
  // score of 0.
  for (std::int64_t refused : {std::int64_t{INT32_MAX} + 1, std::int64_t{INT32_MIN} - 1, std::int64_t{1} << 40})
    EXPECT_EQ(save(refused).code(), 3) << refused;

  const auto& s = server_->settings();
  // Returns the first row of a board, which holds the cycle and the start of the one after it. On
  // a refusal it returns the code as a number, so callers can compare either with the same macro.
  auto header = [&](const std::string& time) {
    auto a = As(p, "accountapi/ReadRanks",
                {{"Index", "Arena"}, {"BranchNumber", "1"}, {"FilterCond", "0"}, {"Sort", "0"}, {"Time", time}});
    return a.code() == 0 ? ParseJson(a.body["Data"].get<std::string>())[0] : json(a.code());
  };
  // Asks with -1 first to learn the number of the current cycle; the expectations below are
  // counted from it.
  std::int64_t current = header(R"({"Mode":0,"CycleIndex":-1})")[0];
  auto startOf = [&](std::int64_t cycle) { return s.rankCycleEpoch + cycle * s.rankCycleSeconds; };
  EXPECT_EQ(header(R"({"Mode":0,"CycleIndex":-1})")[1], startOf(current + 1));
  // Counting back 3 reads cycle current - 3, and the cycle after that is current - 2.
  EXPECT_EQ(header(R"({"Mode":1,"CountBack":3})")[1], startOf(current - 2));
  EXPECT_EQ(header(json{{"Mode", 0}, {"CycleIndex", current + 5}}.dump())[1], startOf(current + 6));
  // At INT64_MAX the start of the next cycle can't be computed in 64 bits, so the index is refused
  // with code 3.
  EXPECT_EQ(header(json{{"Mode", 0}, {"CycleIndex", INT64_MAX}}.dump()), 3);
  EXPECT_EQ(header(json{{"Mode", 1}, {"CountBack", INT64_MAX}}.dump()), 3);
}

TEST_F(RulesTest, AStoreIsBoundedInKeysAndBytes) {
  auto s = BaseSettings();
  s.limits.storeKeys = 3;
  s.limits.storeBytes = 30;  // keys and values together
  StartServer(s);
  TestPlayer p = NewPlayer();
  ASSERT_EQ(Save(p, {{"a", "1111"}, {"b", "2222"}}).code(), 0);  // 10 bytes
  // The bytes would fit, as 10 + 4 is well below 30. The key count is what refuses it, and c is
  // not stored although it alone would have been the allowed third key.
  EXPECT_EQ(Save(p, {{"c", "3"}, {"d", "4"}}).code(), 21);       // a fourth key
  EXPECT_EQ(KeyCount(p), 2u);                                    // and nothing of that save
  // The key counts too: 10 bytes are there, and c adds 1 for its name and 19 for its value.
  ASSERT_EQ(Save(p, {{"c", std::string(19, 'x')}}).code(), 0);   // 30 bytes: at the bound
  EXPECT_EQ(Save(p, {{"a", "11111"}}).code(), 21);               // 31
  // Shrinking is always taken, and makes room again.
  ASSERT_EQ(Save(p, {{"c", ""}}).code(), 0);
  // With c emptied there is room again: a takes 6 bytes, b 5 and c 2, or 13 of the 30.
  EXPECT_EQ(Save(p, {{"c", "3"}, {"a", "11111"}}).code(), 0);
  EXPECT_EQ(KeyCount(p), 3u);
}

TEST_F(RulesTest, GameLogsKeepTheNewestRowsPerPlayer) {
  auto s = BaseSettings();
  s.limits.gameLogRows = 3;
  StartServer(s);
  TestPlayer p = NewPlayer(), q = NewPlayer();
  // Sends the values as one batch of single-column rows, since the bound is also applied to a
  // batch by itself.
  auto send = [&](const TestPlayer& who, std::vector<int> values) {
    json rows = json::array();
    for (int v : values) rows.push_back(json::array({v}));
    return As(who, "logapi/GameLog3", {{"Data", json{{"1", {{"data", rows}, {"child_index", 0}}}}.dump()}});
  };
  // The other player's row is the oldest in the table. It has to survive the trimming of p's rows,
  // which shows that the bound is per player.
  ASSERT_EQ(send(q, {100}).code(), 0);
  ASSERT_EQ(send(p, {1, 2}).code(), 0);
  ASSERT_EQ(send(p, {3, 4}).code(), 0);
  EXPECT_EQ(send(p, {5, 6, 7, 8}).code(), 21);  // more than is kept
  // Reads the first column of each kept row in the order of insertion. The player id goes into the
  // SQL as a bare number.
  auto kept = [&](const TestPlayer& who) {
    return Column("SELECT CAST(json_extract(row, '$[0]') AS INTEGER) FROM game_logs WHERE pid = " + who.pid +
                  " ORDER BY id");
  };
  // Rows 1 to 4 came in two batches and the oldest was dropped. None of 5 to 8 appears, so the
  // oversized batch was refused whole.
  EXPECT_EQ(kept(p), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(kept(q), std::vector<std::int64_t>{100});
}

TEST_F(RulesTest, NewUserIdsPerAddressAndMinuteAreBounded) {
  auto s = BaseSettings();
  s.limits.newUidsPerMinute = 3;
  StartServer(s);
  auto create = [&] { return Post("Loginapi/CreateUID", {{"Platform", "3"}, {"DeviceID", "d"}}); };
  ASSERT_EQ(create().code(), 0);
  ASSERT_EQ(create().code(), 0);
  Advance(30);
  ASSERT_EQ(create().code(), 0);
  EXPECT_EQ(create().code(), 21);
  // The refused fourth attempt left no player row behind.
  EXPECT_EQ(Column("SELECT count(*) FROM players"), std::vector<std::int64_t>{3});
  Advance(30);  // a minute after the first two: room for two
  // The minute slides along with the clock. At second 60 the two ids made at second 0 no longer
  // count, while the one from second 30 still does, so two more are allowed and the third is
  // refused.
  EXPECT_EQ(create().code(), 0);
  EXPECT_EQ(create().code(), 0);
  EXPECT_EQ(create().code(), 21);
}

}  // namespace
}  // namespace moxa::test
