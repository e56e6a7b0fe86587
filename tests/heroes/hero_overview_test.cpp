// The hero overview through the UI driver on a real account: auto-equip's choices, the slot
// buttons, the stat rows and the info popup.
#include "battle/game_start.h"
#include "heroes/hero_list.h"
#include "heroes/hero_overview.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

class HeroOverviewTest : public HeroScreensTest {
 protected:
  void SetUp() override {
    HeroScreensTest::SetUp();
    // Weapons and helmets of the rarities the choices turn on, added to the content's tables.
    Lua::Instance().env.DoString(R"(
      tbl_test_items = {}
      local function add(kind, id, rarity, weapon)
        local row = { id = id, Stackable = true, rarity = rarity, weapon_type = weapon }
        _G["tbl_" .. kind .. "_base"][id] = row
        tbl_test_items[id] = row
      end
      add("weapon", "t_sword_ss", "SS", "Sword")
      add("weapon", "t_axe_ss", "SS", "Axe")
      add("weapon", "t_bow_b1", "B1", "Bow")
      add("weapon", "t_staff_a1", "A1", "Staff")
      add("weapon", "t_gun_bad", "Z9", "Gun")
      add("helmet", "t_helmet_a", "S1")
      add("helmet", "t_helmet_b", "S1")
    )",
                                 "test");
    GameData::TraitLoad("tbl_test_items");
  }
  static std::string Overview(const std::string& rest) { return Main("ContentLayer/HeroOverview/" + rest); }
};

// Slot 1 pairs Sword and Axe. Equal weapons: the class with the rarer best hero wins, Sword on a
// tie; the other class's in-use hero keeps "USE" 1 and loses its "POS".
TEST_F(HeroOverviewTest, AutoEquipOnEqualWeaponsGoesByTheBestHero) {
  struct Case {
    const char* axeHero;
    bool axeWins;
  } cases[] = {{"hero_104", true}, {"hero_103", false}};  // S beats the Sword's N; N ties it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.axeHero);
    std::string sword = OwnItem("t_sword_ss", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
    std::string axe = OwnItem("t_axe_ss", "weapon", {{"LV", 1}});
    std::string swordHero = Own("hero_101", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
    std::string axeHero = Own(c.axeHero, {{"LV", 1}, {"USE", 1}});
    HeroOverview::CalcMaxEqu();
    const std::string& winW = c.axeWins ? axe : sword;
    const std::string& loseW = c.axeWins ? sword : axe;
    const std::string& winH = c.axeWins ? axeHero : swordHero;
    const std::string& loseH = c.axeWins ? swordHero : axeHero;
    EXPECT_EQ(Int(winW, "USE"), 1);
    EXPECT_EQ(Int(winW, "POS"), 1);
    EXPECT_EQ(Int(loseW, "USE"), 0);
    EXPECT_EQ(Int(loseW, "POS"), 0);
    EXPECT_EQ(Int(winH, "USE"), 1);
    EXPECT_EQ(Int(winH, "POS"), 1);
    EXPECT_EQ(Int(loseH, "USE"), 1);
    EXPECT_EQ(Int(loseH, "POS"), 0);
    EXPECT_EQ(IngameCalls(), "main");
    for (const auto& id : {sword, axe, swordHero, axeHero}) GameData::DeleteIdentifier(id);
    Lua::Instance().env.DoString("ingame_calls = {}", "test");
  }
}

TEST_F(HeroOverviewTest, AutoEquipTakesTheRarestAndTheFirstOfEquals) {
  std::string bow = OwnItem("t_bow_b1", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 3}});
  std::string staff = OwnItem("t_staff_a1", "weapon", {{"LV", 1}});
  std::string bowHero = Own("hero_110", {{"LV", 1}, {"USE", 1}, {"POS", 3}});
  std::string staffLow = Own("hero_111", {{"LV", 1}, {"USE", 1}});
  std::string staffHero = Own("hero_112", {{"LV", 1}});
  std::string gunBad = OwnItem("t_gun_bad", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 2}});
  std::string helmetLow = OwnItem("helmet_1", "helmet", {{"LV", 1}, {"USE", 1}});
  std::string helmetA = OwnItem("t_helmet_a", "helmet", {{"LV", 1}});
  std::string helmetB = OwnItem("t_helmet_b", "helmet", {{"LV", 1}});
  std::string arrow = OwnItem("tower_arrow", "tower", {{"LV", 3}});
  std::string cannon = OwnItem("tower_cannon", "tower", {{"LV", 3}, {"USE", 1}});

  HeroOverview::CalcMaxEqu();
  EXPECT_EQ(Int(staff, "USE"), 1);
  EXPECT_EQ(Int(staff, "POS"), 3);
  EXPECT_EQ(Int(bow, "USE"), 0);
  EXPECT_EQ(Int(staffHero, "USE"), 1);
  EXPECT_EQ(Int(staffHero, "POS"), 3);
  EXPECT_EQ(Int(staffLow, "USE"), 0);
  EXPECT_EQ(Int(bowHero, "USE"), 1);  // Bow heroes keep their "USE"
  EXPECT_EQ(Int(bowHero, "POS"), 0);
  // A weapon of no known rarity ranks 0 and is never chosen.
  EXPECT_EQ(Int(gunBad, "USE"), 0);
  EXPECT_EQ(Int(gunBad, "POS"), 0);
  EXPECT_EQ(Int(helmetA, "USE"), 1);
  EXPECT_EQ(Int(helmetB, "USE"), 0);
  EXPECT_EQ(Int(helmetLow, "USE"), 0);
  EXPECT_EQ(Int(arrow, "USE"), 1);
  EXPECT_EQ(Int(cannon, "USE"), 0);
}

// A running stage battle gives the total attack its script wrote.
TEST_F(HeroOverviewTest, TheTotalAttackIsTheStageBattlesOwn) {
  auto* battle = engine::GameObject::Create("GameStart")->AddComponent<GameStart>();
  GameStart::Instance = engine::Ref<GameStart>(battle);
  battle->TotalAtk = 1234;
  OpenHeroMain();
  EXPECT_EQ(engine::ui::GetText(Overview("TotalAtk/Value")), "1234");
  GameStart::Instance = {};
}

TEST_F(HeroOverviewTest, TheScreenShowsTheSlotsAndItsButtonsOpenTheTabs) {
  Own("hero_101", {{"LV", 3}, {"USE", 1}, {"POS", 1}});
  Own("hero_108", {{"LV", 1}, {"USE", 1}, {"POS", 2}});
  OwnItem("helmet_2", "helmet", {{"LV", 2}, {"USE", 1}});
  GameData::UpdateTrait("train", "RHP", std::int64_t{3});
  GameData::UpdateTrait("train", "CRITACC", std::int64_t{5});
  OpenHeroMain();
  EXPECT_EQ(engine::ui::GetText(Overview("TotalAtk/Value")), "-");  // no stage battle runs
  EXPECT_EQ(engine::ui::GetSprite(Overview("Slot1/Hero")), "hero_101_art");
  EXPECT_EQ(engine::ui::GetText(Overview("Slot1/Hero/Lv")), "Lv 3");
  EXPECT_EQ(engine::ui::GetText(Overview("Slot1/Hero/Rarity")), "N");
  EXPECT_FALSE(engine::ui::IsActive(Overview("Slot3/Hero/Lv")));  // an empty slot hides its texts
  EXPECT_EQ(engine::ui::GetText(Overview("Gear/Helmet/Lv")), "Lv 2");
  EXPECT_FALSE(engine::ui::IsActive(Overview("Tower/Lv")));
  // Regeneration is an amount; the stats after it are rates.
  EXPECT_EQ(engine::ui::GetText(Overview("Stats/RHP/Value")), "6");
  EXPECT_EQ(engine::ui::GetText(Overview("Stats/CRITACC/Value")), "1%");
  EXPECT_EQ(engine::ui::GetText(Overview("Stats/RHP/Title")), GameData::GetTrans("RHP", "loca_system"));

  ASSERT_TRUE(engine::ui::Tap(Overview("BtnInfo")));
  EXPECT_EQ(engine::ui::GetText("CanvasTop/InfoPrefab/Panel/Content"),
            GameData::GetTrans("hero_overview_info", "loca_system"));
  ASSERT_TRUE(engine::ui::Tap("CanvasTop/InfoPrefab/Panel/BtnCloseMe"));
  Frames(2);
  EXPECT_EQ(engine::ui::Find("CanvasTop/InfoPrefab"), nullptr);

  ASSERT_TRUE(engine::ui::Tap(Overview("BtnAutoEqup")));
  EXPECT_EQ(BoxText(), GameData::GetTrans("succeeded", "loca_system"));
  MsgboxPanel::Instance->CloseMe();
  Frames(2);

  // The slot-2 hero button opens the hero list on that hero's class.
  ASSERT_TRUE(engine::ui::Tap(Overview("Slot2/Hero")));
  Frames(3);
  EXPECT_EQ(engine::ui::IsOn(Main("Tabs/Hero")), true);
  EXPECT_EQ(engine::ui::IsOn(Main("ContentLayer/HeroList/Classes/Btn_Spear")), true);
  EXPECT_EQ(HeroList::CurrentSelectedId, "hero_108");

  // The gear and tower tabs replace the list with their screens.
  ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Gear")));
  Frames(1);
  EXPECT_EQ(engine::ui::Find(Main("ContentLayer/HeroList")), nullptr);
  EXPECT_NE(engine::ui::Find(Main("ContentLayer/GearList")), nullptr);
  ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Tower")));
  Frames(1);
  EXPECT_NE(engine::ui::Find(Main("ContentLayer/TowerList")), nullptr);
  ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Overview")));
  Frames(1);
  EXPECT_NE(engine::ui::Find(Main("ContentLayer/HeroOverview")), nullptr);
  EXPECT_EQ(engine::ui::Find(Main("ContentLayer/HeroList")), nullptr);
}

TEST_F(HeroOverviewTest, AnInfoButtonWithoutAKeySaysSo) {
  OpenHeroMain();
  auto* info = engine::ui::Find(Overview("BtnInfo"))->GetComponent<Info>();
  info->KeyStr.clear();
  info->_BtnClickMe();
  EXPECT_EQ(BoxText(), Info::kNoKey);
  EXPECT_EQ(engine::ui::Find("CanvasTop/InfoPrefab"), nullptr);
}

}  // namespace
}  // namespace moxa::test
