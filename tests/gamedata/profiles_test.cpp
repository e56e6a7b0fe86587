// The public-profile cache, publishing the own profile and importing another player's account,
// against moxa-server on 127.0.0.1.
#include "core/trait.h"
#include "gamedata/hero_data.h"
#include "net/account_store.h"
#include "net/game_log.h"
#include "tests/gamedata/social_fixture.h"

#include <sqlite3.h>

namespace moxa::test {
namespace {

using Profile = GameData::Profile;

// Plays several clients against one server: the game's own, fresh ones that read or publish as
// somebody else, and a direct look into the server's database. What the game believes can then be
// compared with what was really stored.
class ProfilesTest : public SocialTest {
 protected:
  // The profile of pid as another client reads it, with its payload.
  std::optional<Profile> Published(const std::string& pid) {
    // A fresh client does not see the game's profile cache, so the answer is what the server
    // holds.
    MakeClient();
    auto [code, list] = Await<WebAPI::List<Profile>>([&](auto cb) { api_->GetProfile({pid}, true, cb); });
    // A failed request and any count other than one profile both read as not published.
    if (code != RC::OK || !list || list->size() != 1) return std::nullopt;
    return list->front();
  }
  // The first column of each row the server's database gives for the query of one player.
  std::vector<std::string> Stored(const char* sql, const std::string& pid) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // Opened read-only, since the server is using the same file.
    if (sqlite3_open_v2((serverDir_ / "db" / "server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      // The id is a text in the game and an integer in the database. It is bound to the first
      // parameter, so each query must refer to the player as ?1.
      sqlite3_bind_int64(st, 1, std::stoll(pid));
      while (sqlite3_step(st) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
      // The statement must be finalized before the close, or SQLite refuses to close the
      // connection.
      sqlite3_finalize(st);
    }
    // Runs after a failed open as well, because SQLite usually hands out a handle even then.
    sqlite3_close(db);
    return rows;
  }
  // A save of a changed account through a signed-out client: the save fails fatally.
  void FailASave() {
    auto account = Sandbox::Instance()->PlayerAccount();
    // The account is marked as persisted and then changed, so that there is something to save.
    account->SetPersisted(true);
    account->Journal()->SetProperty("Runs", 1.0);
    // Has no identity set. The store is built on it, and both stay alive until Save has returned.
    WebAPI signedOut;
    WebAPIAccountStore broken(signedOut);
    account->Save(broken);
  }
  // Publishes a payload as the player, as a modified client could.
  void PublishRaw(const Player& p, const std::string& payload) {
    // Sends the payload past GameData::Export, which would build a proper one itself.
    MakeClient().SetIdentity(p.uid, p.pid, p.key, p.session);
    Profile profile;
    profile.Payload = payload;
    ASSERT_EQ(AwaitCode([&](auto cb) { api_->SetProfile(profile, cb); }), RC::OK);
  }
  // Folds "no answer in time" into false. A test that must tell the two apart collects the
  // callback itself.
  bool Export() {
    return Collect<bool>([](auto cb) { GameData::Export(cb); }).value_or(false);
  }
};

TEST_F(ProfilesTest, TheCacheAnswersWithoutARequestAndAForcedReloadThatFailsRemovesTheEntry) {
  Player me = NewPlayer();
  SignIn(me);
  GameData::Install();
  auto first = Collect<Profile>([&](auto cb) { GameData::GetAccountProfile(me.pid, cb, false); });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->PID, me.pid);

  // With the server gone a second read still answers, inside the call: it made no request.
  server_->Stop();
  // A right answer adds 1 and a wrong one 100, so a total of 1 means exactly one call with the
  // right profile. The tests below count the same way.
  int calls = 0;
  GameData::GetAccountProfile(
      me.pid, [&](const Profile& p) { calls += p == *first ? 1 : 100; }, false);
  // Checked straight after the call with nothing driven in between, so the callback must have come
  // from inside it.
  EXPECT_EQ(calls, 1);

  // No callback comes for the failed reload, and the old entry is removed, not left to answer
  // later reads.
  EXPECT_FALSE(Collect<Profile>([&](auto cb) { GameData::GetAccountProfile(me.pid, cb, true); }, 1));
  EXPECT_EQ(GameData::AccountProfiles().count(me.pid), 0u);

  // A save that cannot be made clears the cache.
  GameData::AccountProfiles()[me.pid] = *first;
  // The entry was put back by hand because the reload had removed it. An empty cache after this
  // can only come from the failed save.
  FailASave();
  EXPECT_TRUE(GameData::AccountProfiles().empty());
}

TEST_F(ProfilesTest, ExportPublishesTheProfileWithTheRankAndTheWholeAccount) {
  Player me = NewPlayer();
  auto account = SignIn(me);
  GameData::SetProfile("Name", std::string_view("Quill"));
  GameData::SetProfile(GameData::kStageKey, std::string_view("3-5"));
  // Player text with quotes and a backslash stays valid JSON in the brief.
  account->Profile()->SetMemoir(R"(say "hi" \o/)");
  GameData::UpdateWallet(std::string_view("DIA"), 70);

  // -1 stands for a rank that is not known.
  Global::State().LastMyRank = -1;
  ASSERT_TRUE(Export());
  auto seen = Published(me.pid);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Name, "Quill");
  EXPECT_EQ(seen->Brief, "") << "no rank known: no brief is sent";
  // The stage is stored as one number, chapter times 100 plus stage: 3-5 becomes 305.
  EXPECT_EQ(Stored("SELECT stage FROM profiles WHERE pid = ?1", me.pid), std::vector<std::string>{"305"});
  ASSERT_TRUE(seen->Payload);
  auto form = JSONNode::parse(*seen->Payload);
  EXPECT_EQ(form["Identifier"], me.pid);
  EXPECT_EQ(form["Type"], "Account");
  // The wallet travels in the payload, which shows that the account was sent with what it holds.
  EXPECT_NE(seen->Payload->find("\"DIA\""), std::string::npos);

  Global::State().LastMyRank = 12;
  ASSERT_TRUE(Export());
  seen = Published(me.pid);
  ASSERT_TRUE(seen);
  // Parsed with exceptions off, so a broken brief fails the assertion below, which prints it.
  auto brief = JSONNode::parse(seen->Brief.value_or(""), nullptr, false);
  ASSERT_TRUE(brief.is_object()) << *seen->Brief;
  EXPECT_EQ(brief["Rank"], 12);
  EXPECT_EQ(brief["Memoir"], R"(say "hi" \o/)");
  EXPECT_EQ(brief["Server"], "1");
  EXPECT_EQ(GameData::AccountProfiles()[me.pid].Brief, seen->Brief) << "the cache holds what was sent";

  // Without the own profile cached and no server, the callback still comes: false.
  GameData::AccountProfiles().clear();
  server_->Stop();
  // Collected directly and not through Export(), which would also give false if no callback came
  // at all.
  EXPECT_EQ(Collect<bool>([](auto cb) { GameData::Export(cb); }), std::optional<bool>(false));
}

TEST_F(ProfilesTest, ImportTakesOnlyAnAccountUnderTheIdAskedFor) {
  Player other = NewPlayer();
  SignIn(other);
  GameData::UpdateWallet(std::string_view("GLD"), 1234);
  ASSERT_TRUE(Export());
  Player me = NewPlayer();
  auto mine = SignIn(me);

  int calls = 0;
  GameData::Import(me.pid, [&](std::shared_ptr<Account> a) { calls += a == mine ? 1 : 100; });
  // The very same object is handed back, inside the call.
  EXPECT_EQ(calls, 1) << "the own account, at once";
  calls = 0;
  GameData::Import("Account", [&](std::shared_ptr<Account> a) { calls += a ? 100 : 1; });
  EXPECT_EQ(calls, 1) << "\"Account\" names no other player";

  // Another player's account has to be fetched, so this answer is waited for.
  auto imported = Collect<std::shared_ptr<Account>>([&](auto cb) { GameData::Import(other.pid, cb); });
  ASSERT_TRUE(imported && *imported);
  EXPECT_EQ((*imported)->Identifier(), other.pid);
  EXPECT_EQ((*imported)->Profile()->PID(), other.pid);
  EXPECT_EQ((*imported)->Wallet()->GetProperty<std::int64_t>("GLD"), 1234);
  // The imported account is registered in the sandbox under the player's id, which is how the
  // second import below can answer without the server.
  EXPECT_EQ(Sandbox::Instance()->Get(other.pid), *imported);
  EXPECT_EQ(Sandbox::Instance()->PlayerAccount(), mine) << "the own account stays the own";

  server_->Stop();
  calls = 0;
  GameData::Import(other.pid, [&](std::shared_ptr<Account> a) { calls += a == *imported ? 1 : 100; });
  EXPECT_EQ(calls, 1) << "the second import makes no request";
  RestartServer();

  // What a modified client may publish as its payload.
  struct Case {
    const char* what;
    std::string payload;  // with @ for the player's id
    bool callsBack;       // with null; a payload that is not JSON never reaches the import
  } cases[] = {
      {"a trait, not an account", R"({"Type":"Trait","Identifier":"@","Properties":{}})", true},
      {"not a JSON object", R"(["Account","@"])", false},
      {"not JSON", R"({"Identifier":"@", oops)", false},
  };
  // A new player for each case, so an earlier import cannot answer for a later one.
  for (const auto& c : cases) {
    Player odd = NewPlayer();
    std::string payload = c.payload;
    // The id is known only once the player exists, so the mark is replaced here. Only the first
    // one is, and no payload has more.
    if (auto at = payload.find('@'); at != std::string::npos) payload.replace(at, 1, odd.pid);
    PublishRaw(odd, payload);
    auto got = Collect<std::shared_ptr<Account>>([&](auto cb) { GameData::Import(odd.pid, cb); }, 1);
    // The outer optional tells whether the callback came at all; the pointer inside tells what it
    // brought.
    EXPECT_EQ(got.has_value(), c.callsBack) << c.what;
    if (got) {
      EXPECT_EQ(*got, nullptr) << c.what;
    }
    // A refused payload must leave nothing behind under the player's id.
    EXPECT_EQ(Sandbox::Instance()->Get(odd.pid), nullptr) << c.what;
  }

  // An id that names another object of the sandbox is not taken over.
  Player shadow = NewPlayer();
  SignIn(shadow);
  ASSERT_TRUE(Export());
  SignIn(me);
  auto item = std::make_shared<Item>();
  // Takes the id in the sandbox before the import, so the arriving account finds it in use. The
  // import answers with null, and the item keeps its place.
  ASSERT_TRUE(Sandbox::Instance()->Insert(shadow.pid, item));
  auto refused = Collect<std::shared_ptr<Account>>([&](auto cb) { GameData::Import(shadow.pid, cb); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, nullptr);
  EXPECT_EQ(Sandbox::Instance()->Get(shadow.pid), item);
}

TEST_F(ProfilesTest, ATeamChoiceIsPublishedAndReadBackAsTheOpponentTeam) {
  Player other = NewPlayer();
  auto account = SignIn(other);
  // Each hero is first put into the sandbox under its id as the model. What the account gets is an
  // instance of it, with its own level and quantity.
  for (const char* id : {"hero_101", "hero_105"}) {
    auto hero = std::make_shared<Unit>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(id, hero));
    auto owned = std::dynamic_pointer_cast<Trait>(hero->Instantiate());
    owned->SetProperty("TYPE", "hero");
    owned->SetProperty("LV", 7.0);
    owned->SetProperty("QTY", 2.0);
    ASSERT_TRUE(account->Insert(owned));
  }
  // The second argument is the team and the third the place in it. The places run against the
  // order of the ids, so a result sorted by id would show.
  HeroData::AddHeroToTeam("hero_105", 2, 1);
  HeroData::AddHeroToTeam("hero_101", 2, 2);
  HeroData::SaveTeamHero();
  // Choosing the team is what publishes the profile; no export is called here. It runs on its own,
  // so the test polls the server until the choice turns up.
  HeroData::SetTeamSelect(2);
  ASSERT_TRUE(DriveUntil([&] {
    auto seen = Published(other.pid);
    return seen && seen->Payload && seen->Payload->find("TEAM_SELECT") != std::string::npos;
  })) << "the team choice published the profile";

  Player me = NewPlayer();
  SignIn(me);
  auto team = Collect<JSONNode>([&](auto cb) { HeroData::GetTeamDataFromPid(other.pid, cb); });
  ASSERT_TRUE(team);
  // Keyed by place: 1 holds hero_105 and 2 holds hero_101, as they were added.
  EXPECT_EQ((*team)["TeamHeroId"].dump(), R"({"1":"hero_105","2":"hero_101"})");
  EXPECT_EQ((*team)["HeroIdJson"]["hero_101"]["LV"], 7);
  EXPECT_EQ((*team)["HeroIdJson"]["hero_105"]["QTY"], 2);

  // A player who published no team has none.
  Player empty = NewPlayer();
  SignIn(empty);
  ASSERT_TRUE(Export());
  SignIn(me);
  auto none = Collect<JSONNode>([&](auto cb) { HeroData::GetTeamDataFromPid(empty.pid, cb); });
  // The callback must come even without a team, and it brings a null node.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->is_null());
}

TEST_F(ProfilesTest, TheAnalyticsPlayTimeIsTheOwnCachedProfiles) {
  Player me = NewPlayer();
  SignIn(me);
  GameData::Install();
  // Heartbeats on the server's clock make play time.
  for (int i = 0; i < 2; ++i) {
    Advance(60);
    ASSERT_EQ(AwaitCode([](auto cb) { WebAPI::Instance().Ping(cb); }), RC::OK);
  }
  auto mine = Collect<Profile>([&](auto cb) { GameData::GetAccountProfile(me.pid, cb, true); });
  ASSERT_TRUE(mine);
  // Must be above zero, or the 0 expected at the end would not show any difference.
  ASSERT_GT(mine->PlayTime, 0);
  auto logged = [&](std::size_t count) {
    std::vector<std::string> rows;
    DriveUntil([&] {
      // Ordered by id, so the row at count - 1 is the newest once count rows are there.
      rows = Stored("SELECT row FROM game_logs WHERE pid = ?1 AND log_id = '1' ORDER BY id", me.pid);
      return rows.size() >= count;
    });
    // A null node stands for a row that did not arrive in time.
    return rows.size() >= count ? JSONNode::parse(rows[count - 1]) : JSONNode();
  };
  game::Log::SendAccountStats();
  EXPECT_EQ(logged(1)[4], static_cast<double>(mine->PlayTime));

  // The failed save empties the profile cache, and signing in again does not fill it. The next log
  // entry therefore has no play time to take and sends 0, though the server still knows the real
  // one.
  FailASave();
  SignIn(me);
  game::Log::SendAccountStats();
  EXPECT_EQ(logged(2)[4], 0.0) << "not cached after the fatal save";
}

}  // namespace
}  // namespace moxa::test
