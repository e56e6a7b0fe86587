// The mail hub against the real server on 127.0.0.1, on a clock the test steps: the fetch every
// 300 s, forced fetches, filing by category, one cache per signed-in account, back-off while
// the server cannot be reached, and marks.
#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/log.h"
#include "net/mail_hub.h"
#include "tests/net/live_server_fixture.h"

#include <algorithm>
#include <map>

namespace moxa::test {
namespace {

using Mail = WebAPI::MailDesc;
using State = Mail::States;

Mail Letter(const std::string& to, std::string category, std::string title) {
  Mail m;
  m.RecipientPID = to;
  m.Category = std::move(category);
  m.Title = std::move(title);
  m.Text = "text";
  return m;
}

std::vector<std::string> Titles(const MailHub::MailList& list) {
  std::vector<std::string> titles;
  for (const auto& m : list) titles.push_back(m->Title.value_or("<none>"));
  return titles;
}

class MailHubTest : public LiveServerTest {
 protected:
  void Send(Player& from, std::vector<Mail> mails) {
    ASSERT_EQ(AwaitCode([&](auto cb) { from->SendMail(mails, cb); }), RC::OK);
  }
  // One Update; when it started a fetch, frames run until the answer is in.
  bool Step(MailHub& hub) {
    std::int64_t before = hub.LastFetchTime();
    hub.Update();
    bool fetched = hub.FetchInFlight();
    EXPECT_TRUE(DriveFrames([&] { return !hub.FetchInFlight(); }));
    if (fetched) {
      EXPECT_NE(hub.LastFetchTime(), before);
    }
    return fetched;
  }
  // The titles of every cached category.
  std::map<std::string, std::vector<std::string>> Cache(MailHub& hub) {
    std::map<std::string, std::vector<std::string>> all;
    for (const auto& c : hub.Categories()) all[c] = Titles(hub[c]);
    return all;
  }
};

TEST_F(MailHubTest, WithoutASessionNothingIsSentOrTouched) {
  WebAPI::Settings s;
  s.domainURL = server_->url();
  WebAPI api(s);
  MailHub hub(api);
  hub.Update();
  EXPECT_FALSE(hub.FetchInFlight());
  EXPECT_EQ(hub.LastFetchTime(), 0);
  EXPECT_EQ(hub.LastAutoMailTime(), 0);
  EXPECT_TRUE(hub.Categories().empty());
}

TEST_F(MailHubTest, FetchesEveryFiveMinutesAndAtOnceWhenAsked) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  MakeFriends(ann, bob);
  Send(ann, {Letter(bob.pid, "Mail/Category/General", "one"), Letter(bob.pid, "Mail/Category/Event", "two"),
             Letter(bob.pid, "Mail/Category/General", "three")});
  MailHub hub(*bob.api);

  // The first Update with a session fetches at once and files by category.
  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(hub.LastFetchTime(), Now());
  using Cached = std::map<std::string, std::vector<std::string>>;
  EXPECT_EQ(Cache(hub), (Cached{{"Mail/Category/General", {"one", "three"}}, {"Mail/Category/Event", {"two"}}}));
  const std::int64_t third = hub["Mail/Category/General"].back()->ID;
  EXPECT_EQ(hub.LatestMailID(), third);
  EXPECT_EQ(hub.GetMail(third), hub["Mail/Category/General"].back());
  EXPECT_EQ(hub.GetMail(third + 1000), nullptr);
  // A category nobody wrote in is an empty list that stays.
  EXPECT_TRUE(hub["Mail/Category/System"].empty());
  EXPECT_EQ(hub.Categories().size(), 3u);

  Send(ann, {Letter(bob.pid, "Mail/Category/General", "four")});
  // A second pump in the same frame, and every second until the period is up, asks nothing.
  EXPECT_FALSE(Step(hub));
  Advance(299);
  EXPECT_FALSE(Step(hub));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"one", "three"}));
  Advance(1);
  ASSERT_TRUE(Step(hub));
  // Only what came after the highest id seen: nothing is cached twice.
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"one", "three", "four"}));
  EXPECT_EQ(Titles(hub["Mail/Category/Event"]), (std::vector<std::string>{"two"}));

  // Fetch makes the next Update ask at once; it starts one request however often it runs.
  Advance(10);
  Send(ann, {Letter(bob.pid, "Mail/Category/Event", "five")});
  hub.Fetch();
  hub.Update();
  ASSERT_TRUE(hub.FetchInFlight());
  hub.Fetch();
  hub.Update();
  hub.Update();
  ASSERT_TRUE(DriveFrames([&] { return !hub.FetchInFlight(); }));
  EXPECT_EQ(Titles(hub["Mail/Category/Event"]), (std::vector<std::string>{"two", "five"}));
  // The Fetch asked for while one was out runs after it, from the new highest id.
  EXPECT_TRUE(Step(hub));
  EXPECT_FALSE(Step(hub));
  EXPECT_EQ(Titles(hub["Mail/Category/Event"]), (std::vector<std::string>{"two", "five"}));

  // Clear (a return to sign-in, the fatal save) forgets what was seen: the next fetch brings
  // the whole mailbox back, each mail once.
  hub.Clear();
  EXPECT_TRUE(hub.Categories().empty());
  EXPECT_EQ(hub.LatestMailID(), std::nullopt);
  hub.Fetch();
  ASSERT_TRUE(Step(hub));
  Cached whole{{"Mail/Category/General", {"one", "three", "four"}}, {"Mail/Category/Event", {"two", "five"}}};
  EXPECT_EQ(Cache(hub), whole);
  EXPECT_FALSE(Step(hub));

  // A fetch on its way at a Clear asked from an id now forgotten: its answer is dropped and the
  // fetch made again from the start, so nothing before it goes missing.
  Send(ann, {Letter(bob.pid, "Mail/Category/General", "six")});
  hub.Fetch();
  hub.Update();
  ASSERT_TRUE(hub.FetchInFlight());
  hub.Clear();
  ASSERT_TRUE(DriveFrames([&] { return !hub.FetchInFlight(); }));
  EXPECT_TRUE(hub.Categories().empty());
  ASSERT_TRUE(Step(hub));
  whole["Mail/Category/General"].push_back("six");
  EXPECT_EQ(Cache(hub), whole);
}

TEST_F(MailHubTest, EachAccountIsFetchedFromItsOwnHighestId) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  Player& cy = NewNamedPlayer("Cy");
  MakeFriends(ann, bob);
  MakeFriends(ann, cy);
  // Cy's mail has lower ids than Bob's.
  Send(ann, {Letter(cy.pid, "Mail/Category/General", "for cy")});
  Send(ann, {Letter(bob.pid, "Mail/Category/General", "for bob")});

  // One device on which Bob, then Cy, then Bob again sign in.
  WebAPI::Settings s;
  s.domainURL = server_->url();
  WebAPI device(s);
  MailHub hub(device);
  device.SetIdentity(bob.uid, bob.pid, bob.ikey, bob.session);
  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"for bob"}));

  const std::int64_t bobSeen = *hub.LatestMailID(bob.pid);
  hub.Clear();
  device.SetIdentity(cy.uid, cy.pid, cy.ikey, cy.session);
  hub.Fetch();
  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"for cy"}));
  EXPECT_LT(*hub.LatestMailID(cy.pid), bobSeen);

  // An answer that comes after its account left is nobody's here: dropped, ids left unseen.
  Send(ann, {Letter(cy.pid, "Mail/Category/General", "cy again")});
  hub.Fetch();
  hub.Update();
  ASSERT_TRUE(hub.FetchInFlight());
  const std::int64_t cySeen = *hub.LatestMailID(cy.pid);
  device.SetIdentity(bob.uid, bob.pid, bob.ikey, bob.session);
  ASSERT_TRUE(DriveFrames([&] { return !hub.FetchInFlight(); }));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"for cy"}));
  EXPECT_EQ(hub.LatestMailID(cy.pid), cySeen);

  device.SetIdentity(cy.uid, cy.pid, cy.ikey, cy.session);
  hub.Fetch();
  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"for cy", "cy again"}));
}

TEST_F(MailHubTest, FailedFetchesBackOffAndChangeNothing) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  MakeFriends(ann, bob);
  Send(ann, {Letter(bob.pid, "Mail/Category/General", "waiting")});
  MailHub hub(*bob.api);
  const std::string live = bob->DomainURL();
  // Nothing listens on this loopback port.
  ASSERT_TRUE(bob->SetDomainURL("http://127.0.0.1:1"));

  ASSERT_TRUE(Step(hub));  // fails
  EXPECT_TRUE(hub.Categories().empty());
  EXPECT_FALSE(hub.LatestMailID().has_value());

  // Forced fetches wait 10 s after one failure, 20 s after two, 40 s after three...
  std::vector<std::int64_t> attempts;
  const std::int64_t start = Now();
  for (int second = 1; second <= 150; ++second) {
    Advance(1);
    if (second == 100) {
      ASSERT_TRUE(bob->SetDomainURL(live));
    }
    hub.Fetch();  // a screen asking every second
    if (Step(hub)) attempts.push_back(Now() - start);
  }
  EXPECT_EQ(attempts, (std::vector<std::int64_t>{10, 30, 70, 150}));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"waiting"}));
  // The first success ends the back-off.
  Send(ann, {Letter(bob.pid, "Mail/Category/General", "next")});
  Advance(1);
  hub.Fetch();
  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(Titles(hub["Mail/Category/General"]), (std::vector<std::string>{"waiting", "next"}));
}

TEST_F(MailHubTest, MarksOnlyWhatTheServerAccepted) {
  Player& ann = NewNamedPlayer("Ann");
  Player& bob = NewNamedPlayer("Bob");
  MakeFriends(ann, bob);
  Send(ann, {Letter(bob.pid, "Mail/Category/General", "a"), Letter(bob.pid, "Mail/Category/Event", "b")});
  MailHub hub(*bob.api);
  ASSERT_TRUE(Step(hub));
  MailHub::MailPtr a = hub["Mail/Category/General"].at(0);
  MailHub::MailPtr b = hub["Mail/Category/Event"].at(0);

  auto mark = [&](std::vector<std::int64_t> ids, State state) {
    std::vector<std::int64_t> called;
    hub.Mark(ids, state, [&](std::int64_t id) { called.push_back(id); });
    EXPECT_TRUE(DriveFrames([&] { return hub.MarksInFlight() == 0; }));
    return called;
  };

  // Listed twice, called back once per cached mail.
  EXPECT_EQ(mark({a->ID, a->ID}, State::Collected), (std::vector<std::int64_t>{a->ID}));
  EXPECT_EQ(a->State, State::Collected);
  EXPECT_EQ(b->State, State::Unread);
  // States only move forward on the server: going back is refused and changes nothing here.
  EXPECT_EQ(mark({a->ID, b->ID}, State::Read), (std::vector<std::int64_t>{b->ID}));
  EXPECT_EQ(a->State, State::Collected);
  EXPECT_EQ(b->State, State::Read);

  // A failed request changes nothing.
  ASSERT_TRUE(bob->SetDomainURL("http://127.0.0.1:1"));
  std::vector<std::int64_t> called;
  hub.Mark({b->ID}, State::Collected, [&](std::int64_t id) { called.push_back(id); });
  ASSERT_TRUE(DriveFrames([&] { return hub.MarksInFlight() == 0; }));
  EXPECT_TRUE(called.empty());
  EXPECT_EQ(b->State, State::Read);
}

}  // namespace
}  // namespace moxa::test

namespace moxa::test {
namespace {

// The automatic mails, posted by the client to its own player through the real server, with
// their marks in the account's "AutoMail".
class AutoMailTest : public MailHubTest {
 protected:
  static constexpr const char* kSystem = "Mail/Category/System";

  void SetUp() override {
    MailHubTest::SetUp();
    env().ResetForTests();
    Sandbox::Instance()->ClearForTests();
    account_ = std::make_shared<Account>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
    account_->SetPersisted(true);
    env().SetGlobal("now", Now());
  }
  void TearDown() override {
    account_.reset();
    Sandbox::Instance()->ClearForTests();
    env().ResetForTests();
    MailHubTest::TearDown();
  }
  static lua::Env& env() { return Lua::Instance().env; }
  lua::Table Source(const std::string& code) { return env().DoString("return " + code, "source").at(0).AsTable(); }

  // The keys marked as posted, in ascending order.
  std::vector<std::int64_t> Marked(const std::shared_ptr<Account>& account) {
    auto marks = std::dynamic_pointer_cast<Trait>(account->Get(std::string_view(MailHub::kAutoMailObject)));
    if (!marks) return {};
    std::vector<std::int64_t> keys;
    for (auto& [k, v] : marks->GetProperty<lua::Table>(MailHub::kAutoMailState).Pairs())
      if (v.Truthy()) keys.push_back(k.AsInteger());
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // What the server holds for the player in the system category, once `count` mails are in.
  WebAPI::List<Mail> Posted(Player& p, std::size_t count) {
    WebAPI::List<Mail> mails;
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto [code, got] = Await<RC, WebAPI::List<Mail>>([&](auto cb) { p->GetMail(kSystem, std::nullopt, cb); });
      EXPECT_EQ(code, RC::OK);
      mails = std::move(got);
      if (mails && mails->size() >= count) break;
      Frames(5);
    }
    return mails;
  }
  static std::vector<std::string> PostedTitles(const WebAPI::List<Mail>& mails) {
    std::vector<std::string> titles;
    if (mails)
      for (const auto& m : *mails) titles.push_back(m.Title.value_or("<none>"));
    return titles;
  }

  std::shared_ptr<Account> account_;
};

constexpr const char* kDefinitions = R"({
  [1] = {Category = "Mail/Category/System", Title = "Welcome", Content = "Hello", TTL = 0, Start = 0,
         Expire = now + 86400, Payload = {{Currency = "DIA", Amount = 50}}},
  [2] = {Category = "Mail/Category/System", Content = "no title", Start = 0, Expire = now + 86400},
  [3] = {Category = "Mail/Category/System", Title = "Later", Content = "c", Start = now + 100, Expire = now + 86400},
  [4] = {Category = "Mail/Category/System", Title = "Never", Content = "no expiry", Start = 0},
  [5] = {Category = "Mail/Category/System", Title = "Veteran", Content = "c", Start = 0, Expire = now + 86400,
         Requirement = {{Tracker = "kills", Threshold = 10}}},
  [7] = {Category = "Mail/Category/System", Title = "Gone", Content = "c", Start = 0, Expire = now - 1},
})";

TEST_F(AutoMailTest, PostedOnceEachWhileOpenAndMet) {
  Player& bob = NewNamedPlayer("Bob");
  MailHub hub(*bob.api);
  hub.SetAutoMailSource(Source(kDefinitions));

  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(hub.LastAutoMailTime(), Now());
  EXPECT_EQ(Marked(account_), (std::vector<std::int64_t>{1}));
  ASSERT_NE(account_->ChangeLog(), nullptr);
  EXPECT_TRUE(account_->ChangeLog()->Contains(MailHub::kAutoMailObject));
  WebAPI::List<Mail> posted = Posted(bob, 1);
  ASSERT_EQ(PostedTitles(posted), (std::vector<std::string>{"Welcome"}));
  const Mail& welcome = posted->at(0);
  EXPECT_EQ(welcome.SenderPID, bob.pid);
  EXPECT_EQ(welcome.Text, "Hello");
  EXPECT_EQ(welcome.TTL, 0);
  EXPECT_EQ(welcome.Payload, JSONNode::parse(R"([{"Amount":50,"Currency":"DIA"}])"));

  // At most one pass every 300 s; each posts what has become due.
  Advance(299);
  hub.Update();
  EXPECT_EQ(hub.LastAutoMailTime(), Now() - 299);
  Advance(1);
  hub.Update();
  EXPECT_EQ(hub.LastAutoMailTime(), Now());
  EXPECT_EQ(Marked(account_), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(PostedTitles(Posted(bob, 2)), (std::vector<std::string>{"Welcome", "Later"}));

  account_->Journal()->SetProperty("kills", 10);
  Advance(300);
  hub.Update();
  EXPECT_EQ(Marked(account_), (std::vector<std::int64_t>{1, 3, 5}));
  EXPECT_EQ(PostedTitles(Posted(bob, 3)), (std::vector<std::string>{"Welcome", "Later", "Veteran"}));

  // The marks travel with the account: after a save and a load nothing is posted again.
  JSONNode saved = account_->Serialize();
  auto reloaded = std::make_shared<Account>();
  ASSERT_TRUE(reloaded->Deserialize(saved));
  ASSERT_TRUE(Sandbox::Instance()->Delete(account_));
  ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), reloaded));
  EXPECT_EQ(Marked(reloaded), (std::vector<std::int64_t>{1, 3, 5}));
  MailHub again(*bob.api);
  again.SetAutoMailSource(Source(kDefinitions));
  Advance(1);
  ASSERT_TRUE(Step(again));
  EXPECT_EQ(again.LastAutoMailTime(), Now());
  EXPECT_EQ(Marked(reloaded), (std::vector<std::int64_t>{1, 3, 5}));
  Frames(20);
  EXPECT_EQ(PostedTitles(Posted(bob, 3)), (std::vector<std::string>{"Welcome", "Later", "Veteran"}));
  // The fetch of the hub filed them under their category.
  EXPECT_EQ(Titles(again[kSystem]), (std::vector<std::string>{"Welcome", "Later", "Veteran"}));
}

TEST_F(AutoMailTest, AFailedSendIsLoggedAndNotRepeated) {
  Player& bob = NewNamedPlayer("Bob");
  MailHub hub(*bob.api);
  const std::string live = bob->DomainURL();
  ASSERT_TRUE(bob->SetDomainURL("http://127.0.0.1:1"));
  engine::LogCapture log;
  hub.SetAutoMailSource(Source(R"({[1] = {Category = "Mail/Category/System", Title = "Lost", Content = "c",
                                          Start = 0, Expire = now + 10}})"));
  hub.Update();
  EXPECT_EQ(Marked(account_), (std::vector<std::int64_t>{1}));
  ASSERT_TRUE(DriveFrames([&] { return log.Contains(engine::LogLevel::Error, MailHub::kAutoMailFailed); }));

  ASSERT_TRUE(bob->SetDomainURL(live));
  Advance(300);
  hub.SetAutoMailSource(Source(R"({[1] = {Category = "Mail/Category/System", Title = "Lost", Content = "c",
                                          Start = 0, Expire = now + 1000}})"));
  ASSERT_TRUE(Step(hub));
  Frames(20);
  EXPECT_TRUE(PostedTitles(Posted(bob, 0)).empty());
}

TEST_F(AutoMailTest, NothingIsPostedWithoutAnAccountOrWithABadSource) {
  Player& bob = NewNamedPlayer("Bob");
  MailHub hub(*bob.api);
  const char* welcome = R"({[1] = {Category = "Mail/Category/System", Title = "Welcome", Content = "c",
                                   Start = 0, Expire = now + 10000}})";

  ASSERT_TRUE(Sandbox::Instance()->Delete(account_));
  hub.SetAutoMailSource(Source(welcome));
  ASSERT_TRUE(Step(hub));
  EXPECT_EQ(hub.LastAutoMailTime(), Now());
  EXPECT_TRUE(Marked(account_).empty());

  // "AutoMail" held by an object of another kind: marks could not be saved, so nothing goes.
  engine::LogCapture log;
  auto other = std::make_shared<Account>();
  auto squatter = std::make_shared<Kernel>();
  squatter->SetIdentifier(std::string(MailHub::kAutoMailObject));
  ASSERT_TRUE(other->Insert(squatter));
  ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), other));
  hub.SetAutoMailSource(Source(welcome));
  hub.Update();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "is not a trait"));
  ASSERT_TRUE(Sandbox::Instance()->Delete(other));

  // Only whole-number keys: marks under other keys would not survive the account's JSON form.
  ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
  hub.SetAutoMailSource(Source(R"({welcome = {Category = "Mail/Category/System", Title = "Welcome",
                                              Content = "c", Start = 0, Expire = now + 10000}, [2] = "text"})"));
  hub.Update();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not a table under a whole-number key"));
  EXPECT_TRUE(Marked(account_).empty());
  Frames(20);
  EXPECT_TRUE(PostedTitles(Posted(bob, 0)).empty());

  // A rule script that fails holds back its own mail only.
  env().DoString("function Broken() error('no rules today') end");
  hub.SetAutoMailSource(Source(R"({
    [1] = {Category = "Mail/Category/System", Title = "Broken", Content = "c", Start = 0, Expire = now + 10000,
           Requirement = {{Script = "Broken"}}},
    [2] = {Category = "Mail/Category/System", Title = "Fine", Content = "c", Start = 0, Expire = now + 10000}})"));
  hub.Update();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no rules today"));
  EXPECT_EQ(Marked(account_), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(PostedTitles(Posted(bob, 1)), (std::vector<std::string>{"Fine"}));
}

}  // namespace
}  // namespace moxa::test
