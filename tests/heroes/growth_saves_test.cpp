// What the growth screens change is what a restarted client loads: an equip, a tower upgrade, a
// team placement and an automatic upgrade, saved, then a new client process signs in.
#include "heroes/auto_upgrade.h"
#include "heroes/gear_list.h"
#include "heroes/tower_list.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

// Takes one account through an equip, a tower upgrade, a team placement and an automatic upgrade
// in a single client run. The starting state is written straight to the traits and saved, and the
// changes then go through the screens. Only after the second save does a new process sign in, so
// the closing checks read loaded values.
class GrowthSavesTest : public HeroScreensTest {};

TEST_F(GrowthSavesTest, TheAccountIsAsLeftAfterARestart) {
  Global::State().isLandingLoaded = true;
  // The selected ids are static, so a selection from an earlier test in the same process would
  // carry over.
  TowerList::CurrentSelectedId.clear();
  GearList::CurrentSelectedId.clear();
  std::string sword = OwnItem("weapon_sword_1", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  std::string axe = OwnItem("weapon_axe_1", "weapon", {{"LV", 1}});
  std::string tower = OwnItem("tower_arrow", "tower", {{"LV", 1}, {"QTY", 1}, {"USE", 1}});
  std::string helmet = OwnItem("helmet_1", "helmet", {{"LV", 1}, {"QTY", 5}});  // levels 2 and 3 cost 2 and 3
  std::string swordHero = Own("hero_101", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  std::string axeHero = Own("hero_103", {{"LV", 1}, {"USE", 1}});
  Own("hero_105", {{"LV", 1}});
  auto team = HeroData::TeamInit(GameData::PlayerAccount());
  // Keys are team, then position: "1-2" is position 2 of team 1, read back below as key "2" of
  // team 1.
  team->SetProperty(HeroData::kTeamKey, std::string(R"({"1-1":"hero_101","1-2":"hero_103"})"));
  Global::State().LastSelectTeamNumber = 1;
  ASSERT_TRUE(SaveAll());

  // The equip and the tower upgrade.
  OpenHeroMain();
  ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Gear")));
  Frames(2);
  ASSERT_TRUE(
      engine::ui::Tap(Main("ContentLayer/GearList/Scroll/Viewport/Content/TwoCol/TwoColRightContent/weapon_axe_1")));
  ASSERT_TRUE(engine::ui::Tap(Main("ContentLayer/GearList/Detail/BtnUse")));
  ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Tower")));
  Frames(2);
  ASSERT_TRUE(engine::ui::Tap(Main("ContentLayer/TowerList/Detail/BtnUpgrade")));
  MsgboxPanel::Instance->CloseMe();
  // The placement: hero_105 on position 2.
  Global::State().LastSelectHeroId = "hero_105";
  Global::LoadPrefab(engine::Templates::Load("HeroReplace"), top_);
  Frames(3);
  ASSERT_TRUE(engine::ui::Tap(std::string(kTop) + "/HeroReplace/TeamGroupLayer/TeamGroup/TeamHeroLayer/hero_103"));
  // The automatic upgrade.
  Global::LoadPrefab(engine::Templates::Load("AutoUpgrade"), top_);
  Frames(1);
  // Checked before the save, so that a failed upgrade is not mistaken for a failed load. The 5
  // copies pay 2 and then 3, two levels in one pass.
  ASSERT_EQ(Int(helmet, "LV"), 3);
  ASSERT_TRUE(SaveAll());

  SignInAsNewProcess();
  EXPECT_EQ(Int(axe, "USE"), 1);
  EXPECT_EQ(Int(axe, "POS"), 1);
  EXPECT_EQ(Int(sword, "USE"), 0);
  EXPECT_EQ(Int(sword, "POS"), 0);
  // Sword and Axe share slot 1, so equipping the axe also moves the position between their heroes.
  EXPECT_EQ(Int(axeHero, "POS"), 1);
  EXPECT_EQ(Int(swordHero, "POS"), 0);
  EXPECT_EQ(Int(tower, "LV"), 2);
  EXPECT_EQ(Int(tower, "QTY"), 0);
  EXPECT_EQ(Int(helmet, "LV"), 3);
  EXPECT_EQ(Int(helmet, "QTY"), 0);
  JSONNode first = HeroData::GetHeroTeamJson(GameData::PlayerAccount(), 1);
  EXPECT_EQ(first.value("1", JSONNode()), JSONNode("hero_101"));
  EXPECT_EQ(first.value("2", JSONNode()), JSONNode("hero_105"));
}

}  // namespace
}  // namespace moxa::test
