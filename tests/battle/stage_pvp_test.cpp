// The merge-defense scene's start-up, wave timer, game over and the stage controller's
// handling of the script's enemy reports, on the bundled scene with the content's rules.
#include "tests/battle/merge_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using State = ::StageController::StageState;

// Drives the battle scene with the script's functions replaced by recorders, so the client's own
// decisions can be seen apart from the script's. A test opens the scene, registers enemies with
// Show and then plays the script's part, handing the controller reports of kills and arrivals.
// Start-up, a refused start, the wave timer and the end of a battle are checked on the same scene.
// Several tests reopen it case by case while the account and the recorded lists live on, so they
// reset values or compare with ones taken beforehand.
class StagePvpTest : public MergeBattleTest {
 protected:
  void SetUp() override {
    MergeBattleTest::SetUp();
    // The script's side, recorded: what the client asked it to make and forget.
    Eval(R"(
      made, removed, cleared, startups = {}, {}, 0, 0
      function enemy_create(u) made[#made + 1] = u end
      function enemy_remove(top, uid) removed[#removed + 1] = uid end
      function enemylist_clear() cleared = cleared + 1 end
      function gamestart_startup() startups = startups + 1 end
    )");
    // Stays outside the scenes and belongs to the fixture, so it can serve as the prefab for each
    // battle a test opens.
    result_ = engine::GameObject::CreateDetached("ResultStandIn");
    rt().scenes().Register("Lobby", [](engine::Scene& s) { s.CreateRoot("LobbyStandIn"); });
  }
  // The result screen stand-in the watch opens, counted under the canvas.
  ::StagePVP* OpenWithResult(gameStartType type = gameStartType::PVP) {
    ::StagePVP* s = Open(type);
    s->GameoverPvpPrefab = s->GameoverCoopPrefab = result_.get();
    return s;
  }
  int Results() const {
    int n = 0;
    engine::GameObject* canvas = ::StagePVP::Instance->Canvas.Get();
    for (int i = 0; i < canvas->childCount(); ++i) n += canvas->GetChild(i)->name.starts_with("ResultStandIn");
    return n;
  }
  static int Made() { return static_cast<int>(Eval("return #made").AsInteger()); }
  static JSONNode MadeRecord(int i) {
    return Lua::Instance().ToJSON(Eval("return made[" + std::to_string(i) + "]").AsTable());
  }
  // An enemy registered on a side as the wave would, with its table row.
  static JSONNode Show(bool isTop, const std::string& uid, bool isBoss, int mana) {
    // Starts from the content's goblin row and lays the fields of a wave over it. Tests send the
    // returned record back as the script's report, so its side and UID match the registered enemy.
    JSONNode record = GameData::GetEnemyDataJson("enemy_goblin");
    record.update(JSONNode{{"isTop", isTop},
                           {"UID", uid},
                           {"isBoss", isBoss},
                           {"isReborn", false},
                           {"LV", 2},
                           {"Mana", mana},
                           {"Scale", 1}});
    Enemies().ShowEnemy(record);
    return record;
  }

  std::unique_ptr<engine::GameObject> result_;
};

TEST_F(StagePvpTest, StartUpSetsBothSidesCountsTheQuestsAndCallsTheScripts) {
  struct Case {
    gameStartType type;
    int startStage;
    bool startupLoaded;
  };
  const Case cases[] = {
      {gameStartType::PVP, 1, false},
      {gameStartType::COOP, 1, true},
      {gameStartType::COOP, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type == gameStartType::COOP ? "co-op " : "arena ") + std::to_string(c.startStage));
    Eval("startups = 0");
    auto& g = ::Global::State();
    g.StartStage = c.startStage;
    g.gamestart_startup_lua_loaded = c.startupLoaded;
    // Gives 0, 0 and 2 pending tokens for the three cases, so both an empty and a real payment are
    // seen.
    g.PendingCoopToken = c.type == gameStartType::COOP ? c.startStage - 1 : 0;
    GameData::SetProfile("CoopTimesPerDay", std::int64_t{3});
    // Quest counts and the wallet carry over from case to case, so the checks go by the
    // difference.
    std::int64_t arena = GameData::GetQuestValue("quest001"), coop = GameData::GetQuestValue("quest003");
    std::int64_t tokens = GameData::GetWallet("TOK");
    bool isCoop = c.type == gameStartType::COOP;

    ::StagePVP* s = Open(c.type);
    ASSERT_NE(s, nullptr);
    int mana = isCoop ? GameData::GetCoopStartMana(c.startStage) : 100;
    EXPECT_EQ(Heroes().TopCurrentTotalMana, mana);
    EXPECT_EQ(Heroes().DownCurrentTotalMana, mana);
    EXPECT_EQ(Heroes().DefaultStepMana, 10);
    EXPECT_EQ(GameData::GetQuestValue("quest001"), arena + (isCoop ? 0 : 1));
    EXPECT_EQ(GameData::GetQuestValue("quest003"), coop + (isCoop ? 1 : 0));
    EXPECT_EQ(GameData::GetProfile<int>("CoopTimesPerDay"), isCoop ? 2 : 3);
    EXPECT_EQ(GameData::GetWallet("TOK"), tokens + (isCoop ? c.startStage - 1 : 0)) << "the pending tokens, once";
    EXPECT_EQ(g.PendingCoopToken, 0);
    EXPECT_EQ(Stage().CurrentWave, isCoop ? c.startStage : 1);
    EXPECT_EQ(Heroes().TopHeroIdList, kLineUp);
    EXPECT_EQ(Heroes().DownHeroIdList, kLineUp);
    // The script's start-up is called only while the flag is unset, and the flag is set from then
    // on.
    EXPECT_EQ(Eval("return startups").AsInteger(), c.startupLoaded ? 0 : 1);
    EXPECT_TRUE(g.gamestart_startup_lua_loaded);
    EXPECT_EQ(s->TopHeroRank, 4);
    EXPECT_EQ(s->DownHeroRank, 9);
    // The Lua globals must point at this battle's objects, because those of the case before went
    // with their scene.
    EXPECT_EQ(Lua::Instance().env.GetGlobal("Stage").As<::StagePVP*>(), s);
    EXPECT_EQ(Lua::Instance().env.GetGlobal("CombatHUD").As<CombatHUD*>(), s->PublishedHud());
    EXPECT_NE(s->PublishedHud(), nullptr) << "the scene carries the battle HUD";
    EXPECT_EQ(Lua::Instance().env.GetGlobal("StageController").As<::StageController*>(), &Stage());
    EXPECT_EQ(s->VisualPositionTop.size(), 15u);
    EXPECT_EQ(s->VisualPositionDown.size(), 15u);
    EXPECT_FALSE(s->VisualPositionTopLayer) << "the markers are gone";
    // The peer's name is shown as written, tags and all.
    EXPECT_EQ(Stage().TopUsername->text(), "<b>Rival</b>");
    // If the tags were interpreted, the visible text would be Rival alone.
    EXPECT_EQ(Stage().TopUsername->visibleText(), "<b>Rival</b>");
    EXPECT_EQ(UpdateBothHp::Instance->TopHpLayer->childCount(), 3);
    // Lua's "and" yields TopHp only if position 15 exists, so one number shows that the script
    // reaches both and that the list counts from 1 there.
    EXPECT_EQ(Eval("return Stage.VisualPositionDown[15] ~= nil and StageController.TopHp").AsInteger(), 3);
  }
}

TEST_F(StagePvpTest, ABadOpponentOrNoCoopTryLeftGoesBackToTheLobby) {
  struct Case {
    const char* name;
    JSONNode team;
    gameStartType type;
    int tries;
  };
  auto four = kLineUp;
  four.pop_back();
  auto unknown = kLineUp;
  // Replaces one of the five, so the count is right and only the lookup in the table can fail.
  unknown[2] = "hero_999";
  const Case cases[] = {
      {"four heroes", Team(four, 3), gameStartType::PVP, 3},
      {"a hero not in the table", Team(unknown, 3), gameStartType::PVP, 3},
      {"a level that is no whole number", Team(kLineUp, 2.5), gameStartType::PVP, 3},
      {"a level as text", Team(kLineUp, "3"), gameStartType::PVP, 3},
      {"no line-up at all", JSONNode::object(), gameStartType::COOP, 3},
      {"no co-op try left", Team(kLineUp, 3), gameStartType::COOP, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::Global::State().LastOpponentTeamJson = c.team;
    GameData::SetProfile("CoopTimesPerDay", std::int64_t{c.tries});
    // An arena battle counts for one quest and a co-op battle for the other, so the sum rises if
    // either is counted.
    std::int64_t quests = GameData::GetQuestValue("quest001") + GameData::GetQuestValue("quest003");
    Open(c.type);
    EXPECT_EQ(::Global::State().LastOpenScene, "Lobby");
    EXPECT_EQ(GameData::GetQuestValue("quest001") + GameData::GetQuestValue("quest003"), quests) << "nothing used";
    EXPECT_EQ(GameData::GetProfile<int>("CoopTimesPerDay"), c.tries);
    EXPECT_TRUE(Heroes().TopHeroIdList.empty()) << "no set-up";
    // The lobby has been asked for by now; these frames let the scenes change.
    RunSeconds(0.5);
    EXPECT_TRUE(rt().scenes().GetSceneByName("Lobby"));
    EXPECT_FALSE(::StagePVP::Instance);
  }
}

TEST_F(StagePvpTest, TheWaveTimerCountsEngineSecondsAndStopsAtTheEnd) {
  OpenWithResult();
  RunSeconds(0.6);  // past the first wave's start, which starts the timer too
  Countdown& timer = *Countdown::Instance;
  EXPECT_EQ(Countdown::Format(0), "00:00");
  EXPECT_EQ(Countdown::Format(75), "01:15");
  // Minutes do not roll over into hours: 4500 s are 75 times 60.
  EXPECT_EQ(Countdown::Format(4500), "75:00");

  timer.StartCountDown(0);
  EXPECT_FALSE(timer.isTimesUp);
  Frames(1);
  EXPECT_TRUE(timer.isTimesUp) << "0 s runs out in the next frame";
  EXPECT_EQ(timer.CountdownText->text(), "");

  timer.StartCountDown(3);
  double start = engine::Time::time();
  ASSERT_TRUE(RunUntil([&] { return timer.isTimesUp; }, 5))
      << timer.TotalTime << " " << timer.enabled() << " " << engine::Time::timeScale();
  EXPECT_NEAR(engine::Time::time() - start, 3, 0.1);

  timer.StartCountDown(3);
  Frames(1);
  Stage().isGameOver = true;
  RunSeconds(4);
  EXPECT_FALSE(timer.isTimesUp) << "nothing counts after the game is over";
  // The first frame took the count from 3 to 2, and the 4 s after the end took nothing more.
  EXPECT_EQ(timer.TotalTime, 2);
}

TEST_F(StagePvpTest, OneResultPerBattleWhateverElseHappensInTheFrameOfTheEnd) {
  struct Case {
    const char* name;
    std::function<void(::StageController&)> end;
    bool win, surrender;
  };
  const Case cases[] = {
      {"the Down base falls, then more",
       [](::StageController& c) {
         // An ordinary hit takes the last HP. What follows in the same frame, a surrender and
         // time-up included, must not change the loss.
         c.DownHp = 1;
         c.EnemyHitBase(false, false);
         c.EnemyHitBase(true, true);
         ::StagePVP::Instance->Surrender();
         c.TimesUP();
       },
       false, false},
      {"the Top base falls, then a surrender",
       [](::StageController& c) {
         // A boss costs an arena base 2 HP, just enough to bring this one down.
         c.TopHp = 2;
         c.EnemyHitBase(true, true);
         ::StagePVP::Instance->Surrender();
         c.StartNextWave();
       },
       true, false},
      {"a surrender", [](::StageController&) { ::StagePVP::Instance->Surrender(); }, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenWithResult();
    RunSeconds(0.6);
    int wave = Stage().CurrentWave;
    c.end(Stage());
    // The end is at first only noted in the state. The next frame opens the result and sets the
    // state to Invalid, so the count goes from 0 to 1 across that frame.
    EXPECT_EQ(Stage()._stageState, State::GameOver);
    EXPECT_EQ(Results(), 0);
    Frames(1);
    EXPECT_EQ(Results(), 1);
    EXPECT_TRUE(Stage().isGameOver);
    EXPECT_EQ(Stage()._stageState, State::Invalid);
    EXPECT_EQ(Stage().isWin, c.win);
    EXPECT_EQ(Stage().isSurrender, c.surrender);
    // Later ends change nothing either.
    Stage().EnemyHitBase(false, true);
    ::StagePVP::Instance->Surrender();
    Stage().StartNextWave();
    // Longer than the 2 s that pass before a next wave, so one still pending would show.
    RunSeconds(3);
    EXPECT_EQ(Results(), 1);
    EXPECT_EQ(Stage().isWin, c.win);
    EXPECT_EQ(Stage().CurrentWave, wave) << "no wave after the end";
  }
}

TEST_F(StagePvpTest, KillsGiveManaAndRebornCopiesArrivalsHitTheBase) {
  struct Case {
    const char* name;
    gameStartType type;
    bool isTop, isBoss, isReborn;
    int topMana, downMana;
    bool reborn;
  };
  const Case cases[] = {
      {"arena, Down enemy", gameStartType::PVP, false, false, false, 0, 7, true},
      {"arena, Top enemy", gameStartType::PVP, true, false, false, 7, 0, true},
      {"arena, a reborn copy", gameStartType::PVP, true, false, true, 7, 0, false},
      {"arena, a boss", gameStartType::PVP, false, true, false, 0, 7, false},
      {"co-op, Top enemy", gameStartType::COOP, true, false, false, 7, 7, false},
      {"co-op, Down boss", gameStartType::COOP, false, true, false, 7, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.type);
    Eval("made = {}");
    int top = Heroes().TopCurrentTotalMana, down = Heroes().DownCurrentTotalMana;
    JSONNode record = Show(c.isTop, "uid-1", c.isBoss, 7);
    // Changed after Show, so the registered enemy says false and the report true: the choice has
    // to follow the report.
    record["isReborn"] = c.isReborn;
    ASSERT_EQ(Made(), 1);
    EXPECT_EQ(MadeRecord(1)["Layer"], c.isTop ? 24 : 26);
    EXPECT_EQ(MadeRecord(1)["OppositeHeroLayer"], c.isTop ? 33554432 : 8388608);
    Stage().EnemyKilled(Record(record));
    // In the arena the mana goes to the side the enemy was on, in co-op to both.
    EXPECT_EQ(Heroes().TopCurrentTotalMana - top, c.topMana);
    EXPECT_EQ(Heroes().DownCurrentTotalMana - down, c.downMana);
    EXPECT_EQ(Eval("return removed[#removed]").AsString(), "uid-1");
    EXPECT_FALSE(Enemies().Side(c.isTop).contains("uid-1"));
    // Only an arena enemy that is neither a boss nor already a copy is reborn. Without the last
    // condition the two sides could send one enemy back and forth without end.
    ASSERT_EQ(Made(), c.reborn ? 2 : 1);
    if (c.reborn) {
      JSONNode copy = MadeRecord(2);
      EXPECT_EQ(copy["isTop"], !c.isTop);
      // The UID can stay the same because each side has its own dictionary.
      EXPECT_EQ(copy["UID"], "uid-1");
      // The copy brings no mana when killed. Payment goes by this value and not by isReborn: the
      // reborn case in the table, given 7, does pay 7.
      EXPECT_EQ(copy["Mana"], 0);
      EXPECT_EQ(copy["isReborn"], true);
      EXPECT_EQ(copy["HP"], record["HP"]);
      EXPECT_EQ(copy["LV"], 2);
      EXPECT_TRUE(Enemies().Side(!c.isTop).contains("uid-1"));
    }
  }
}

TEST_F(StagePvpTest, AnArrivalCostsTheBaseOneTwoOrEverything) {
  struct Case {
    gameStartType type;
    bool isBoss;
    int hpLeft;
  };
  // The base starts with 3 HP: an ordinary enemy leaves 3 - 1 = 2, a boss 3 - 2 = 1, and in co-op
  // one arrival takes 999, which ends the battle.
  const Case cases[] = {
      {gameStartType::PVP, false, 2},
      {gameStartType::PVP, true, 1},
      {gameStartType::COOP, false, 3 - 999},
  };
  for (const auto& c : cases) {
    Open(c.type);
    JSONNode record = Show(false, "uid-2", c.isBoss, 5);
    Stage().EnemyReachEnd(Record(record));
    EXPECT_EQ(Stage().DownHp, c.hpLeft) << c.isBoss;
    EXPECT_EQ(Stage().TopHp, 3);
    // HP can fall below zero, here to -996, while the layer then simply has no children left.
    EXPECT_EQ(UpdateBothHp::Instance->DownHpLayer->childCount(), std::max(0, c.hpLeft));
    EXPECT_EQ(Stage()._stageState == State::GameOver, c.hpLeft <= 0);
    EXPECT_FALSE(Stage().isWin);
  }
}

TEST_F(StagePvpTest, APausedBattleSpawnsNothing) {
  Open();
  engine::Time::SetTimeScale(0);
  // The steps are counted by frame length, so frames go on although game time stands still.
  RunSeconds(3);
  EXPECT_EQ(Made(), 0);
  EXPECT_FALSE(Enemies().WaveEnemyList.empty()) << "the wave started in real time";
  engine::Time::SetTimeScale(1);
  RunSeconds(2.1);
  EXPECT_EQ(Made(), 2) << "the first entry on both sides";
}

TEST_F(StagePvpTest, AReportNamingNoLiveEnemyOrOfTheWrongShapeChangesNothing) {
  Open();
  Show(true, "alive", false, 5);
  int mana = Heroes().TopCurrentTotalMana;
  // In turn: a UID nobody has, a UID that lives on the other side, a side that is no boolean, and
  // a numeric UID without a side. A report counts only if side and UID together name a live enemy.
  for (const char* report : {"{isTop = true, UID = 'gone', Mana = 5}", "{isTop = false, UID = 'alive', Mana = 5}",
                             "{isTop = 'yes', UID = 'alive'}", "{UID = 7}"}) {
    SCOPED_TRACE(report);
    lua::Table table = Eval(std::string("return ") + report).AsTable();
    Stage().EnemyKilled(table);
    Stage().EnemyReachEnd(table);
    EXPECT_EQ(Enemies().TopEnemyIdGameObjectDict.size(), 1u);
    EXPECT_EQ(Heroes().TopCurrentTotalMana, mana);
    EXPECT_EQ(Stage().TopHp + Stage().DownHp, 6);
  }
  // A script call that fails is logged and the battle goes on.
  Eval("function enemy_create(u) error('broken script') end");
  Show(false, "second", false, 5);
  // The enemy stays registered on the client although the script's call for it failed.
  EXPECT_TRUE(Enemies().DownEnemyIdGameObjectDict.contains("second"));
  EXPECT_TRUE(Logged("broken script"));
}

}  // namespace
}  // namespace moxa::test
