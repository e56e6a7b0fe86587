// The five hero teams of the account item "Team" and their in-memory copy, the battle team,
// and hero positions from the weapons in use.
#include "engine/log.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// "TEAM" with every position; the given ones filled.
std::string Teams(const std::map<std::string, std::string>& filled) {
  JSONNode all = JSONNode::object();
  // All 25 keys from "1-1" to "5-5" are written even when empty, because the tests compare the
  // stored text as a whole.
  for (int t = 1; t <= 5; ++t)
    for (int p = 1; p <= 5; ++p) {
      std::string key = std::to_string(t) + "-" + std::to_string(p);
      all[key] = filled.count(key) ? filled.at(key) : "";
    }
  return all.dump();
}

// Adds to the account fixture a way to store an item "Team", so that each test can choose what is
// saved before HeroData loads it.
class TeamsTest : public AccountTest {
 protected:
  // Returns the inserted item so a test can read "TEAM" again after a save. With select at 0 the
  // property "TEAM_SELECT" is not set at all.
  std::shared_ptr<Trait> StoreTeams(const std::map<std::string, std::string>& filled, int select = 0) {
    auto team = std::make_shared<Trait>();
    team->SetIdentifier(std::string("Team"));
    team->SetProperty("TEAM", Teams(filled));
    if (select) team->SetProperty("TEAM_SELECT", select);
    // Goes into whatever account_ points to now, so a test that changes accounts must reassign
    // account_ first.
    account_->Insert(team);
    return team;
  }
};

TEST_F(TeamsTest, StoredTeamsReadAndMoveUp) {
  StoreTeams({{"1-1", "h_sword"}, {"1-3", "h_bow"}, {"2-5", "h_axe"}});
  // Reading the stored item keeps the gap at position 2 and leaves out empty positions; only the
  // in-memory copy moves heroes up.
  EXPECT_EQ(HeroData::GetHeroTeamJson(account_, 1).dump(), R"({"1":"h_sword","3":"h_bow"})");
  EXPECT_EQ(HeroData::GetHeroTeamJson(account_, 3).dump(), "{}");
  HeroData::BuildTeamHero();
  EXPECT_EQ(HeroData::getIdFromTeamPos(1, 1), "h_sword");
  // h_bow was stored at 1-3 and h_axe at 2-5; closing the gaps puts them at 1-2 and 2-1.
  EXPECT_EQ(HeroData::getIdFromTeamPos(1, 2), "h_bow");
  EXPECT_EQ(HeroData::getIdFromTeamPos(2, 1), "h_axe");
  LogCapture log;
  // Team 1 has two heroes after moving up, so its old third position is now empty and asking for
  // it logs an error.
  EXPECT_EQ(HeroData::getIdFromTeamPos(1, 3), "");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "找不到資料 getIdFromTeamPos, Team: 1, Pos: 3"));
}

TEST_F(TeamsTest, AFirstSaveKeepsTheStoredTeams) {
  auto team = StoreTeams({{"1-1", "h_sword"}, {"1-3", "h_bow"}, {"2-5", "h_axe"}});
  // No load before: the save loads first, so nothing is written over with "".
  HeroData::SaveTeamHero();
  EXPECT_EQ(team->GetProperty<std::string>("TEAM"), Teams({{"1-1", "h_sword"}, {"1-2", "h_bow"}, {"2-1", "h_axe"}}));
  // Spelled out in full to fix the exact text and key order without relying on the Teams helper.
  EXPECT_EQ(team->GetProperty<std::string>("TEAM"),
            R"({"1-1":"h_sword","1-2":"h_bow","1-3":"","1-4":"","1-5":"","2-1":"h_axe","2-2":"","2-3":"",)"
            R"("2-4":"","2-5":"","3-1":"","3-2":"","3-3":"","3-4":"","3-5":"","4-1":"","4-2":"","4-3":"",)"
            R"("4-4":"","4-5":"","5-1":"","5-2":"","5-3":"","5-4":"","5-5":""})");

  // A first edit in a new context loads as well.
  GameContext::Reset();
  // The arguments are hero, team and position. h_axe already stands at 2-1 and stays there, so one
  // hero may be in several teams.
  HeroData::AddHeroToTeam("h_axe", 3, 1);
  // Takes out h_bow, which the save above had moved to 1-2.
  HeroData::removeHeroFromTeam(1, 2);
  HeroData::SaveTeamHero();
  EXPECT_EQ(team->GetProperty<std::string>("TEAM"), Teams({{"1-1", "h_sword"}, {"2-1", "h_axe"}, {"3-1", "h_axe"}}));
}

TEST_F(TeamsTest, AnEditLoadsTheTeamsOfTheAccountNowSignedIn) {
  StoreTeams({{"1-1", "h_sword"}});
  HeroData::BuildTeamHero();
  // Another account signs in: its own teams are loaded before the edit.
  auto next = std::make_shared<Account>();
  // Both accounts use the same sandbox name, so the old one leaves before the new one is inserted.
  Sandbox::Instance()->Delete(account_);
  Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), next);
  account_ = next;
  StoreTeams({{"1-1", "h_bow"}});
  // There is deliberately no BuildTeamHero call here: the edit itself must notice the new account.
  // With the old copy still in use, h_sword would be saved at 1-1 in place of h_bow.
  HeroData::AddHeroToTeam("h_axe", 1, 2);
  HeroData::SaveTeamHero();
  EXPECT_EQ(std::dynamic_pointer_cast<Trait>(next->Get("Team"))->GetProperty<std::string>("TEAM"),
            Teams({{"1-1", "h_bow"}, {"1-2", "h_axe"}}));
}

TEST_F(TeamsTest, TheBattleTeam) {
  StoreTeams({{"1-1", "h_sword"}, {"2-1", "h_axe"}}, 3);
  EXPECT_TRUE(HeroData::TeamInit(account_));
  // TeamInit carries the stored choice of 3 into Global.
  EXPECT_EQ(Global::State().LastSelectTeamNumber, 3);
  EXPECT_EQ(HeroData::GetLastSelectTeam(account_), 3);

  // The hero check follows the number in Global, not the stored choice.
  Global::State().LastSelectTeamNumber = 2;
  // h_axe is only in team 2 and h_sword only in team 1, so the stored choice of 3 would match
  // neither.
  EXPECT_TRUE(HeroData::isHeroInCurrentTeam("h_axe"));
  EXPECT_FALSE(HeroData::isHeroInCurrentTeam("h_sword"));
  // The check must not load the stored choice back over the number in Global.
  EXPECT_EQ(Global::State().LastSelectTeamNumber, 2);

  // Changes the stored choice and the number in Global together.
  HeroData::SetTeamSelect(4);
  EXPECT_EQ(HeroData::GetLastSelectTeam(account_), 4);
  EXPECT_EQ(Global::State().LastSelectTeamNumber, 4);

  // Another player's account: no "Team" is made, and the own choice stays.
  auto other = std::make_shared<Account>();
  // A player id of its own marks this account as somebody else's.
  other->Profile()->SetPID("pid-7");
  EXPECT_EQ(HeroData::TeamInit(other), nullptr);
  EXPECT_EQ(other->Get("Team"), nullptr);
  EXPECT_EQ(HeroData::GetHeroTeamJson(other, 1).dump(), "{}");
  EXPECT_EQ(Global::State().LastSelectTeamNumber, 4);
}

TEST_F(TeamsTest, HeroRecordsAndWeaponClasses) {
  auto bow = Own("h_bow", {{"TYPE", "hero"}, {"LV", 4}, {"QTY", 2}});
  // The item's name appears as HeroId, and TYPE is left out of the record.
  EXPECT_EQ(HeroData::GetHeroTraitDataJson(account_, "h_bow").dump(),
            R"({"Identifier":")" + *bow->Identifier() + R"(","HeroId":"h_bow","LV":4,"QTY":2})");
  EXPECT_EQ(HeroData::GetHeroTraitDataJson(account_, "h_sword").dump(), "{}");
  // Rows numbered in table order (h_axe, h_bow, h_sword).
  EXPECT_EQ(HeroData::GetHeroByWeapon("Bow").dump(), R"({"1":"h_bow"})");
  EXPECT_EQ(HeroData::GetHeroByWeapon("Gun").dump(), "{}");
}

TEST_F(TeamsTest, PositionsFromTheWeaponsInUse) {
  // The starting positions are wrong on purpose, with sword and axe both at 2, so each value
  // checked below has to come from the rebuild.
  auto sword = Own("h_sword", {{"TYPE", "hero"}, {"USE", 1}, {"POS", 2}});
  auto bow = Own("h_bow", {{"TYPE", "hero"}, {"USE", 1}, {"POS", 1}});
  auto axe = Own("h_axe", {{"TYPE", "hero"}, {"USE", 1}, {"POS", 2}});
  Own("w_sword", {{"TYPE", "weapon"}, {"USE", 1}});
  Own("w_bow", {{"TYPE", "weapon"}, {"USE", 1}});
  // Owned but not in use, so it must not count as a weapon for the positions.
  Own("w_bow2", {{"TYPE", "weapon"}, {"USE", 0}});
  HeroData::GetOwnedHero();
  HeroData::RebuildHeroPos();
  EXPECT_EQ(sword->GetProperty<int>("POS"), 1);
  EXPECT_EQ(bow->GetProperty<int>("POS"), 3);
  // No weapon in use belongs to the axe hero, so its position falls to 0 although the hero itself
  // is still in use.
  EXPECT_EQ(axe->GetProperty<int>("POS"), 0);

  // Collects the heroes again, now that their positions have changed, before the lookups below.
  HeroData::GetOwnedHero();
  EXPECT_EQ(HeroData::GetUsedHeroByWeapon("Bow"), "h_bow");
  EXPECT_EQ(HeroData::GetUsedHeroByWeapon("Gun"), std::nullopt);
  EXPECT_EQ(HeroData::GetPosHero(3), "h_bow");
  // Two heroes stood at position 2 before the rebuild; now nobody does, which reads as nullopt.
  EXPECT_EQ(HeroData::GetPosHero(2), std::nullopt);
}

}  // namespace
}  // namespace moxa::test
