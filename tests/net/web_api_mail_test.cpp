// Mail between players on the real server: sent with a time to live, fetched by its receiver
// only and never twice, marked per id, with its payload read in each form it can come in.
#include "tests/net/live_server_fixture.h"

namespace moxa::test {
namespace {

using nlohmann::json;
using Mail = WebAPI::MailDesc;
using State = Mail::States;
using Mails = WebAPI::List<Mail>;
using Results = WebAPI::List<std::pair<std::int64_t, RC>>;

// Fills in just what a sender decides; ID, state, sender and timestamp keep their defaults. The
// time to live counts in seconds, and 0 stands for a mail that does not expire. With no payload
// given, the field stays absent rather than empty.
Mail Letter(const std::string& to, std::int32_t ttl, std::string title, std::optional<JSONNode> payload = {}) {
  Mail m;
  m.RecipientPID = to;
  m.TTL = ttl;
  m.Category = "Mail/Category/General";
  m.Title = std::move(title);
  m.Text = "text";
  m.Payload = std::move(payload);
  return m;
}

// A missing list and an empty one both come out as an empty vector, so a test that must tell a
// failed fetch from an empty mailbox has to look at the list itself.
std::vector<std::int64_t> Ids(const Mails& mails) {
  std::vector<std::int64_t> ids;
  if (mails)
    for (const auto& m : *mails) ids.push_back(m.ID);
  return ids;
}

std::vector<std::string> Titles(const Mails& mails) {
  std::vector<std::string> titles;
  if (mails)
    for (const auto& m : *mails) titles.push_back(m.Title.value_or("<none>"));
  return titles;
}

class MailTest : public LiveServerTest {
 protected:
  // Takes the start id before the category, while GetMail wants the category first. The code is
  // checked with EXPECT, so after a failed fetch the test goes on and the returned list may be
  // absent.
  Mails Fetch(Player& p, std::optional<std::int64_t> from = {}, std::optional<std::string> category = {}) {
    auto [code, mails] = Await<RC, Mails>([&](auto cb) { p->GetMail(category, from, cb); });
    EXPECT_EQ(code, RC::OK);
    return mails;
  }
  // The whole vector goes out as one request, so the code speaks for the batch and not for a
  // single mail.
  RC Send(Player& p, const std::vector<Mail>& mails) {
    return AwaitCode([&](auto cb) { p->SendMail(mails, cb); });
  }
  // Gives back two levels of result: the code of the call and a code per id. The call can be OK
  // while some of its ids were refused.
  std::tuple<RC, Results> Mark(Player& p, const std::vector<WebAPI::MailMark>& marks) {
    return Await<RC, Results>([&](auto cb) { p->MarkMail(marks, cb); });
  }
};

TEST_F(MailTest, SentWithATimeToLiveAndFetchedByItsReceiverOnly) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  Player& cy = NewNamedPlayer("Cy");
  // Friendship is what lets ann write to bob. Cy is left without a friend, which is why his mail
  // to bob is refused below.
  MakeFriends(ann, bob);
  const JSONNode gift = JSONNode::parse(R"([{"Currency":"DIA","Amount":5},{"Item":"hero_101","Amount":1}])");

  // Differs from the gift in three ways the checks rely on: it runs out after 60 seconds, has its
  // own category to filter by, and carries no text.
  Mail brief = Letter(bob.pid, 60, "Soon gone");
  brief.Category = "Mail/Category/Event";
  brief.Text = std::nullopt;
  // One batch covers a friend, a short life and a mail to oneself. It is an ASSERT because every
  // later check reads these mails.
  ASSERT_EQ(Send(ann, {Letter(bob.pid, 3600, "Gift", gift), brief, Letter(ann.pid, 0, "Note to self", gift)}), RC::OK);
  // Only oneself and friends can be written to; a refused mail takes the others with it.
  EXPECT_EQ(Send(cy, {Letter(cy.pid, 0, "mine"), Letter(bob.pid, 3600, "Spam")}), RC::WritingRejected);
  // A receiver that does not exist is told apart from one who is merely not a friend.
  EXPECT_EQ(Send(ann, {Letter("999999", 3600, "Nobody")}), RC::NotExist);

  Mails got = Fetch(bob);
  // Mails come in the order they were sent. That "Spam" is missing here also shows that cy's
  // refused batch left nothing with bob.
  ASSERT_EQ(Titles(got), (std::vector<std::string>{"Gift", "Soon gone"}));
  const Mail& first = got->at(0);
  EXPECT_GT(first.ID, 0);
  EXPECT_EQ(first.Timestamp, kStart);
  EXPECT_EQ(first.TTL, 3600);
  EXPECT_EQ(first.Category, "Mail/Category/General");
  // The receiver is not repeated in a fetched mail, although the sender had set it.
  EXPECT_EQ(first.RecipientPID, "");
  EXPECT_EQ(first.SenderName, "Ann");
  EXPECT_EQ(first.SenderPID, ann.pid);
  EXPECT_EQ(first.Text, "text");
  EXPECT_EQ(first.Payload, gift);  // sealed for bob, read by bob
  EXPECT_EQ(first.State, State::Unread);
  const Mail& second = got->at(1);
  EXPECT_GT(second.ID, first.ID);
  EXPECT_EQ(second.Category, "Mail/Category/Event");
  // An absent text comes back as an empty string, while an absent payload stays absent.
  EXPECT_EQ(second.Text, "");
  EXPECT_EQ(second.Payload, std::nullopt);

  EXPECT_EQ(Titles(Fetch(ann)), std::vector<std::string>{"Note to self"});
  // The same gift went to two receivers in one request, and each of them can read their own copy.
  EXPECT_EQ(Fetch(ann)->at(0).Payload, gift);
  // Cy's mail to himself was acceptable on its own, yet it was not stored, because it shared a
  // request with the refused one.
  EXPECT_EQ(Titles(Fetch(cy)), std::vector<std::string>{});
  EXPECT_EQ(Titles(Fetch(bob, std::nullopt, "Mail/Category/Event")), std::vector<std::string>{"Soon gone"});

  // Pins the edge of the 60 second life: at 59 seconds the mail is still fetched, and one second
  // later, at an age of exactly 60, it is gone.
  Advance(59);
  EXPECT_EQ(Titles(Fetch(bob)), (std::vector<std::string>{"Gift", "Soon gone"}));
  Advance(1);
  EXPECT_EQ(Titles(Fetch(bob)), std::vector<std::string>{"Gift"});
  Advance(100'000);  // a life time of 0 never runs out
  LogIn(ann);
  EXPECT_EQ(Titles(Fetch(ann)), std::vector<std::string>{"Note to self"});
}

// Posts the request by hand, since the client's own SendMail leaves the sender fields out and
// could not make this claim. The false sender stands both inside the mail and among the form
// fields, and ann's identity must win over both.
TEST_F(MailTest, TheSenderIsTheSessionsPlayerWhateverTheRequestSays) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  Player& cy = NewNamedPlayer("Cy");
  MakeFriends(ann, bob);
  // The outer braces list the array's entries and the next ones the members of its single object.
  // The JSON library turns a list into an object when each entry is a pair that starts with a
  // string.
  const json data = json::array({{{"LifeTime", 0},
                                  {"TargetPID", bob.pid},
                                  {"SenderPID", cy.pid},
                                  {"SenderName", "Admin"},
                                  {"FromPID", cy.pid},
                                  {"Title", "forged"}}});
  // The default of -1 makes an answer without a ResultCode fail here instead of passing as a
  // success.
  ASSERT_EQ(PostAs(ann, "mailapi/SendMail", {{"Data", data.dump()}, {"SenderPID", cy.pid}}).value("ResultCode", -1), 0);
  Mails got = Fetch(bob);
  ASSERT_EQ(Titles(got), std::vector<std::string>{"forged"});
  EXPECT_EQ(got->at(0).SenderPID, ann.pid);
  EXPECT_EQ(got->at(0).SenderName, "Ann");
}

TEST_F(MailTest, AskingFromAnIdNeverFetchesAMailTwice) {
  Player& ann = NewNamedPlayer("Ann");
  std::vector<Mail> many;
  for (int i = 0; i < 130; ++i) many.push_back(Letter(ann.pid, 0, "m" + std::to_string(i)));
  ASSERT_EQ(Send(ann, many), RC::OK);

  // Page through from the highest id seen, as the mail cache does: every mail once, in order.
  std::vector<std::int64_t> seen;
  // Starting at 0 skips nothing, because the start id is exclusive and the ids lie above 0.
  std::optional<std::int64_t> highest = 0;
  // Five rounds have to be enough for 130 mails, so the pages must hold at least 26 mails on
  // average. The bound also ends the loop if the server keeps answering with the same page.
  for (int page = 0; page < 5; ++page) {
    Mails got = Fetch(ann, highest);
    // Has to come before back() is called below, which is undefined on an empty list. An empty
    // page means that everything was read.
    if (got->empty()) break;
    for (auto id : Ids(got)) seen.push_back(id);
    highest = got->back().ID;
  }
  ASSERT_EQ(seen.size(), many.size());
  // Strictly rising ids rule out duplicates. Together with the equal count above, this shows that
  // the 130 mails came once each.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  EXPECT_EQ(Titles(Fetch(ann, seen[0])).front(), "m1");  // the start id itself is not fetched again
  EXPECT_TRUE(Fetch(ann, seen.back())->empty());

  // A mail sent after the paging ended gets a higher id, so the last id seen still works as the
  // start for the next fetch.
  ASSERT_EQ(Send(ann, {Letter(ann.pid, 0, "later")}), RC::OK);
  EXPECT_EQ(Titles(Fetch(ann, seen.back())), std::vector<std::string>{"later"});
}

TEST_F(MailTest, MarkedPerId) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  MakeFriends(ann, bob);
  ASSERT_EQ(Send(ann, {Letter(bob.pid, 0, "a"), Letter(bob.pid, 0, "b"), Letter(bob.pid, 0, "c"),
                       Letter(ann.pid, 0, "ann's own")}),
            RC::OK);
  // Bob's ids follow the sending order: ids[0] is "a", ids[1] is "b" and ids[2] is "c".
  auto ids = Ids(Fetch(bob));
  ASSERT_EQ(ids.size(), 3u);
  const std::int64_t annsOwn = Ids(Fetch(ann)).at(0);

  struct Case {
    std::int64_t id;
    State to;
    RC result;
  };
  // Builds the request and the expected results from the same rows, so the answer must name the
  // ids in the order they were sent. The call itself is expected to be OK even when rows are
  // refused.
  auto mark = [&](const std::vector<Case>& cases) {
    std::vector<WebAPI::MailMark> marks;
    std::vector<std::pair<std::int64_t, RC>> want;
    for (const auto& c : cases) {
      marks.emplace_back(c.id, c.to);
      want.emplace_back(c.id, c.result);
    }
    EXPECT_EQ(Mark(bob, marks), std::make_tuple(RC::OK, Results(want)));
  };
  // One refused row does not stop the others: the delete in the last row still works after two
  // failures. A mail of another player and an id nobody has are answered alike.
  mark({
      {ids[0], State::Read, RC::OK},
      {ids[1], State::Collected, RC::OK},
      {annsOwn, State::Read, RC::NotExist},  // not bob's to mark
      {999999, State::Read, RC::NotExist},
      {ids[2], State::Deleted, RC::OK},
  });
  // Depends on the states set by the call before. Going from Collected back to Read is refused,
  // and so is 7, which is not one of the states.
  mark({
      {ids[1], State::Read, RC::WritingRejected},  // a collected mail cannot be made collectable again
      {ids[0], static_cast<State>(7), RC::ParamError},
  });

  Mails after = Fetch(bob);
  // The deleted mail is no longer fetched, and the two refused changes left the earlier states in
  // place.
  ASSERT_EQ(Ids(after), (std::vector<std::int64_t>{ids[0], ids[1]}));
  EXPECT_EQ(after->at(0).State, State::Read);
  EXPECT_EQ(after->at(1).State, State::Collected);
  EXPECT_EQ(Fetch(ann)->at(0).State, State::Unread);
  // Marking nothing is a success with a list that is present and empty, not an absent one.
  EXPECT_EQ(Mark(bob, {}), std::make_tuple(RC::OK, Results(std::vector<std::pair<std::int64_t, RC>>{})));
}

TEST_F(MailTest, PayloadInEachFormItCanCome) {
  Player& me = NewNamedPlayer("Me");
  // Never logs a mail or reads one here; this player just supplies an id to seal a payload with.
  Player& other = NewNamedPlayer("Other");
  const std::string array = R"([{"Currency":"GLD","Amount":100}])";
  const std::string object = R"({"Drop":"chest_1"})";
  // A payload is read as plain Base64 or as sealed without compression under the receiver's player
  // id or user id, and it must hold an array or an object. So 42 is refused although it is valid
  // JSON, and a JSON text that was not encoded first is refused as well.
  struct Case {
    const char* what;
    std::string payload;  // as stored
    std::optional<JSONNode> read;
  } cases[] = {
      {"server mail: plain Base64 of an array", Crypto::Aes::Base64Encode(array), JSONNode::parse(array)},
      {"plain Base64 of an object", Crypto::Aes::Base64Encode(object), JSONNode::parse(object)},
      {"sealed under the player id", Crypto::Aes::FromKeyText(me.pid, {}).Encrypt(array, false),
       JSONNode::parse(array)},
      {"sealed under the user id", Crypto::Aes::FromKeyText(me.uid, {}).Encrypt(object, false),
       JSONNode::parse(object)},
      {"sealed for another player", Crypto::Aes::FromKeyText(other.pid, {}).Encrypt(array, false), std::nullopt},
      {"sealed compressed", Crypto::Aes::FromKeyText(me.pid, {}).Encrypt(array, true), std::nullopt},
      {"Base64 of text that is not JSON", Crypto::Aes::Base64Encode("hello"), std::nullopt},
      {"Base64 of a bare number", Crypto::Aes::Base64Encode("42"), std::nullopt},
      {"not Base64", "{\"Currency\":1}", std::nullopt},
      {"empty", "", std::nullopt},
  };
  engine::LogCapture quiet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Posted by hand so that the stored text is exactly the one in the row; the client takes a
    // parsed payload and would encode it itself. The title carries the row's name so the fetched
    // mail can be matched to it.
    json data = json::array({{{"LifeTime", 0}, {"TargetPID", me.pid}, {"Title", c.what}, {"Payload", c.payload}}});
    ASSERT_EQ(PostAs(me, "mailapi/SendMail", {{"Data", data.dump()}}).value("ResultCode", -1), 0);
    Mails got = Fetch(me);
    // Mails pile up from row to row and the newest comes last, which is why back() is this row's
    // mail.
    ASSERT_FALSE(got->empty());
    EXPECT_EQ(got->back().Title, c.what);
    EXPECT_EQ(got->back().Payload, c.read);  // a payload that cannot be read does not fail the fetch
  }
}

// Here the answers are scripted with Answer or AnswerJson, and Last() gives the request the client
// made, so its exact form can be checked.
class MailWireTest : public WireTest {};

TEST_F(MailWireTest, FetchFilterAndExclusiveStart) {
  // The ids come as a number, a text and a floating value, and the last life time as a text. All
  // must be read as plain integers.
  const json list = json::array({{{"MailID", 5}, {"Title", "five"}},
                                 {{"MailID", "6"}, {"Title", "six"}},
                                 {{"MailID", 7.0}, {"Title", "seven"}, {"State", 2}, {"LifeTime", "60"}}});
  // Set once for all the rows and for the fetch after the loop; the scripted answer stays until
  // another replaces it.
  AnswerJson({{"ResultCode", 0}, {"List", list}});  // a server that answers from the start id inclusive
  struct Case {
    std::optional<std::string> category;
    // The client drops mails up to and including this id by itself. With a start of 6 the server
    // still sends 5, 6 and 7, and just 7 is left.
    std::optional<std::int64_t> start;
    // The exact text expected in the Filter field. Without a category and a start the field is
    // left out, not sent empty.
    std::optional<std::string> filter;
    std::vector<std::int64_t> ids;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, {5, 6, 7}},
      {std::nullopt, 0, R"({"BeginID":0})", {5, 6, 7}},
      {std::nullopt, 6, R"({"BeginID":6})", {7}},
      {"Mail/Category/General", 5, R"({"Category":"Mail/Category/General","BeginID":5})", {6, 7}},
      {"Mail/Category/General", std::nullopt, R"({"Category":"Mail/Category/General"})", {5, 6, 7}},
  };
  for (const auto& c : cases) {
    auto [code, mails] = Await<RC, Mails>([&](auto cb) { api_->GetMail(c.category, c.start, cb); });
    ASSERT_EQ(code, RC::OK);
    EXPECT_EQ(Ids(mails), c.ids) << c.filter.value_or("<none>");
    EXPECT_EQ(Last().path, "/tw/mailapi/FetchMail");
    Fields want{{"SessionID", kSession}};
    if (c.filter) want.emplace_back("Filter", *c.filter);
    EXPECT_EQ(Last().fields, want);
  }
  auto [code, mails] = Await<RC, Mails>([&](auto cb) { api_->GetMail(std::nullopt, std::nullopt, cb); });
  EXPECT_EQ(mails->at(2).State, State::Collected);
  EXPECT_EQ(mails->at(2).TTL, 60);
  EXPECT_EQ(mails->at(0).Category, "");  // missing members read as empty

  // A success may lack the List; the fetch then simply gives no ids.
  Answer(R"({"ResultCode":0})");
  EXPECT_EQ(Ids(std::get<1>(Await<RC, Mails>([&](auto cb) { api_->GetMail(std::nullopt, 1, cb); }))),
            std::vector<std::int64_t>{});
  Answer(R"({"ResultCode":15,"List":[]})");
  // The extra parentheses keep the comma in the template arguments from splitting the macro's
  // arguments. With a failing code the list is absent, even though the answer carried an empty
  // one.
  EXPECT_EQ((Await<RC, Mails>([&](auto cb) { api_->GetMail(std::nullopt, 1, cb); })),
            std::make_tuple(RC::DataError, Mails()));
}

TEST_F(MailWireTest, SendForm) {
  // Sets fields that belong to the server next to those a sender decides, to show which ones reach
  // the wire.
  Mail bare = Letter("100007", 60, "t");
  bare.Category = std::nullopt;
  bare.Text = std::nullopt;
  bare.SenderPID = "100001";  // never sent: the server knows who sends
  bare.SenderName = "Admin";
  bare.ID = 99;
  bare.State = State::Collected;
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->SendMail({bare}, cb); }), RC::OK);
  EXPECT_EQ(Last().path, "/tw/mailapi/SendMail");
  // Compared as text, so the order of the members counts. Absent category and text are written as
  // null, while an absent payload has no member at all.
  EXPECT_EQ(Last().fields,
            (Fields{{"SessionID", kSession},
                    {"Data", R"([{"LifeTime":60,"TargetPID":"100007","Category":null,"Title":"t","Text":null}])"}}));
}

TEST_F(MailWireTest, MarkFormAndResults) {
  // The player's key serves both ways: it seals the scripted results and opens the changes the
  // client sent.
  const auto own = Crypto::Aes::FromKeyText(kKey, {});
  const auto other = Crypto::Aes::FromKeyText("not-the-player-key", {});
  // A failing code gives no list. After a success the list is present, and it is empty when the
  // sealed results are missing or cannot be opened. Entries lacking an id or a code are skipped,
  // while an id given as text is accepted.
  struct Case {
    const char* what;
    json answer;
    Results results;
  } cases[] = {
      {"results",
       {{"ResultCode", 0}, {"FailData", own.Encrypt(R"([{"id":5,"r":0},{"id":6,"r":10},{"id":"7","r":16}])", true)}},
       Results({{5, RC::OK}, {6, RC::NotExist}, {7, static_cast<RC>(16)}})},
      {"empty array",
       {{"ResultCode", 0}, {"FailData", own.Encrypt("[]", true)}},
       Results(std::vector<std::pair<std::int64_t, RC>>{})},
      {"entries that do not say",
       {{"ResultCode", 0}, {"FailData", own.Encrypt(R"([{"id":5},{"r":0},7])", true)}},
       Results(std::vector<std::pair<std::int64_t, RC>>{})},
      {"missing", {{"ResultCode", 0}}, Results(std::vector<std::pair<std::int64_t, RC>>{})},
      {"another key",
       {{"ResultCode", 0}, {"FailData", other.Encrypt("[{\"id\":5,\"r\":0}]", true)}},
       Results(std::vector<std::pair<std::int64_t, RC>>{})},
      {"failed", {{"ResultCode", 11}}, Results()},
  };
  engine::LogCapture quiet;
  for (const auto& c : cases) {
    AnswerJson(c.answer);
    auto [code, results] = Await<RC, Results>([&](auto cb) {
      api_->MarkMail({{5, State::Read}, {6, State::Deleted}, {7, State::Collected}}, cb);
    });
    EXPECT_EQ(code, WebAPI::ParseResult(c.answer["ResultCode"].get<int>())) << c.what;
    EXPECT_EQ(results, c.results) << c.what;
    // Guards the access to the second field below.
    ASSERT_EQ(Last().fields.size(), 2u);
    EXPECT_EQ(Last().fields[1].first, "d");
    // The changes travel as one compressed, sealed text in the order given. Read is written as 1,
    // Deleted as 3 and Collected as 2.
    EXPECT_EQ(own.Decrypt(Last().fields[1].second, true), R"([{"id":5,"st":1},{"id":6,"st":3},{"id":7,"st":2}])");
  }

  // Before a login there is no key to seal the changes with: nothing is sent.
  WebAPI::Settings s;
  // Points at the same test server, so a request sent by mistake would show up in the count taken
  // next.
  s.domainURL = srv_.Url("");
  WebAPI fresh(s);
  const auto sent = seen_.size();
  EXPECT_EQ((Await<RC, Results>([&](auto cb) {
              fresh.MarkMail({{5, State::Read}}, cb);
            })),
            std::make_tuple(RC::Failed, Results()));
  EXPECT_EQ(seen_.size(), sent);
}

}  // namespace
}  // namespace moxa::test
