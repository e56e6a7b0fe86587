// The stage battle controller over the lobby of the bundled content, the player signed in on
// moxa-server at 127.0.0.1, with real Lua: the battle script is a stand-in that counts calls.
#include "battle/component_types.h"
#include "battle/game_start.h"
#include "battle/mission_link.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/shell/lobby_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Steps the stage battle controller through virtual game time behind the lobby, from start and
// mode set-up through kills and rewards to defeat or win and the reload that replaces the scene.
// The scene is built here in code, and the Lua functions it calls just count, which shows how
// often the controller starts and stops the script. OpenBattle waits for a running controller and
// sets builds_ to 1, so a later 2 means exactly one reload. A reload destroys the controller, so
// any pointer to it must then be fetched again from GameStart::Instance.
class GameStartTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    RegisterBattleComponentTypes();
    // The builder runs on each load of this scene, so a reload gets a new controller with fresh
    // fields and an unread set of lanes.
    rt().scenes().Register(::GameStart::kScriptGlobal, [this](engine::Scene& s) {
      ++builds_;
      engine::GameObject* root = s.CreateRoot("GameStart");
      root->SetActive(false);  // awakes once its fields are set
      auto* g = root->AddComponent<::GameStart>();
      auto ui = [root](const char* name) { return engine::ui::CreateUIObject(name, root); };
      auto slider = [&](const char* name) { return ui(name)->AddComponent<engine::ui::Slider>(); };
      g->GameStartCurrentStageSlider = slider("StageSlider");
      g->DungeonSlider = slider("DungeonSlider");
      g->CountdownSlider = slider("CountdownSlider");
      g->HpBarSlider = slider("HpBar");
      g->CurrentStageTxt = ui("StageTxt")->AddComponent<engine::ui::Text>();
      g->AutoAttackControlLayer = ui("AutoAttack");
      g->DungeonElement = ui("DungeonElement");
      g->DungeonLayer = ui("DungeonLayer");
      g->BgLayer = ui("BgLayer");
      g->LightLayer = ui("LightLayer");
      g->LoseLayer = ui("LoseLayer");
      engine::GameObject* lanes = ui("Waypoints");
      for (const char* path : {"1/Start/a", "1/Start/b", "1/End/a", "2/Start/a", "2/End/a", "4/Start/a"}) {
        engine::GameObject* at = lanes;
        std::string rest = path;
        // Each path is walked part by part, and just the missing parts are created. "1/Start/a"
        // makes 1, Start and a; "1/Start/b" then finds 1 and Start and adds b alone.
        while (!rest.empty()) {
          auto slash = rest.find('/');
          std::string part = rest.substr(0, slash);
          rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
          engine::GameObject* next = at->Find(part);
          at = next ? next : engine::ui::CreateUIObject(part, at);
        }
      }
      g->WaypointsPosLayer = lanes;
      root->SetActive(true);
    });
    // The functions must exist before a battle opens, since the controller calls gamestart soon
    // after its start. Both counters return to 0 for each test.
    Lua::Instance().env.DoString(R"(
      starts, stops = 0, 0
      function gamestart() starts = starts + 1 end
      function all_stop() stops = stops + 1 end
    )",
                                 "battle stand-in");
    Returning();
    engine::Log::SetLevel(engine::LogLevel::Info);
  }

  // The lobby loads the battle beside itself; a lobby already open gets a fresh one.
  ::GameStart* OpenBattle(GameMode mode = GameMode::Normal) {
    ::Global::State().CurrentGameMode = mode;
    if (!::Lobby::Instance) {
      OpenLobby();
    } else {
      ::Global::UnLoadScene(::GameStart::kScriptGlobal);
      // The frame between unload and load separates the old battle from the new one, so the wait
      // below does not settle on the old controller.
      Frames(1);
      ::Global::LoadSceneAdditive(::GameStart::kScriptGlobal);
    }
    EXPECT_TRUE(Drive([] { return ::GameStart::Instance && ::GameStart::Instance->HasStartedPumping(); }));
    // The battle just opened counts as the first, however many were built before it in the same
    // test.
    builds_ = 1;
    return ::GameStart::Instance.Get();
  }
  // Advances by whole virtual frames, without regard to the wall clock, so the time run can exceed
  // the request by part of a frame.
  void RunSeconds(double seconds) {
    for (double t = 0; t < seconds; t += rt().virtualFrame()) rt().Step();
  }
  static int Global(const char* name) { return static_cast<int>(Lua::Instance().env.GetGlobal(name).AsInteger()); }
  static bool Active(const engine::Ref<engine::ui::Slider>& s) { return s->gameObject()->activeSelf(); }

  int builds_ = 0;
};

TEST_F(GameStartTest, StartPublishesTheControllerReadsTheLanesAndCallsTheScriptOnce) {
  ::GameStart* g = OpenBattle();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Lua::Instance().env.GetGlobal("GameStart").As<::GameStart*>(), g);
  EXPECT_TRUE(Lua::Instance().env.GetGlobal("CombatHUD").IsNil());
  // The script is not called in the controller's first frames but within the next 0.6 s. That is
  // why other tests run 0.6 s before they act.
  EXPECT_EQ(Global("starts"), 0);
  RunSeconds(0.6);
  EXPECT_EQ(Global("starts"), 1);
  // Lanes 1 and 2; lane 4 is behind the missing 3. The layer is gone.
  ASSERT_EQ(g->StartPosDict.size(), 2u);
  EXPECT_EQ(g->StartPosDict[1].size(), 2u);
  EXPECT_EQ(g->EndPosDict[1].size(), 1u);
  EXPECT_EQ(g->StartPosDict[2].size(), 1u);
  EXPECT_FALSE(g->WaypointsPosLayer);
  // Fields and lanes reach the script.
  Lua::Instance().env.DoString(R"(
    lanes = #GameStart.StartPosDict[1]
    GameStart.TotalAtk = 42
  )");
  EXPECT_EQ(Global("lanes"), 2);
  EXPECT_EQ(g->TotalAtk, 42);
}

TEST_F(GameStartTest, ModeSetUp) {
  struct Case {
    GameMode mode;
    bool stageSlider, dungeonSlider, element, guardian;
    float panelY;
    const char* background;
  };
  // Normal play keeps the panel in place and shows the stage slider. The dungeon modes listed move
  // the panel to -150 and load a background named after the mode. The guardian is hidden for gold
  // and skill but stays for the fire cave and the tower.
  const Case cases[] = {
      {GameMode::Normal, true, false, false, true, 0, nullptr},
      {GameMode::dungeon_gld, false, true, false, false, -150, "BG_dungeon_gld"},
      {GameMode::dungeon_skill, false, false, false, false, -150, "BG_dungeon_skill"},
      {GameMode::dungeon_element_fire, false, false, true, true, -150, "BG_dungeon_element_fire"},
      {GameMode::dungeon_tower, false, true, false, true, -150, "BG_dungeon_tower"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(Name(c.mode)));
    log_.clear();
    ::GameStart* g = OpenBattle(c.mode);
    ASSERT_NE(g, nullptr);
    RunSeconds(0.6);
    EXPECT_EQ(Active(g->GameStartCurrentStageSlider), c.stageSlider);
    EXPECT_EQ(Active(g->DungeonSlider), c.dungeonSlider);
    EXPECT_EQ(g->DungeonElement->activeSelf(), c.element);
    EXPECT_EQ(g->ShowGuardian, c.guardian);
    EXPECT_EQ(g->AutoAttackControlLayer->GetComponent<engine::RectTransform>()->anchoredPosition().y, c.panelY);
    if (c.background) {
      ASSERT_EQ(g->BgLayer->childCount(), 1);
      // The name is searched for as a part, since the instance's name may hold more than the
      // template's.
      EXPECT_NE(g->BgLayer->GetChild(0)->name.find(c.background), std::string::npos);
    } else {
      EXPECT_EQ(g->BgLayer->childCount(), 0);  // the script picks it
    }
  }
}

TEST_F(GameStartTest, EveryOtherRequestIsEmptyOnLowGraphics) {
  ::GameStart* g = OpenBattle();
  struct Case {
    const char* graphics;
    std::vector<std::string> assets;
  };
  const Case cases[] = {
      {"low", {"a", "fx_empty", "a", "fx_empty"}},
      {"high", {"a", "a", "a", "a"}},
      {"", {"a", "a", "a", "a"}},
  };
  for (const auto& c : cases) {
    g->Graphics = c.graphics;
    // The caller owns the counter. On "low" the second and fourth requests become "fx_empty",
    // while the counter reaches 4 under each setting.
    int count = 0;
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) got.push_back(g->LowGraphicsAsset("a", count));
    EXPECT_EQ(got, c.assets) << c.graphics;
    EXPECT_EQ(count, 4);
  }
  // Both counters count whatever the setting.
  g->Graphics = "high";
  g->CreateFX2("missing_fx", nullptr, engine::Vector3(0), engine::Quaternion());
  g->CreateDrone2("missing_drone", engine::Vector3(0), engine::Quaternion());
  // Effects and drones are counted apart: one request of each leaves both counters at 1.
  EXPECT_EQ(g->FxCount, 1);
  EXPECT_EQ(g->DroneCount, 1);
}

TEST_F(GameStartTest, DefeatCountsFollowsUpAfterTwoSecondsAndReloadsOnce) {
  ::GameStart* g = OpenBattle();
  RunSeconds(0.6);
  int deaths = GameData::GetProfile<int>("DeathCount");
  g->Countdown(1, 30);
  RunSeconds(1);
  g->Lose();
  g->Lose();  // the first call wins
  EXPECT_EQ(GameData::GetProfile<int>("DeathCount"), deaths + 1);
  EXPECT_EQ(Global("stops"), 1);
  EXPECT_TRUE(g->isGameOver);
  // Read right after the defeat: 30 less the one second played. The same value is expected 3.4 s
  // later, so the countdown must stop with the battle.
  float stopped = g->CountdownSlider->value();
  EXPECT_NEAR(stopped, 29, 0.1);
  engine::Ref<::GameStart> first(g);
  // The reload is asked for at 2 + 1.5 = 3.5 s, so at 3.4 s the old controller is still the
  // current one. The next 0.7 s lead to 4.1 s, just past the 3.5 + 0.5 = 4.0 s at which the new
  // scene is due.
  RunSeconds(3.4);  // follow-up at 2 s, reload 1.5 s after it
  EXPECT_EQ(::GameStart::Instance.Get(), first.Get());
  EXPECT_EQ(first->CountdownSlider->value(), stopped);
  RunSeconds(0.7);  // plus 0.5 s of the reload itself
  ASSERT_TRUE(::GameStart::Instance);
  EXPECT_NE(::GameStart::Instance.Get(), first.Get());
  EXPECT_FALSE(first);
  EXPECT_FALSE(::GameStart::Instance->isGameOver);
  // Two calls of Lose lead to one reload, hence the second build and no third.
  EXPECT_EQ(builds_, 2);
}

TEST_F(GameStartTest, DefeatPopupsTheDeathRewardRowOrTheAdviceOnEarlyStages) {
  struct Case {
    int deathsBefore;
    const char* stage;
    int rewards, advice;
  };
  const Case cases[] = {
      {2, "1-1", 1, 0},   // the third death has a row
      {3, "1-1", 0, 1},   // no row for the fourth: advice on an early stage
      {4, "1-10", 0, 1},  // the limit stage itself still advises
      {5, "2-1", 0, 0},   // a later stage does not
  };
  ::GameStart* g = OpenBattle();
  ::Lobby::Instance->DeathRewardPrefab = engine::ui::CreateUIObject("RewardTemplate", ::Lobby::Instance->gameObject());
  ::Lobby::Instance->LoseAdvisePrefab = engine::ui::CreateUIObject("AdviceTemplate", ::Lobby::Instance->gameObject());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deathsBefore);
    // Popups of the previous case outlive the battle's reload because they hang on the lobby's
    // canvas. They are removed by name until none is found, so the counts below belong to this
    // case.
    for (const char* name : {"DeathReward", "LoseAdvise"})
      while (engine::GameObject* old = ::Lobby::Instance->CanvasTop->Find(name)) engine::DestroyImmediate(old);
    RunSeconds(0.6);
    // Lose adds one before the row is looked up: 2 here asks for the row of death 3, while 3, 4
    // and 5 ask for deaths 4, 5 and 6, which bring no reward.
    GameData::SetProfile("DeathCount", c.deathsBefore);
    g->GameStartCurrentStage = c.stage;
    g->Lose();
    // Just past the follow-up at 2 s, and well before the reload that comes 1.5 s after it.
    RunSeconds(2.1);
    EXPECT_EQ(OnCanvas("DeathReward"), c.rewards);
    EXPECT_EQ(OnCanvas("LoseAdvise"), c.advice);
    RunSeconds(2);
    // After 4.1 s in all the reload has replaced the controller. The old pointer is no longer
    // valid, so the next case needs this one.
    g = ::GameStart::Instance.Get();
    ASSERT_NE(g, nullptr);
  }
}

TEST_F(GameStartTest, WinEndsOnceAndTwoReloadTriggersMakeOneScene) {
  ::GameStart* g = OpenBattle();
  RunSeconds(0.6);
  g->Win();
  g->Win();
  EXPECT_EQ(Global("stops"), 1);
  // A win in normal play has no dungeon to pay for, and the controller notes that in the log.
  EXPECT_TRUE(Logged("without a dungeon payout"));
  RunSeconds(2.2);
  EXPECT_EQ(builds_, 2);
  ::Global::ReloadGameStart();
  ::Global::ReloadGameStart();
  // The second request arrives while the first is still pending and is dropped with this log line,
  // so builds_ rises by one and not by two.
  EXPECT_TRUE(Logged("already under way"));
  RunSeconds(1);
  EXPECT_EQ(builds_, 3);
  ::Global::ReloadGameStart();  // the next one after the load goes through
  RunSeconds(1);
  EXPECT_EQ(builds_, 4);
}

TEST_F(GameStartTest, CountdownClearedStaysCleared) {
  ::GameStart* g = OpenBattle();
  g->Countdown(1, 5);
  RunSeconds(1);
  EXPECT_NEAR(g->CurrentCountdown, 4, 0.1);
  g->Countdown(0, 0);
  RunSeconds(1);
  // Clearing must also stop the running countdown. If it went on, the value would leave 0 during
  // this second.
  EXPECT_EQ(g->CurrentCountdown, 0);
  g->Countdown(1, 1);
  RunSeconds(1.2);
  // The countdown of 1 s ran for 1.2 s and must stop at 0 instead of going on to -0.2.
  EXPECT_EQ(g->CurrentCountdown, 0);
}

TEST_F(GameStartTest, StageProgressSavesRankActivationAndStageText) {
  // The stage has to be in the profile before the battle opens, because the controller takes its
  // stage from there at the start.
  account_->Profile()->SetProperty("GameStartCurrentStage", std::string("1-10"));
  ::GameStart* g = OpenBattle();
  RunSeconds(0.6);
  EXPECT_EQ(g->GameStartCurrentStage, "1-10");
  g->UpdateStage("2-1", 10);
  EXPECT_EQ(GameData::GetProfile<std::string>("GameStartCurrentStage"), "2-1");
  EXPECT_EQ(GameData::GetProfile<int>("ActivatePlayer"), 1);
  // The slider shows the second part of the stage, so "2-1" out of 10 gives 1.
  EXPECT_EQ(g->GameStartCurrentStageSlider->value(), 1);
  EXPECT_EQ(g->CurrentStageTxt->text(), "2-1");
  // The board has the score once the save is answered (the answer writes "SCORE").
  ASSERT_TRUE(Drive([] { return GameData::GetProfile<int>("SCORE") == 201; }));
  auto mine = Collect<JSONNode>([](auto cb) { GameData::ReadMyRank("Arena", cb, -1); });
  ASSERT_TRUE(mine);
  // Stage "2-1" is ranked as 201, which is 2 * 100 + 1. Here the score is read from the board
  // itself, not from the profile.
  EXPECT_EQ((*mine)["Score"], 201);
  // Earlier again: the profile follows, the board keeps the best.
  g->UpdateStage("1-10", 10);
  EXPECT_EQ(GameData::GetProfile<std::string>("GameStartCurrentStage"), "1-10");
  // A malformed stage leaves the slider.
  log_.clear();
  g->UpdateStage("boss", 10);
  // The value 10 is left from "1-10", as "boss" has no number to put in its place.
  EXPECT_EQ(g->GameStartCurrentStageSlider->value(), 10);
  EXPECT_TRUE(Logged("no two whole parts"));
  // "1-6" counts its quest once per report.
  auto q = GameData::GetQuestValue("quest_1000");
  g->UpdateStage("1-6", 10);
  EXPECT_EQ(GameData::GetQuestValue("quest_1000"), q + 1);
}

TEST_F(GameStartTest, KillsFlushEveryTenAndOnRestore) {
  ::GameStart* g = OpenBattle();
  RunSeconds(0.6);
  auto q102 = GameData::GetQuestValue("quest_102"), q501 = GameData::GetQuestValue("quest_501");
  int total = ::Global::State().TotalEnemyKill;
  // Nine kills stay in the battle's own counter and change no quest. The tenth writes all ten to
  // both quests and to the profile at once.
  for (int i = 0; i < 9; ++i) g->EnemyDie();
  EXPECT_EQ(GameData::GetQuestValue("quest_102"), q102);
  g->EnemyDie();
  EXPECT_EQ(GameData::GetQuestValue("quest_102"), q102 + 10);
  EXPECT_EQ(GameData::GetQuestValue("quest_501"), q501 + 10);
  EXPECT_EQ(GameData::GetProfile<int>("TotalEnemyKill"), total + 10);
  for (int i = 0; i < 9; ++i) g->EnemyDie();
  g->RestoreNormalGame();  // flushes the nine
  // The total is 10 from the full batch and 9 from the remainder. Without the flush on restore
  // those nine would be lost.
  EXPECT_EQ(GameData::GetQuestValue("quest_102"), q102 + 19);
  EXPECT_EQ(g->CurrentEnemyKill, 0);
  // After the end kills count nowhere; currencies still pay.
  g->Lose();
  g->EnemyDie();
  EXPECT_EQ(::Global::State().TotalEnemyKill, total + 19);
  auto gold = GameData::GetWallet("GLD");
  g->CurrencyReward("GLD", 5);
  EXPECT_EQ(GameData::GetWallet("GLD"), gold + 5);
}

TEST_F(GameStartTest, ExperienceRaisesOneLevelPerReward) {
  ::GameStart* g = OpenBattle();
  GameData::SetProfile("LV", 1);
  // The change is the negative of the present amount, which brings EXP to 0 and makes the
  // remainders below exact.
  GameData::UpdateWallet("EXP", -static_cast<double>(GameData::GetWallet("EXP")));
  auto talent = GameData::GetWallet("TokenTalent");
  // The costs are read from the game data, so the expected values follow the level table when it
  // changes.
  int need2 = GameData::GetAccountLvExp(2), need3 = GameData::GetAccountLvExp(3);
  // Enough for two levels and 7 more, but one reward raises one level: need2 is spent and need3 +
  // 7 stays in the wallet.
  g->CurrencyReward("EXP", need2 + need3 + 7);
  EXPECT_EQ(GameData::GetProfile<int>("LV"), 2);
  EXPECT_EQ(GameData::GetWallet("EXP"), need3 + 7);
  EXPECT_EQ(GameData::GetWallet("TokenTalent"), talent + 1);
  // Any further reward triggers the next level: need3 + 7 + 1 less need3 leaves 8.
  g->CurrencyReward("EXP", 1);
  EXPECT_EQ(GameData::GetProfile<int>("LV"), 3);
  EXPECT_EQ(GameData::GetWallet("EXP"), 8);
  // With 9 in the wallet level 4 is out of reach, so the level stays at 3. The talent tokens show
  // one for each of the two levels gained.
  g->CurrencyReward("EXP", 1);
  EXPECT_EQ(GameData::GetProfile<int>("LV"), 3);
  EXPECT_EQ(GameData::GetWallet("TokenTalent"), talent + 2);
}

// The lobby's mission hears of every kill of the idle ladder and stores its count with the
// battle's flush; with no mission registered the battle goes on alone.
TEST_F(GameStartTest, KillsReachTheRegisteredMission) {
  struct Recorder : MissionLink::Presenter {
    void UpdateKillEnemy(int amount) override { kills += amount; }
    void SaveKillEnemyToServer() override { ++saves; }
    int kills = 0, saves = 0;
  };
  ::GameStart* g = OpenBattle();
  RunSeconds(0.6);
  // This kill comes before the registration and is not passed on later, so the mission hears 10 of
  // the 11 kills.
  g->EnemyDie();
  auto mission = std::make_shared<Recorder>();
  MissionLink::Register(mission);
  for (int i = 0; i < 10; ++i) g->EnemyDie();
  EXPECT_EQ(mission->kills, 10);
  // The battle's counter already stood at 1, so the ninth kill of the loop completes the ten and
  // flushes. The last one starts a new batch, which leaves a single save.
  EXPECT_EQ(mission->saves, 1);
  MissionLink::Register(nullptr);
  g->EnemyDie();
  EXPECT_EQ(mission->kills, 10);
}

}  // namespace
}  // namespace moxa::test
