// The dungeon win: what a won (or swept) dungeon level pays, takes and records, read through
// the battle's link.
#include "engine/game_object.h"
#include "engine/log.h"
#include "gamedata/battle_link.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/reward_screens.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/gamedata/link_recorders.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Plays the battle side of the link: the win reads its level and its dungeon menu from these two
// fields, which a test fills before calling Win. An empty level means no stage battle, an empty
// menu means no dungeon menu.
class Battle : public BattleLink::Presenter {
 public:
  std::optional<int> CurrentDungeonSelectLevel() override { return level; }
  std::optional<BattleLink::DungeonMenu> DungeonList() override { return menu; }
  std::optional<int> level;
  std::optional<BattleLink::DungeonMenu> menu;
};

using Lobby = RecordingLobby;

// Joins the account fixture with both links, so that one call to GameData::Win can be checked at
// its ends: wallet, profile and the objects under the lobby's top canvas.
class DungeonWinTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    // Rows are keyed by level. Gold level 8 exists without token_reward and level 4 has no row,
    // two different failures that WhatPaysNothing needs.
    Define(R"(
      tbl_dungeon_element_water_base = { [6] = { token_reward = 250 }, [7] = { token_reward = 300 } }
      tbl_dungeon_gld_base = { [3] = { token_reward = 900 }, [6] = { token_reward = 1500 }, [8] = { other = 1 } }
      tbl_dungeon_tower_base = { [1] = { token_reward = 10 } }
    )");
    // The popup's prefab stays detached and is owned by prefab_, while the menu gets just the
    // plain pointer. It is not a child of CanvasTop, so Popups counts what the win put there and
    // not the prefab.
    prefab_ = engine::GameObject::CreateDetached("DungeonWin");
    lobby_->top = engine::GameObject::Create("CanvasTop");
    battle_->menu = BattleLink::DungeonMenu{GameMode::dungeon_element_water, prefab_.get()};
    BattleLink::Register(battle_);
    LobbyLink::Register(lobby_);
    // Two tickets of each kind let a test tell one win (1 left) from two (0 left) and then try a
    // third without any.
    for (const char* ticket : {"TokenDungeonTicketElementalWater", "TokenDungeonTicketGld"})
      GameData::UpdateWallet(std::string_view(ticket), 2);
  }
  // The links are registered outside the fixture, so both are emptied before the base class takes
  // the account and runtime down.
  void TearDown() override {
    BattleLink::Register(nullptr);
    LobbyLink::Register(nullptr);
    AccountTest::TearDown();
  }
  // A code the wallet has never held reads as 0, so tests can expect exact totals without setting
  // a start balance.
  std::int64_t Wallet(const char* code) { return GameData::GetWallet(std::string_view(code)); }
  int Quest(const char* quest) { return GameData::GetProfile<int>(quest); }
  // Counts direct children of CanvasTop, which includes a reward page as well as the win popup.
  int Popups() { return lobby_->top->childCount(); }

  std::shared_ptr<Battle> battle_ = std::make_shared<Battle>();
  std::shared_ptr<Lobby> lobby_ = std::make_shared<Lobby>();
  std::unique_ptr<engine::GameObject> prefab_;
};

TEST_F(DungeonWinTest, AnElementalWinPaysBothTokensAndRecordsTheLevel) {
  battle_->level = 7;
  // Starts above the level about to be won: 9 must become 7, which shows that MaxLevel is
  // overwritten and not kept at its maximum.
  GameData::UpdateTrait("dungeon_element_water", "MaxLevel", std::int64_t{9});
  GameData::Win(GameMode::dungeon_element_water);
  EXPECT_EQ(Wallet("TokenElementalWater"), 300);
  EXPECT_EQ(Wallet("TokenGuardianWater"), 300);
  EXPECT_EQ(Wallet("TokenDungeonTicketElementalWater"), 1);
  EXPECT_EQ(GameData::GetTraitValue("dungeon_element_water", "MaxLevel"), "7") << "a lower level is recorded too";
  for (const char* quest : {"quest_109", "quest_112", "quest_503"}) EXPECT_EQ(Quest(quest), 1) << quest;
  // The elemental mode writes MaxLevel but no tier in the profile; the gold dungeon is the one
  // tested for a tier below.
  EXPECT_EQ(GameData::GetProfile<TraitValue>("dungeon_element_water_tier").IsNone(), true);
  ASSERT_EQ(Popups(), 1);
  EXPECT_EQ(lobby_->top->GetChild(0)->name, "DungeonWin");
}

TEST_F(DungeonWinTest, TheWinShowsItsRewardPageWithoutClosingAndRedrawsTheHeader) {
  auto screens = std::make_shared<RecordingRewardScreens>();
  RewardScreens::Register(screens);
  auto* global = engine::GameObject::Create("Global")->AddComponent<Global>();
  auto page = engine::GameObject::CreateDetached("ShowReward");
  // Global refers to the prefab while page owns it, so page has to stay alive until the win has
  // made its copy.
  global->ShowRewardPrefab = engine::Ref<engine::GameObject>(page.get());
  battle_->level = 7;
  GameData::Win(GameMode::dungeon_element_water);
  // Unregistered before the first ASSERT, because a failing ASSERT leaves the test at once and
  // would keep the recorder registered.
  RewardScreens::Register(nullptr);

  ASSERT_EQ(screens->pages.size(), 1u);
  EXPECT_EQ(screens->pages[0].second, JSONNode::parse(R"([{"Currency": "TokenElementalWater", "Amount": 300},
                                                   {"Currency": "TokenGuardianWater", "Amount": 300}])"));
  // A lower bound is enough: two currencies are paid, and how many redraws that takes is left
  // open.
  EXPECT_GE(lobby_->headerRedraws, 1);
  ASSERT_EQ(Popups(), 2) << "the reward page, then the win popup";
  EXPECT_EQ(lobby_->top->GetChild(0)->name, "ShowReward");
  EXPECT_EQ(lobby_->top->GetChild(1)->name, "DungeonWin");
  // Gives a page with a closing timer the time to vanish before the children are counted again.
  rt().RunSeconds(3);
  EXPECT_EQ(Popups(), 2) << "the page does not close by itself";
}

TEST_F(DungeonWinTest, TheTierRisesOnlyToAHigherLevel) {
  // SetUp made the menu for the water dungeon, so it is switched to the mode this test wins.
  battle_->menu->CurrentSelectGameMode = GameMode::dungeon_gld;
  GameData::SetProfile("dungeon_gld_tier", std::int64_t{5});
  // Level 3 is below tier 5, so the tier stays, yet its row still pays 900.
  battle_->level = 3;
  GameData::Win(GameMode::dungeon_gld);
  EXPECT_EQ(GameData::GetProfile<int>("dungeon_gld_tier"), 5);
  EXPECT_EQ(Wallet("GLD"), 900);
  EXPECT_EQ(Quest("quest_108"), 1);

  // Level 6 beats tier 5 and becomes the tier. The wallet goes to 900 + 1500 = 2400 and the second
  // of two tickets is spent.
  battle_->level = 6;
  GameData::Win(GameMode::dungeon_gld);
  EXPECT_EQ(GameData::GetProfile<int>("dungeon_gld_tier"), 6);
  EXPECT_EQ(Wallet("GLD"), 2400);
  EXPECT_EQ(Wallet("TokenDungeonTicketGld"), 0);
  EXPECT_EQ(Quest("quest_108"), 2);
  EXPECT_EQ(Quest("quest_112"), 2);

  // Captured from here on, so the warning can come from the third win alone. That win adds another
  // 1500 to 2400 and leaves the ticket count at 0 instead of -1.
  LogCapture log;
  GameData::Win(GameMode::dungeon_gld);
  EXPECT_EQ(Wallet("GLD"), 3900) << "no ticket left: the reward is still paid";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "TokenDungeonTicketGld"));
  EXPECT_EQ(Wallet("TokenDungeonTicketGld"), 0);
}

// Each case stops the win before it touches anything: no gold, no ticket taken, no quest progress
// and no popup, just a log entry of the stated level.
TEST_F(DungeonWinTest, WhatPaysNothing) {
  struct Case {
    const char* what;
    GameMode mode;
    std::optional<int> level;
    LogLevel logged;
  } cases[] = {
      {"a mode without a dungeon reward", GameMode::dungeon_tower, 1, LogLevel::Warning},
      {"no stage battle", GameMode::dungeon_gld, std::nullopt, LogLevel::Error},
      {"no level row", GameMode::dungeon_gld, 4, LogLevel::Error},
      {"a row without token_reward", GameMode::dungeon_gld, 8, LogLevel::Error},
  };
  // The cases share one account, so the expected balances also prove that no earlier case left a
  // change behind.
  for (const auto& c : cases) {
    battle_->level = c.level;
    LogCapture log;
    GameData::Win(c.mode);
    EXPECT_GE(log.Count(c.logged), 1u) << c.what;
    EXPECT_EQ(Wallet("GLD"), 0) << c.what;
    EXPECT_EQ(Wallet("TokenDungeonTicketGld"), 2) << c.what;
    EXPECT_EQ(Quest("quest_112"), 0) << c.what;
    EXPECT_EQ(Popups(), 0) << c.what;
  }
}

// The menu is needed for the popup and not for the payment: level 6 pays 250 and a warning names
// what was absent.
TEST_F(DungeonWinTest, WithoutTheDungeonMenuTheWinPaysWithoutItsPopup) {
  battle_->menu.reset();
  battle_->level = 6;
  LogCapture log;
  GameData::Win(GameMode::dungeon_element_water);
  EXPECT_EQ(Wallet("TokenElementalWater"), 250);
  EXPECT_EQ(Popups(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "dungeon menu"));
  // The same win called from Lua uses the second ticket and adds to the first payment, 250 + 250 =
  // 500.
  ExpectSnippets(
      {{"CS.GameData.Win(CS.GameMode.dungeon_element_water) return CS.GameData.GetWallet('TokenElementalWater')",
        "500"}});
}

}  // namespace
}  // namespace moxa::test
