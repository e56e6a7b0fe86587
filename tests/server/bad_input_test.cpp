// Requests that are broken, too large, unknown or not the sender's to make, over raw HTTP.
#include "tests/support/game_server_fixture.h"

#include "net/web_api_wire.h"
#include "tests/support/json_text.h"

namespace moxa::test {
namespace {

using nlohmann::json;

// Adds to the server fixture a way to read back what a player has stored, so a test can show both
// that a request was refused and that it left nothing behind.
class BadInputTest : public ServerTest {
 protected:
  // Asks the running server rather than the database, so it sees what a client would see. Each row
  // of Data starts with the key, and the remaining columns are dropped.
  std::vector<std::string> Keys(const TestPlayer& p) {
    std::vector<std::string> keys;
    auto a = As(p, "accountapi/GetKeysList");
    for (auto& row : a.body["Data"]) keys.push_back(row[0].get<std::string>());
    return keys;
  }
};

TEST_F(BadInputTest, EveryCatalogueEndpointIsServedWithItsSessionRule) {
  // Walks the server's own catalogue instead of a list kept here, so an endpoint added there is
  // checked without touching this test. The empty field list means that no SessionID is sent.
  for (const auto& e : webapi::kCatalogue) {
    auto a = Post(std::string(e.path), {});
    // A refusal of this kind still travels as HTTP 200; the outcome is in the result code alone.
    EXPECT_EQ(a.status, 200) << e.path;
    // Without a session, a session endpoint says so; the others complain about their fields.
    if (e.session)
      EXPECT_EQ(a.code(), 1) << e.path;
    else
      EXPECT_NE(a.code(), 1) << e.path;
  }
}

TEST_F(BadInputTest, BrokenRequestsGetAClearRefusal) {
  TestPlayer p = NewPlayer();
  std::string data = R"([["2","k","v",""]])";
  // The value alone is one byte past the cap, so the body is over it whatever the length of the
  // session and field names in front. Taken from the running server's settings, it follows a
  // changed cap.
  std::string tooBig(server_->settings().limits.requestBytes + 1, 'x');
  // Here the HTTP status varies along with the result code: 404 for a path that is not served, 400
  // for a body that can't be parsed, 413 for one past the cap. "%4" ends after one hex digit, and
  // the multipart body lacks its closing "--xyz--".
  struct Case {
    const char* what;
    std::string path, body, type;
    int status, code;
  } cases[] = {
      {"unknown endpoint", "/tw/accountapi/DropEverything", "SessionID=" + p.session,
       "application/x-www-form-urlencoded", 404, 3},
      {"endpoint path case", "/tw/AccountApi/SetDataEx", "SessionID=" + p.session, "application/x-www-form-urlencoded",
       404, 3},
      {"broken escape", "/tw/accountapi/SetDataEx", "SessionID=" + p.session + "&Data=%zz",
       "application/x-www-form-urlencoded", 400, 3},
      {"cut escape", "/tw/accountapi/SetDataEx", "SessionID=" + p.session + "&Data=%4",
       "application/x-www-form-urlencoded", 400, 3},
      {"not a form", "/tw/accountapi/SetDataEx", R"({"SessionID":")" + p.session + R"("})", "application/json", 400, 3},
      {"broken multipart", "/tw/accountapi/SetDataEx",
       "--xyz\r\nContent-Disposition: form-data; name=\"Data\"\r\n\r\n" + data, "multipart/form-data; boundary=xyz",
       400, 3},
      {"too large", "/tw/accountapi/SetDataEx", "SessionID=" + p.session + "&Data=" + tooBig,
       "application/x-www-form-urlencoded", 413, 21},
  };
  for (const auto& c : cases) {
    // The body goes out with the content type given beside it, because the broken escapes and the
    // cut multipart must reach the server exactly as written.
    auto a = PostRaw(c.path, c.body, c.type);
    EXPECT_EQ(a.status, c.status) << c.what;
    EXPECT_EQ(a.code(), c.code) << c.what;
  }
  // Several cases carry p's real session to an endpoint that stores data, so a key here would mean
  // a refused request was partly carried out.
  EXPECT_TRUE(Keys(p).empty());
}

TEST_F(BadInputTest, MissingDuplicatedAndMalformedFields) {
  TestPlayer p = NewPlayer();
  // 0xC3 opens a two-byte sequence and needs a byte from 0x80 to 0xBF next; 0x28 is a plain "(",
  // so the pair is not UTF-8.
  std::string invalidUtf8 = "\xC3\x28";
  struct Case {
    const char* what;
    std::string endpoint;
    // Must keep repeated names, since two cases send the same field twice.
    Fields fields;
    int code;
  } cases[] = {
      {"CreateUID without Platform", "Loginapi/CreateUID", {{"DeviceID", "d"}}, 3},
      {"CreateUID with a Platform word", "Loginapi/CreateUID", {{"Platform", "one"}, {"DeviceID", "d"}}, 3},
      {"Login without UID", "Loginapi/Login", {{"Platform", "3"}, {"DeviceID", "d"}}, 3},
      {"GetBindUID of provider 0", "Loginapi/GetBindUID", {{"AccountID", "a"}, {"Type", "0"}}, 3},
      {"GetVersion without Platform", "accountapi/GetVersion", {}, 3},
      {"GetDataEx without Keys", "accountapi/GetDataEx", {{"SessionID", p.session}}, 3},
      {"GetDataEx with Keys sent twice",
       "accountapi/GetDataEx",
       {{"SessionID", p.session}, {"Keys", "[]"}, {"Keys", "[]"}},
       3},
      {"SessionID sent twice", "accountapi/GetKeysList", {{"SessionID", p.session}, {"SessionID", p.session}}, 3},
      {"SetProfile without Money",
       "accountapi/SetProfile",
       {{"SessionID", p.session}, {"SubSrvID", "1"}, {"Stage", "0"}},
       3},
      {"SetProfile with a name not UTF-8",
       "accountapi/SetProfile",
       {{"SessionID", p.session}, {"SubSrvID", "1"}, {"NickName", invalidUtf8}, {"Money", "0"}, {"Stage", "0"}},
       3},
      {"GetMultiProfile flag 16", "accountapi/GetMultiProfile", {{"PID", "[]"}, {"Flags", "[16]"}}, 3},
      {"InviteFriend without LifeTime", "accountapi/InviteFriend", {{"SessionID", p.session}, {"PID", p.pid}}, 3},
      {"ReadRanks without Time",
       "accountapi/ReadRanks",
       {{"SessionID", p.session}, {"Index", "Arena"}, {"BranchNumber", "1"}, {"FilterCond", "0"}, {"Sort", "0"}},
       3},
      {"ReadRanks with Sort 7",
       "accountapi/ReadRanks",
       {{"SessionID", p.session},
        {"Index", "Arena"},
        {"BranchNumber", "1"},
        {"FilterCond", "0"},
        {"Sort", "7"},
        {"Time", R"({"Mode":0,"CycleIndex":-1})"}},
       3},
      {"SaveRank of a fractional score",
       "accountapi/SaveRank",
       {{"SessionID", p.session}, {"Data", R"([["Arena",1.5,1,"",0,-1,""]])"}},
       3},
      {"UpdateGlobalKeyValue by 5",
       "accountapi/UpdateGlobalKeyValue",
       {{"SessionID", p.session}, {"Key", "ActivatedPlayers"}, {"Value", "5"}},
       3},
      {"GameLog3 of an array", "logapi/GameLog3", {{"SessionID", p.session}, {"Data", "[1,2]"}}, 3},
      {"ActionLog without PF", "logapi/ActionLog", {{"SessionID", p.session}}, 3},
      {"FetchMail with a Filter array", "mailapi/FetchMail", {{"SessionID", p.session}, {"Filter", "[]"}}, 3},
      {"MarkMail not enveloped", "mailapi/MarkMail", {{"SessionID", p.session}, {"d", "[]"}}, 15},
      {"SendMail without TargetPID",
       "mailapi/SendMail",
       {{"SessionID", p.session}, {"Data", R"([{"LifeTime":0}])"}},
       3},
  };
  for (const auto& c : cases) {
    auto a = Post(c.endpoint, c.fields);
    // The form itself parses in these cases, so the status stays 200, unlike the unparseable
    // bodies of the test above that get 400.
    EXPECT_EQ(a.status, 200) << c.what;
    EXPECT_EQ(a.code(), c.code) << c.what;
  }
}

TEST_F(BadInputTest, SqlMetacharactersAreTextInEveryField) {
  // p owns the stored texts; the second player exists to search for p as a stranger.
  TestPlayer p = NewPlayer(), friendOf = NewPlayer();
  // Quotes and comment marks could end a literal, "%" and "_" are LIKE wildcards, and the last
  // text holds SQLite's parameter forms.
  const std::string evil[] = {"'; DROP TABLE players; --", "\" OR 1=1 --", "%", "_", "a%'_\\", "?1 ?2 :x @y $z"};
  // Each round replaces p's profile but adds a key, a rank entry and a mail of its own; the checks
  // after the loop count on those having piled up.
  for (const std::string& s : evil) {
    // Stored texts come back as sent.
    ASSERT_EQ(As(p, "accountapi/SetDataEx", {{"Data", json::array({json::array({"2", s, s, ""})}).dump()}}).code(), 0);
    auto got = As(p, "accountapi/GetDataEx", {{"Keys", json::array({s}).dump()}});
    EXPECT_EQ(got.body["Values"][0][1], s);
    ASSERT_EQ(As(p, "accountapi/SetProfile",
                 {{"SubSrvID", "1"},
                  {"NickName", s},
                  {"FBName", s},
                  {"IconID", s},
                  {"Brief", s},
                  {"Country", s},
                  {"Money", "0"},
                  {"Stage", "0"}})
                  .code(),
              0);
    // The five flags ask for the five texts just set. All hold the same s, so the check is on
    // their content, not on which flag gives which column.
    auto profile = Post("accountapi/GetMultiProfile", {{"PID", json::array({p.pid}).dump()}, {"Flags", "[2,3,7,8,9]"}});
    EXPECT_EQ(profile.body["Data"][0], json::array({s, s, s, s, s})) << s;
    // Looked-up texts match only themselves.
    EXPECT_EQ(Post("Loginapi/ValidateUID", {{"UID", s}}).code(), 20) << s;
    // Taken as a pattern, "%" would match any player; code 10 shows the PID is compared literally.
    EXPECT_EQ(As(p, "accountapi/InviteFriend", {{"PID", s}, {"LifeTime", "60"}}).code(), 10) << s;
    auto strangers =
        As(friendOf, "accountapi/FindStrangerList", {{"KeyWord", s}, {"FindNumber", "10"}, {"limit", "1"}});
    ASSERT_EQ(strangers.code(), 0);
    EXPECT_EQ(strangers.body["List"].size(), 1u) << s;  // p, whose name is s, and nobody else
    EXPECT_EQ(
        As(p, "accountapi/SaveRank", {{"Data", json::array({json::array({s, 5, 1, s, 0, -1, s})}).dump()}}).code(), 0);
    EXPECT_EQ(As(p, "accountapi/UpdateGlobalKeyValue", {{"Key", s}, {"Value", "1"}}).code(), 10);  // no such counter
    EXPECT_EQ(As(p, "logapi/GameLog3",
                 {{"Data", json{{s, {{"data", json::array({json::array({s, 1})})}, {"child_index", 0}}}}.dump()}})
                  .code(),
              0);
    // p writes to itself, so each round leaves one mail in p's box whose Category and Title are s.
    EXPECT_EQ(
        As(p, "mailapi/SendMail",
           {{"Data",
             json::array(
                 {{{"LifeTime", 60}, {"TargetPID", p.pid}, {"Category", s}, {"Title", s}, {"Text", s}, {"Payload", s}}})
                 .dump()}})
            .code(),
        0);
    EXPECT_EQ(As(p, "mailapi/SendMail", {{"Data", json::array({{{"LifeTime", 60}, {"TargetPID", s}}}).dump()}}).code(),
              10);
  }
  auto board = As(p, "accountapi/ReadRanks",
                  {{"Index", evil[0]},
                   {"BranchNumber", "1"},
                   {"FilterCond", "0"},
                   {"Sort", "0"},
                   {"Time", R"({"Mode":0,"CycleIndex":-1})"}});
  ASSERT_EQ(board.code(), 0);
  // Data is a string holding JSON, so it needs a second parse. Only one entry was saved under
  // evil[0], and it sits at index 1 of the two rows.
  auto rows = ParseJson(board.body["Data"].get<std::string>());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][4], evil[0]);
  // The box holds six mails by now. As a wildcard "%" would fetch them all; as text it fetches the
  // one from its own round.
  auto mail = As(p, "mailapi/FetchMail", {{"Filter", json{{"Category", "%"}}.dump()}});
  ASSERT_EQ(mail.body["List"].size(), 1u);
  EXPECT_EQ(mail.body["List"][0]["Title"], "%");
  // Everything is still in place.
  EXPECT_EQ(Keys(p).size(), std::size(evil));
  // The account still validates after a round that sent DROP TABLE players.
  EXPECT_EQ(Post("Loginapi/ValidateUID", {{"UID", p.uid}}).code(), 0);
}

TEST_F(BadInputTest, ProfilesAndMailTooLargeStoreNothing) {
  TestPlayer p = NewPlayer();
  const auto& limits = server_->settings().limits;
  ASSERT_EQ(
      As(p, "accountapi/SetProfile", {{"SubSrvID", "1"}, {"NickName", "Ann"}, {"Money", "0"}, {"Stage", "0"}}).code(),
      0);
  // One byte past each limit, the smallest size that must be refused. Brief and Payload are
  // measured against different limits, hence two separate calls below.
  std::string longText(limits.textBytes + 1, 'n');
  std::string hugePayload(limits.profilePayloadBytes + 1, 'p');
  EXPECT_EQ(As(p, "accountapi/SetProfile",
               {{"SubSrvID", "2"}, {"NickName", "Bob"}, {"Brief", longText}, {"Money", "0"}, {"Stage", "0"}}, true)
                .code(),
            21);
  EXPECT_EQ(As(p, "accountapi/SetProfile",
               {{"SubSrvID", "2"}, {"NickName", "Bob"}, {"Payload", hugePayload}, {"Money", "0"}, {"Stage", "0"}}, true)
                .code(),
            21);
  // Both refused calls carried Bob and 2 along with the oversized field, so Ann and 1 show that
  // not even their valid fields were stored.
  auto profile = Post("accountapi/GetMultiProfile", {{"PID", json::array({p.pid}).dump()}, {"Flags", "[2,15]"}});
  EXPECT_EQ(profile.body["Data"][0], json::array({"Ann", 1}));

  std::string bigMail(limits.mailPayloadBytes + 1, 'm');
  // The acceptable mail comes first, so a server that delivered as it went would already have
  // stored it on reaching the large one. The empty box below shows the batch is refused as a
  // whole.
  json mails = json::array({{{"LifeTime", 60}, {"TargetPID", p.pid}, {"Title", "ok"}},
                            {{"LifeTime", 60}, {"TargetPID", p.pid}, {"Title", "big"}, {"Payload", bigMail}}});
  EXPECT_EQ(As(p, "mailapi/SendMail", {{"Data", mails.dump()}}, true).code(), 21);
  EXPECT_EQ(As(p, "mailapi/FetchMail").body["List"], json::array());
}

}  // namespace
}  // namespace moxa::test
