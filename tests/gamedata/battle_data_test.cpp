// What the battles read through the game data: the dungeon modes' currencies, the training
// values the scripts compute, and the wave and co-op data.
#include "engine/log.h"
#include "engine/random.h"
#include "gamedata/game_data.h"
#include "tests/gamedata/gamedata_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;

// Checks the battle-side lookups of GameData against small Lua tables defined afresh for each
// test. Values take three routes: fixed names per game mode, numbers computed by script functions,
// and rows or JSON strings read from the wave and config tables. Missing data is part of the
// contract: the lookups answer with 0, an empty result or a neighbouring value, and several tests
// count the log lines that go with it. Some results are read a second time through Lua snippets,
// to check what scripts receive.
class BattleDataTest : public GameDataTest {
 protected:
  void SetUp() override {
    GameDataTest::SetUp();
    // The row keys and the index column disagree on purpose, so a result ordered by the wrong one
    // shows up. Per-wave settings are JSON objects held in strings, with wave numbers as text
    // keys.
    Define(R"(
      tbl_config = {
        train_HP = { value = 50 },
        WaveSecond = { value = '{"1":30,"2":35,"4":45}' },
        CoopWaitTime = { value = '{"1":5,"2":8}' },
        HeroUpgradeRequiredMana = { value = '{"1":10,"2":20}' },
        CurrentTotalMana = { value = 100 },
      }
      -- Wave 1: two entries of formation 1, one of formation 2; the index column is out of order.
      tbl_wave_enemy3 = {
        [1] = { index = 7, wave = 1, enemy_id = "e_a", wait = 1.5, lv = 2, formation = 1, mana = 5 },
        [2] = { index = 3, wave = 2, enemy_id = "e_b", wait = 1, lv = 3, formation = 1, mana = 6 },
        [3] = { index = 9, wave = 1, enemy_id = "e_c", wait = 0.5, lv = 2, formation = 2, mana = 7 },
        [4] = { index = 1, wave = 1, enemy_id = "e_d", wait = 2, lv = 4, formation = 1, mana = 8 },
        extra = { index = 0, wave = 1, enemy_id = "not_an_entry", formation = 9 },
      }
      tbl_wave_enemy_coop = {
        [1] = { index = 1, wave = 1, enemy_id = "e_a", wait = 1, lv = 1, formation = 1, mana = 5 },
        [2] = { index = 2, wave = 1, enemy_id = "e_a", wait = 1, lv = 1, formation = 1, mana = 5 },
        [3] = { index = 3, wave = 2, enemy_id = "e_b", wait = 1, lv = 2, formation = 0, mana = 12 },
        [4] = { index = 4, wave = 3, enemy_id = "e_c", wait = 1, lv = 3, formation = 1, mana = 40 },
      }
    )");
  }
};

TEST_F(BattleDataTest, EachModeWithItsCurrencies) {
  struct Case {
    GameMode mode;
    const char* reward;
    const char* ticket;
  } cases[] = {
      {GameMode::Normal, "", ""},
      {GameMode::dungeon_dia, "DIA", "TokenDungeonTicketDia"},
      {GameMode::dungeon_gld, "GLD", "TokenDungeonTicketGld"},
      {GameMode::dungeon_element_fire, "TokenElementalFire", "TokenDungeonTicketElementalFire"},
      {GameMode::dungeon_element_water, "TokenElementalWater", "TokenDungeonTicketElementalWater"},
      {GameMode::dungeon_element_wind, "TokenElementalWind", "TokenDungeonTicketElementalWind"},
      {GameMode::dungeon_skill, "TokenSkill", "TokenDungeonTicketSkill"},
      {GameMode::dungeon_tower, "", ""},
      {GameMode::game001, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GameData::GetGameModeRewardType(c.mode), c.reward) << Name(c.mode);
    EXPECT_EQ(GameData::GetGameModeRequiredTicket(c.mode), c.ticket) << Name(c.mode);
    // The tier name is the same string as the ticket, and is likewise empty for modes without one.
    EXPECT_EQ(GameData::GetGameModeTierName(c.mode), c.ticket) << Name(c.mode);
  }
  ExpectSnippets({{"return CS.GameData.GetGameModeRewardType(CS.GameMode.dungeon_skill)", "TokenSkill"}});
}

TEST_F(BattleDataTest, TrainingValuesComeFromTheScripts) {
  // The limit is train_HP = 50 and is inclusive: 49 can still rise, while 50 and anything above it
  // count as maxed.
  EXPECT_FALSE(GameData::TrainIsMaxLv(49, TrainType::HP));
  EXPECT_TRUE(GameData::TrainIsMaxLv(50, TrainType::HP));
  EXPECT_TRUE(GameData::TrainIsMaxLv(51, TrainType::HP));

  {
    LogCapture log;
    // Train_Calculate is not defined yet at this point, so this call has to come before the Define
    // below.
    EXPECT_EQ(GameData::TrainCurrentLvValue(3, TrainType::CRITACC), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Train_Calculate")) << "a missing function is an error";
  }
  // The training kind reaches the script as its enum name. The extra second result must be
  // ignored, and two kinds fail in different ways: Final_ATK raises an error, RHP returns a table
  // where a number is expected.
  Define(R"(
    function Train_Calculate(kind, level)
      if kind == "Final_ATK" then error("no such training") end
      if kind == "RHP" then return {} end
      return level * (kind == "CRITACC" and 0.25 or 2), "second result"
    end
    function Train_Calculate_Gold(kind, level) return kind == "ATK" and 100 * level or "250" end
  )");
  // 3 * 0.25 for CRITACC; the HP call below takes the other branch, 4 * 2 = 8.
  EXPECT_EQ(GameData::TrainCurrentLvValue(3, TrainType::CRITACC), 0.75);
  EXPECT_EQ(GameData::TrainCurrentLvValue(4, TrainType::HP), 8);
  EXPECT_EQ(GameData::TrainUpgradeRequiredGold(7, TrainType::ATK), 700);
  EXPECT_EQ(GameData::TrainUpgradeRequiredGold(7, TrainType::HP), 250) << "read through its text";
  // A raised error and a result of the wrong type end alike: value 0 and exactly one error line.
  // The capture sits inside the loop so that each kind is counted alone.
  for (TrainType bad : {TrainType::Final_ATK, TrainType::RHP}) {
    LogCapture log;
    EXPECT_EQ(GameData::TrainCurrentLvValue(2, bad), 0);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u) << Name(bad);
  }
  ExpectSnippets({{"return CS.GameData.TrainCurrentLvValue(2, CS.TrainType.CRITACC)", "0.5"}});
}

TEST_F(BattleDataTest, TheEntriesOfAWaveInKeyOrder) {
  // "3" selects tbl_wave_enemy3. Rows 1, 3 and 4 belong to wave 1; "extra" does too, but its key
  // is not a number, so it is left out.
  auto wave = GameData::GetWaveEnemy("3", 1);
  ASSERT_EQ(wave.size(), 3u);
  std::vector<std::string> ids;
  for (const auto& [i, entry] : wave) ids.push_back(std::to_string(i) + ":" + entry["enemy_id"].get<std::string>());
  // Rows 1, 3 and 4 are renumbered 1 to 3 in key order. Sorting by the index column would give
  // e_d, e_a, e_c instead.
  EXPECT_EQ(ids, (std::vector<std::string>{"1:e_a", "2:e_c", "3:e_d"})) << "numbered whatever their index";
  // An entry keeps these four fields in this order; index, wave and formation are dropped.
  EXPECT_EQ(wave[1].dump(), R"({"enemy_id":"e_a","wait":1.5,"lv":2,"mana":5})");
  EXPECT_TRUE(GameData::GetWaveEnemy("3", 9).empty());
  EXPECT_TRUE(GameData::GetWaveEnemy("99", 1).empty()) << "no table";
  ExpectSnippets({{"local w = CS.GameData.GetWaveEnemy('3', 1) return #w, w[3].enemy_id, w[2].wait", "3 e_d 0.5"}});
}

TEST_F(BattleDataTest, AFormationIsDrawnOverTheEntriesOfTheWave) {
  // Wave 1 collects formations 1, 2, 1 in key order: the engine's draw picks one of the three.
  std::set<int> drawn;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    // Seeding twice with the same value makes the lookup repeat the draw just made, so its result
    // can be predicted. This holds only while the lookup makes the same Range(0, 3) draw first.
    engine::Random::InitState(seed);
    int pick = engine::Random::Range(0, 3);
    engine::Random::InitState(seed);
    int formation = GameData::GetWaveTotalFormation("3", 1);
    EXPECT_EQ(formation, (std::vector<int>{1, 2, 1})[static_cast<std::size_t>(pick)]) << "seed " << seed;
    // The picks are collected, not the formations: picks 0 and 2 both give formation 1, which is
    // therefore twice as likely as formation 2.
    drawn.insert(pick);
  }
  EXPECT_EQ(drawn.size(), 3u) << "every entry can be drawn";
  EXPECT_EQ(GameData::GetWaveTotalFormation("3", 2), 1) << "one formation";
  EXPECT_EQ(GameData::GetWaveTotalFormation("3", 5), 0) << "no entry";
  EXPECT_EQ(GameData::GetWaveTotalFormation("99", 1), 0) << "no table";
}

TEST_F(BattleDataTest, CoopStagesManaAndWaitTimes) {
  EXPECT_EQ(GameData::GetCoopStartMana(1), 100);
  // Start mana is CurrentTotalMana plus the mana of all co-op entries in earlier waves. Stage 3
  // adds waves 1 and 2, giving 122, but not the 40 of wave 3 itself.
  EXPECT_EQ(GameData::GetCoopStartMana(3), 100 + 5 + 5 + 12);
  EXPECT_FALSE(GameData::isCoopAllStageCompleted(2)) << "a wave of formation 0 is still a stage";
  EXPECT_FALSE(GameData::isCoopAllStageCompleted(3));
  EXPECT_TRUE(GameData::isCoopAllStageCompleted(4)) << "past the last co-op wave";

  EXPECT_EQ(GameData::CoopWaitTime(2), 8);
  {
    LogCapture log;
    EXPECT_EQ(GameData::CoopWaitTime(3), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 1u);
    EXPECT_TRUE(log.Contains("抓不到合作模式秒數，使用 0 秒"));
  }
  EXPECT_EQ(GameData::GetConfigHeroUpgradeRequiredMana().dump(), R"({"1":10,"2":20})");

  // Without the whole setting the result is the same 0, and still a single line rather than one
  // for each failed step.
  Define("tbl_config.CoopWaitTime = nil");
  LogCapture log;
  EXPECT_EQ(GameData::CoopWaitTime(1), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 1u) << "no value at all: one line";
}

TEST_F(BattleDataTest, AWaveMissingFromWaveSecondLastsAsTheOneBelow) {
  EXPECT_EQ(GameData::GetConfigWaveSecond(2), 35);
  LogCapture log;
  // Wave 3 has no key, so it takes the 35 of wave 2; wave 9 falls back to the 45 of wave 4. Each
  // fallback warns once.
  EXPECT_EQ(GameData::GetConfigWaveSecond(3), 35);
  EXPECT_EQ(GameData::GetConfigWaveSecond(9), 45);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2u);
  // No key lies below 0, so there is nothing to fall back on: the result is 0 and the line is an
  // error, not a warning.
  EXPECT_EQ(GameData::GetConfigWaveSecond(0), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace moxa::test
