// The dungeon menu and its level screen on the lobby, with the stage battle beside it.
#include "battle/dungeon_level.h"
#include "battle/dungeon_list.h"
#include "battle/mission_link.h"
#include "engine/ui/graphic.h"
#include "tests/battle/screens_fixture.h"

namespace moxa::test {
namespace {

// Drives the dungeon menu, its level screen and the stage battle together, from choosing a level
// through sweeping or starting it to the payout and the return to normal play. OpenLevels first
// writes the level table, tier, tickets and sweep item and then opens the screen, so each test
// states its own conditions. The tests open a battle before the screen, because a sweep or a start
// works on the running battle. A reload replaces the battle and removes the level screen, so both
// are fetched again through their Instance afterwards.
class DungeonTest : public BattleScreensTest {
 protected:
  // The gold dungeon of `rows` levels at that tier, three tickets and, when asked, the sweep item.
  ::DungeonLevel* OpenLevels(int rows, int tier, int tickets = 3, bool sweepItem = true) {
    // The Lua table is replaced as a whole on each call. Level i pays 100 * i, so level 3 is worth
    // 300 gold and level 5 is worth 500.
    Lua::Instance().env.DoString("tbl_dungeon_gld_base = {} for i = 1, " + std::to_string(rows) +
                                     " do tbl_dungeon_gld_base[i] = { token_reward = 100 * i } end",
                                 "test");
    // A negative tier leaves the tier stored in the profile as it is.
    if (tier >= 0) GameData::SetProfile("dungeon_gld_tier", tier);
    SetWallet("TokenDungeonTicketGld", tickets);
    // The item is added when it is absent, but passing false does not take away one the player
    // already has.
    if (sweepItem && !GameData::CheckExistingFromId(::DungeonLevel::kSweepItem))
      GameData::UpdateTrait(::DungeonLevel::kSweepItem, 1, 1, "shopitem");
    if (!::DungeonList::Instance) Open("DungeonList");
    ::DungeonList::Instance->CurrentSelectGameMode = GameMode::dungeon_gld;
    // The mode is set on the menu before this screen opens, standing in for a tap on the gold bar.
    Open("DungeonLevel");
    Frames(2);  // the rows start
    return ::DungeonLevel::Instance.Get();
  }
  // Rows are named after their level number. A level without a row gives null.
  static ::DungeonLevelBar* Row(::DungeonLevel* screen, int level) {
    engine::GameObject* row = screen->ContentLayer->Find(std::to_string(level));
    return row ? row->GetComponent<::DungeonLevelBar>() : nullptr;
  }
  static bool Playable(::DungeonLevelBar* row) {
    return !row->Disabled->activeSelf() && row->GetComponent<engine::ui::Toggle>()->interactable();
  }
};

TEST_F(DungeonTest, LevelRowsLocksAndSweepFollowTheTier) {
  struct Case {
    int rows, tier;
    int shown, chosen, lastPlayable;
  };
  // The list reaches 20 levels past the chosen one, capped by the table: 1 + 20 = 21, 5 + 20 = 25,
  // and 12 when there are just 12 rows. The chosen level is the finished tier, but at least 1, and
  // the level after the tier is the last playable one.
  const Case cases[] = {
      {100, 0, 21, 1, 1},
      {100, 5, 25, 5, 6},
      {12, 5, 12, 5, 6},
  };
  OpenBattle();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, tier " << c.tier);
    // The previous case's screen goes at once, so the rows read below are built from this case's
    // table and tier.
    if (auto* old = ::DungeonLevel::Instance.Get()) engine::DestroyImmediate(old->gameObject());
    ::DungeonLevel* screen = OpenLevels(c.rows, c.tier);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->ContentLayer->childCount(), c.shown);
    EXPECT_EQ(::Global::State().CurrentDungeonSelectLevel, c.chosen);
    EXPECT_EQ(::Global::State().CurrentDungeonFinishedTier, c.tier);
    EXPECT_EQ(screen->TokenTotal->text(), "3");
    EXPECT_TRUE(Enabled(screen->StartBtn));
    EXPECT_TRUE(Row(screen, c.chosen)->GetComponent<engine::ui::Toggle>()->isOn());
    EXPECT_EQ(Row(screen, 2)->TokenReward, 200);
    // The loop goes one level past the last playable one to include the first locked row: at tier
    // 5, levels 1 to 6 are playable and 7 is not.
    for (int level = 1; level <= std::min(c.shown, c.lastPlayable + 1); ++level)
      EXPECT_EQ(Playable(Row(screen, level)), level <= c.lastPlayable) << "level " << level;
    // Sweep only for cleared levels.
    for (int level = 1; level <= c.lastPlayable; ++level) {
      Row(screen, level)->_BtnClick();
      bool cleared = level <= c.tier;
      EXPECT_EQ(screen->SweepBtn->activeSelf(), cleared) << "level " << level;
      EXPECT_EQ(Enabled(screen->SweepBtn), cleared) << "level " << level;
    }
    // A locked level cannot be chosen.
    if (c.shown > c.lastPlayable) {
      Row(screen, c.lastPlayable + 1)->_BtnClick();
      // The loop above left the last playable level chosen, so the tap on the locked row must
      // leave that choice unchanged.
      EXPECT_EQ(::Global::State().CurrentDungeonSelectLevel, c.lastPlayable);
    }
  }
}

TEST_F(DungeonTest, NoTicketOrNoSweepItemDisablesTheButtons) {
  OpenBattle();
  ::DungeonLevel* screen = OpenLevels(10, 3, 0, false);
  EXPECT_FALSE(Enabled(screen->StartBtn));
  // Tier 3 makes the chosen level a cleared one, so it is not the level that keeps the sweep off
  // here.
  EXPECT_FALSE(Enabled(screen->SweepBtn));
  // Choosing a cleared level keeps the sweep off without a ticket.
  Row(screen, 2)->_BtnClick();
  EXPECT_FALSE(Enabled(screen->SweepBtn));
  // Called directly, past the disabled button: the method itself must refuse to start without a
  // ticket.
  screen->LoadGameStart();
  EXPECT_FALSE(::Global::State().IsDungeonStart);
  // A ticket but no sweep item: the shop hint.
  SetWallet("TokenDungeonTicketGld", 1);
  screen->UpdateTicket();
  EXPECT_TRUE(Enabled(screen->StartBtn));
  EXPECT_FALSE(Enabled(screen->SweepBtn));
  EXPECT_EQ(screen->BuyAtShop->text(), GameData::GetTrans("buy_at_shop", GameData::kSystemTexts));
  // Two empty texts would also pass the comparison above.
  EXPECT_FALSE(screen->BuyAtShop->text().empty());
}

TEST_F(DungeonTest, SweepTappedTwiceInOneFramePaysOnceAndRebuildsWithButtonsOff) {
  OpenBattle();
  ::DungeonLevel* screen = OpenLevels(10, 5, 1);
  auto gold = GameData::GetWallet("GLD");
  ASSERT_TRUE(Enabled(screen->SweepBtn));
  screen->_BtnSweep();
  screen->_BtnSweep();
  // Level 5 is chosen at tier 5 and pays 5 * 100 once. A second payment would show as 1000, or as
  // a ticket count below 0.
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 500);
  EXPECT_EQ(GameData::GetWallet("TokenDungeonTicketGld"), 0);
  EXPECT_EQ(battles_, 1);  // no battle is fought or reloaded
  RunSeconds(1.1);
  ASSERT_TRUE(::DungeonLevel::Instance);
  // The sweep rebuilds the screen, so it is reached through Instance here and not through the
  // earlier pointer.
  EXPECT_EQ(::DungeonLevel::Instance->TokenTotal->text(), "0");
  EXPECT_FALSE(Enabled(::DungeonLevel::Instance->StartBtn));
  EXPECT_FALSE(Enabled(::DungeonLevel::Instance->SweepBtn));
  // A sweep repeats a cleared level and leaves the tier alone.
  EXPECT_EQ(GameData::GetProfile<int>("dungeon_gld_tier"), 5);
}

TEST_F(DungeonTest, SweepWithoutABattleDoesNothing) {
  OpenBattle();
  ::DungeonLevel* screen = OpenLevels(10, 5, 1);
  ::Global::UnLoadScene(::GameStart::kScriptGlobal);
  Frames(2);
  ASSERT_FALSE(::GameStart::Instance);
  auto gold = GameData::GetWallet("GLD");
  screen->_BtnSweep();
  // Without a battle the tap must give up before it touches the wallet: neither the gold nor the
  // ticket changes.
  EXPECT_EQ(GameData::GetWallet("GLD"), gold);
  EXPECT_EQ(GameData::GetWallet("TokenDungeonTicketGld"), 1);
}

TEST_F(DungeonTest, StartStopsTheBattleReloadsOnceAndTheWinPaysThenNormal) {
  ::GameStart* before = OpenBattle();
  ::DungeonLevel* screen = OpenLevels(10, 2, 2);
  Row(screen, 3)->_BtnClick();
  // The reference turns false once the reload has destroyed the old battle, which a raw pointer
  // could not show.
  engine::Ref<::GameStart> old(before);
  struct Mission : MissionLink::Presenter {
    void UpdateKillEnemy(int) override {}
    void SaveKillEnemyToServer() override { ++saves; }
    int saves = 0;
  };
  auto mission = std::make_shared<Mission>();
  MissionLink::Register(mission);
  screen->_BtnStart();
  screen->_BtnStart();  // one start
  // The local shared pointer keeps the mission alive, so its count can still be read after it is
  // unregistered.
  MissionLink::Register(nullptr);
  EXPECT_EQ(mission->saves, 1) << "the mission stores its kills before the dungeon";
  auto& state = ::Global::State();
  EXPECT_TRUE(state.IsDungeonStart);
  EXPECT_EQ(state.CurrentGameMode, GameMode::dungeon_gld);
  EXPECT_EQ(LuaInt("stops"), 1);
  // The old battle ends nothing while the start is under way.
  old->Win();
  EXPECT_FALSE(old->isGameOver);
  // The blank scene must not load within 0.4 s of the start but must be there by 0.6 s. The
  // lobby's canvas stays visible during the wait.
  RunSeconds(0.4);
  EXPECT_EQ(blanks_, 0);
  EXPECT_TRUE(::Lobby::Instance->CanvasTop->activeSelf());
  RunSeconds(0.2);
  EXPECT_EQ(blanks_, 1);
  RunSeconds(0.5);  // the reload's own 0.5 s
  EXPECT_EQ(battles_, 2);
  EXPECT_FALSE(old);
  EXPECT_FALSE(::DungeonLevel::Instance);  // the reload removes the level screen
  EXPECT_FALSE(::Lobby::Instance->CanvasTop->activeSelf());
  ::GameStart* g = ::GameStart::Instance.Get();
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(state.IsDungeonStart);
  // The new battle has taken over the chosen level, and the start flag is already cleared.
  EXPECT_EQ(g->CurrentDungeonSelectLevel, 3);
  // The battle reports its waves and wins: level 3 pays, the tier rises, the next load is Normal.
  g->UpdateStage("2", 3);
  // In a dungeon the stage argument is a plain wave number, shown in the text and on the slider.
  EXPECT_EQ(g->CurrentStageTxt->text(), "Wave: 2");
  EXPECT_EQ(g->DungeonSlider->value(), 2);
  auto gold = GameData::GetWallet("GLD");
  g->Win();
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 300);
  EXPECT_EQ(GameData::GetWallet("TokenDungeonTicketGld"), 1);
  // Level 3 was the one just after tier 2, so winning it raises the tier to 3. The win also uses
  // one of the two tickets.
  EXPECT_EQ(GameData::GetProfile<int>("dungeon_gld_tier"), 3);
  EXPECT_EQ(state.CurrentGameMode, GameMode::Normal);
  RunSeconds(2.2);
  EXPECT_EQ(battles_, 3);
  EXPECT_EQ(::GameStart::Instance->DungeonSlider->gameObject()->activeSelf(), false);
}

TEST_F(DungeonTest, BarsShowTheirTicketsAndOpenTheirScreens) {
  OpenBattle();
  engine::GameObject* panel = Open("DungeonList");
  RunSeconds(0.1);
  auto* gld = panel->Find("Bars/dungeon_gld")->GetComponent<::DungeonBar>();
  auto* fire = panel->Find("Bars/dungeon_element_fire")->GetComponent<::DungeonBar>();
  auto* tower = panel->Find("Bars/dungeon_tower")->GetComponent<::DungeonBar>();
  EXPECT_EQ(gld->Title->text(), GameData::GetTrans("dungeon_gld", GameData::kSystemTexts));
  EXPECT_TRUE(gld->Token1->activeSelf());
  EXPECT_FALSE(gld->Token2->activeSelf());
  EXPECT_EQ(gld->TokenTxt->text(), std::to_string(GameData::GetWallet("TokenDungeonTicketGld")));
  // The fire bar's title comes from the "elemental_caves" text, whereas the gold bar uses its own
  // mode name as the key.
  EXPECT_EQ(fire->Title->text(), GameData::GetTrans("elemental_caves", GameData::kSystemTexts));
  EXPECT_TRUE(fire->Token2->activeSelf());
  EXPECT_FALSE(fire->Token1->activeSelf());
  EXPECT_EQ(fire->TokenTxt3->text(), "0");  // created with 0
  EXPECT_TRUE(account_->Get("Wallet"));
  EXPECT_TRUE(tower->StringLayer->activeSelf());
  EXPECT_FALSE(tower->Token1->activeSelf());
  gld->_BtnClick();
  Frames(2);
  EXPECT_EQ(::DungeonList::Instance->CurrentSelectGameMode, GameMode::dungeon_gld);
  EXPECT_EQ(OnCanvas("DungeonLevel"), 1);
  ASSERT_TRUE(::DungeonLevel::Instance);
  EXPECT_FALSE(::DungeonLevel::Instance->Title->text().empty());
  ::DungeonList::Instance->_BtnCloseMe();
  Frames(2);
  EXPECT_FALSE(::DungeonList::Instance);
}

TEST_F(DungeonTest, ADungeonDefeatShowsTheMenusLosePopup) {
  ::GameStart* g = OpenBattle();
  Open("DungeonList");
  ::DungeonList::Instance->LosePrefab =
      engine::ui::CreateUIObject("DungeonLose", ::DungeonList::Instance->gameObject());
  ::Global::State().CurrentGameMode = GameMode::dungeon_gld;
  // No frame runs between this call and the count, so the popup must be on the canvas when Lose
  // returns.
  g->Lose();
  int popups = 0;
  engine::GameObject* canvas = ::Lobby::Instance->CanvasTop.Get();
  // The direct children of the canvas are counted, which leaves out the template, as it sits under
  // the menu. The name is matched in part because an instance may carry more than the template's
  // name.
  for (int i = 0; i < canvas->childCount(); ++i)
    popups += canvas->GetChild(i)->name.find("DungeonLose") != std::string::npos ? 1 : 0;
  EXPECT_EQ(popups, 1);
}

}  // namespace
}  // namespace moxa::test
