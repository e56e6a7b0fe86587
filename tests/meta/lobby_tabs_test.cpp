// The lobby's bottom menu as the player taps it, against moxa-server on 127.0.0.1: the hero tab
// opens the hero page and over it the hero screen, the shop tab the shop menu, whose general
// tab opens the table shop; closing a screen switches its tab off, which closes its page too.
// The main page opens the advert collection.
#include "engine/ui/driver.h"
#include "engine/ui/selectable.h"
#include "gamedata/hero_data.h"
#include "heroes/hero_main.h"
#include "meta/shop.h"
#include "shell/lobby_menus.h"
#include "shell/tutorial_layer.h"
#include "tests/shell/lobby_fixture.h"

#include <string>

namespace moxa::test {
namespace {

class LobbyTabsTest : public LobbyTest {
 protected:
  static constexpr const char* kHeroTab = "CanvasTopDownFixed/MenuBar/UITabHeroMenu";
  static constexpr const char* kShopTab = "CanvasTopDownFixed/MenuBar/UITabShopMenu";

  void SetUp() override {
    LobbyTest::SetUp();
    if (HasFatalFailure()) return;
    // A new account, with its starting heroes; nobody taps its tutorial overlay away here.
    lobby_ = OpenLobby();
    ASSERT_TRUE(lobby_);
    ASSERT_TRUE(Drive([] { return OnCanvas("Tutorial_Newbie") == 1; }));
    for (auto* overlay = lobby_->CanvasTop->GetComponentInChildren<TutorialLayer>(); overlay;
         overlay = lobby_->CanvasTop->GetComponentInChildren<TutorialLayer>())
      engine::DestroyImmediate(overlay->gameObject());
    Frames(2);
  }
  // Whether exactly these screens of the tabs are open (each once) and the others are not.
  static bool Open(std::initializer_list<const char*> names) {
    for (const char* name : {"HeroMenu", "HeroMain", "ShopMenu", "Shop"}) {
      bool wanted = std::find_if(names.begin(), names.end(), [&](const char* n) { return std::string(n) == name; }) !=
                    names.end();
      if (OnCanvas(name) != (wanted ? 1 : 0)) return false;
    }
    return true;
  }
  // Screens closing through their hide animation are gone after it.
  bool Settled(std::initializer_list<const char*> names) {
    return Drive([&] { return Open(names); });
  }

  Lobby* lobby_ = nullptr;
};

TEST_F(LobbyTabsTest, TheHeroTabOpensThePageAndTheHeroScreenAndClosingTheScreenSwitchesItOff) {
  // The first owned hero in the current team.
  HeroData::GetOwnedHero();
  ASSERT_FALSE(HeroData::State().OwnedHero.empty());
  HeroData::AddHeroToTeam(HeroData::State().OwnedHero.begin()->first, ::Global::State().LastSelectTeamNumber, 1);
  HeroData::SaveTeamHero();
  // A screen already open on the top canvas closes when the hero page starts.
  ASSERT_TRUE(engine::ui::Tap(kShopTab));
  ASSERT_TRUE(Settled({"ShopMenu"}));
  lobby_->UITabHeroMenu->SetIsOn(true);  // the shop menu covers the bar, as a tap on a phone would not
  ASSERT_TRUE(Settled({"HeroMenu", "HeroMain"}));
  EXPECT_FALSE(lobby_->UITabShopMenu->isOn());
  ASSERT_TRUE(HeroMenu::Instance);
  ASSERT_TRUE(HeroMain::Instance);
  EXPECT_EQ(HeroMain::Instance->gameObject()->transform()->parent(), lobby_->CanvasTop->transform());
  // The overview is the hero screen's first tab.
  EXPECT_TRUE(Drive([] { return HeroMain::Instance->ContentLayer->childCount() == 1; }));

  // The page's tiles: every owned hero with its team mark, every other hero.
  const HeroMenu* page = HeroMenu::Instance.Get();
  const auto& owned = HeroData::State().OwnedHero;
  ASSERT_EQ(page->OwnedLayer->childCount(), static_cast<int>(owned.size()));
  EXPECT_EQ(page->UnownedLayer->childCount(), static_cast<int>(HeroData::State().UnownedHero.size()));
  EXPECT_GT(owned.size(), 0u);
  int i = 0, inTeam = 0;
  for (const auto& [id, info] : owned) {
    engine::GameObject* mark = page->OwnedLayer->GetChild(i++)->Find(HeroMenu::kInTeamMark);
    ASSERT_TRUE(mark) << id;
    EXPECT_EQ(mark->activeSelf(), HeroData::isHeroInCurrentTeam(id)) << id;
    inTeam += mark->activeSelf() ? 1 : 0;
  }
  EXPECT_GT(inTeam, 0);

  // The hero screen's close button: the tab goes off and the page closes with the screen.
  EXPECT_TRUE(engine::ui::Tap("CanvasTop/HeroMain/BtnCloseMe"));
  EXPECT_FALSE(lobby_->UITabHeroMenu->isOn());
  EXPECT_TRUE(Settled({}));

  // Again by the tab, and off by the tab.
  ASSERT_TRUE(engine::ui::Tap(kHeroTab));
  ASSERT_TRUE(Settled({"HeroMenu", "HeroMain"}));
  lobby_->UITabHeroMenu->SetIsOn(false);
  EXPECT_TRUE(Settled({}));
}

TEST_F(LobbyTabsTest, TheShopTabOpensTheMenuWhoseGeneralTabOpensTheTableShopAndItsCloseSwitchesTheTabOff) {
  ASSERT_TRUE(engine::ui::Tap(kShopTab));
  EXPECT_TRUE(lobby_->UITabShopMenu->isOn());
  ASSERT_TRUE(Settled({"ShopMenu"}));
  ASSERT_TRUE(engine::ui::Tap("CanvasTop/ShopMenu/Tabs/BtnGeneral"));
  ASSERT_TRUE(engine::ui::Tap("CanvasTop/ShopMenu/General/BtnTableShop"));
  ASSERT_TRUE(Settled({"Shop"}));  // a lobby panel: the menu made way
  Frames(30);                      // its opening
  ASSERT_TRUE(Shop::Instance());
  // The tab is still on: its close switches it off.
  EXPECT_TRUE(lobby_->UITabShopMenu->isOn());
  ASSERT_TRUE(engine::ui::Tap("CanvasTop/Shop/Tabs/CloseBtn"));
  EXPECT_FALSE(lobby_->UITabShopMenu->isOn());
  EXPECT_TRUE(Settled({}));

  // A table shop opened without its tab closes itself.
  ASSERT_TRUE(engine::ui::Tap(kShopTab));
  lobby_->UITabShopMenu->SetIsOn(false);
  ASSERT_TRUE(Settled({}));
  lobby_->Btn___LoadPrefab(engine::Templates::Load("Shop"));
  ASSERT_TRUE(Settled({"Shop"}));
  Frames(30);
  ASSERT_TRUE(engine::ui::Tap("CanvasTop/Shop/Tabs/CloseBtn"));
  EXPECT_TRUE(Settled({}));
}

TEST_F(LobbyTabsTest, TheMainPageOpensTheAdvertCollectionAndAScreenNotBuiltYetOpensNothing) {
  int children = lobby_->CanvasTop->childCount();
  EXPECT_TRUE(engine::ui::Tap("CanvasTop/MainMenu/View/BtnRank"));
  Frames(2);
  EXPECT_EQ(lobby_->CanvasTop->childCount(), children);
  EXPECT_TRUE(Logged("<MainMenu._BtnRank> there is no screen for it yet"));
  EXPECT_TRUE(engine::ui::Tap("CanvasTop/MainMenu/View/BtnAdCollect"));
  EXPECT_TRUE(Drive([] { return OnCanvas("AdCollect(Clone)") + OnCanvas("AdCollect") == 1; }));
}

TEST_F(LobbyTabsTest, TheHeaderStarOpensTheStarRewardTrack) {
  EXPECT_TRUE(engine::ui::Tap("CanvasTop/Header/BtnStarReward"));
  EXPECT_TRUE(Drive([] { return OnCanvas("StarReward") == 1; }));
}

}  // namespace
}  // namespace moxa::test
