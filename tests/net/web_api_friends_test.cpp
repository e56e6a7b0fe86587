// Friends: invitations between two players on the real server, the search for strangers, and
// the rows as the client reads them.
#include "tests/net/live_server_fixture.h"

#include <algorithm>

namespace moxa::test {
namespace {

using nlohmann::json;
using Friends = WebAPI::List<WebAPI::FriendDesc>;

// A missing list and an empty one both give an empty vector, so the result code has to be checked
// separately.
std::vector<std::string> Pids(const Friends& list) {
  std::vector<std::string> out;
  if (list)
    for (const auto& f : *list) out.push_back(f.PID);
  return out;
}

class FriendsTest : public LiveServerTest {
 protected:
  struct Lists {
    RC code;
    std::vector<std::string> friends, invites, invited;
  };
  // Fetches the three lists without payloads. "invites" are those the player has received and
  // "invited" those the player has sent: after Ann invites Bob, he is in her invited and she is in
  // his invites.
  Lists Of(Player& p) {
    auto [code, friends, invites, invited] =
        Await<RC, Friends, Friends, Friends>([&](auto cb) { p->GetFriends(false, cb); });
    return {code, Pids(friends), Pids(invites), Pids(invited)};
  }
  std::tuple<RC, Friends> Strangers(Player& p, std::optional<std::string> text, bool payload = false) {
    return Await<RC, Friends>([&](auto cb) { p->GetStrangers(text, payload, cb); });
  }
};

// The steps share one server state and build on each other, so their order matters and a new step
// changes what the later ones must expect.
TEST_F(FriendsTest, InvitationFlowsBetweenTwoPlayers) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  using V = std::vector<std::string>;
  const V none;

  // Each step, then what both lists hold afterwards.
  struct Step {
    const char* what;
    // Held as a function so that it runs only when the loop reaches its step. The clock change and
    // the logins of the "a day later" step must not happen earlier.
    std::function<RC()> act;
    RC code;
    V annFriends, annInvites, annInvited, bobFriends, bobInvites, bobInvited;
  } steps[] = {
      {"nothing yet", [] { return RC::OK; }, RC::OK, none, none, none, none, none, none},
      {"ann invites bob", [&] { return AwaitCode([&](auto cb) { ann->InviteFriend(bob.pid, 3600, cb); }); }, RC::OK,
       none, none, V{bob.pid}, none, V{ann.pid}, none},
      {"ann cannot accept her own invitation",
       [&] { return AwaitCode([&](auto cb) { ann->AcceptFriend(bob.pid, cb); }); }, RC::NotExist, none, none,
       V{bob.pid}, none, V{ann.pid}, none},
      {"bob rejects", [&] { return AwaitCode([&](auto cb) { bob->RejectFriend(ann.pid, cb); }); }, RC::OK, none, none,
       none, none, none, none},
      {"bob rejects again", [&] { return AwaitCode([&](auto cb) { bob->RejectFriend(ann.pid, cb); }); }, RC::NotExist,
       none, none, none, none, none, none},
      {"ann invites again at once", [&] { return AwaitCode([&](auto cb) { ann->InviteFriend(bob.pid, 3600, cb); }); },
       RC::WritingRejected, none, none, none, none, none, none},
      {"ann invites again a day later",
       [&] {
         // The same invitation was refused right after the rejection and is accepted once 86400
         // seconds have passed. Both players log in again because the loop reads the lists of
         // both.
         Advance(86400);
         LogIn(ann);  // the sessions ran out meanwhile
         LogIn(bob);
         return AwaitCode([&](auto cb) { ann->InviteFriend(bob.pid, 3600, cb); });
       },
       RC::OK, none, none, V{bob.pid}, none, V{ann.pid}, none},
      {"bob accepts", [&] { return AwaitCode([&](auto cb) { bob->AcceptFriend(ann.pid, cb); }); }, RC::OK, V{bob.pid},
       none, none, V{ann.pid}, none, none},
      {"friends already", [&] { return AwaitCode([&](auto cb) { bob->InviteFriend(ann.pid, 3600, cb); }); },
       RC::AlreadyDone, V{bob.pid}, none, none, V{ann.pid}, none, none},
      {"oneself", [&] { return AwaitCode([&](auto cb) { ann->InviteFriend(ann.pid, 3600, cb); }); }, RC::ParamError,
       V{bob.pid}, none, none, V{ann.pid}, none, none},
      {"nobody", [&] { return AwaitCode([&](auto cb) { ann->InviteFriend("999999", 3600, cb); }); }, RC::NotExist,
       V{bob.pid}, none, none, V{ann.pid}, none, none},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.act(), s.code);
    Lists a = Of(ann), b = Of(bob);
    // A failed request gives no lists, which Pids turns into empty vectors. Without this check
    // such a failure would pass wherever a step expects none.
    ASSERT_EQ(a.code, RC::OK);
    ASSERT_EQ(b.code, RC::OK);
    EXPECT_EQ(a.friends, s.annFriends);
    EXPECT_EQ(a.invites, s.annInvites);
    EXPECT_EQ(a.invited, s.annInvited);
    EXPECT_EQ(b.friends, s.bobFriends);
    EXPECT_EQ(b.invites, s.bobInvites);
    EXPECT_EQ(b.invited, s.bobInvited);
  }

  // The rows carry the friend's public profile.
  auto [code, friends, in, out] = Await<RC, Friends, Friends, Friends>([&](auto cb) { ann->GetFriends(false, cb); });
  ASSERT_EQ(code, RC::OK);
  // Stops the test here if the list is not exactly one row, since at(0) is read next.
  ASSERT_EQ(friends->size(), 1u);
  EXPECT_EQ(friends->at(0).Name, "Bob");
  EXPECT_EQ(friends->at(0).LastLogin, kStart + 86400);  // logged in again a day later
  EXPECT_EQ(friends->at(0).Payload, std::nullopt);
}

// Pins the exact end of the lifetime: with 60 seconds the invitation is still there after 59 and
// gone after 60, for both the sender and the receiver. Accepting it then gives NotExist, as if it
// had never been sent.
TEST_F(FriendsTest, InvitationsRunOutWithTheirTimeToLive) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  ASSERT_EQ(AwaitCode([&](auto cb) { ann->InviteFriend(bob.pid, 60, cb); }), RC::OK);
  Advance(59);
  EXPECT_EQ(Of(bob).invites, std::vector<std::string>{ann.pid});
  Advance(1);
  EXPECT_TRUE(Of(bob).invites.empty());
  EXPECT_TRUE(Of(ann).invited.empty());
  EXPECT_EQ(AwaitCode([&](auto cb) { bob->AcceptFriend(ann.pid, cb); }), RC::NotExist);
  EXPECT_TRUE(Of(bob).friends.empty());
}

// The clock moves twice, by 500,000 and 600,000 seconds. At the search Oldtimer's login is
// 1,100,000 seconds old and falls outside the 1,000,000 second window, while Bob and Bobby logged
// in 600,000 seconds ago and are inside it.
TEST_F(FriendsTest, StrangersBySearchTextOrRecentLogin) {
  Player& ann = NewNamedPlayer("Ann");
  Player& old = NewNamedPlayer("Oldtimer");  // logs in now, then not for a long time
  Advance(500'000);
  Player& bob = NewNamedPlayer("Bob");
  Player& bobby = NewNamedPlayer("Bobby");
  Player& friendly = NewNamedPlayer("Bobo");
  // This player logs in as recently as Bob does, so only the missing profile can keep it out of
  // the results.
  NewPlayer();  // no public profile: never found
  LogIn(ann);   // sessions live a day
  // Bobo matches "bob" and has a recent login, so being a friend is the one reason left for
  // leaving him out.
  MakeFriends(ann, friendly);
  Advance(600'000);  // Oldtimer's login is now more than 1,000,000 seconds ago
  LogIn(ann);

  // No text and an empty text both mean the search by recent login. Ann has just logged in herself
  // and is still not among the expected rows. "bob" finds "Bob", so case does not matter.
  struct Case {
    std::optional<std::string> text;
    std::vector<std::string> found;  // in any order
  } cases[] = {
      {"bob", {bob.pid, bobby.pid}},  // not the friend, whose name matches too
      {"Oldtimer", {old.pid}},        // a search text has no login bounds
      {"nobody-here", {}},           {std::nullopt, {bob.pid, bobby.pid}}, {"", {bob.pid, bobby.pid}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    auto [code, list] = Strangers(ann, c.text);
    ASSERT_EQ(code, RC::OK);
    auto got = Pids(list);
    // Both sides are sorted because the order of the rows is not part of what is tested.
    std::sort(got.begin(), got.end());
    auto want = c.found;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }

  // With the payload column the rows have seven members; the payload stays as sent.
  WebAPI::Profile withPayload;
  withPayload.Payload = json{{"Identifier", bob.pid}}.dump();
  LogIn(bob);  // its session ran out meanwhile
  // Only the payload is set in this profile, and the search for "Bob" below still finds him by
  // name.
  ASSERT_EQ(AwaitCode([&](auto cb) { bob->SetProfile(withPayload, cb); }), RC::OK);
  auto [code, rows] = Strangers(ann, "Bob", true);
  ASSERT_EQ(code, RC::OK);
  // Looked up by PID, as the position of a row in the answer is not fixed.
  auto it = std::find_if(rows->begin(), rows->end(), [&](auto& f) { return f.PID == bob.pid; });
  ASSERT_NE(it, rows->end());
  ASSERT_TRUE(it->Payload.has_value());
  // The client hands the payload over still encrypted, so the test decrypts it before comparing it
  // with the JSON that was set.
  EXPECT_EQ(Crypto::Aes::Plain({}).Decrypt(*it->Payload, true), withPayload.Payload);
  auto bobby_ = std::find_if(rows->begin(), rows->end(), [&](auto& f) { return f.PID == bobby.pid; });
  ASSERT_NE(bobby_, rows->end());
  // An empty string and not nullopt: the column was asked for and came back empty. Rows fetched
  // without the column have nullopt, as in the invitation test.
  EXPECT_EQ(bobby_->Payload, std::string());  // a seventh member that is empty
}

class FriendsWireTest : public WireTest {};

TEST_F(FriendsWireTest, RequestFields) {
  auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  // The login-time bounds are computed from the current time, so the clock is fixed to make them
  // exact.
  rt().clock().SetUtcSource([&] { return t0; });
  // The payload is requested by adding one more column, 14, at the end of the same list.
  const std::string columns = "[0,2,4,10,11,12]", withPayload = "[0,2,4,10,11,12,14]";

  for (bool payload : {false, true}) {
    Await<RC, Friends, Friends, Friends>([&](auto cb) { api_->GetFriends(payload, cb); });
    EXPECT_EQ(Last().path, "/tw/accountapi/GetFriendsList");
    // Fields keeps its order, so this checks the sequence of the request fields as well as their
    // values.
    EXPECT_EQ(Last().fields, (Fields{{"SessionID", kSession}, {"Ret", payload ? withPayload : columns}}));
  }

  // Without a search text the login-time bounds go along, 1,000,000 seconds apart.
  struct Search {
    std::optional<std::string> text;
    bool payload, bounds;
  } searches[] = {{std::string(), false, true}, {std::nullopt, true, true}, {"Bo b", false, false}};
  for (const auto& c : searches) {
    Await<RC, Friends>([&](auto cb) { api_->GetStrangers(c.text, c.payload, cb); });
    // KeyWord is sent even when there is no search text, and is then empty.
    Fields want{{"SessionID", kSession}, {"KeyWord", c.text.value_or("")}, {"FindNumber", "10"}, {"limit", "1"}};
    // The upper bound is the fixed clock and the lower one is 1,700,000,000 - 1,000,000 =
    // 1,699,000,000. They go in before Ret is appended, which has to stay last.
    if (c.bounds) want.insert(want.end(), {{"LastLoginTime1", "1699000000"}, {"LastLoginTime2", "1700000000"}});
    want.emplace_back("Ret", c.payload ? withPayload : columns);
    EXPECT_EQ(Last().path, "/tw/accountapi/FindStrangerList");
    EXPECT_EQ(Last().fields, want) << c.text.value_or("<none>");
  }

  struct Change {
    std::function<void(WebAPI::GenericCallback)> call;
    std::string path;
    Fields fields;
  } changes[] = {
      {[&](auto cb) { api_->AcceptFriend("100007", cb); }, "AcceptFrReq", {{"PID", "100007"}}},
      {[&](auto cb) { api_->InviteFriend("100007", 86400, cb); },
       "InviteFriend",
       {{"PID", "100007"}, {"LifeTime", "86400"}}},
      {[&](auto cb) { api_->RejectFriend("100007", cb); }, "RejectFrReq", {{"PID", "100007"}}},
  };
  for (const auto& c : changes) {
    EXPECT_EQ(AwaitCode(c.call), RC::OK);
    Fields want = c.fields;
    // The session goes in front of the fields of each call, so the table above lists only what
    // differs.
    want.insert(want.begin(), {"SessionID", kSession});
    EXPECT_EQ(Last().path, "/tw/accountapi/" + c.path);
    EXPECT_EQ(Last().fields, want) << c.path;
  }
}

TEST_F(FriendsWireTest, RowsAndMissingLists) {
  // Rows are arrays read by position. The first has six members and no payload although one was
  // asked for, the second has all seven, and the third stops after a null and has a number as its
  // PID.
  AnswerJson({{"ResultCode", 0},
              {"Friends",
               {{"Ann", "100001", "{\"i\":1}", "{\"b\":2}", "TW", 1700000000},
                {"Bob", "100002", "", "", "", "1700000001", "sealed-payload"},
                {"Cy", 100003, nullptr}}},
              {"Invites", nullptr}});
  auto [code, friends, in, out] = Await<RC, Friends, Friends, Friends>([&](auto cb) { api_->GetFriends(true, cb); });
  ASSERT_EQ(code, RC::OK);
  // The members of FriendDesc are in another order than the row: PID comes before the name, and
  // the payload before the login time. In the short row the null and the absent texts become empty
  // strings, the number 100003 becomes text and the login time becomes 0.
  const std::vector<WebAPI::FriendDesc> want = {
      {"100001", "Ann", "{\"i\":1}", "{\"b\":2}", "TW", std::nullopt, 1700000000},
      {"100002", "Bob", "", "", "", "sealed-payload", 1700000001},  // numeric text reads as a number
      {"100003", "Cy", "", "", "", std::nullopt, 0},                // a short row
  };
  EXPECT_EQ(friends, Friends(want));
  // After an OK result a null or absent list is an empty list, which is not the same as the none
  // returned with an error.
  EXPECT_EQ(in, Friends(std::vector<WebAPI::FriendDesc>{}));   // null
  EXPECT_EQ(out, Friends(std::vector<WebAPI::FriendDesc>{}));  // missing

  // Any outcome but OK: three nones. A list that is not a list: Failed.
  Answer(R"({"ResultCode":1})");
  EXPECT_EQ((Await<RC, Friends, Friends, Friends>([&](auto cb) { api_->GetFriends(false, cb); })),
            std::make_tuple(RC::InvalidSession, Friends(), Friends(), Friends()));
  // Sets the identity again after the InvalidSession answer, so that the next request starts from
  // a known session.
  api_->SetIdentity(kUid, kPid, kKey, kSession);
  engine::LogCapture quiet;
  // The result code says OK, but "List" is an object where an array of rows is expected, so the
  // call must report Failed instead of passing the OK on.
  Answer(R"({"ResultCode":0,"List":{"Ann":1}})");
  EXPECT_EQ((Await<RC, Friends>([&](auto cb) { api_->GetStrangers("a", false, cb); })),
            std::make_tuple(RC::Failed, Friends()));
}

}  // namespace
}  // namespace moxa::test
