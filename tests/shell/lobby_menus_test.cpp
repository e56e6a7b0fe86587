// The lobby's main page and the arena introduction against moxa-server on 127.0.0.1: what the
// last battle left is handed out once, the co-op tries of the UTC day, the arena reward bar,
// the VIP chest, and the arena entry through the introduction's videos or straight to the
// opponent search.
#include "engine/platform/video_player.h"
#include "engine/ui/driver.h"
#include "engine/ui/selectable.h"
#include "engine/ui/signals.h"
#include "gamedata/date.h"
#include "shell/behaviours/text_behaviours.h"
#include "shell/lobby_menus.h"
#include "tests/shell/lobby_fixture.h"

#include <chrono>
#include <string>

namespace moxa::test {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

class MainMenuTest : public LobbyTest {
 protected:
  static constexpr const char* kPage = "CanvasTop/MainMenu/View/";

  void SetUp() override {
    LobbyTest::SetUp();
    if (HasFatalFailure()) return;
    Returning();
    SetClock(sys_days{2026y / 3 / 4} + 10h);
  }
  void SetClock(sys_time<seconds> t) {
    rt().clock().SetUtcSource([t] { return system_clock::time_point(t); });
  }
  // A second main page on the running lobby, after its first frames.
  MainMenu* NewPage(int frames = 2) {
    engine::GameObject* page = ::Lobby::Instance->Btn___LoadPrefab(::Lobby::Instance->MainMenuPrefab.Get());
    page->name = "SecondPage";
    Frames(frames);
    return page->GetComponent<MainMenu>();
  }
  static std::string Profile(std::string_view key) { return GameData::GetProfile<std::string>(key); }
};

TEST_F(MainMenuTest, WhatTheLastBattleLeftIsHandedOutOnceAndNothingIsSentForNothing) {
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  int reloads = 0;
  auto token = engine::ui::Signals::Subscribe(GameData::kHeaderSignal, GameData::kReloadSignal,
                                              [&](const std::string&) { ++reloads; });
  struct Case {
    int gold;
    const char* chest;
    int stars;
  } cases[] = {{0, "", 0}, {1500, "", 0}, {0, "tbl_chest2", 0}, {0, "", 3}, {700, "tbl_chest1", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gold + c.stars * 10000);
    auto& state = ::Global::State();
    state.RewardGLD = c.gold;
    state.ChestName = c.chest;
    state.FinalScore = c.stars;
    std::int64_t gold = GameData::GetWallet("GLD");
    std::int64_t stars = GameData::GetProfile<std::int64_t>("STAR");
    GameData::GetAllChest();
    std::size_t chests = GameData::OwnedChestDict().size();
    reloads = 0;
    NewPage(12);  // past the 0.1 s of the header's signal
    EXPECT_EQ(GameData::GetWallet("GLD"), gold + c.gold);
    EXPECT_EQ(GameData::GetProfile<std::int64_t>("STAR"), stars + c.stars);
    GameData::GetAllChest();
    EXPECT_EQ(GameData::OwnedChestDict().size(), chests + (*c.chest ? 1 : 0));
    if (*c.chest) {
      EXPECT_EQ(GameData::OwnedChestDict().back().WaitTime, c.chest == std::string("tbl_chest2") ? "30" : "5");
    }
    EXPECT_EQ(state.RewardGLD + state.FinalScore, 0);
    EXPECT_EQ(state.ChestName, "");
    if (c.gold == 0 && c.stars == 0) {
      EXPECT_EQ(reloads, 0);
    }
    if (c.stars > 0) {
      EXPECT_GE(reloads, 1);
    }

    // A second page start grants nothing again.
    gold = GameData::GetWallet("GLD");
    NewPage();
    EXPECT_EQ(GameData::GetWallet("GLD"), gold);
  }
  engine::ui::Signals::Unsubscribe(token);
}

TEST_F(MainMenuTest, CoopTriesAreSetOncePerUtcDayFromThePassAndNoneLeftDisablesTheButton) {
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  struct Case {
    const char* name;
    const char* checked;  // "CoopTimesCheckDate"; nullptr: absent
    const char* pass;     // "BattlePass"
    int stored;
    int tries;
  } cases[] = {
      {"no date yet, no pass", nullptr, "", 0, 3},
      {"today already", "2026-03-04", "", 1, 1},
      {"yesterday, pass running", "2026-03-03", "2026-04-01 00:00:00", 0, 5},
      {"yesterday, pass over", "2026-03-03", "2026-03-01 00:00:00", 0, 3},
      {"today, none left", "2026-03-04", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto profile = account_->Profile();
    if (c.checked)
      profile->SetProperty(MainMenu::kCoopCheckDateKey, std::string(c.checked));
    else
      profile->DeleteProperty(MainMenu::kCoopCheckDateKey);
    profile->SetProperty("BattlePass", std::string(c.pass));
    profile->SetProperty(MainMenu::kCoopTimesKey, std::int64_t{c.stored});
    MainMenu* page = NewPage(40);  // Init comes 0.5 s after the start
    ASSERT_TRUE(page);
    EXPECT_EQ(GameData::GetProfile<int>(MainMenu::kCoopTimesKey), c.tries);
    EXPECT_EQ(Profile(MainMenu::kCoopCheckDateKey), "2026-03-04");
    EXPECT_EQ(page->CoopTimesPerDayLayer->childCount(), c.tries);
    EXPECT_EQ(page->CoopBtn->interactable(), c.tries > 0);
    auto* countdown = page->CoopCountdownTxtLayer->GetComponentInChildren<CountdownTxt>();
    ASSERT_EQ(countdown != nullptr, c.tries == 0);
    if (countdown) {
      EXPECT_EQ(countdown->From, "2026-03-04 10:00:00");
      EXPECT_EQ(countdown->To, "2026-03-05 00:00:00");
      EXPECT_TRUE(countdown->DisplaySeconds);
    }
  }
}

TEST_F(MainMenuTest, TheArenaBarRunsBetweenThresholdsAndIsFullPastTheLast) {
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  MainMenu* page = NewPage();
  ASSERT_TRUE(page);
  ::Global::State().LastMyRank = 7;
  struct Case {
    int score;
    float min, max, value;
  } cases[] = {{0, 0, 20, 0}, {50, 20, 60, 50}, {80, 60, 100, 80}, {100, 60, 100, 100}, {150, 100, 150, 150}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    GameData::SetProfile("SCORE", std::int64_t{c.score});
    page->Init();
    const auto* bar = page->ArenaRewardProgressBar.Get();
    EXPECT_EQ(bar->minValue(), c.min);
    EXPECT_EQ(bar->maxValue(), c.max);
    EXPECT_EQ(bar->value(), c.value);
    EXPECT_LE(bar->minValue(), bar->maxValue());
    EXPECT_EQ(page->ScoreTxt->text(), std::to_string(c.score));
    EXPECT_EQ(page->RankTxt->text(), "7");
  }
}

TEST_F(MainMenuTest, TheOwnArenaRankIsReadFromTheBoardAndOffItIsZero) {
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  MainMenu* page = NewPage();
  ::Global::State().LastMyRank = -1;
  page->UpdateRankScore(MainMenu::kArenaBoard);
  ASSERT_TRUE(Drive([&] { return ::Global::State().LastMyRank == 0; }));
  EXPECT_EQ(::Global::State().LastMyScore, 0);
  EXPECT_EQ(page->RankTxt->text(), "0");

  std::optional<bool> saved;
  GameData::SaveRank(MainMenu::kArenaBoard, 321, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(Drive([&] { return saved.has_value(); }));
  ASSERT_TRUE(*saved);
  page->UpdateRankScore(MainMenu::kArenaBoard);
  ASSERT_TRUE(Drive([&] { return ::Global::State().LastMyRank == 1; }));
  EXPECT_EQ(::Global::State().LastMyScore, 321);
  EXPECT_EQ(page->RankTxt->text(), "1");
  EXPECT_EQ(page->ScoreTxt->text(), "321");
}

TEST_F(MainMenuTest, TheVipChestShowsWithARunningPassUntilCollectedToday) {
  account_->Profile()->SetProperty("BattlePass", std::string("2026-04-01 00:00:00"));
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  std::string chest = std::string(kPage) + "VipChestLayer";
  EXPECT_TRUE(engine::ui::IsActive(chest));
  std::int64_t dia = GameData::GetWallet("DIA");
  EXPECT_TRUE(engine::ui::Tap(chest));
  EXPECT_FALSE(engine::ui::IsActive(chest));
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 100);
  EXPECT_EQ(Profile(MainMenu::kVipChestDateKey), "2026-03-04");
  // Collected today: a new page keeps it hidden; tomorrow it is back; without a pass it is not.
  EXPECT_FALSE(NewPage()->VipChestLayer->activeSelf());
  SetClock(sys_days{2026y / 3 / 5} + 1h);
  EXPECT_TRUE(NewPage()->VipChestLayer->activeSelf());
  GameData::SetProfile("BattlePass", "2026-03-05 00:30:00");
  MainMenu* page = NewPage();
  EXPECT_FALSE(page->VipChestLayer->activeSelf());
  page->_BtnVipChest();  // a tap that comes anyway gives nothing
  EXPECT_EQ(GameData::GetWallet("DIA"), dia + 100);
}

class ArenaEntryTest : public MainMenuTest {
 protected:
  void SetUp() override {
    MainMenuTest::SetUp();
    if (HasFatalFailure()) return;
    rt().scenes().Register(MainMenu::kSearchScene, [](engine::Scene& s) { s.CreateRoot("Search"); });
  }
  static std::string Active() { return engine::Runtime::Get().scenes().GetActiveScene()->name(); }
  static engine::VideoPlayer* Video(int n) {
    auto* obj = engine::ui::Find("TutorialStart/TutorialStart/Video" + std::to_string(n));
    return obj ? obj->GetComponent<engine::VideoPlayer>() : nullptr;
  }
  static std::vector<bool> Playing() {
    std::vector<bool> playing;
    for (int n = 1; n <= 4; ++n) playing.push_back(Video(n) && Video(n)->isPlaying());
    return playing;
  }
};

TEST_F(ArenaEntryTest, TheArenaGoesThroughTheIntroductionUntilItIsDeclined) {
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  ::Global::State().GameStartType = gameStartType::COOP;
  EXPECT_TRUE(engine::ui::Tap(std::string(kPage) + "BtnPlayPVP"));
  EXPECT_EQ(::Global::State().GameStartType, gameStartType::PVP);
  ASSERT_TRUE(Drive([] { return Active() == MainMenu::kTutorialScene && Video(1); }));
  Frames(2);
  EXPECT_EQ(Playing(), (std::vector<bool>{true, false, false, false}));

  EXPECT_TRUE(engine::ui::Tap("TutorialStart/TutorialStart/BtnVideo3"));
  EXPECT_EQ(Playing(), (std::vector<bool>{false, false, true, false}));
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(Video(n)->stopCount(), 2) << n;
  auto* intro = engine::ui::Find("TutorialStart/TutorialStart")->GetComponent<TutorialStart>();
  for (int index : {0, 5, -1}) {
    intro->_BtnLoadVideo(index);
    EXPECT_EQ(Playing(), (std::vector<bool>(4, false))) << index;
  }

  // Started without the toggle: the introduction comes again next time.
  EXPECT_TRUE(engine::ui::Tap("TutorialStart/TutorialStart/BtnStart"));
  ASSERT_TRUE(Drive([] { return Active() == MainMenu::kSearchScene; }));
  EXPECT_EQ(GameData::GetProfile<int>(MainMenu::kDontShowTutorial), 0);
}

TEST_F(ArenaEntryTest, TheToggleRemembersAndTheArenaThenGoesStraightToTheSearch) {
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  EXPECT_TRUE(engine::ui::Tap(std::string(kPage) + "BtnPlayPVP"));
  ASSERT_TRUE(Drive([] { return Active() == MainMenu::kTutorialScene && Video(1); }));
  EXPECT_TRUE(engine::ui::Tap("TutorialStart/TutorialStart/DontShow"));
  EXPECT_TRUE(engine::ui::Tap("TutorialStart/TutorialStart/BtnStart"));
  ASSERT_TRUE(Drive([] { return Active() == MainMenu::kSearchScene; }));
  EXPECT_EQ(GameData::GetProfile<int>(MainMenu::kDontShowTutorial), 1);
}

TEST_F(ArenaEntryTest, APlayerWhoDeclinedTheIntroductionGoesStraightToTheSearch) {
  account_->Profile()->SetProperty(MainMenu::kDontShowTutorial, std::int64_t{1});
  ASSERT_TRUE(OpenLobby());
  ::Lobby::Instance->CloseScreens();  // the popups the lobby opens by itself would take the taps
  EXPECT_TRUE(engine::ui::Tap(std::string(kPage) + "BtnPlayPVP"));
  EXPECT_EQ(::Global::State().GameStartType, gameStartType::PVP);
  ASSERT_TRUE(Drive([] { return Active() == MainMenu::kSearchScene; }));
  EXPECT_FALSE(rt().scenes().GetSceneByName(MainMenu::kTutorialScene));
}

}  // namespace
}  // namespace moxa::test
