// The wallet, the teams and chests saved to and loaded from moxa-server on 127.0.0.1: a
// balance past 32 bits and the five teams come back as they were; an opened chest stays gone
// and its reward stays granted.
#include "core/account.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "net/account_store.h"
#include "net/profile_service.h"
#include "tests/e2e/client_fixture.h"
#include "tests/gamedata/content_fixture.h"
#include "tests/support/signed_in_account.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Changes an account, saves it to the local server, drops the state in memory and signs in again
// to see what comes back. SetUp logs in and builds the store and the profile service on the same
// client. SignIn loads the account through the store, and SaveAll has to succeed before
// GameContext::Reset, since unsaved changes would be lost with the context.
class SavedAccountTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(LogIn(), RC::OK);
    link_ = std::make_unique<WebAPIAccountStore>(*api_);
    profiles_ = std::make_unique<WebAPIProfileService>(*api_);
    ProfileService::SetCurrent(profiles_.get());
    GameContext::Reset();
  }
  void TearDown() override {
    // SetCurrent was given a plain pointer, so it is cleared before profiles_ destroys the
    // service.
    ProfileService::SetCurrent(nullptr);
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    link_.reset();
    profiles_.reset();
    ClientTest::TearDown();
  }
  // As the sign-in flow does it: registered as "Account", loaded, then persisted. Without
  // keepTemplates the sandbox starts empty.
  std::shared_ptr<Account> SignIn(bool keepTemplates = false) {
    if (!keepTemplates) Sandbox::Instance()->ClearForTests();
    return LoadSignedInAccount(*link_);
  }
  // Saved means that the change log is empty and no batch is still out. An empty log alone would
  // not do, and an account without a change log never counts as saved.
  bool SaveAll(Account& account) {
    return Drive([&] {
      account.Save(*link_);
      auto* log = account.ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    });
  }
  std::unique_ptr<WebAPIAccountStore> link_;
  std::unique_ptr<WebAPIProfileService> profiles_;
};

TEST_F(SavedAccountTest, BalancesPast32BitsAndTeamsComeBack) {
  auto account = SignIn();
  // 3e9 is above 2147483647, the largest signed 32-bit value.
  ASSERT_TRUE(GameData::UpdateWallet(std::string_view("GLD"), 3e9));
  HeroData::AddHeroToTeam("hero_101", 1, 1);
  HeroData::AddHeroToTeam("hero_105", 2, 3);
  HeroData::SaveTeamHero();
  HeroData::SetTeamSelect(2);
  // Kept as text, so the loaded teams can be compared character for character.
  std::string teams = std::dynamic_pointer_cast<Trait>(account->Get("Team"))->GetProperty<std::string>("TEAM");
  ASSERT_TRUE(SaveAll(*account));

  GameContext::Reset();
  auto again = SignIn();
  EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), 3000000000);
  // A 32-bit float cannot hold 3000000001, so adding 1 also shows that the balance stays exact.
  ASSERT_TRUE(GameData::UpdateWallet(std::string_view("GLD"), 1));
  EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), 3000000001);

  ASSERT_TRUE(HeroData::TeamInit(again));
  EXPECT_EQ(Global::State().LastSelectTeamNumber, 2);
  EXPECT_EQ(std::dynamic_pointer_cast<Trait>(again->Get("Team"))->GetProperty<std::string>("TEAM"), teams);
  EXPECT_EQ(HeroData::GetHeroTeamJson(again, 2).dump(), R"({"3":"hero_105"})");
  HeroData::BuildTeamHero();
  EXPECT_EQ(HeroData::getIdFromTeamPos(1, 1), "hero_101");
  // The hero is stored under "3" but found with 1 after BuildTeamHero, so the second argument is
  // not the stored position.
  EXPECT_EQ(HeroData::getIdFromTeamPos(2, 1), "hero_105");
}

TEST_F(SavedAccountTest, AnOpenedChestStaysGoneAndItsRewardStays) {
  // The Lua environment is shared by the process, so it is reset before the content loads and
  // again at the end.
  Lua::Instance().env.ResetForTests();
  RegisterGameDataLuaExports();
  Sandbox::Instance()->ClearForTests();
  ContentRules rules;
  ASSERT_TRUE(rules.Load());
  // Loading the content put the chest templates in the sandbox, and ChestGrant needs them, so
  // signing in must not clear it.
  auto account = SignIn(true);
  GameData::ChestGrant("tbl_chest1", true);
  ASSERT_TRUE(SaveAll(*account));

  GameContext::Reset();
  account = SignIn(true);
  GameData::GetAllChest();
  ASSERT_EQ(GameData::OwnedChestDict().size(), 1u);
  // A copy, because the identifier is still needed after the context is reset.
  ChestInfo chest = GameData::OwnedChestDict()[0];
  EXPECT_EQ(chest.Id, "tbl_chest1");
  EXPECT_EQ(chest.WaitTime, "5");
  moxa::JSONNode granted = GameData::OpenChest(chest.Id, chest.Identifier);
  ASSERT_TRUE(granted.is_array());
  std::int64_t total = 0;
  for (const char* c : {"GLD", "DIA", "TokenTalent", "TokenSummonHero"}) total += GameData::GetWallet(c);
  ASSERT_GT(total, 0);
  ASSERT_TRUE(SaveAll(*account));

  GameContext::Reset();
  SignIn(true);
  GameData::GetAllChest();
  EXPECT_TRUE(GameData::OwnedChestDict().empty());
  EXPECT_FALSE(GameData::CheckExisting(chest.Identifier));
  std::int64_t after = 0;
  for (const char* c : {"GLD", "DIA", "TokenTalent", "TokenSummonHero"}) after += GameData::GetWallet(c);
  // An equal total shows that the reward was saved and also that it was not granted twice.
  EXPECT_EQ(after, total);
  rules.Unload();
  Lua::Instance().env.ResetForTests();
}

}  // namespace
}  // namespace moxa::test
