// The hero list through the UI driver on a real account: the copy-token rule, the level-up by
// wallet, using a hero, the class a requested slot opens on.
#include "engine/tween/tween.h"
#include "engine/ui/selectable.h"
#include "heroes/hero_list.h"
#include "heroes/purchase.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

// Checks the hero list by tapping its rows and buttons and then reading the traits, the wallet and
// the texts shown. Each test puts its heroes and balances on the account before it opens the
// screen, and selects the hero again when a trait was changed directly, so that the detail is
// drawn from the new value. Where a button is disabled or absent, the handler is called directly
// to show that it makes its own check.
class HeroListTest : public HeroScreensTest {
 protected:
  // Taps the hero's row in the list shown.
  void TapRow(const std::string& heroId) {
    engine::GameObject* content = engine::ui::Find(List("Scroll/Viewport/Content"));
    // A failed assertion here leaves only this helper. The calling test is marked as failed but
    // runs on.
    ASSERT_NE(content, nullptr);
    for (int i = 0; i < content->childCount(); ++i) {
      auto* row = content->GetChild(i)->GetComponent<HeroListObj>();
      if (row && row->HeroId == heroId) {
        // The row is matched by its HeroId and tapped by its path, so the selection goes through
        // the UI driver like a player's tap.
        ASSERT_TRUE(engine::ui::Tap(content->GetChild(i)->GetPath()));
        Frames(1);
        return;
      }
    }
    FAIL() << heroId << " has no row";
  }
  // Gives the ids in the order shown, so callers can check the sorting and the class filter
  // together. A missing list gives an empty result.
  std::vector<std::string> Rows() {
    std::vector<std::string> ids;
    engine::GameObject* content = engine::ui::Find(List("Scroll/Viewport/Content"));
    for (int i = 0; content && i < content->childCount(); ++i)
      if (auto* row = content->GetChild(i)->GetComponent<HeroListObj>()) ids.push_back(row->HeroId);
    return ids;
  }
};

// Skill copies: "tbl_hero_skillup" asks 2 copies for level 2 and 4 for level 3; the maximum
// ("HeroSkillMaxLevel") is 3.
TEST_F(HeroListTest, CopyTokenRisesOnlyBelowTheMaximumWithEnoughCopies) {
  struct Case {
    std::optional<int> level;  // nothing: the key is not set
    int qty;
    bool rises;
    int levelAfter, qtyAfter;
  } cases[] = {
      {1, 2, true, 2, 0},             // Q = T leaves no copies
      {1, 1, false, 1, 1},            // one copy short
      {std::nullopt, 3, true, 2, 1},  // no level yet counts as 1
      {2, 5, true, 3, 1},
      {2, 3, false, 2, 3},
      {3, 10, false, 3, 10},  // at the maximum
  };
  CopyToken rule = CopyToken::HeroSkill();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level.value_or(0) << " qty " << c.qty);
    std::vector<std::pair<std::string, std::int64_t>> props = {{"LV", 1}, {"QTY", c.qty}};
    // Without a level the key is left out altogether, which tests a missing trait and not a stored
    // 0.
    if (c.level) props.emplace_back("SKILL_LV", *c.level);
    std::string id = Own("hero_103", props);
    EXPECT_EQ(rule.CanRise(id), c.rises);
    // The general check in GameData must agree with the rule when given the rule's own table, key
    // and maximum.
    EXPECT_EQ(GameData::IsQtyUpgradeable(rule.levelTable(), rule.levelKey(), id, rule.MaxLevel()), c.rises);
    // Rise comes after both checks because it changes what they read: level 1 with 2 copies
    // becomes level 2 with none, which could not rise again.
    EXPECT_EQ(rule.Rise(id), c.rises);
    // Int gives -1 for a key that is not set, the value expected when a hero without a level is
    // refused.
    EXPECT_EQ(Int(id, "SKILL_LV"), c.rises || c.level ? c.levelAfter : -1);
    EXPECT_EQ(Int(id, "QTY"), c.qtyAfter);
    // Each case owns hero_103 afresh, so the level and copies of one case cannot reach the next.
    GameData::DeleteIdentifier(id);
  }
}

TEST_F(HeroListTest, SkillUpgradeByTappingAndTheMaximum) {
  std::string id = Own("hero_101", {{"LV", 1}, {"QTY", 2}, {"USE", 1}, {"POS", 1}});
  OpenHeroList();
  // Selecting a hero without a skill level writes 1 at once.
  EXPECT_EQ(Int(id, "SKILL_LV"), 1);
  EXPECT_EQ(engine::ui::GetText(List("Detail/QtySliderLayer/QtyCount")), "2/2");
  EXPECT_TRUE(engine::ui::IsActive(List("Detail/QtySliderLayer/QtyUpArrow")));

  ASSERT_TRUE(engine::ui::Tap(List("Detail/QtySliderLayer/BtnSkillUpgrade")));
  EXPECT_EQ(Int(id, "SKILL_LV"), 2);
  EXPECT_EQ(Int(id, "QTY"), 0);
  EXPECT_EQ(IngameCalls(), "main");
  EXPECT_EQ(BoxText(), GameData::GetTrans("upgrade_succeeded", "loca_system"));
  Frames(3);  // the list is rebuilt a moment later
  EXPECT_EQ(engine::ui::GetText(List("Detail/QtySliderLayer/QtyCount")), "0/4");
  EXPECT_FALSE(engine::ui::IsActive(List("Detail/QtySliderLayer/QtyUpArrow")));

  // The copies go away behind the screen's back: the button still shows ready, Rise refuses.
  GameData::UpdateTrait(id, "QTY", std::int64_t{4});
  // Selecting again draws the detail while 4 copies cover level 3. The drop to 3 is not followed
  // by another selection, so the screen and the account disagree when the button is tapped.
  HeroList::Instance->HeroSelectClick("hero_101");
  GameData::UpdateTrait(id, "QTY", std::int64_t{3});
  // The box from the first upgrade is still open and is closed before the next tap.
  MsgboxPanel::Instance->CloseMe();
  Frames(1);
  ASSERT_TRUE(engine::ui::Tap(List("Detail/QtySliderLayer/BtnSkillUpgrade")));
  EXPECT_EQ(Int(id, "SKILL_LV"), 2);
  EXPECT_EQ(Int(id, "QTY"), 3);

  GameData::UpdateTrait(id, "SKILL_LV", std::int64_t{3});
  HeroList::Instance->HeroSelectClick("hero_101");
  EXPECT_EQ(engine::ui::GetText(List("Detail/QtySliderLayer/QtyCount")), "Max");
  EXPECT_FALSE(engine::ui::IsActive(List("Detail/QtySliderLayer/QtyUpArrow")));
}

// "tbl_hero_lvup" asks 10 tokens for level 2 and 20 for level 3; "HeroMaxLevel" is 5. The
// Sword heroes pay in "TokenElementalFire".
TEST_F(HeroListTest, LevelUpByTappingPaysOnlyWhatTheBalanceCovers) {
  std::string id = Own("hero_101", {{"LV", 1}, {"QTY", 0}, {"USE", 1}, {"POS", 1}});
  // 15 covers the 10 for level 2 and leaves 5, short of the 20 for level 3, so one balance serves
  // both the paid and the refused tap.
  SetWallet("TokenElementalFire", 15);
  OpenHeroList();
  EXPECT_EQ(engine::ui::GetText(List("Detail/BtnUpgradeRequiredToken/Required")), "10");
  EXPECT_EQ(engine::ui::GetText(List("Tokens/Fire")), "15");
  ASSERT_TRUE(engine::ui::IsInteractable(List("Detail/BtnUpgrade")));

  ASSERT_TRUE(engine::ui::Tap(List("Detail/BtnUpgrade")));
  EXPECT_EQ(Int(id, "LV"), 2);
  EXPECT_EQ(GameData::GetWallet(std::string_view("TokenElementalFire")), 5);
  EXPECT_EQ(IngameCalls(), "main");
  EXPECT_EQ(engine::ui::GetText(List("Detail/BtnUpgradeRequiredToken/Required")), "20");
  EXPECT_FALSE(engine::ui::IsInteractable(List("Detail/BtnUpgrade")));

  // Short, with the button left enabled anyway: nothing changes.
  engine::ui::Find(List("Detail/BtnUpgrade"))->GetComponent<engine::ui::Button>()->SetInteractable(true);
  ASSERT_TRUE(engine::ui::Tap(List("Detail/BtnUpgrade")));
  EXPECT_EQ(Int(id, "LV"), 2);
  EXPECT_EQ(GameData::GetWallet(std::string_view("TokenElementalFire")), 5);
  // Still the one entry from the paid level-up: the refused tap reported nothing to the game
  // script.
  EXPECT_EQ(IngameCalls(), "main");

  // At the maximum: "Max", disabled, and a tap writes nothing.
  SetWallet("TokenElementalFire", 1000);
  GameData::UpdateTrait(id, "LV", std::int64_t{5});
  HeroList::Instance->HeroSelectClick("hero_101");
  EXPECT_EQ(engine::ui::GetText(List("Detail/BtnUpgradeRequiredToken/Required")), "Max");
  EXPECT_FALSE(engine::ui::IsInteractable(List("Detail/BtnUpgrade")));
  // The button is disabled, so the handler is called directly. The balance of 1000 leaves the
  // maximum level as the only reason to refuse.
  HeroList::Instance->_BtnHeroUpgrade();
  EXPECT_EQ(Int(id, "LV"), 5);
  EXPECT_EQ(GameData::GetWallet(std::string_view("TokenElementalFire")), 1000);
}

TEST_F(HeroListTest, PurchaseRefusesBadPricesAndShortBalancesWithoutWriting) {
  SetWallet("GLD", 100);
  int applied = 0;
  // The counter shows whether the purchase ran its callback: a refusal must neither apply the
  // goods nor touch the balance.
  auto apply = [&] { ++applied; };
  EXPECT_FALSE(Purchase("GLD", 0, apply));
  EXPECT_FALSE(Purchase("GLD", -5, apply));
  EXPECT_FALSE(Purchase("GLD", 101, apply));
  EXPECT_FALSE(Purchase("", 1, apply));
  EXPECT_EQ(applied, 0);
  EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), 100);
  // A price equal to the balance is accepted and leaves 0, while 101 above was one too many.
  EXPECT_TRUE(Purchase("GLD", 100, apply));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), 0);
}

TEST_F(HeroListTest, UsingAHeroClearsItsClassOnlyAndPositionsFollowTheWeapon) {
  std::string sword1 = Own("hero_101", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  std::string sword2 = Own("hero_102", {{"LV", 1}});
  std::string axe = Own("hero_104", {{"LV", 1}, {"USE", 1}});
  OwnItem("weapon_sword_1", "weapon", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  OpenHeroList();
  // hero_104 is owned and in use but not listed, because the list opens on a single class.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"hero_101", "hero_102"}));  // N before SS
  EXPECT_TRUE(engine::ui::IsActive(List("Detail/BtnUse")) == false);      // hero_101 is in use

  TapRow("hero_102");
  EXPECT_EQ(HeroList::CurrentSelectedId, "hero_102");
  ASSERT_TRUE(engine::ui::IsActive(List("Detail/BtnUse")));
  ASSERT_TRUE(engine::ui::Tap(List("Detail/BtnUse")));
  EXPECT_EQ(Int(sword2, "USE"), 1);
  EXPECT_EQ(Int(sword2, "POS"), 1);  // the Sword weapon holds slot 1
  EXPECT_EQ(Int(sword1, "USE"), 0);
  EXPECT_EQ(Int(sword1, "POS"), 0);
  EXPECT_EQ(Int(axe, "USE"), 1);  // another class keeps its hero
  EXPECT_EQ(Int(axe, "POS"), 0);
  EXPECT_EQ(IngameCalls(), "main");
}

TEST_F(HeroListTest, ARequestedSlotOpensOnTheClassOfItsHero) {
  Own("hero_108", {{"LV", 1}, {"USE", 1}, {"POS", 2}});  // a Spear hero in slot 2
  OpenHeroMain();
  // Set before the tab is tapped, because the list takes the requested slot as it opens.
  Global::State().Instance->defaultHeroTypeSelected = 2;
  ASSERT_TRUE(engine::ui::Tap(Main("Tabs/Hero")));
  Frames(3);
  EXPECT_EQ(engine::ui::IsOn(List("Classes/Btn_Spear")), true);
  EXPECT_EQ(engine::ui::IsOn(List("Classes/Btn_Gun")), false);
  // hero_107 was not granted here: the list shows the whole class, owned or not.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"hero_107", "hero_108"}));
  EXPECT_EQ(HeroList::CurrentSelectedId, "hero_108");
  // The request is used up by one opening, so a later opening is not sent to slot 2 again.
  EXPECT_EQ(Global::State().Instance->defaultHeroTypeSelected, 0);

  // Tapping a class shows it; All lists every class.
  ASSERT_TRUE(engine::ui::Tap(List("Classes/Btn_Staff")));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"hero_111", "hero_112"}));
  // No Staff hero is owned in this test, and hero_108 does not stay selected when its class is
  // left.
  EXPECT_TRUE(HeroList::CurrentSelectedId.empty());
  HeroList::Instance->_BtnHeroType_All();
  EXPECT_EQ(Rows().size(), 12u);
}

TEST_F(HeroListTest, FreeGrantsOnlyInTheDevelopmentEditor) {
  OpenHeroList();
  EXPECT_EQ(engine::ui::Find(List("Detail/BtnHeroBuyNow")), nullptr);
  HeroList::Instance->HeroSelectClick("hero_102");
  // Outside developer mode the button does not exist, so only a direct call can show that the
  // handler refuses as well.
  HeroList::Instance->_BtnHeroBuyNow();
  EXPECT_FALSE(HeroData::CheckHeroOwned("hero_102"));

  // The open list was built without the button, so it is closed and opened again once the mode has
  // changed.
  ASSERT_TRUE(engine::ui::Tap(Main("BtnCloseMe")));
  Frames(2);
  engine::Application::SetDeveloperMode(true);
  std::string owned = Own("hero_101", {{"LV", 4}, {"QTY", 2}, {"USE", 1}});
  OpenHeroList();
  ASSERT_NE(engine::ui::Find(List("Detail/BtnHeroBuyNow")), nullptr);
  TapRow("hero_102");
  ASSERT_TRUE(engine::ui::Tap(List("Detail/BtnHeroBuyNow")));
  EXPECT_TRUE(HeroData::CheckHeroOwned("hero_102"));
  MsgboxPanel::Instance->Confirm();
  Frames(1);
  TapRow("hero_101");
  ASSERT_TRUE(engine::ui::Tap(List("Detail/BtnHeroBuyNow")));
  // The grant was tapped on a hero already at level 4 with 2 copies, so a grant that started the
  // hero over would show in either value.
  EXPECT_EQ(Int(owned, "LV"), 4);  // an owned hero keeps its level
  EXPECT_EQ(Int(owned, "QTY"), 2);
}

}  // namespace
}  // namespace moxa::test

namespace moxa::test {
namespace {

TEST_F(HeroListTest, ScriptsReachTheHeroScreens) {
  SetWallet("GLD", 10);
  Own("hero_101", {{"LV", 1}, {"USE", 1}, {"POS", 1}});
  OpenHeroList();
  // The first purchase spends all 10 and the second finds 0. Both callbacks write the same Lua
  // global, so a final true proves that the first ran and the second did not.
  auto results = Lua::Instance().env.DoString(R"(
    local paid = CS.CopyToken.Purchase("GLD", 10, function() applied = true end)
    local short = CS.CopyToken.Purchase("GLD", 10, function() applied = false end)
    return paid, short, applied, CS.HeroList.Instance.HeroSelectClick ~= nil, CS.HeroList.CurrentSelectedId
  )",
                                              "test");
  // Stops the test before the indexing below if the script returned fewer values.
  ASSERT_EQ(results.size(), 5u);
  EXPECT_TRUE(results[0].As<bool>());
  EXPECT_FALSE(results[1].As<bool>());
  EXPECT_TRUE(results[2].As<bool>());
  EXPECT_TRUE(results[3].As<bool>());
  EXPECT_EQ(results[4].AsString(), "hero_101");
  EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), 0);
}

}  // namespace
}  // namespace moxa::test
