// Whole merge-defense battles with the content's battle script and tables, on a fixed seed:
// the arena's wave cycle, the co-op stages, empty waves and a battle one side cannot hold.
#include "tests/battle/merge_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

// Plays whole battles frame by frame and checks the wave cycle from both ends: the controllers'
// state and the calls that reach the battle script. SetUp wraps two script functions, so those
// calls are noted in Lua globals and still carried out. Each test opens the scene, steps game time
// to just before or just past a delay and compares. Changes to tables or the team come before
// Open, because start-up and the first wave read them.
class MergeCycleTest : public MergeBattleTest {
 protected:
  void SetUp() override {
    MergeBattleTest::SetUp();
    SetConfig("WaveSecond", R"({"1":8,"2":8})");
    // Watch what the client asks of the script, then let the script do it.
    Eval(R"(
      spawned, clears, bonus = {}, 0, {}
      local create, clear = enemy_create, enemylist_clear
      function enemy_create(u)
        spawned[#spawned + 1] = u
        create(u)
      end
      function enemylist_clear()
        clears = clears + 1
        for side, dict in pairs({ Top = EnemyController.TopEnemyIdGameObjectDict,
                                  Down = EnemyController.DownEnemyIdGameObjectDict }) do
          local hp = 0
          for _, r in pairs(dict) do hp = hp + r.HP end
          bonus[side] = hp
        end
        clear()
      end
    )");
  }
  static int Spawned() { return static_cast<int>(Eval("return #spawned").AsInteger()); }
  static JSONNode Spawn(int i) {
    return Lua::Instance().ToJSON(Eval("return spawned[" + std::to_string(i) + "]").AsTable());
  }
  // Counts the canvas children whose Value child shows exactly this text. A banner marked for
  // destruction can still be a child, so it is left out.
  static int BannerCount(const std::string& text) {
    int n = 0;
    engine::GameObject* canvas = Stage().CanvasUI.Get();
    for (int i = 0; i < canvas->childCount(); ++i) {
      engine::GameObject* value = canvas->GetChild(i)->Find("Value");
      auto* label = value ? value->GetComponent<engine::ui::Text>() : nullptr;
      n += label && label->text() == text && !canvas->GetChild(i)->IsDestroying();
    }
    return n;
  }
  static int LuaEnemies() {
    return static_cast<int>(
        Eval("local n = 0 for _ in pairs(MergeBattle.current.enemies) do n = n + 1 end return n").AsInteger());
  }
};

TEST_F(MergeCycleTest, AnArenaWaveLoopsItsEntriesThenSendsTheBossesThenTheNextWave) {
  Open();
  RunSeconds(0.6);
  auto& enemies = Enemies();
  int n = static_cast<int>(enemies.WaveEnemyList.size());
  ASSERT_GE(n, 3);
  // The list is keyed from 1, so entry n is the last one, the boss. At least 3 entries leave two
  // or more ordinary ones to loop over.
  std::string boss = enemies.WaveEnemyList[n]["enemy_id"];
  EXPECT_EQ(Stage().BossNameTxt->text(), GameData::GetTrans(boss, GameData::kSystemTexts));

  // A second start of the wave drops the first one's spawn chain.
  Stage().StartWave(1);
  n = static_cast<int>(enemies.WaveEnemyList.size());
  boss = enemies.WaveEnemyList[n]["enemy_id"];
  // If the first chain were still alive it would send its own pair too, making 4.
  RunSeconds(2.05);
  EXPECT_EQ(Spawned(), 2) << "one enemy per side, from one chain";

  // Until time-up the entries 1..n-1 come round, each on both sides.
  ASSERT_TRUE(RunUntil([&] { return enemies.isBossTime; }, 10));
  std::vector<std::string> ordinary;
  for (int i = 1; i <= Spawned(); ++i) {
    JSONNode s = Spawn(i);
    // Reborn copies are killed enemies sent to the other side, not entries of the wave, so they
    // would break the order.
    if (s["isReborn"] == false && s["isTop"] == true) ordinary.push_back(s["id"]);
  }
  // At least n spawns from n - 1 ordinary entries show that the list has started again. With n = 3
  // the loop below expects entries 1, 2, 1, 2 and never 3.
  ASSERT_GE(static_cast<int>(ordinary.size()), n);
  for (std::size_t i = 0; i < ordinary.size(); ++i)
    EXPECT_EQ(ordinary[i], enemies.WaveEnemyList[static_cast<int>(i % (n - 1)) + 1]["enemy_id"]) << i;
  // The wrapper sums each side's HP at the clear, so a second clear would overwrite bonus with the
  // sums of emptied dictionaries.
  EXPECT_EQ(Eval("return clears").AsInteger(), 1);
  EXPECT_TRUE(enemies.TopEnemyIdGameObjectDict.empty() && enemies.DownEnemyIdGameObjectDict.empty());
  EXPECT_EQ(LuaEnemies(), 0) << "the script forgot them, reporting none";
  EXPECT_TRUE(Stage().TopBossAlive && Stage().DownBossAlive);

  // In the 3 s before the bosses no report starts a wave, and no stale spawn comes.
  int before = Spawned();
  Stage().CaleNewWave();
  RunSeconds(2.9);
  EXPECT_EQ(Spawned(), before);
  EXPECT_EQ(BannerCount("WAVE 2"), 0);
  RunSeconds(0.2);
  ASSERT_EQ(Spawned(), before + 2);
  for (int i : {before + 1, before + 2}) {
    JSONNode b = Spawn(i);
    SCOPED_TRACE(b.dump());
    EXPECT_EQ(b["isBoss"], true);
    EXPECT_EQ(b["id"], boss);
    const char* side = b["isTop"] == true ? "Top" : "Down";
    // A boss takes over the HP its side still held at the clear: with enemies of 30 and 20 there,
    // it gets its table HP plus 50.
    EXPECT_EQ(b["HP"], GameData::GetEnemyDataJson(boss)["HP"].get<int>() +
                           static_cast<int>(Eval(std::string("return bonus.") + side).AsNumber()));
    EXPECT_EQ(b["Mana"], enemies.WaveEnemyList[n]["mana"]);
    EXPECT_FALSE(b.contains("Scale"));
  }

  // Both bosses gone: the banner, and 2 s later wave 2.
  ASSERT_TRUE(RunUntil([&] { return BannerCount("WAVE 2") == 1; }, 40));
  EXPECT_FALSE(enemies.isBossTime);
  // The banner comes first; the wave number moves on only after the 2 s.
  EXPECT_EQ(Stage().CurrentWave, 1);
  RunSeconds(1.9);
  EXPECT_EQ(Stage().CurrentWave, 1);
  RunSeconds(0.2);
  EXPECT_EQ(Stage().CurrentWave, 2);
  EXPECT_EQ(Stage().CurrentWaveTxt->text(), "2");
  EXPECT_FALSE(Stage().isGameOver);
}

TEST_F(MergeCycleTest, CoopStagesEachPayATokenUntilTheLastIsWon) {
  auto& g = ::Global::State();
  g.StartStage = 1;
  // Start-up pays pending tokens into the wallet, so any left here would spoil the count.
  g.PendingCoopToken = 0;
  std::int64_t tokens = GameData::GetWallet("TOK");
  Open(gameStartType::COOP);
  RunSeconds(0.6);
  EXPECT_EQ(Stage().CurrentStageNumber->text(), GameData::GetTrans("stage", GameData::kSystemTexts) + " 1");
  ASSERT_TRUE(RunUntil([&] { return Stage().WinAmount == 1; }, 60));
  EXPECT_EQ(GameData::GetWallet("TOK"), tokens + 1);
  EXPECT_EQ(GameData::GetProfile<int>("CoopMaxLevel"), 1);
  EXPECT_FALSE(g.CoopShowCountdown);
  ASSERT_TRUE(RunUntil([&] { return Stage().isGameOver; }, 120));
  EXPECT_TRUE(Stage().isWin);
  EXPECT_EQ(Stage().WinAmount, 3);
  EXPECT_EQ(GameData::GetWallet("TOK"), tokens + 3);
  EXPECT_EQ(GameData::GetProfile<int>("CoopMaxLevel"), 3);
  EXPECT_EQ(GameData::GetProfile<int>("CoopLevel"), 3);
  // No enemy got through, since a single arrival in co-op takes the whole base.
  EXPECT_EQ(Stage().DownHp, 3);
}

TEST_F(MergeCycleTest, AnEmptyWaveIsClearedInCoopAndSkippedInTheArena) {
  // The rows all belong to wave 2, so wave 1 finds none. Ten tables are replaced, so it does not
  // matter which of them the arena picks.
  Eval(
      "for k = 1, 10 do _G['tbl_wave_enemy' .. k] = { { index = 1, wave = 2, enemy_id = 'enemy_slime', wait = 1,"
      " lv = 1, formation = 1, mana = 5 }, { index = 2, wave = 2, enemy_id = 'boss_ogre', wait = 1, lv = 1,"
      " formation = 1, mana = 5 } } end");
  Open();
  RunSeconds(0.6);
  EXPECT_TRUE(Enemies().WaveEnemyList.empty());
  EXPECT_TRUE(Logged("wave 1 has no enemies"));
  RunSeconds(2.1);
  EXPECT_EQ(Stage().CurrentWave, 2);
  EXPECT_EQ(Enemies().WaveEnemyList.size(), 2u);

  Eval(
      "tbl_wave_enemy_coop = { { index = 1, wave = 2, enemy_id = 'enemy_slime', wait = 1, lv = 1, formation = 1,"
      " mana = 5 } }");
  std::int64_t tokens = GameData::GetWallet("TOK");
  Open(gameStartType::COOP);
  RunSeconds(0.6);
  EXPECT_EQ(Stage().WinAmount, 1) << "stage 1 had no enemies";
  EXPECT_EQ(GameData::GetWallet("TOK"), tokens + 1);
  RunSeconds(2.1);
  EXPECT_EQ(Stage().CurrentWave, 2);
  EXPECT_EQ(Enemies().CurrentStageEnemyCount, 1);
}

TEST_F(MergeCycleTest, ASideWithoutHeroesLosesItsBase) {
  // An empty list still clears the five positions, so the Down side starts with no hero.
  SetOwnTeam({});
  Open();
  EXPECT_TRUE(Heroes().DownHeroIdList.empty());
  ASSERT_TRUE(RunUntil([&] { return Stage().isGameOver; }, 60));
  EXPECT_LE(Stage().DownHp, 0);
  EXPECT_GT(Stage().TopHp, 0);
  EXPECT_FALSE(Stage().isWin);
  JSONNode stats = Lua::Instance().ToJSON(Eval("return battleStats()").AsTable());
  EXPECT_GT(stats["Top"]["kills"].get<int>(), 0);
  // The base has 3 HP; an ordinary arrival takes 1 and a boss 2, so even the quickest loss needs
  // two arrivals.
  EXPECT_GE(stats["Down"]["arrived"].get<int>(), 2);
}

}  // namespace
}  // namespace moxa::test
