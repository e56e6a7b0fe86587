// The automatic upgrade on a real account: levels bought with spare copies until the next one
// does not pay, the maximum shown as "Max", at most 100 levels a run, nothing to do, and a hero
// without a skill level.
#include "heroes/auto_upgrade.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

class AutoUpgradeTest : public HeroScreensTest {
 protected:
  static constexpr const char* kRows = "CanvasTop/AutoUpgrade/Panel/Scroll/Viewport/Content/";
  // The screen as the overview opens it; it runs on its first frame.
  void Run() {
    ASSERT_NE(Global::LoadPrefab(engine::Templates::Load("AutoUpgrade"), top_), nullptr);
    Frames(1);
  }
  void Close() {
    if (auto* screen = top_->GetComponentInChildren<AutoUpgrade>(true)) engine::DestroyImmediate(screen->gameObject());
  }
  static std::string Row(const std::string& identifier, const std::string& rest) {
    return kRows + identifier + "/" + rest;
  }
};

TEST_F(AutoUpgradeTest, EveryAffordableLevelIsBoughtUpToTheMaximum) {
  // Gear costs 2 copies for level 4, 3 for level 5, 6 for level 6; the maximum is 10.
  Lua::Instance().env.DoString(
      "tbl_gear_lvup[4].Token = 2 tbl_gear_lvup[5].Token = 3 tbl_gear_lvup[6].Token = 6 "
      "tbl_config.GearMaxLevel.value = 10",
      "test");
  std::string weapon = OwnItem("weapon_bow_1", "weapon", {{"LV", 3}, {"QTY", 10}});
  std::string tower = OwnItem("tower_arrow", "tower", {{"LV", 4}, {"QTY", 100}});  // "TowerMaxLevel" 5
  std::string hero = Own("hero_101", {{"LV", 1}, {"QTY", 2}});                     // no "SKILL_LV": 1
  std::string poor = OwnItem("helmet_1", "helmet", {{"LV", 2}, {"QTY", 2}});       // level 3 costs 3
  OpenHeroMain();
  ASSERT_TRUE(engine::ui::Tap(Main("ContentLayer/HeroOverview/BtnAutoUpgrade")));
  Frames(1);
  EXPECT_EQ(Int(weapon, "LV"), 5);
  EXPECT_EQ(Int(weapon, "QTY"), 5);
  EXPECT_EQ(engine::ui::GetText(Row(weapon, "Desc")), "3 > 5");
  EXPECT_FALSE(engine::ui::IsActive(Row(weapon, "HeroSkillTxt")));
  EXPECT_EQ(Int(tower, "LV"), 5);
  EXPECT_EQ(Int(tower, "QTY"), 96);  // level 5 costs 4
  EXPECT_EQ(engine::ui::GetText(Row(tower, "Desc")), "4 > Max");
  EXPECT_EQ(Int(hero, "SKILL_LV"), 2);
  EXPECT_EQ(Int(hero, "QTY"), 0);
  EXPECT_EQ(engine::ui::GetText(Row(hero, "Desc")), "1 > 2");
  EXPECT_TRUE(engine::ui::IsActive(Row(hero, "HeroSkillTxt")));
  EXPECT_EQ(Int(poor, "LV"), 2);
  EXPECT_EQ(engine::ui::Find(Row(poor, "")), nullptr);
  EXPECT_FALSE(engine::ui::IsActive("CanvasTop/AutoUpgrade/Panel/NoUpgradeFound"));
  EXPECT_EQ(IngameCalls(), "main");
  auto* screen = top_->GetComponentInChildren<AutoUpgrade>(true);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->TotalUpgrade, 3);
}

TEST_F(AutoUpgradeTest, AtMostAHundredLevelsARunAndTheRestNextRun) {
  Lua::Instance().env.DoString(
      "tbl_fairy_lvup = {} for l = 2, 400 do tbl_fairy_lvup[#tbl_fairy_lvup + 1] = { Level = l, Token = 1 } end "
      "tbl_config.FairyMaxLevel.value = 400",
      "test");
  std::string fairy = OwnItem("fairy_light", "fairy", {{"LV", 1}, {"QTY", 150}});
  Run();
  EXPECT_EQ(Int(fairy, "LV"), 101);
  EXPECT_EQ(Int(fairy, "QTY"), 50);
  Close();
  Run();
  EXPECT_EQ(Int(fairy, "LV"), 151);
  EXPECT_EQ(Int(fairy, "QTY"), 0);
  EXPECT_EQ(engine::ui::GetText(Row(fairy, "Desc")), "101 > 151");
}

TEST_F(AutoUpgradeTest, NothingAffordableShowsThePanelAndTellsNobody) {
  OwnItem("weapon_sword_1", "weapon", {{"LV", 1}, {"QTY", 1}});  // level 2 costs 2
  OwnItem("tower_cannon", "tower", {{"LV", 5}, {"QTY", 40}});    // at the maximum
  Run();
  EXPECT_TRUE(engine::ui::IsActive("CanvasTop/AutoUpgrade/Panel/NoUpgradeFound"));
  EXPECT_EQ(engine::ui::Find(kRows)->childCount(), 0);
  EXPECT_EQ(IngameCalls(), "");
}

}  // namespace
}  // namespace moxa::test
