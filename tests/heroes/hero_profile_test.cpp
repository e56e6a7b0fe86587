// The hero profile panel and the hero tile through the UI driver on a real account: the level-up
// by gold and copies, the preview texts, an unowned hero, the free grant, the portrait, and
// input the content gets wrong.
#include "engine/scene.h"
#include "heroes/hero_list.h"
#include "heroes/hero_profile.h"
#include "tests/heroes/hero_screens_fixture.h"

namespace moxa::test {
namespace {

// Checks the profile panel by opening it for one hero at a time and comparing its texts and
// buttons with the account, before and after its handlers run. OpenPanel sets the scene the panel
// was opened from, which decides whether an upgrade is offered, and the other helpers read the
// open panel by path. A test that opens several panels closes each one and runs two frames first,
// so that the next lookup finds the new panel. Content faults are made by changing the Lua tables
// before the panel opens.
class HeroProfileTest : public HeroScreensTest {
 protected:
  static constexpr const char* kPanel = "CanvasTop/HeroProfile/Panel/";

  // The panel as the hero roster opens it (the scene "HeroMenu" loaded and opened last), or as
  // another screen does.
  void OpenPanel(const std::string& heroId, bool fromRoster = true) {
    std::string scene = fromRoster ? HeroProfile::kRosterScene : "Elsewhere";
    // Tests open the panel several times, so the scene is registered and loaded only when it is
    // not there yet.
    if (!rt().scenes().GetSceneByName(scene)) {
      rt().scenes().Register(scene, [](engine::Scene& s) { s.CreateRoot("Root"); });
      rt().scenes().LoadScene(scene, engine::LoadSceneMode::Additive);
      Frames(1);
    }
    // Set before the profile is loaded, because the panel compares it with the roster scene to
    // decide on the upgrade button.
    Global::State().LastOpenScene = scene;
    HeroData::LoadHeroProfile(heroId);
    Frames(2);
    ASSERT_NE(Profile(), nullptr) << heroId;
  }
  static std::string Panel(const std::string& rest) { return kPanel + rest; }
  // Looks the panel up on every call, since a pointer kept from an earlier opening would outlive
  // its panel. Gives null when no panel is open.
  HeroProfile* Profile() {
    auto* g = engine::ui::Find("CanvasTop/HeroProfile");
    return g ? g->GetComponent<HeroProfile>() : nullptr;
  }
  std::string Value(const std::string& stat, const std::string& which) {
    return engine::ui::GetText(Panel("Values/" + stat + "/" + which));
  }
};

// hero_101 is of rarity N: level L costs L * L * 100 gold and (L + 1) * 10 copies.
TEST_F(HeroProfileTest, LevelUpPaysGoldAndCopiesTogetherOrNothing) {
  // The cases sit on the limits. Level 1 needs 100 gold and 20 copies, so 99 or 19 is one short.
  // Level 2 needs 400 and 30, so 500 and 35 leave 100 and 5, while 29 copies are refused.
  struct Case {
    std::int64_t gold, qty;
    int level;
    bool rises;
  } cases[] = {
      {100, 20, 1, true}, {99, 20, 1, false}, {100, 19, 1, false}, {500, 35, 2, true}, {400, 29, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "gold " << c.gold << " qty " << c.qty << " level " << c.level);
    std::string id = Own("hero_101", {{"LV", c.level}, {"QTY", c.qty}});
    SetWallet("GLD", c.gold);
    // The quest count is not reset between cases, so each case compares with the value it started
    // from.
    std::int64_t quest = GameData::GetQuestValue(HeroProfile::kLevelQuest);
    OpenPanel("hero_101");
    int cost = c.level * c.level * 100, parts = (c.level + 1) * 10;
    EXPECT_EQ(engine::ui::GetText(Panel("UpgradeBtn/Cost")), std::to_string(cost));
    EXPECT_EQ(engine::ui::IsInteractable(Panel("UpgradeBtn")), c.rises);
    // The hint is for missing gold only: 99 gold with 20 copies shows it, 100 gold with 19 copies
    // does not.
    EXPECT_EQ(engine::ui::IsActive(Panel("UpgradeBtn/NotEnough")), c.qty >= parts && !c.rises);
    Profile()->_BtnUpgrade();  // also when the button is off: the handler checks again
    if (c.rises) {
      EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), c.gold - cost);
      EXPECT_EQ(Int(id, "QTY"), c.qty - parts);
      EXPECT_EQ(Int(id, "LV"), c.level + 1);
      EXPECT_EQ(GameData::GetQuestValue(HeroProfile::kLevelQuest), quest + 1);
      // Nothing in the loop takes the step back after a success, so the refused branch does not
      // check it.
      EXPECT_EQ(GameData::GetProfile<int>(GameData::kTutorialStepKey), 8);
      EXPECT_EQ(IngameCalls(), "main");
      EXPECT_EQ(BoxText(), GameData::GetTrans("succeeded", "loca_system"));
      EXPECT_EQ(engine::ui::GetText(Panel("BtnLvOutGame/Value")), std::to_string(c.level + 1));
    } else {
      EXPECT_EQ(BoxText(), GameData::GetTrans("insufficient_balance", "loca_system"));
      // Gold and copies are both checked in every refusal, because being short of one must not
      // spend the other.
      EXPECT_EQ(GameData::GetWallet(std::string_view("GLD")), c.gold);
      EXPECT_EQ(Int(id, "QTY"), c.qty);
      EXPECT_EQ(Int(id, "LV"), c.level);
      EXPECT_EQ(GameData::GetQuestValue(HeroProfile::kLevelQuest), quest);
      EXPECT_EQ(IngameCalls(), "");
    }
    MsgboxPanel::Instance->CloseMe();
    Profile()->_BtnCloseMe();
    Frames(2);
    GameData::DeleteIdentifier(id);
    HeroData::GetOwnedHero();
    // The call log is emptied so that a refused case after a paid one can expect no entries.
    Lua::Instance().env.DoString("ingame_calls = {}", "test");
  }
}

TEST_F(HeroProfileTest, AtTheMaximumOrFromAnotherScreenThereIsNoUpgrade) {
  // Level 5 is the maximum, and gold and copies are plentiful, so only the level can hide the
  // button.
  Own("hero_101", {{"LV", 5}, {"QTY", 999}});
  SetWallet("GLD", 1000000);
  OpenPanel("hero_101");
  EXPECT_FALSE(engine::ui::IsActive(Panel("UpgradeBtn")));
  // The tile shows "Max" and no arrow, and does not react to taps.
  EXPECT_EQ(engine::ui::GetText(Panel("IconLayer/HeroIcon/Qty")), "Max");
  EXPECT_FALSE(engine::ui::IsActive(Panel("IconLayer/HeroIcon/UpArrow")));
  EXPECT_FALSE(engine::ui::IsInteractable(Panel("IconLayer/HeroIcon")));
  Profile()->_BtnCloseMe();
  Frames(2);

  Own("hero_104", {{"LV", 1}, {"QTY", 999}});  // S: 30 copies for level 2
  // Opened from another scene, the panel hides the upgrade although the copies suffice, while the
  // tile still shows its arrow.
  OpenPanel("hero_104", false);
  EXPECT_FALSE(engine::ui::IsActive(Panel("UpgradeBtn")));
  EXPECT_EQ(engine::ui::GetText(Panel("IconLayer/HeroIcon/Qty")), "999/30");
  EXPECT_TRUE(engine::ui::IsActive(Panel("IconLayer/HeroIcon/UpArrow")));
}

TEST_F(HeroProfileTest, PreviewTextsFollowTheThreeLevels) {
  // The text is rounded to two decimals: 12.345678 gives "+12.35". A value that rounds to zero,
  // such as 0.004, gives no text, a gain carries a plus sign, and trailing zeros are dropped.
  struct Case {
    double extra;
    const char* shown;
  } cases[] = {{0, ""}, {-1.234, "-1.23"}, {0.004, ""}, {1.5, "+1.5"}, {12.345678, "+12.35"}};
  for (const auto& c : cases) EXPECT_EQ(HeroProfileValue::ExtraText(c.extra), c.shown) << c.extra;

  // Level 4 is one below the maximum, so the preview out of battle has a single step before it
  // returns.
  Own("hero_101", {{"LV", 4}, {"QTY", 0}});
  OpenPanel("hero_101");
  EXPECT_EQ(Value("ATK", "Value1"), "30");
  EXPECT_EQ(Value("HP", "Value1"), "300");
  EXPECT_EQ(Value("target", "Value1"), "最近的敵人");
  EXPECT_EQ(Value("target", "Value2"), "");
  EXPECT_EQ(Value("ATK", "Name"), GameData::GetTrans("ATK", "loca_system"));
  std::string atLevel4 = Value("ATK", "Value2");
  // The numbers are the level out of battle, the level in battle and the merge level, in that
  // order.
  EXPECT_EQ(atLevel4, HeroProfileValue::ExtraText(HeroData::GetExtraValue("hero_101", 4, 1, 1, "ATK")));

  std::vector<std::string> shown;
  // Five taps make a full round and end on level 1 again, which is why the merge check below still
  // passes 1 for the level in battle.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(engine::ui::Tap(Panel("BtnLvInGame")));
    shown.push_back(engine::ui::GetText(Panel("BtnLvInGame/Value")));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"2", "3", "4", "5", "1"}));
  ASSERT_TRUE(engine::ui::Tap(Panel("BtnMerge")));
  EXPECT_EQ(engine::ui::GetText(Panel("BtnMerge/Value")), "2");
  EXPECT_EQ(Value("ATK", "Value2"), HeroProfileValue::ExtraText(HeroData::GetExtraValue("hero_101", 4, 1, 2, "ATK")));
  // Out of battle the preview runs to "HeroMaxLevel" (5), then back to the hero's level.
  ASSERT_TRUE(engine::ui::Tap(Panel("BtnLvOutGame")));
  EXPECT_EQ(engine::ui::GetText(Panel("BtnLvOutGame/Value")), "5");
  ASSERT_TRUE(engine::ui::Tap(Panel("BtnLvOutGame")));
  EXPECT_EQ(engine::ui::GetText(Panel("BtnLvOutGame/Value")), "4");
}

TEST_F(HeroProfileTest, AnUnownedHeroAndTheTeamButton) {
  // Switched on before the panel opens, because the buy button is missing from the panel
  // otherwise.
  engine::Application::SetDeveloperMode(true);
  OpenPanel("hero_102");  // SS starts at level 2
  EXPECT_EQ(engine::ui::GetText(Panel("BtnLvOutGame/Value")), "2");
  EXPECT_EQ(engine::ui::GetText(Panel("HeroName")), GameData::GetHeroName("hero_102"));
  EXPECT_EQ(engine::ui::GetText(Panel("HeroDesc")), GameData::GetHeroName("brief_hero_102"));
  EXPECT_EQ(engine::ui::GetText(Panel("RarityBg/Rarity")), GameData::GetTrans("hero_SS", "loca_system"));
  EXPECT_EQ(engine::ui::GetSprite(Panel("PortraitBg/Portrait")), "hero_102_art");
  EXPECT_FALSE(engine::ui::IsInteractable(Panel("UpgradeBtn")));
  EXPECT_TRUE(engine::ui::IsActive(Panel("BuyBtn")));
  EXPECT_FALSE(engine::ui::IsActive(Panel("UseBtn")));
  EXPECT_TRUE(engine::ui::IsActive(Panel("IconLayer/HeroIcon/Unowned")));
  EXPECT_EQ(Global::State().LastSelectHeroId, "hero_102");
  Profile()->_BtnCloseMe();
  Frames(2);

  Own("hero_101", {{"LV", 1}});
  Own("hero_105", {{"LV", 1}});
  // The hero joins the team that is currently selected, the one the panel looks at when it decides
  // whether to offer the use button.
  HeroData::AddHeroToTeam("hero_101", Global::State().LastSelectTeamNumber, 1);
  HeroData::SaveTeamHero();
  OpenPanel("hero_101");
  EXPECT_FALSE(engine::ui::IsActive(Panel("UseBtn")));  // already in the team
  Profile()->_BtnCloseMe();
  Frames(2);
  OpenPanel("hero_105");
  EXPECT_TRUE(engine::ui::IsActive(Panel("UseBtn")));
  EXPECT_FALSE(engine::ui::IsActive(Panel("BuyBtn")));
}

TEST_F(HeroProfileTest, FreeGrantsOnlyInTheDevelopmentEditor) {
  OpenPanel("hero_102");
  EXPECT_EQ(engine::ui::Find(Panel("BuyBtn")), nullptr);
  EXPECT_EQ(engine::ui::Find(Panel("DevBuy")), nullptr);
  // There is no button to tap, so the handler is called directly and must refuse on its own.
  Profile()->_BtnBuy();
  EXPECT_FALSE(HeroData::CheckHeroOwned("hero_102"));
  Profile()->_BtnCloseMe();
  Frames(2);

  engine::Application::SetDeveloperMode(true);
  OpenPanel("hero_102");
  ASSERT_TRUE(engine::ui::Tap(Panel("BuyBtn")));
  EXPECT_TRUE(HeroData::CheckHeroOwned("hero_102"));
  MsgboxPanel::Instance->Confirm();
  Frames(1);
  EXPECT_FALSE(engine::ui::IsActive(Panel("BuyBtn")));  // the panel shows the hero owned now

  std::string id = HeroData::GetHeroInfo("hero_102").Identifier;
  // An SS hero starts at level 2, so level 4 makes a second grant that resets the hero visible.
  GameData::UpdateTrait(id, "LV", std::int64_t{4});
  ASSERT_TRUE(engine::ui::Tap(Panel("DevBuy")));
  EXPECT_EQ(Int(id, "LV"), 4);  // an owned hero keeps its level
  EXPECT_EQ(Int(id, "QTY"), 1);
}

TEST_F(HeroProfileTest, ThePortraitGoesToTheProfileAndThePublicProfile) {
  std::optional<bool> exported;
  // The optional tells an answer of false from no answer yet: Drive waits for the callback, and
  // the assertion after it checks the result.
  GameData::Export([&](bool ok) { exported = ok; });
  ASSERT_TRUE(Drive([&] { return exported.has_value(); }));
  ASSERT_TRUE(*exported);
  Own("hero_106", {{"LV", 1}});
  OpenPanel("hero_106");
  ASSERT_TRUE(engine::ui::Tap(Panel("BtnSetPortrait")));
  EXPECT_EQ(GameData::GetProfile<std::string>(HeroProfile::kPortraitKey), "hero_106");

  const std::string pid = WebAPI::Instance().PID().value_or("");
  std::optional<std::string> icon;
  // The public profile may follow the tap with a delay, so each round asks for it again until the
  // icon names hero_106. The inner Drive waits for the answer to that one request.
  ASSERT_TRUE(Drive([&] {
    if (!icon || icon->find("hero_106") == std::string::npos) {
      std::optional<std::string> got;
      GameData::GetAccountProfile(
          pid, [&](const GameData::Profile& p) { got = p.Icon.value_or(""); }, true);
      Drive([&] { return got.has_value(); });
      icon = got;
    }
    return icon && icon->find("hero_106") != std::string::npos;
  }));
  // The public icon is JSON text with the hero id in its "Icon" field, unlike the own profile,
  // which holds the bare id.
  JSONNode parsed = JSONNode::parse(*icon);
  EXPECT_EQ(parsed["Icon"], "hero_106");
}

TEST_F(HeroProfileTest, ContentFaultsAreLoggedAndThePanelStillOpens) {
  Lua::Instance().env.DoString(R"(
    loca_system.hero_target_json = { TW = "not json", EN = "not json" }
    tbl_hero_base.hero_101.show = "ATK"
    tbl_hero_base.t_odd = { id = "t_odd", Stackable = true, rarity = "Z9", weapon_type = "Sword",
                            show = { "target", "ATK" }, ATK = 5, target = 1 }
    tbl_odd_hero = { t_odd = tbl_hero_base.t_odd }
  )",
                               "test");
  // t_odd is a new row, so it is loaded from a table holding only that hero before a panel can
  // open on it.
  GameData::TraitLoad("tbl_odd_hero");
  OpenPanel("hero_101");
  ASSERT_NE(Profile(), nullptr);
  EXPECT_EQ(engine::ui::Find(Panel("Values"))->childCount(), 0);  // "show" is no array
  Profile()->_BtnCloseMe();
  Frames(2);

  OpenPanel("t_odd");  // no rarity, no "_art" sprite, a target text that is no JSON
  ASSERT_NE(Profile(), nullptr);
  EXPECT_EQ(Value("target", "Value1"), "");
  // One unreadable text leaves its own value empty, and the stats after it are still filled in.
  EXPECT_EQ(Value("ATK", "Value1"), "5");
  EXPECT_EQ(engine::ui::GetSprite(Panel("PortraitBg/Portrait")), "");
  EXPECT_FALSE(engine::ui::IsActive(Panel("UpgradeBtn")));  // no cost row: as at the maximum
  Profile()->_BtnCloseMe();
  Frames(2);

  // The hero list puts a hero of no known rarity first and opens.
  OpenHeroList();
  ASSERT_NE(HeroList::Instance.Get(), nullptr);
  engine::GameObject* content = engine::ui::Find(List("Scroll/Viewport/Content"));
  // Guards the access to the first row. Rows carry the hero id as their object name.
  ASSERT_GT(content->childCount(), 0);
  EXPECT_EQ(content->GetChild(0)->name, "t_odd");
}

}  // namespace
}  // namespace moxa::test
