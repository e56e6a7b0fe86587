// Profiles, friends, leaderboards and mail, as the client's answers read them.
#include "tests/support/game_server_fixture.h"

#include "engine/files.h"
#include "tests/support/json_text.h"

namespace moxa::test {
namespace {

using nlohmann::json;

class SocialTest : public ServerTest {
 protected:
  // Returns void because the fatal assertions need it. A failure leaves only this helper, and the
  // calling test goes on.
  void SetName(const TestPlayer& p, const std::string& name) {
    ASSERT_EQ(
        As(p, "accountapi/SetProfile", {{"SubSrvID", "1"}, {"NickName", name}, {"Money", "0"}, {"Stage", "0"}}).code(),
        0);
  }
  // One side invites and the other accepts, after which each is in the other's list.
  void MakeFriends(const TestPlayer& a, const TestPlayer& b) {
    ASSERT_EQ(As(a, "accountapi/InviteFriend", {{"PID", b.pid}, {"LifeTime", "864000"}}).code(), 0);
    ASSERT_EQ(As(b, "accountapi/AcceptFrReq", {{"PID", a.pid}}).code(), 0);
  }
  // Returns the whole body, with the lists Friends, Invites and HasInvited. Ret chooses the
  // columns of their rows.
  json Friends(const TestPlayer& p, const std::string& ret = "[0,2,4,10,11,12]") {
    auto a = As(p, "accountapi/GetFriendsList", {{"Ret", ret}});
    EXPECT_EQ(a.code(), 0);
    return a.body;
  }
  // Works on rows of friends, invitations and strangers alike, as they all have the player id in
  // the second column.
  static std::vector<std::string> Pids(const json& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r[1].get<std::string>());
    return out;
  }
  // Returns the board's rows, which arrive as JSON text inside the JSON body. Row 0 is a header
  // with the cycle, the start of the next one and the number of scores, so a board of three
  // players has four rows.
  json ReadRanks(const TestPlayer& p, Fields extra, const std::string& time = R"({"Mode":0,"CycleIndex":-1})") {
    Fields f = {{"Index", "Arena"}, {"BranchNumber", "1"}};
    for (auto& e : extra) f.push_back(e);
    f.emplace_back("Time", time);
    f.emplace_back("Ret", "[ 0, 2, 5, 6, 7, 9, 10, 11, 14 ]");
    auto a = As(p, "accountapi/ReadRanks", f);
    EXPECT_EQ(a.code(), 0);
    return ParseJson(a.body.value("Data", "[]"));
  }
  // Saves into branch 1 and the current cycle, the same board that ReadRanks asks for.
  Answer SaveRank(const TestPlayer& p, int score, const std::string& remark = "") {
    return As(p, "accountapi/SaveRank",
              {{"Data", json::array({json::array({"Arena", score, 1, remark, 0, -1, ""})}).dump()}});
  }
  Answer Mail(const TestPlayer& from, const TestPlayer& to, const std::string& title, int lifeTime = 3600,
              const std::optional<std::string>& payload = std::nullopt) {
    // Text is sent as an explicit null, while Payload is left out unless given, so the server
    // meets both forms of absence.
    json m = {{"LifeTime", lifeTime},
              {"TargetPID", to.pid},
              {"Category", "Mail/Category/General"},
              {"Title", title},
              {"Text", nullptr}};
    if (payload) m["Payload"] = *payload;
    return As(from, "mailapi/SendMail", {{"Data", json::array({m}).dump()}});
  }
  json Fetch(const TestPlayer& p, const std::optional<std::string>& filter = std::nullopt) {
    auto a = filter ? As(p, "mailapi/FetchMail", {{"Filter", *filter}}) : As(p, "mailapi/FetchMail");
    EXPECT_EQ(a.code(), 0);
    return a.body["List"];
  }
  // Sends state changes the way the client does: compressed envelopes under the player's key.
  json Mark(const TestPlayer& p, const json& changes) {
    auto a = As(p, "mailapi/MarkMail", {{"d", Cipher(p.ikey).Encrypt(changes.dump(), true)}});
    EXPECT_EQ(a.code(), 0);
    // The results come back in the same kind of envelope, so reading them also proves that the
    // server answered under the player's key.
    auto text = Cipher(p.ikey).Decrypt(a.body.value("FailData", ""), true);
    EXPECT_TRUE(text.has_value());
    return text ? ParseJson(*text) : json();
  }
};

TEST_F(SocialTest, ProfilesAnswerOneRowPerIdWithTheFlagsAsked) {
  TestPlayer p = NewPlayer();
  // The profile payload uses the default settings' key and not the player's own. The server is
  // expected to hand the text back as it came.
  std::string payload = Cipher(Crypto::EnvelopeSettings{}.plainKey).Encrypt(R"({"Identifier":")" + p.pid + "\"}", true);
  ASSERT_EQ(As(p, "accountapi/SetProfile",
               {{"SubSrvID", "3"},
                {"NickName", "Ann"},
                {"FBName", ""},
                {"IconID", R"({"Icon":"a"})"},
                {"Brief", R"({"Memoir":"hi"})"},
                {"Country", "TW"},
                {"Payload", payload},
                {"Money", "0"},
                {"Stage", "305"}},
               true)
                .code(),
            0);
  // A brief-only update keeps the other texts.
  ASSERT_EQ(
      As(p, "accountapi/SetProfile", {{"SubSrvID", "3"}, {"Brief", R"({"Rank":4})"}, {"Money", "0"}, {"Stage", "0"}})
          .code(),
      0);

  // A known id, a number without a player and a text that is no number at all.
  std::string ids = "[\"" + p.pid + "\", \"999999999\", \"not a pid\"]";
  auto full = Post("accountapi/GetMultiProfile",
                   {{"PID", ids}, {"Flags", "[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 ]"}});
  ASSERT_EQ(full.code(), 0);
  auto& rows = full.body["Data"];
  // Each id gets a row in the order asked, and the 15 flags give 15 columns, so with this request
  // flag n stands at index n - 1.
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(rows[0].size(), 15u);
  EXPECT_EQ(rows[0][0], 3);  // platform
  EXPECT_EQ(rows[0][1], "Ann");
  EXPECT_EQ(rows[0][2], "");
  EXPECT_EQ(rows[0][4], kStart);  // last login
  EXPECT_EQ(rows[0][5], "");      // creation address is not shown
  EXPECT_EQ(rows[0][6], R"({"Icon":"a"})");
  // The brief is the one from the second update; the name, icon and country around it are from the
  // first, which that update did not mention.
  EXPECT_EQ(rows[0][7], R"({"Rank":4})");
  EXPECT_EQ(rows[0][8], "TW");
  EXPECT_EQ(Cipher(Crypto::EnvelopeSettings{}.plainKey).Decrypt(rows[0][9].get<std::string>(), true),
            R"({"Identifier":")" + p.pid + "\"}");
  EXPECT_EQ(rows[0][10], "0");
  EXPECT_EQ(rows[0][14], 3);
  // The two ids without a player get a full row of empty texts instead of being left out, so a
  // reader can match rows to ids by position.
  for (int i : {1, 2}) {
    EXPECT_EQ(rows[i][1], "") << i;
    EXPECT_EQ(rows[i][9], "") << i;
    EXPECT_EQ(rows[i][10], "0") << i;
  }

  // Flag 10 is missing from the list. Columns are packed without a gap, so index 9 now holds the
  // value of flag 11.
  auto brief = Post("accountapi/GetMultiProfile",
                    {{"PID", "[\"" + p.pid + "\"]"}, {"Flags", "[ 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15 ]"}});
  ASSERT_EQ(brief.body["Data"][0].size(), 14u);
  EXPECT_EQ(brief.body["Data"][0][9], "0");  // the guild id moves up when the payload is left out
  // No ids give an empty array, not null and not an error.
  EXPECT_EQ(Post("accountapi/GetMultiProfile", {{"PID", "[]"}, {"Flags", "[1]"}}).body["Data"], json::array());
}

TEST_F(SocialTest, FriendsInviteAcceptRejectAndExpiry) {
  TestPlayer a = NewPlayer(), b = NewPlayer(), c = NewPlayer();
  SetName(a, "Ann");
  SetName(b, "Ben");
  SetName(c, "Cat");

  ASSERT_EQ(As(a, "accountapi/InviteFriend", {{"PID", b.pid}, {"LifeTime", "100"}}).code(), 0);
  ASSERT_EQ(As(c, "accountapi/InviteFriend", {{"PID", b.pid}, {"LifeTime", "100"}}).code(), 0);
  // Inviting oneself is a bad argument, code 3, while an id without a player is code 10.
  EXPECT_EQ(As(a, "accountapi/InviteFriend", {{"PID", a.pid}, {"LifeTime", "100"}}).code(), 3);
  EXPECT_EQ(As(a, "accountapi/InviteFriend", {{"PID", "123"}, {"LifeTime", "100"}}).code(), 10);

  json bList = Friends(b);
  // Invitations are listed in the order they were sent.
  EXPECT_EQ(Pids(bList["Invites"]), (std::vector<std::string>{a.pid, c.pid}));
  EXPECT_EQ(bList["Invites"][0], json::array({"Ann", a.pid, "", "", "", kStart}));
  // The sender sees the same invitation from the other side.
  EXPECT_EQ(Pids(Friends(a)["HasInvited"]), std::vector<std::string>{b.pid});

  // Only the invited player accepts, and only an invitation there is.
  EXPECT_EQ(As(a, "accountapi/AcceptFrReq", {{"PID", b.pid}}).code(), 10);
  ASSERT_EQ(As(b, "accountapi/AcceptFrReq", {{"PID", a.pid}}).code(), 0);
  ASSERT_EQ(As(b, "accountapi/RejectFrReq", {{"PID", c.pid}}).code(), 0);
  // Turning it down has removed the invitation, so a second attempt finds nothing.
  EXPECT_EQ(As(b, "accountapi/RejectFrReq", {{"PID", c.pid}}).code(), 10);
  EXPECT_EQ(Pids(Friends(a)["Friends"]), std::vector<std::string>{b.pid});
  EXPECT_EQ(Pids(Friends(b)["Friends"]), std::vector<std::string>{a.pid});
  EXPECT_TRUE(Friends(b)["Invites"].empty());
  // Between friends a new invitation gets code 8, the same code as for a binding already taken.
  EXPECT_EQ(As(a, "accountapi/InviteFriend", {{"PID", b.pid}, {"LifeTime", "100"}}).code(), 8);

  // With the payload column.
  EXPECT_EQ(Friends(a, "[0,2,4,10,11,12,14]")["Friends"][0].size(), 7u);

  // An invitation past its life is gone.
  ASSERT_EQ(As(c, "accountapi/InviteFriend", {{"PID", a.pid}, {"LifeTime", "100"}}).code(), 0);
  // The invitation lives 100 seconds and is gone at exactly the hundredth. Accepting it then gives
  // code 10, as if it had not existed.
  Advance(100);
  EXPECT_TRUE(Friends(a)["Invites"].empty());
  EXPECT_EQ(As(a, "accountapi/AcceptFrReq", {{"PID", c.pid}}).code(), 10);
}

TEST_F(SocialTest, StrangersAreNeitherOneselfNorFriends) {
  // The names of four players begin with "ann" in some spelling, and quiet has none. The searcher
  // and the friend match the keyword too, so their absence shows the exclusion at work.
  TestPlayer me = NewPlayer(), pal = NewPlayer(), ann = NewPlayer(), anna = NewPlayer(), quiet = NewPlayer();
  SetName(me, "Anne");
  SetName(pal, "Annabel");
  SetName(ann, "Ann");
  // The log-in after the pause puts anna ten seconds ahead of the others. Both the order of the
  // results and the time window below depend on it.
  Advance(10);
  SetName(anna, "ANNA");
  ASSERT_EQ(Login(anna).code(), 0);
  MakeFriends(me, pal);

  auto byName = As(me, "accountapi/FindStrangerList", {{"KeyWord", "ann"}, {"FindNumber", "10"}, {"limit", "1"}});
  ASSERT_EQ(byName.code(), 0);
  EXPECT_EQ(Pids(byName.body["List"]), (std::vector<std::string>{anna.pid, ann.pid}));  // latest log-in first
  // The keyword is also matched against player ids.
  auto byPid = As(me, "accountapi/FindStrangerList", {{"KeyWord", ann.pid}, {"FindNumber", "10"}, {"limit", "1"}});
  EXPECT_EQ(Pids(byPid.body["List"]), std::vector<std::string>{ann.pid});

  // With an empty keyword the window alone selects. It covers the last five seconds, while the
  // others logged in ten seconds ago.
  auto recent = As(me, "accountapi/FindStrangerList",
                   {{"KeyWord", ""},
                    {"FindNumber", "10"},
                    {"limit", "1"},
                    {"LastLoginTime1", std::to_string(Now() - 5)},
                    {"LastLoginTime2", std::to_string(Now())}});
  EXPECT_EQ(Pids(recent.body["List"]), std::vector<std::string>{anna.pid});
  // FindNumber caps the list at one, without a window or a keyword.
  auto one = As(me, "accountapi/FindStrangerList", {{"KeyWord", ""}, {"FindNumber", "1"}, {"limit", "1"}});
  EXPECT_EQ(one.body["List"].size(), 1u);
}

TEST_F(SocialTest, LeaderboardRanksScoresWithinItsCycle) {
  TestPlayer a = NewPlayer(), b = NewPlayer(), c = NewPlayer();
  SetName(a, "Ann");
  SetName(b, "Ben");
  SetName(c, "Cat");
  ASSERT_EQ(SaveRank(a, 1200, R"({"Portrait":"p1"})").code(), 0);
  Advance(1);
  ASSERT_EQ(SaveRank(b, 1500).code(), 0);
  Advance(1);
  ASSERT_EQ(SaveRank(c, 1200).code(), 0);  // ties go to the earlier score
  Advance(1);
  // The latest score counts, not the best: 1100 takes the place of 1200 and the remark changes
  // with it.
  ASSERT_EQ(SaveRank(a, 1100, R"({"Portrait":"p2"})").code(), 0);  // a new score replaces the old

  json top = ReadRanks(a, {{"FilterCond", "0"}, {"Sort", "0"}});
  // The header and three players; the replaced score of a has left no row of its own.
  ASSERT_EQ(top.size(), 4u);
  std::int64_t cycle = top[0][0];
  EXPECT_EQ(top[0][2], 3);
  EXPECT_GT(top[0][1].get<std::int64_t>(), Now());
  EXPECT_EQ(top[1], json::array({"Ben", b.pid, 1500, 1, ""}));
  EXPECT_EQ(top[2], json::array({"Cat", c.pid, 1200, 2, ""}));
  EXPECT_EQ(top[3], json::array({"Ann", a.pid, 1100, 3, R"({"Portrait":"p2"})"}));

  // MinValue and MaxValue are ranks here, not scores: from 2 to 2 gives the one player in second
  // place.
  json range = ReadRanks(a, {{"FilterCond", "0"}, {"Sort", "0"}, {"MinValue", "2"}, {"MaxValue", "2"}});
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(range[1][1], c.pid);
  // Choosing by id does not renumber the board; a keeps rank 3 although no other player is in the
  // answer.
  json mine = ReadRanks(a, {{"FilterCond", "2"}, {"Sort", "0"}, {"IDs", "[\"" + a.pid + "\"]"}});
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[1][3], 3);
  // Written out because the helper is tied to branch 1. A board without scores still has its
  // header, with the same cycle and next start and a count of 0.
  auto otherBranch = As(a, "accountapi/ReadRanks",
                        {{"Index", "Arena"},
                         {"BranchNumber", "2"},
                         {"FilterCond", "0"},
                         {"Sort", "0"},
                         {"Time", R"({"Mode":0,"CycleIndex":-1})"}});
  EXPECT_EQ(ParseJson(otherBranch.body["Data"].get<std::string>()), json::array({json::array({cycle, top[0][1], 0})}));
  EXPECT_EQ(ReadRanks(a, {{"FilterCond", "4"}, {"Sort", "0"}}).size(), 4u);

  // The next season starts empty; the last one is read by counting back.
  Advance(top[0][1].get<std::int64_t>() - Now());
  // The clock stands exactly on the next start, and that second already belongs to the new cycle,
  // whose board has only the header.
  json fresh = ReadRanks(a, {{"FilterCond", "0"}, {"Sort", "0"}});
  EXPECT_EQ(fresh[0][0], cycle + 1);
  EXPECT_EQ(fresh.size(), 1u);
  json last = ReadRanks(a, {{"FilterCond", "0"}, {"Sort", "0"}}, R"({"Mode":1,"CountBack":1})");
  EXPECT_EQ(last[0][0], cycle);
  EXPECT_EQ(last.size(), 4u);
  // An explicit cycle that has ended takes no more scores and gives code 3.
  EXPECT_EQ(
      As(a, "accountapi/SaveRank", {{"Data", json::array({json::array({"Arena", 1, 1, "", 0, cycle, ""})}).dump()}})
          .code(),
      3);
}

TEST_F(SocialTest, MailGoesToOneselfAndFriendsAndKeepsItsState) {
  TestPlayer a = NewPlayer(), b = NewPlayer(), stranger = NewPlayer();
  SetName(a, "Ann");
  MakeFriends(a, b);
  // The payload is encrypted under the receiver's player id and not compressed. The server passes
  // it on, and the test opens it again with the same key.
  std::string gift = Cipher(b.pid).Encrypt(R"([{"Item":"hero_101","Amount":3}])", false);
  ASSERT_EQ(Mail(a, b, "gift", 86400000, gift).code(), 0);
  ASSERT_EQ(Mail(b, b, "note to self").code(), 0);
  // A refused mail gives code 16 to the sender, and the list fetched next shows that nothing was
  // delivered.
  EXPECT_EQ(Mail(a, stranger, "spam").code(), 16);
  EXPECT_TRUE(Fetch(stranger).empty());

  json list = Fetch(b);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["Title"], "gift");
  EXPECT_EQ(list[0]["SenderName"], "Ann");
  EXPECT_EQ(list[0]["SenderPID"], a.pid);
  // The null sent as Text comes back as an empty string.
  EXPECT_EQ(list[0]["Text"], "");
  EXPECT_EQ(list[0]["State"], 0);
  EXPECT_EQ(list[0]["Time"], kStart);
  EXPECT_EQ(list[0]["LifeTime"], 86400000);
  EXPECT_EQ(Cipher(b.pid).Decrypt(list[0]["Payload"].get<std::string>(), false), R"([{"Item":"hero_101","Amount":3}])");
  std::int64_t giftId = list[0]["MailID"], noteId = list[1]["MailID"];
  EXPECT_LT(giftId, noteId);

  // Asking again from the highest id seen gives only what came later.
  EXPECT_TRUE(Fetch(b, json{{"BeginID", noteId}}.dump()).empty());
  // BeginID itself is excluded: from the note's id nothing follows, from the gift's id only the
  // note does.
  EXPECT_EQ(Fetch(b, json{{"BeginID", giftId}}.dump()).size(), 1u);
  // The category must match even with BeginID 0, and both mails were sent with another one.
  EXPECT_EQ(Fetch(b, json{{"Category", "Other"}, {"BeginID", 0}}.dump()).size(), 0u);

  // One batch with a different outcome for each entry: a valid step gives 0, a state that doesn't
  // exist 8, an unknown mail 10, and a step back from 2 to 0 gives 15.
  json results = Mark(b, json::array({{{"id", giftId}, {"st", 2}},
                                      {{"id", noteId}, {"st", 9}},
                                      {{"id", 999999}, {"st", 1}},
                                      {{"id", giftId}, {"st", 0}}}));
  // There is one result per change in the order sent, so the gift appears twice. A refused entry
  // does not stop those after it.
  EXPECT_EQ(results, ParseJson(R"([{"id":)" + std::to_string(giftId) + R"(,"r":0},{"id":)" + std::to_string(noteId) +
                               R"(,"r":8},{"id":999999,"r":10},{"id":)" + std::to_string(giftId) + R"(,"r":15}])"));
  EXPECT_EQ(Fetch(b)[0]["State"], 2);
  // Another player can't touch the mail.
  EXPECT_EQ(Mark(a, json::array({{{"id", giftId}, {"st", 3}}}))[0]["r"], 10);
  // State 3 takes the mail out of the list, leaving only the note.
  EXPECT_EQ(Mark(b, json::array({{{"id", giftId}, {"st", 3}}}))[0]["r"], 0);
  ASSERT_EQ(Fetch(b).size(), 1u);

  // A mail past its life is no longer answered.
  Advance(3600);
  // The note's 3,600 seconds are over. The gift would have lived longer but was already removed by
  // its state.
  EXPECT_TRUE(Fetch(b).empty());
  // Here the envelope is encrypted under another player's key. It can't be opened, so the request
  // as a whole gets 15, unlike the codes above, which belong to single entries.
  EXPECT_EQ(As(b, "mailapi/MarkMail", {{"d", Cipher(a.ikey).Encrypt("[]", true)}}).code(), 15);
}

TEST_F(SocialTest, CountersLogsHeartbeatAndNews) {
  TestPlayer a = NewPlayer(), b = NewPlayer();
  // Value 0 reads the counter without joining it, so a starts from 0 and b's last call repeats 2.
  auto count = [&](const TestPlayer& p, const char* v) {
    auto r = As(p, "accountapi/UpdateGlobalKeyValue", {{"Key", "ActivatedPlayers"}, {"Value", v}});
    EXPECT_EQ(r.code(), 0);
    return r.body["Value"].get<std::int64_t>();
  };
  EXPECT_EQ(count(a, "0"), 0);
  EXPECT_EQ(count(a, "1"), 1);
  EXPECT_EQ(count(b, "1"), 2);
  EXPECT_EQ(count(b, "0"), 2);

  // One request carries rows for two logs of different shapes, one with five numbers and one that
  // mixes text and numbers.
  json batch = {{"1", {{"data", json::array({json::array({12.4, 1203, 350, 9000, 5400})})}, {"child_index", 0}}},
                {"2", {{"data", json::array({json::array({"DIA", 5, 100, "quest"})})}, {"child_index", 0}}}};
  EXPECT_EQ(As(a, "logapi/GameLog3", {{"Data", batch.dump()}}).code(), 0);

  // Play time grows with heartbeats about a minute apart, not across a long absence.
  Advance(61);
  ASSERT_EQ(As(a, "logapi/ActionLog", {{"PF", "3"}}).code(), 0);
  Advance(61);
  ASSERT_EQ(As(a, "logapi/ActionLog", {{"PF", "3"}}).code(), 0);
  Advance(5000);
  ASSERT_EQ(As(a, "logapi/ActionLog", {{"PF", "3"}}).code(), 0);
  auto profile = Post("accountapi/GetMultiProfile", {{"PID", "[\"" + a.pid + "\"]"}, {"Flags", "[4,14]"}});
  // The two gaps of 61 seconds add up to 122, and the gap of 5,000 adds nothing. The second value
  // still moves to the last heartbeat.
  EXPECT_EQ(profile.body["Data"][0], json::array({122, Now()}));

  // The length is given because the text contains a zero byte, at which the plain constructor
  // would stop. The 30 bytes take in the literal's own terminator.
  std::string workbook("PK\x03\x04 not really a workbook \x00\xff", 30);
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "news" / "server_mail.xlsx", workbook));
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "news" / "notice.xlsx", "n"));
  ASSERT_TRUE(engine::files::WriteAtomic(serverDir_ / "content" / "news" / ".hidden", "h"));
  auto news = As(a, "toolapi/GetNewsInfo", {{"t", "1"}, {"m", "0"}});
  ASSERT_EQ(news.code(), 0);
  // Two files are listed in the order of their names, and the hidden one is skipped. The key k is
  // the file name without its extension.
  ASSERT_EQ(news.body["l"].size(), 2u);
  EXPECT_EQ(news.body["l"][0]["k"], "notice");
  EXPECT_EQ(news.body["l"][1]["k"], "server_mail");
  EXPECT_EQ(news.body["l"][1]["n"], "server_mail.xlsx");
  // The file is encrypted under the key of the player who asked. The raw form of decryption is
  // used because the content is binary, and the same text does not open under b's key.
  EXPECT_EQ(Cipher(a.ikey).DecryptRaw(news.body["l"][1]["d"].get<std::string>(), true), workbook);
  EXPECT_FALSE(Cipher(b.ikey).DecryptRaw(news.body["l"][1]["d"].get<std::string>(), true));
}

}  // namespace
}  // namespace moxa::test
