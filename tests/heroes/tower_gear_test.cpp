// The tower and gear tabs through the UI driver on a real account: putting one in use, the
// copy-token upgrade and its maximum, the equip rule by kind, and the pair a slot opens on.
#include "engine/ui/selectable.h"
#include "heroes/copy_slider_row.h"
#include "heroes/gear_list.h"
#include "heroes/hero_main.h"
#include "heroes/tower_list.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

class TowerGearTest : public HeroScreensTest {
 protected:
  void SetUp() override {
    HeroScreensTest::SetUp();
    TowerList::CurrentSelectedId.clear();
    GearList::CurrentSelectedId.clear();
  }
  static std::string Tower(const std::string& rest) { return Main("ContentLayer/TowerList/" + rest); }
  static std::string Gear(const std::string& rest) { return Main("ContentLayer/GearList/" + rest); }
  void OpenTab(const char* tab) {
    OpenHeroMain();
    ASSERT_TRUE(engine::ui::Tap(Main(std::string("Tabs/") + tab)));
    Frames(2);
  }
  // Taps the row of the id under the rows' parent.
  void TapRow(const std::string& parent, const std::string& id) {
    ASSERT_NE(engine::ui::Find(parent + "/" + id), nullptr) << id;
    ASSERT_TRUE(engine::ui::Tap(parent + "/" + id));
    Frames(1);
  }
  bool Interactable(const std::string& path) { return engine::ui::IsInteractable(path); }
};

// "tbl_tower_lvup" asks 1 copy for level 2, 2 for level 3; "TowerMaxLevel" is 5.
TEST_F(TowerGearTest, ATowerInUseAndItsUpgradeUpToTheMaximum) {
  std::string arrow = OwnItem("tower_arrow", "tower", {{"LV", 1}, {"QTY", 1}, {"USE", 1}});
  std::string arrow2 = OwnItem("tower_arrow", "tower", {{"LV", 1}, {"USE", 1}});  // a second instance
  std::string cannon = OwnItem("tower_cannon", "tower", {{"QTY", 0}});            // no "LV" yet
  OpenTab("Tower");
  const std::string rows = Tower("Scroll/Viewport/Content");
  // The tower in use is selected on opening; the row without a level got level 1.
  EXPECT_EQ(TowerList::CurrentSelectedId, "tower_arrow");
  EXPECT_EQ(Int(cannon, "LV"), 1);
  EXPECT_EQ(engine::ui::GetText(rows + "/tower_arrow/QtySliderLayer/QtyCount"), "1/1");
  EXPECT_EQ(engine::ui::GetText(rows + "/tower_arrow/QtySliderLayer/QtyLv"), "Lv 1");
  EXPECT_TRUE(engine::ui::IsActive(rows + "/tower_arrow/QtySliderLayer/QtyUpArrow"));
  EXPECT_FALSE(engine::ui::IsActive(Tower("Detail/BtnUse")));
  EXPECT_EQ(engine::ui::GetText(Tower("Detail/NameTxt")), GameData::GetTrans("tower_arrow", "loca_tower_name"));
  EXPECT_EQ(engine::ui::GetText(Tower("Detail/OwnTitle1")), GameData::GetTrans("ATK", "loca_system"));
  EXPECT_FALSE(engine::ui::GetText(Tower("Detail/OwnTitle3")).empty());
  EXPECT_FALSE(engine::ui::GetText(Tower("Detail/UseValue3")).empty());

  // Q = T: the copies go, the level rises.
  ASSERT_TRUE(Interactable(Tower("Detail/BtnUpgrade")));
  ASSERT_TRUE(engine::ui::Tap(Tower("Detail/BtnUpgrade")));
  EXPECT_EQ(Int(arrow, "LV"), 2);
  EXPECT_EQ(Int(arrow, "QTY"), 0);
  EXPECT_EQ(BoxText(), GameData::GetTrans("upgrade_succeeded", "loca_system"));
  MsgboxPanel::Instance->CloseMe();
  Frames(1);

  // Using the cannon leaves it the only tower in use, whatever instance held "USE" before.
  TapRow(rows, "tower_cannon");
  ASSERT_TRUE(engine::ui::IsActive(Tower("Detail/BtnUse")));
  ASSERT_TRUE(engine::ui::Tap(Tower("Detail/BtnUse")));
  EXPECT_EQ(Int(cannon, "USE"), 1);
  EXPECT_EQ(Int(arrow, "USE"), 0);
  EXPECT_EQ(Int(arrow2, "USE"), 0);
  EXPECT_EQ(IngameCalls(), "main,main");

  // At the maximum: "Max", a disabled button, and the handler refuses.
  GameData::UpdateTrait(cannon, "LV", std::int64_t{5});
  GameData::UpdateTrait(cannon, "QTY", std::int64_t{50});
  TowerList::Instance->TowerListInit();
  Frames(1);
  EXPECT_EQ(engine::ui::GetText(rows + "/tower_cannon/QtySliderLayer/QtyCount"), "Max");
  EXPECT_FALSE(engine::ui::IsActive(rows + "/tower_cannon/QtySliderLayer/QtyUpArrow"));
  EXPECT_FALSE(Interactable(Tower("Detail/BtnUpgrade")));
  TowerList::Instance->_BtnUpgrade();
  EXPECT_EQ(Int(cannon, "LV"), 5);
  EXPECT_EQ(Int(cannon, "QTY"), 50);
}

TEST_F(TowerGearTest, UnownedTowersRefuseAndFreeGrantsNeedDeveloperMode) {
  OpenTab("Tower");
  EXPECT_FALSE(engine::ui::IsActive(Tower("Detail/BtnBuyNow")));
  // No tower owned, none in use: nothing is selected.
  EXPECT_EQ(TowerList::CurrentSelectedId, "");
  EXPECT_TRUE(engine::ui::IsActive(Tower("Scroll/Viewport/Content/tower_arrow/Locked")));
  TowerList::CurrentSelectedId = "tower_arrow";
  TowerList::Instance->_BtnUse();
  TowerList::Instance->_BtnBuyNow();
  EXPECT_FALSE(GameData::GetIdentifierFromId("tower_arrow").has_value());

  engine::Application::SetDeveloperMode(true);
  std::string cannon = OwnItem("tower_cannon", "tower", {{"LV", 3}, {"QTY", 2}});
  TowerList::CurrentSelectedId = "tower_cannon";
  TowerList::Instance->_BtnBuyNow();  // an owned tower keeps its level and copies
  EXPECT_EQ(Int(cannon, "LV"), 3);
  EXPECT_EQ(Int(cannon, "QTY"), 2);
  MsgboxPanel::Instance->CloseMe();
  TowerList::CurrentSelectedId = "tower_arrow";
  TowerList::Instance->_BtnBuyNow();
  auto arrow = GameData::GetIdentifierFromId("tower_arrow");
  ASSERT_TRUE(arrow.has_value());
  EXPECT_EQ(Int(*arrow, "LV"), 1);
  EXPECT_EQ(Int(*arrow, "QTY"), 1);
}

// A level row whose "Token" is no positive whole number is no row: the level counts as the
// maximum.
TEST_F(TowerGearTest, ALevelRowWithoutAPositiveCostIsTheMaximum) {
  std::string tower = OwnItem("tower_arrow", "tower", {{"LV", 1}, {"QTY", 9}});
  for (const char* token : {"0", "-2", "'x'"}) {
    SCOPED_TRACE(token);
    Lua::Instance().env.DoString(std::string("tbl_tower_lvup[1].Token = ") + token, "test");
    CopyToken rule = TowerList::Rule();
    EXPECT_FALSE(rule.CanRise(tower));
    EXPECT_FALSE(rule.Rise(tower));
    EXPECT_EQ(Int(tower, "QTY"), 9);
  }
}

// Slot 1 pairs Sword and Axe: equipping the Axe takes "USE" and "POS" from the Sword weapon,
// and the Axe's in-use hero takes the slot.
TEST_F(TowerGearTest, EquippingAWeaponMovesTheSlotAndItsHero) {
  std::string sword = OwnItem("weapon_sword_1", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  std::string sword2 = OwnItem("weapon_sword_2", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  std::string axe = OwnItem("weapon_axe_1", "weapon", {{"LV", 1}, {"QTY", 2}});
  std::string gun = OwnItem("weapon_gun_1", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 2}});
  std::string swordHero = Own("hero_101", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  std::string axeHero = Own("hero_103", {{"LV", 1}, {"USE", 1}});
  OpenTab("Gear");
  EXPECT_TRUE(engine::ui::IsActive(Gear("Scroll/Viewport/Content/TwoCol")));
  EXPECT_FALSE(engine::ui::IsActive(Gear("Scroll/Viewport/Content/OneCol")));
  TapRow(Gear("Scroll/Viewport/Content/TwoCol/TwoColRightContent"), "weapon_axe_1");
  EXPECT_EQ(GearList::CurrentSelectedId, "weapon_axe_1");
  EXPECT_EQ(GearList::Instance->CurrentSelectedWeaponType, "Axe");
  ASSERT_TRUE(engine::ui::Tap(Gear("Detail/BtnUse")));
  EXPECT_EQ(Int(axe, "USE"), 1);
  EXPECT_EQ(Int(axe, "POS"), 1);
  for (const auto& s : {sword, sword2}) {
    EXPECT_EQ(Int(s, "USE"), 0);
    EXPECT_EQ(Int(s, "POS"), 0);
  }
  EXPECT_EQ(Int(gun, "USE"), 1);  // another slot's weapon stays
  EXPECT_EQ(Int(gun, "POS"), 2);
  EXPECT_EQ(Int(axeHero, "POS"), 1);
  EXPECT_EQ(Int(swordHero, "POS"), 0);
  EXPECT_EQ(IngameCalls(), "main");

  // Q = T on the gear rule: "tbl_gear_lvup" asks 2 copies for level 2.
  Frames(1);
  ASSERT_TRUE(engine::ui::Tap(Gear("Detail/BtnUpgrade")));
  EXPECT_EQ(Int(axe, "LV"), 2);
  EXPECT_EQ(Int(axe, "QTY"), 0);
}

// Helmets clear by the instances' "TYPE": every owned helmet, two instances of one id included.
TEST_F(TowerGearTest, EquippingAHelmetClearsEveryOwnedHelmet) {
  std::string a = OwnItem("helmet_1", "helmet", {{"LV", 1}, {"USE", 1}});
  std::string b = OwnItem("helmet_1", "helmet", {{"LV", 1}, {"USE", 1}});
  std::string c = OwnItem("helmet_2", "helmet", {{"LV", 1}});
  std::string armor = OwnItem("armor_1", "armor", {{"LV", 1}, {"USE", 1}});
  OpenTab("Gear");
  ASSERT_TRUE(engine::ui::Tap(Gear("Kinds/Btn_Helmet")));
  Frames(1);
  EXPECT_TRUE(engine::ui::IsActive(Gear("Scroll/Viewport/Content/OneCol")));
  EXPECT_EQ(GearList::CurrentSelectedId, "helmet_1");  // the piece in use
  TapRow(Gear("Scroll/Viewport/Content/OneCol"), "helmet_2");
  ASSERT_TRUE(engine::ui::Tap(Gear("Detail/BtnUse")));
  EXPECT_EQ(Int(c, "USE"), 1);
  EXPECT_EQ(Int(a, "USE"), 0);
  EXPECT_EQ(Int(b, "USE"), 0);
  EXPECT_EQ(Int(armor, "USE"), 1);
}

// The overview's slot buttons open the pair of the weapon in that slot, or a gear kind.
TEST_F(TowerGearTest, ARequestedSlotOpensItsPair) {
  OwnItem("weapon_spear_1", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 2}});
  struct Case {
    int weaponSlot, gearKind;
    bool oneCol;
    const char* left;  // the first class shown, or the kind
  } cases[] = {{2, 0, false, "Gun"}, {0, 3, true, "accessory"}, {3, 0, false, "Sword"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.left);
    Global::State().Instance->defaultWeaponTypeSelected = c.weaponSlot;
    Global::State().Instance->defaultGearTypeSelected = c.gearKind;
    OpenTab("Gear");
    ASSERT_NE(GearList::Instance.Get(), nullptr);
    EXPECT_EQ(GearList::Instance->isOneColType, c.oneCol);
    if (c.oneCol)
      EXPECT_EQ(GearList::Instance->ShownKind(), c.left);
    else
      EXPECT_EQ(Name(GearList::Instance->ShowThreeWeaponTypeFilter), c.left);
    EXPECT_EQ(Global::State().Instance->defaultWeaponTypeSelected, 0);
    HeroMain::Instance->_BtnCloseMe();
    Frames(1);
  }
}

}  // namespace
}  // namespace moxa::test
