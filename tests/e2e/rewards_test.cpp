// Grants, teams, public profiles and rank submission against the real game server on
// 127.0.0.1: what a grant makes survives a save and a reload through the server; an exported
// account comes back to another player as it was; a team log rides along as a rank remark.
#include "core/account.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "net/account_services.h"
#include "net/account_store.h"
#include "net/game_log.h"
#include "net/lua_exports_game.h"
#include "net/payload.h"
#include "net/rule_hooks.h"
#include "net/team.h"
#include "tests/net/live_server_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>

namespace moxa::test {
namespace {

// Runs the game's grant, team, account, rank and log code with a small Lua rule set and three
// templates in the sandbox. Sandbox, Lua environment and WebAPI::Instance() are shared by the
// process, so a test acts for one player at a time: the one last passed to SignIn.
class RewardsTest : public LiveServerTest {
 protected:
  void SetUp() override {
    LiveServerTest::SetUp();
    // The order matters: the environment is reset before the exports are registered in it, the
    // sandbox is emptied before the templates go in, and the bindings are initialized last, when
    // Spawn and Stat exist.
    env().ResetForTests();
    RegisterCoreLuaExports();
    game::RegisterGameLuaExports();
    Sandbox::Instance()->ClearForTests();
    auto gem = std::make_shared<Item>();
    // Stackable makes repeated grants add to one object's QTY: 2.5 and then 1 give a single gem
    // with 3.5.
    gem->SetProperty("Stackable", true);
    ASSERT_TRUE(Sandbox::Instance()->Insert("gem", gem));
    for (const char* id : {"hero_101", "hero_102"}) {
      auto hero = std::make_shared<Unit>();
      hero->SetProperty("SpawnFn", "Spawn.Hero");
      // ATK is set on the template alone. An owned hero reads it through its parent, so a reloaded
      // hero shows 35 only if it was tied to its template again.
      hero->SetProperty("ATK", id == std::string("hero_101") ? 20.0 : 35.0);
      ASSERT_TRUE(Sandbox::Instance()->Insert(id, hero));
    }
    // A spawned hero gets LV and TYPE of its own. Its combat value is ATK times 3, so hero_101
    // counts 60 and hero_102 counts 105; the CP checks below rest on these two numbers.
    env().DoString(R"(
      Spawn = { Hero = function(unit, entry) unit:SetValue("LV", 1); unit:SetString("TYPE", "Sword") end }
      Stat = {
        InstantiateAgent = function(unit, level, tier) return { atk = unit:GetValue("ATK"), GetValue = function(a, k) return a.cp end } end,
        Calculate = function(agent) agent.cp = agent.atk * 3 end,
      })");
    game::Bindings::Initialize();
  }
  void TearDown() override {
    // The bindings are reset while the Lua environment they were initialized against is still in
    // place.
    game::Bindings::Reset();
    Sandbox::Instance()->ClearForTests();
    env().ResetForTests();
    LiveServerTest::TearDown();
  }
  static lua::Env& env() { return Lua::Instance().env; }

  // The signed-in account of a player, as the sandbox's "Account", with the process's web
  // API client speaking for that player.
  std::shared_ptr<Account> SignIn(Player& p) {
    WebAPI& api = WebAPI::Instance();
    EXPECT_TRUE(api.SetDomainURL(server_->url()));
    // Game code such as Account::Import and Rank::Set takes no client argument, so the identity
    // set here decides for whom it sends.
    api.SetIdentity(p.uid, p.pid, p.ikey, p.session);
    // The sandbox holds one account under the well-known name, so the former one has to leave
    // first. Deleting it there doesn't destroy it while a test still holds its pointer.
    if (auto old = Sandbox::Instance()->PlayerAccount()) Sandbox::Instance()->Delete(old);
    auto account = std::make_shared<Account>();
    EXPECT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account));
    account->SetPersisted(true);
    return account;
  }

  // The frame pump's save, pass after pass, until nothing is left to send.
  void Save(Account& account, Player& p) {
    WebAPIAccountStore link(*p);
    // An ASSERT in a helper leaves only the helper, so a save that never finishes is recorded as a
    // failure while the calling test goes on.
    ASSERT_TRUE(DriveFrames([&] {
      account.Save(link);
      auto* log = account.ChangeLog();
      // Both conditions are needed: the log can be empty while a batch is still out, and stopping
      // then would let a reload run ahead of the write.
      return log && log->Empty() && !log->BatchOut();
    }));
  }
  // The player's store loaded into a new account, as the sign-in does it.
  std::shared_ptr<Account> Reload(Player& p) {
    // The link is a local that the load works through, so the frames are driven to the answer
    // before this function returns.
    WebAPIAccountStore link(*p);
    auto account = std::make_shared<Account>();
    std::optional<bool> ok;
    account->Load(link, [&](bool result) { ok = result; });
    EXPECT_TRUE(DriveFrames([&] { return ok.has_value(); }));
    EXPECT_EQ(ok, true);
    return account;
  }
  // Keyed by identifier, so two accounts compare equal whatever order their objects are in.
  // Objects without an identifier share the key "?", where the last one wins.
  static std::map<std::string, std::string> Forms(const Account& a) {
    std::map<std::string, std::string> out;
    for (int i = 0; i < a.Count(); ++i)
      if (auto k = a.Item(i)) out[k->Identifier().value_or("?")] = k->Serialize().dump();
    return out;
  }
  // Frames for that long in real time: answers that would come have come.
  static void WaitRealTime(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    DriveFrames([&] { return std::chrono::steady_clock::now() > until; });
  }
  // The code must be a Lua expression, since "return " is put before it; the first result has to
  // be a table.
  lua::Table Make(const std::string& code) { return env().DoString("return " + code)[0].AsTable(); }
};

TEST_F(RewardsTest, WhatAGrantMakesComesBackFromTheServerUnchanged) {
  Player& p = NewPlayer();
  auto account = SignIn(p);
  // Starting values give the grant something to act on: DIA is there to be deleted, and
  // Quest.Daily at 5 is raised to 9 by Max.
  account->Wallet()->SetProperty("DIA", 30.0);
  account->Journal()->SetProperty("Quest.Daily", 5.0);
  int granted = 0;
  // The amount 3 lies below the range 7 to 8, so TokenSkill ends at 7. The count that comes back
  // is of entries, not of objects: eight entries are granted although the two gem entries end in
  // one stack.
  game::Payload::Grant(Make(R"({ { Currency = "GLD", Amount = 500 }, { Currency = "DIA", Op = "Delete" },
      { Currency = "TokenSkill", Amount = 3, Range = { 7, 8 } }, { Tracker = "Quest.Daily", Op = "Max", Amount = 9 },
      { Item = "gem", Amount = 2.5 }, { Item = "gem", Amount = 1 }, { Item = "hero_101" }, { Item = "hero_102", Amount = 3 } })"),
                       &granted);
  EXPECT_EQ(granted, 8);
  Save(*account, p);

  auto reloaded = Reload(p);
  // This shows that nothing changed on the way; the single values below show that what was saved
  // was right to begin with.
  EXPECT_EQ(Forms(*reloaded), Forms(*account));
  EXPECT_EQ(reloaded->Wallet()->GetProperty<double>("GLD"), 500);
  EXPECT_EQ(reloaded->Wallet()->GetProperty<double>("TokenSkill"), 7);
  // Deleted means the property is gone, not that it stands at zero.
  EXPECT_FALSE(reloaded->Wallet()->FindProperty("DIA"));
  EXPECT_EQ(reloaded->Journal()->GetProperty<double>("Quest.Daily"), 9);
  auto gem = reloaded->FindExisting("gem");
  ASSERT_TRUE(gem);
  EXPECT_EQ(gem->GetProperty<double>("QTY"), 3.5);
  auto hero = reloaded->FindExisting("hero_102");
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->GetProperty<std::string>("TYPE"), "Sword");
  EXPECT_EQ(hero->GetProperty<double>("ATK"), 35);  // its parent is the template again
  EXPECT_EQ(hero->GetProperty<double>("BD"), static_cast<double>(kStart));

  // A later grant to the stack changes one object, saved on its own.
  game::Payload::Grant(Make(R"({ { Item = "gem", Amount = 4 } })"));
  // The first Save left the log empty, so the one entry is the gem stack alone. Its QTY goes from
  // 3.5 to 7.5.
  ASSERT_EQ(account->ChangeLog()->Size(), 1u);
  Save(*account, p);
  EXPECT_EQ(Reload(p)->FindExisting("gem")->GetProperty<double>("QTY"), 7.5);
}

TEST_F(RewardsTest, TeamsComeBackWithTheirSlots) {
  Player& p = NewPlayer();
  auto account = SignIn(p);
  game::Payload::Grant(Make(R"({ { Item = "hero_101" }, { Item = "hero_102" } })"));
  // Slots hold the identifier of the owned unit, not its template id, so the identifiers are read
  // after the grant has made the units.
  std::string a = *account->FindExisting("hero_101")->Identifier();
  std::string b = *account->FindExisting("hero_102")->Identifier();
  game::Team::SetMember(account, "Scenario", 1, 1, a);
  game::Team::SetMember(account, "Scenario", 1, 3, b);
  game::Team::SetMember(account, "Scenario", 2, 2, b);
  // With the index at 0 the log below is built from team 1: hero_101 in slot 1 and hero_102 in
  // slot 3. Team 2 would have shown hero_102 alone in slot 2.
  account->Teams()->SetProperty("Scenario.Idx", 0.0);
  Save(*account, p);

  auto reloaded = Reload(p);
  EXPECT_EQ(game::Team::GetMember(reloaded, "Scenario", 1, 1), a);
  // A slot that was never filled stays without a value after the reload; the members behind it
  // don't move up.
  EXPECT_EQ(game::Team::GetMember(reloaded, "Scenario", 1, 2), std::nullopt);
  EXPECT_EQ(game::Team::GetMember(reloaded, "Scenario", 1, 3), b);
  EXPECT_EQ(game::Team::GetMember(reloaded, "Scenario", 2, 2), b);
  // The log of the reloaded team, its units found through the sandbox's account.
  Sandbox::Instance()->Delete(account);
  // The reloaded account takes the well-known name only after the first one has left it, so the
  // units are found in what came from the server and not in the original objects.
  ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), reloaded));
  lua::Table log = game::Team::BuildLog(reloaded, "Scenario");
  // The log names members by template id, unlike the slots, and keeps their slot numbers, so there
  // is a gap at 2.
  EXPECT_EQ(log.Get<lua::Table>("Members").Get<std::string>(1), "hero_101");
  EXPECT_EQ(log.Get<lua::Table>("Members").Get<std::string>(3), "hero_102");
  EXPECT_FALSE(log.Get<lua::Table>("Members").Has(2));
  // 60 for hero_101 and 105 for hero_102 make 165.
  EXPECT_EQ(log.Get<double>("CP"), 20 * 3 + 35 * 3);
}

TEST_F(RewardsTest, AnExportedAccountIsImportedUnderTheIdAskedFor) {
  Player& ayla = NewPlayer();
  Player& bo = NewPlayer();
  auto own = SignIn(ayla);
  own->Profile()->SetName("Ayla");
  own->Profile()->SetMemoir("first light");
  own->Profile()->SetServer(3);
  game::Payload::Grant(
      Make(R"({ { Currency = "GLD", Amount = 1234 }, { Item = "hero_101" }, { Item = "gem", Amount = 2 } })"));
  // The unit is put in a team before the export, because the published brief carries that team's
  // combat value.
  game::Team::SetMember(own, "Scenario", 1, 2, *own->FindExisting("hero_101")->Identifier());
  game::Account::Export();
  // The publication has no callback: wait until the server shows it.
  WebAPI::List<WebAPI::Profile> seen;
  // Each pass asks again as Bo, so what is seen is what another player gets. The wait is for the
  // name, since a profile could be listed before the export has reached it; the last answer is
  // kept for the checks below.
  ASSERT_TRUE(DriveFrames([&] {
    auto [code, list] =
        Await<RC, WebAPI::List<WebAPI::Profile>>([&](auto cb) { bo->GetProfile({ayla.pid}, false, cb); });
    seen = list;
    return code == RC::OK && list && !list->empty() && list->front().Name == "Ayla";
  }));
  // Brief and Icon are JSON texts inside the profile, so each is parsed on its own.
  auto brief = nlohmann::json::parse(*seen->front().Brief);
  EXPECT_EQ(brief["Memoir"], "first light");
  EXPECT_EQ(brief["Server"], 3);
  EXPECT_EQ(brief["Bio"]["Teams"]["Scenario"]["CP"], 60);
  EXPECT_EQ(nlohmann::json::parse(*seen->front().Icon)["Icon"], own->Profile()->Icon());

  // Bo imports Ayla's account.
  auto bos = SignIn(bo);
  // The request now goes out under Bo's identity, because SignIn(bo) has switched the shared
  // client.
  auto [imported] = Await<std::shared_ptr<Account>>([&](auto cb) { game::Account::Import(ayla.pid, cb); });
  ASSERT_TRUE(imported);
  // An imported account is filed under the player's id instead of the well-known account name, so
  // it can stand in the sandbox beside Bo's own.
  EXPECT_EQ(imported->Identifier(), ayla.pid);
  EXPECT_EQ(Sandbox::Instance()->Get(ayla.pid), imported);
  EXPECT_EQ(imported->Profile()->PID(), ayla.pid);
  EXPECT_EQ(imported->Profile()->Name(), "Ayla");
  EXPECT_EQ(imported->Wallet()->GetProperty<double>("GLD"), 1234);
  EXPECT_EQ(imported->FindExisting("gem")->GetProperty<double>("QTY"), 2);
  EXPECT_EQ(game::Team::BuildLog(imported, "Scenario").Get<double>("CP"), 60);
  // The own account's well-known objects stay Bo's.
  EXPECT_EQ(Sandbox::Instance()->Get("Wallet"), bos->Wallet());

  // Known ids answer at once, without a request.
  int calls = 0;
  std::shared_ptr<Account> again, self;
  // No frames run between these calls and the count, so reaching two proves that both callbacks
  // ran inside Import. The same objects come back, not copies.
  game::Account::Import(ayla.pid, [&](std::shared_ptr<Account> a) { ++calls, again = a; });
  game::Account::Import(bo.pid, [&](std::shared_ptr<Account> a) { ++calls, self = a; });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(again, imported);
  EXPECT_EQ(self, bos);

  // A player without a published account, and a server that does not answer: no call.
  Player& cy = NewPlayer();
  calls = 0;
  game::Account::Import(cy.pid, [&](std::shared_ptr<Account>) { ++calls; });
  // An answer that must not come can't be waited for, so the test gives it a second of real time.
  WaitRealTime(1.0);
  server_->Stop();
  // This id isn't in the sandbox, so Import has to ask the stopped server instead of answering at
  // once.
  game::Account::Import("424242", [&](std::shared_ptr<Account>) { ++calls; });
  WaitRealTime(1.0);
  EXPECT_EQ(calls, 0);
}

// Text that is not UTF-8 in the account goes out with replacement characters, as every other
// request writes it; the script that exports hears no error.
TEST_F(RewardsTest, AnExportWithTextThatIsNotUtf8GoesOutWithReplacementCharacters) {
  Player& ayla = NewPlayer();
  Player& bo = NewPlayer();
  auto own = SignIn(ayla);
  own->Profile()->SetName("Ayla");
  // An owned object named by a script with text that is not UTF-8.
  auto odd = std::make_shared<Item>();
  // The byte FF can't occur in UTF-8, so this identifier can't go into JSON text as it stands.
  odd->SetIdentifier(std::string("Sword \xff"));
  ASSERT_TRUE(own->Insert(odd));
  // The script reaches its return only if Export raised no Lua error, so the returned word is the
  // proof.
  EXPECT_EQ(env().DoString("CS.Game.Account.Export() return 'exported'")[0].ToString(), "exported");
  ASSERT_TRUE(DriveFrames([&] {
    // The payload is asked for this time, and the wait ends only when it is there: an import of an
    // unpublished account never calls back, so starting too early would leave the Await below
    // hanging.
    auto [code, list] =
        Await<RC, WebAPI::List<WebAPI::Profile>>([&](auto cb) { bo->GetProfile({ayla.pid}, true, cb); });
    return code == RC::OK && list && !list->empty() && list->front().Payload;
  }));
  SignIn(bo);
  auto [imported] = Await<std::shared_ptr<Account>>([&](auto cb) { game::Account::Import(ayla.pid, cb); });
  ASSERT_TRUE(imported);
  // The single byte FF has become EF BF BD, the UTF-8 form of the replacement character U+FFFD.
  // The name after import therefore differs from the one Ayla's own object has.
  EXPECT_NE(imported->Get("Sword \xef\xbf\xbd"), nullptr);
}

TEST_F(RewardsTest, RankScoresCarryTheTeamLogAsTheirRemark) {
  Player& p = NewPlayer();
  auto account = SignIn(p);
  game::Payload::Grant(Make(R"({ { Item = "hero_102" } })"));
  game::Team::SetMember(account, "Arena", 1, 1, *account->FindExisting("hero_102")->Identifier());

  // The fourth argument names the team whose log becomes the remark. The second call passes none,
  // and its row comes back with an empty remark.
  auto [ok] = Await<bool>([](auto cb) { game::Rank::Set("Arena", -1, 1204, std::string("Arena"), cb); });
  EXPECT_TRUE(ok);
  auto [ok2] = Await<bool>([](auto cb) { game::Rank::Set("Stage", 2, 307, std::nullopt, cb); });
  EXPECT_TRUE(ok2);

  // Reads the row back through the player's own client, filtered to this one id, so other rows on
  // the board can't affect the check.
  auto read = [&](const std::string& board, std::int32_t branch) {
    WebAPI::RankReadDesc d;
    d.Name = board;
    d.Branch = branch;
    d.Filter = WebAPI::RankReadDesc::Filters::PID;
    d.IDs = std::vector<std::string>{p.pid};
    auto [code, cycle, next, population, rows] =
        Await<RC, std::int32_t, std::int64_t, std::int32_t, WebAPI::List<WebAPI::RankRow>>(
            [&](auto cb) { p->ReadRank(d, cb); });
    EXPECT_EQ(code, RC::OK);
    EXPECT_TRUE(rows && rows->size() == 1u);
    // An empty row is returned when none came, so the failure is reported by the expectations
    // above instead of by reading the front of an empty list.
    return rows && !rows->empty() ? rows->front() : WebAPI::RankRow{};
  };
  WebAPI::RankRow arena = read("Arena", -1);
  EXPECT_EQ(arena.Score, 1204);
  auto remark = nlohmann::json::parse(arena.Remark);
  // The filled slot 1 becomes the first element of a JSON array. The combat value is 35 times 3,
  // which is 105.
  EXPECT_EQ(remark["Teams"]["Arena"]["Members"], nlohmann::json::array({"hero_102"}));
  EXPECT_EQ(remark["Teams"]["Arena"]["CP"], 105);
  WebAPI::RankRow stage = read("Stage", 2);
  EXPECT_EQ(stage.Score, 307);
  EXPECT_EQ(stage.Remark, "");

  server_->Stop();
  auto [failed] = Await<bool>([](auto cb) { game::Rank::Set("Arena", -1, 1, std::nullopt, cb); });
  // Unlike Import, Set does call back when the server can't be reached, with false.
  EXPECT_FALSE(failed);
}

TEST_F(RewardsTest, AccountStatisticsAreLoggedFromTheAccount) {
  Player& p = NewPlayer();
  auto account = SignIn(p);
  account->Profile()->SetLevel(3.25);
  // The stage text is logged as a number: "2-7" appears in the row as 207.0.
  account->Profile()->SetProperty("GameStartCurrentStage", "2-7");
  game::Payload::Grant(Make(R"({ { Currency = "DIA", Amount = 40 }, { Currency = "GLD", Amount = 900 } })"));
  // A fixed play time makes the last value of the row predictable. The source is process-wide and
  // is removed right after the script has run, before the queue is sent.
  game::Log::SetPlayTimeSource([] { return std::int64_t{5400}; });
  env().DoString("CS.Game.Log.SendAccountStats()");
  game::Log::SetPlayTimeSource(nullptr);
  game::LogQueue& q = game::Log::Queue();
  // Both counts have to be zero: an entry taken from the queue may still be on its way, and the
  // database would not have it yet.
  ASSERT_TRUE(DriveFrames([&] { return q.Queued() == 0 && q.InFlight() == 0; }));

  sqlite3* db = nullptr;
  // The server's own file is read directly, and opened read-only so that the test can't alter it.
  ASSERT_EQ(sqlite3_open_v2((dataDir_ / "db" / "server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT log_id, row FROM game_logs WHERE pid = ?1", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, p.pid.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "1");
  // Both texts are compared before the next step, because SQLite may reuse the column memory once
  // the statement moves on.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "[3.25,207.0,40.0,900.0,5400.0]");
  // One row and then the end: the statistics were stored once, not twice.
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  // The statement goes first, since sqlite3_close refuses to close a connection that still has one
  // open.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
}  // namespace moxa::test
