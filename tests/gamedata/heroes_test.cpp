// The hero roster: the owned and unowned split and its order, starting levels, hero updates,
// costs and stat values, and a hero tile tapped headless opening the hero panel.
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/driver.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/hero_screens.h"
#include "gamedata/lobby_link.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/gamedata/link_recorders.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Adds hero growth and cost tables to the account fixture. The tests own heroes through Own or
// UpdateHero, have HeroData sort them into its owned and unowned maps, and read those maps through
// S.
class HeroesTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // The tables are told apart by the rarity in their name or column and by rows named "lv" plus
    // the level. The 9s are values that CostsAndStatValues must not find in its sums, because that
    // stat does not grow from that table.
    Define(R"(
      tbl_hero_base.h_sword.SPD = 4
      tbl_hero_levelup_N = { lv2 = { ATK = 1.5, HP = 2, SPD = 3 } }
      tbl_hero_ingame_levelup_N = { lv3 = { ATK = 0.5, HP = 9, SPD = 9 } }
      tbl_hero_ingame_merge_N = { lv1 = { ATK = 7, HP = 0.25, SPD = 9 } }
      tbl_hero_rarity_part = { lv1 = { N = 10, SS = 30 }, lv2 = { N = 20, SS = 60 } }
      tbl_hero_rarity_coin = { lv1 = { N = 100, SS = 300 } }
    )");
  }
  static const HeroData::Statics& S() { return HeroData::State(); }
};

TEST_F(HeroesTest, OwnedAndUnownedSplit) {
  Own("h_bow", {{"TYPE", "hero"}, {"LV", 5}, {"SKILL_LV", 2}, {"QTY", 7}, {"USE", 1}, {"POS", 3}});
  // A weapon in the same account must not enter the roster, so the owned map keeps a size of 1.
  Own("w_bow", {{"TYPE", "weapon"}});
  HeroData::GetOwnedHero();
  ASSERT_EQ(S().OwnedHero.size(), 1u);
  const HeroInfo& bow = S().OwnedHero.at("h_bow");
  EXPECT_TRUE(bow.Owned);
  EXPECT_EQ(bow.HeroId, "h_bow");
  EXPECT_EQ(bow.LV, 5);
  EXPECT_EQ(bow.SKILL_LV, 2);
  EXPECT_EQ(bow.QTY, 7);
  EXPECT_EQ(bow.USE, 1);
  EXPECT_EQ(bow.POS, 3);
  EXPECT_EQ(bow.WEAPON_TYPE, "Bow");
  EXPECT_EQ(bow.Rarity, "SS");

  // Three hero templates less the owned one leave two.
  ASSERT_EQ(S().UnownedHero.size(), 2u);
  const HeroInfo& sword = S().UnownedHero.at("h_sword");
  const HeroInfo& axe = S().UnownedHero.at("h_axe");
  EXPECT_FALSE(sword.Owned);
  EXPECT_EQ(sword.LV, 3);  // "HeroStartUpLv" of N
  EXPECT_EQ(axe.LV, 1);    // SSS has no entry
  EXPECT_EQ(sword.QTY + sword.USE + sword.POS + sword.SKILL_LV, 0);
  // Heroes that are not owned get an identifier too, and these two do not share one.
  EXPECT_EQ(sword.Identifier.size(), 36u);
  EXPECT_NE(sword.Identifier, axe.Identifier);

  // Ids order bytewise; a second instance of one template is left out and logged.
  Define(R"(tbl_hero_base.hero_10 = { id = "hero_10", rarity = "SS" } tbl_hero_base.hero_9 = { id = "hero_9" })");
  // Loading the table again adds the two new templates. Ids the sandbox already holds are refused,
  // so h_bow keeps its template.
  GameData::TraitLoad("tbl_hero_base");
  Own("h_bow", {{"TYPE", "hero"}, {"LV", 9}});
  LogCapture log;
  // The roster is built anew here, so bow, sword and axe, which refer into the old maps, are not
  // used from this point on.
  HeroData::GetOwnedHero();
  // Of two instances the first one counts: LV stays 5 and the 9 of the later one is ignored.
  EXPECT_EQ(S().OwnedHero.at("h_bow").LV, 5);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "h_bow is owned twice"));
  // "hero_10" comes before "hero_9" because '1' sorts below '9', and "h_" comes before "he"
  // because '_' sorts below 'e'.
  std::string order;
  for (const auto& [id, info] : S().UnownedHero) order += id + " ";
  EXPECT_EQ(order, "h_axe h_sword hero_10 hero_9 ");
  EXPECT_EQ(S().UnownedHero.at("hero_10").LV, 1);  // SS reads 0 there: level 1
}

// GetOwnedHero is not called here; the ownership check has to fill the roster itself before it can
// answer.
TEST_F(HeroesTest, RecordsAndOwnership) {
  Own("h_bow", {{"TYPE", "hero"}, {"LV", 5}});
  Global::State().NewAccountHerosCount = 1;
  // The empty roster is rebuilt first, because a new account starts with one hero.
  EXPECT_TRUE(HeroData::CheckHeroOwned("h_bow"));
  EXPECT_FALSE(HeroData::CheckHeroOwned("h_sword"));
  EXPECT_TRUE(HeroData::GetHeroInfo("h_bow").Owned);
  EXPECT_EQ(HeroData::GetHeroInfo("h_sword").LV, 3);
  // An unknown id gives a default HeroInfo and one error, so callers can recognise it by its empty
  // HeroId.
  LogCapture log;
  HeroInfo none = HeroData::GetHeroInfo("h_none");
  EXPECT_TRUE(none.HeroId.empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

TEST_F(HeroesTest, UpdateHero) {
  auto bow = Own("h_bow", {{"TYPE", "hero"}, {"LV", 5}, {"QTY", 2}, {"USE", 1}, {"POS", 3}});
  // QTY is added to (2 + 1 = 3) while LV is replaced (5 becomes 1). A -1 leaves USE and POS as
  // they were.
  HeroData::UpdateHero("h_bow", 1, 1, -1, -1);
  EXPECT_EQ(bow->GetProperty<int>("QTY"), 3);
  EXPECT_EQ(bow->GetProperty<int>("LV"), 1);
  EXPECT_EQ(bow->GetProperty<int>("USE"), 1);
  EXPECT_EQ(bow->GetProperty<int>("POS"), 3);
  // The third number is USE and the fourth is POS, both replaced by values of 0 or more.
  HeroData::UpdateHero("h_bow", 0, 0, 2, 1);
  EXPECT_EQ(bow->GetProperty<int>("USE"), 2);
  EXPECT_EQ(bow->GetProperty<int>("POS"), 1);

  // Not owned yet: made at its starting level with no parts, whatever was asked.
  HeroData::UpdateHero("h_sword", 5, 9, 1, 1);
  auto sword = account_->FindExisting("h_sword");
  ASSERT_TRUE(sword);
  EXPECT_EQ(sword->GetProperty<std::string>("TYPE"), "hero");
  EXPECT_EQ(sword->GetProperty<int>("QTY"), 0);
  EXPECT_EQ(sword->GetProperty<int>("LV"), 3);
  // A newly made hero starts with skill level 1, whereas its entry in the unowned map showed 0.
  EXPECT_EQ(sword->GetProperty<int>("SKILL_LV"), 1);
  EXPECT_EQ(sword->GetProperty<int>("USE") + sword->GetProperty<int>("POS"), 0);
  // The update rebuilt the roster, so the hero has moved from one map to the other without a call
  // to GetOwnedHero here.
  EXPECT_TRUE(S().OwnedHero.count("h_sword"));
  EXPECT_FALSE(S().UnownedHero.count("h_sword"));

  LogCapture log;
  // Taken before both bad calls to show that neither leaves a half-made object in the account.
  int objects = account_->Count();
  // An empty id ends the call before the roster is rebuilt, while an unknown id is logged and the
  // rebuild still runs. The check for no rebuild must stand between the two calls, because the
  // capture keeps collecting.
  HeroData::UpdateHero("", 1, 1, 1, 1);
  EXPECT_TRUE(log.Contains("AddHero ID空的"));
  EXPECT_FALSE(log.Contains("GetOwnedHero"));  // nothing rebuilt
  HeroData::UpdateHero("h_none", 1, 1, 1, 1);
  EXPECT_TRUE(log.Contains("無此模版資料 HeroId: h_none"));
  EXPECT_TRUE(log.Contains("GetOwnedHero"));
  EXPECT_EQ(account_->Count(), objects);
}

TEST_F(HeroesTest, CostsAndStatValues) {
  // The level picks the row and the hero's rarity the column: h_sword is N, so lv2 gives 20. h_axe
  // is SSS, which has no column, and costs 0.
  EXPECT_EQ(HeroData::GetHeroRarityPart("h_sword", 2), 20);
  EXPECT_EQ(HeroData::GetHeroRarityPart("h_bow", 1), 30);
  EXPECT_EQ(HeroData::GetHeroRarityCoin("h_bow", 1), 300);
  EXPECT_EQ(HeroData::GetHeroRarityPart("h_axe", 1), 0);

  // ATK grows with the in-battle level, HP with merges, SPD with neither.
  EXPECT_FLOAT_EQ(HeroData::GetExtraValue("h_sword", 2, 3, 1, "ATK"), 10 * 1.5f + 10 * 0.5f);
  EXPECT_FLOAT_EQ(HeroData::GetExtraValue("h_sword", 2, 3, 1, "HP"), 100 * 2 + 100 * 0.25f);
  EXPECT_FLOAT_EQ(HeroData::GetExtraValue("h_sword", 2, 3, 1, "SPD"), 4 * 3);
  LogCapture log;
  // Level 9 has no row: that share drops out with one error, and the in-battle share of 5 is still
  // returned.
  EXPECT_FLOAT_EQ(HeroData::GetExtraValue("h_sword", 9, 3, 1, "ATK"), 10 * 0.5f);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  EXPECT_FLOAT_EQ(HeroData::GetExtraValue("h_sword", 2, 3, 1, "MP"), 0);
}

// Stands in for the hero screens and notes which object was given which hero. The pointers are for
// comparing; the recorder does not own the objects.
class Recorder : public HeroScreens::Presenter {
 public:
  void SetTileHero(engine::GameObject* tile, const std::string& heroId) override { tiles.emplace_back(tile, heroId); }
  void SetPanelHero(engine::GameObject* panel, const std::string& heroId) override {
    panels.emplace_back(panel, heroId);
  }
  std::vector<std::pair<engine::GameObject*, std::string>> tiles, panels;
};

using Lobby = RecordingLobby;

TEST_F(HeroesTest, ATappedTileOpensTheHeroPanelOnTheLobbysTopCanvas) {
  auto recorder = std::make_shared<Recorder>();
  auto lobby = std::make_shared<Lobby>();
  HeroScreens::Register(recorder);
  LobbyLink::Register(lobby);

  // Tile and panel serve as prefabs. The two unique_ptrs own them to the end of the test, so they
  // outlive the copies made from them.
  auto tile = engine::GameObject::CreateDetached("HeroIcon", std::make_unique<engine::RectTransform>());
  engine::ui::RectOf(tile.get())->SetSizeDelta({200, 200});
  tile->AddComponent<engine::ui::Image>();
  tile->AddComponent<engine::ui::Button>();
  auto panel = engine::GameObject::CreateDetached("HeroProfile", std::make_unique<engine::RectTransform>());
  auto* global = engine::GameObject::Create("Global")->AddComponent<Global>();
  global->HeroIconPrefab = tile.get();
  global->HeroProfilePrefab = panel.get();

  auto* canvas = engine::ui::CreateUIObject("Canvas");
  canvas->AddComponent<engine::ui::Canvas>();
  auto* list = engine::ui::CreateUIObject("List", canvas);
  lobby->top = engine::ui::CreateUIObject("CanvasTop", canvas);
  // Opening a panel depends on the scene last opened having root objects, so the active scene is
  // named here before the tap.
  Global::State().LastOpenScene = rt().scenes().GetActiveScene()->name();

  // The returned object is a copy under list that keeps the prefab's name, which is how the tap
  // below finds it by path.
  engine::GameObject* made = HeroData::AddHeroIcon("h_bow", list);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->parent(), list);
  ASSERT_EQ(recorder->tiles.size(), 1u);
  EXPECT_EQ(recorder->tiles[0], std::make_pair(made, std::string("h_bow")));
  // One frame lets the new tile start before it is tapped.
  Frames(1);
  EXPECT_TRUE(engine::ui::Tap("Canvas/List/HeroIcon"));
  ASSERT_EQ(recorder->panels.size(), 1u);
  EXPECT_EQ(recorder->panels[0].second, "h_bow");
  EXPECT_EQ(recorder->panels[0].first->parent(), lobby->top);

  // Without root objects in the scene last opened, nothing opens.
  Global::State().LastOpenScene = "NotLoaded";
  // Called directly instead of by a tap, so the changed scene name is what stops the panel; the
  // count stays at 1.
  HeroData::LoadHeroProfile("h_bow");
  EXPECT_EQ(recorder->panels.size(), 1u);

  // This fixture has no TearDown of its own, so the two presenters are taken out here.
  HeroScreens::Register(nullptr);
  LobbyLink::Register(nullptr);
}

}  // namespace
}  // namespace moxa::test
