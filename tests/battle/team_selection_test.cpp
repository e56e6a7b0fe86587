// The elemental selection and the elemental team screen on the lobby, over a roster made for
// each case.
#include "battle/dungeon_list.h"
#include "battle/mission_link.h"
#include "battle/team_selection.h"
#include "engine/ui/graphic.h"
#include "tests/battle/screens_fixture.h"

namespace moxa::test {
namespace {

class TeamSelectionTest : public BattleScreensTest {
 protected:
  void SetUp() override {
    BattleScreensTest::SetUp();
    OpenBattle();
    for (const char* type : {"hero", "weapon", "guardian", "tower"})
      for (const auto& row : GameData::GetTraitKeywordMatchVal("TYPE", type))
        GameData::DeleteIdentifier(row["identifier"].get<std::string>());
    Open("DungeonList");
    ::DungeonList::Instance->CurrentSelectGameMode = GameMode::dungeon_element_fire;
  }
  // A new owned item of the kind, in account order after the others.
  std::string Own(const std::string& id, const char* type, int level = 1, int use = 0) {
    GameData::UpdateTrait(id, 1, level, type);
    std::string identifier = GameData::GetIdentifierFromId(id).value_or("");
    EXPECT_FALSE(identifier.empty()) << id;
    GameData::UpdateTrait(identifier, "USE", std::int64_t{use});
    GameData::UpdateTrait(identifier, "LV", std::int64_t{level});
    return identifier;
  }
  ::TeamSelection* OpenTeam() {
    Open("TeamSelection");
    return ::TeamSelection::Instance.Get();
  }
  static std::string Team(const char* key) { return GameData::GetTraitValue("dungeon_element_fire", key).value_or(""); }
};

TEST_F(TeamSelectionTest, AutomaticTeamTakesTheFirstRarestHeroTheLastGuardianAndTheFirstHighestTower) {
  Lua::Instance().env.DoString(R"(
    tbl_hero_base.hero_101.rarity = 'SS'
    tbl_guardian_base.guardian_water.elemental = 'fire'
    tbl_guardian_base.guardian_wind.elemental = 'fire'
  )",
                               "test");
  Own("hero_103", "hero");  // a fire axe of rarity N
  Own("hero_102", "hero");  // SS, first of the two SS swords
  Own("hero_101", "hero");  // SS as well
  Own("hero_106", "hero");  // a water gun: no fire hero for slot 2
  Own("weapon_sword_1", "weapon");
  Own("weapon_sword_2", "weapon");
  Own("guardian_wind", "guardian");  // three fire guardians
  Own("guardian_fire", "guardian");
  Own("guardian_water", "guardian");
  Own("tower_arrow", "tower", 3);
  Own("tower_cannon", "tower", 3);
  ::TeamSelection* screen = OpenTeam();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(Team("MaxLevel"), "1");  // a new team item
  log_.clear();
  screen->_BtnAutoEqu();
  EXPECT_EQ(Team("HeroPos1"), "hero_102");
  EXPECT_EQ(Team("WeaponPos1"), "weapon_sword_2");  // the last owned sword in table order
  EXPECT_EQ(Team("HeroPos2"), "");
  EXPECT_TRUE(Logged(::TeamSelection::kNoHeroLog));
  EXPECT_EQ(Team("Guardian"), "guardian_water");
  EXPECT_EQ(Team("Tower"), "tower_arrow");
  // The guardian matches the element, the heroes do not all.
  EXPECT_TRUE(screen->SameGuardianElementalImg->GetComponent<engine::ui::Button>()->interactable());
  EXPECT_FALSE(screen->SameHeroElementalImg->GetComponent<engine::ui::Button>()->interactable());
  EXPECT_EQ(screen->HeroLv[0]->text(), "Lv 1");
  EXPECT_EQ(screen->TowerLv->text(), "Lv 3");
}

TEST_F(TeamSelectionTest, AutomaticTeamWithNoHeroLeavesTheSlots) {
  Own("hero_105", "hero");  // water only
  ::TeamSelection* screen = OpenTeam();
  screen->SetTeamValue("HeroPos1", "hero_105");
  screen->_BtnAutoEqu();
  EXPECT_EQ(Team("HeroPos1"), "hero_105");
  EXPECT_EQ(Team("Guardian"), "");
  EXPECT_EQ(Team("Tower"), "");
}

TEST_F(TeamSelectionTest, AWeaponChoiceBringsTheFirstHeroInUseOfItsClass) {
  struct Case {
    int use109, use110;
    const char* hero;
  };
  const Case cases[] = {
      {0, 1, "hero_110"},  // the first in use in table order
      {1, 1, "hero_109"},
      {0, 0, "hero_111"},  // none in use: the slot keeps its hero
  };
  std::string h109 = Own("hero_109", "hero"), h110 = Own("hero_110", "hero"), h111 = Own("hero_111", "hero");
  Own("weapon_bow_1", "weapon");
  Own("weapon_staff_1", "weapon");
  ::TeamSelection* screen = OpenTeam();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hero);
    GameData::UpdateTrait(h109, "USE", std::int64_t{c.use109});
    GameData::UpdateTrait(h110, "USE", std::int64_t{c.use110});
    screen->SetTeamValue("HeroPos3", "hero_111");
    screen->_BtnWeapon(3);
    Frames(1);
    // Slot 3 lists its two classes.
    ASSERT_EQ(screen->SelectionContentLayer->childCount(), 2);
    auto* bow = screen->SelectionContentLayer->Find("weapon_bow_1")->GetComponent<::TeamSelectionObj>();
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(bow->PosName, "WeaponPos3");
    bow->_BtnUse();
    EXPECT_EQ(Team("WeaponPos3"), "weapon_bow_1");
    EXPECT_EQ(Team("HeroPos3"), c.hero);
    EXPECT_FALSE(screen->SelectionLayer->activeSelf());
  }
  // The list marks what the team uses.
  screen->_BtnWeapon(3);
  Frames(1);
  EXPECT_TRUE(
      screen->SelectionContentLayer->Find("weapon_bow_1")->GetComponent<::TeamSelectionObj>()->Use->activeSelf());
  EXPECT_FALSE(
      screen->SelectionContentLayer->Find("weapon_staff_1")->GetComponent<::TeamSelectionObj>()->Use->activeSelf());
  // A hero slot lists the heroes of its hero's class; no load type lists nothing.
  screen->_BtnHero(3);
  Frames(1);
  EXPECT_EQ(screen->SelectionContentLayer->childCount(), 1);  // the staff of hero_111
  screen->SetTeamValue("HeroPos3", "hero_109");
  screen->_BtnHero(3);
  Frames(1);
  EXPECT_EQ(screen->SelectionContentLayer->childCount(), 2);  // the two bows
  screen->LoadType.clear();
  log_.clear();
  screen->ShowSelectionLayer();
  EXPECT_EQ(screen->SelectionContentLayer->childCount(), 0);
  EXPECT_TRUE(Logged(::TeamSelection::kEmptyLoadType));
}

TEST_F(TeamSelectionTest, ElementButtonsFollowTheTicketsAndStartFightsAtTheTeamLevel) {
  SetWallet("TokenDungeonTicketElementalFire", 0);
  engine::GameObject* selection = Open("ElementalSelection");
  RunSeconds(0.1);
  auto* s = selection->GetComponent<::ElementalSelection>();
  EXPECT_FALSE(s->BtnElementFire->interactable());
  s->_BtnClickFire();
  EXPECT_FALSE(::TeamSelection::Instance);
  SetWallet("TokenDungeonTicketElementalFire", 2);
  RunSeconds(0.6);
  EXPECT_TRUE(s->BtnElementFire->interactable());  // enabled again
  EXPECT_EQ(s->TokenDungeonTicketElementalFireTxt->text(), "2");
  ::DungeonList::Instance->CurrentSelectGameMode = GameMode::Normal;
  s->_BtnClickFire();
  Frames(2);
  ::TeamSelection* screen = ::TeamSelection::Instance.Get();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(::DungeonList::Instance->CurrentSelectGameMode, GameMode::dungeon_element_fire);
  EXPECT_EQ(screen->DungeonName, "dungeon_element_fire");
  GameData::UpdateTrait("dungeon_element_fire", "MaxLevel", std::int64_t{4});
  engine::Ref<::GameStart> old(::GameStart::Instance.Get());
  struct Mission : MissionLink::Presenter {
    void UpdateKillEnemy(int) override {}
    void SaveKillEnemyToServer() override { ++saves; }
    int saves = 0;
  };
  auto mission = std::make_shared<Mission>();
  MissionLink::Register(mission);
  screen->_BtnStart();
  screen->_BtnStart();
  MissionLink::Register(nullptr);
  EXPECT_EQ(mission->saves, 1) << "the mission stores its kills before the dungeon";
  auto& state = ::Global::State();
  EXPECT_TRUE(state.IsDungeonStart);
  EXPECT_EQ(LuaInt("stops"), 1);
  EXPECT_EQ(state.CurrentGameMode, GameMode::dungeon_element_fire);
  EXPECT_EQ(state.CurrentDungeonSelectLevel, 4);
  old->Lose();  // the old battle ends nothing now
  EXPECT_FALSE(old->isGameOver);
  RunSeconds(0.6);
  EXPECT_EQ(battles_, 2);
  EXPECT_TRUE(::TeamSelection::Instance);
  RunSeconds(0.5);
  EXPECT_FALSE(::TeamSelection::Instance);
  EXPECT_FALSE(::Lobby::Instance->CanvasTop->activeSelf());
  EXPECT_EQ(::GameStart::Instance->CurrentDungeonSelectLevel, 4);
  // The win pays level 4, records it and redraws the selection left under the battle.
  SetWallet("TokenDungeonTicketElementalFire", 1);
  ::GameStart::Instance->Win();
  EXPECT_EQ(GameData::GetWallet("TokenDungeonTicketElementalFire"), 0);
  EXPECT_EQ(s->TokenDungeonTicketElementalFireTxt->text(), "0");
  EXPECT_FALSE(s->BtnElementFire->interactable());
}

}  // namespace
}  // namespace moxa::test

namespace moxa::test {
namespace {

// The stage script's elemental parts on a stand-in battle table.
TEST_F(TeamSelectionTest, TheStageScriptReadsTheTeamItemSumsTheDamageAndRaisesTheLevel) {
  auto& env = Lua::Instance().env;
  env.DoString(R"(require("battle.stage"))", "test");
  ::Global::State().CurrentGameMode = GameMode::dungeon_element_fire;
  GameData::UpdateTrait("dungeon_element_fire", "HeroPos2", std::string_view("hero_105"));
  env.DoString(R"(
    g = { DungeonAttackTotal = 5, CurrentDungeonSelectLevel = 9 }
    st = { heroes = {} }
    made = {}
    read = StageDungeon.ReadTeam(g, st, function(_, id) made[#made + 1] = id return { id = id } end)
    StageDungeon.Damage(g, { side = "hero" }, 12.5)
    StageDungeon.Damage(g, { side = "monster" }, 40)
    StageDungeon.WaveCleared(g)
    first = g.CurrentDungeonSelectLevel
    StageDungeon.WaveCleared(g)
    firstMade, madeCount, total, level = made[1], #made, g.DungeonAttackTotal, g.CurrentDungeonSelectLevel
  )",
               "test");
  EXPECT_TRUE(env.GetGlobal("read").AsBoolean());
  EXPECT_EQ(env.GetGlobal("firstMade").As<std::string>(), "hero_105");
  EXPECT_EQ(LuaInt("madeCount"), 1);
  EXPECT_EQ(LuaInt("total"), 12);
  EXPECT_EQ(LuaInt("first"), 10);
  EXPECT_EQ(LuaInt("level"), 10);  // the table's last level
  ::Global::State().CurrentGameMode = GameMode::dungeon_gld;
  env.DoString("other = StageDungeon.ReadTeam(g, st, nil)", "test");
  EXPECT_FALSE(env.GetGlobal("other").AsBoolean());
}

}  // namespace
}  // namespace moxa::test
