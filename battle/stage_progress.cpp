// The battle script's progress and rewards: stages, kills, currencies and the guardian.
#include "battle/game_start.h"
#include "battle/mission_link.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "net/game_log.h"

namespace {

constexpr const char* kArena = "Arena";
constexpr const char* kActivatePlayer = "ActivatePlayer";
constexpr const char* kLastFreeStage = "1-10";

}  // namespace

// Accepts two forms of stage text. Outside Normal mode it is a plain wave number, shown behind the
// wave prefix. In Normal mode it is "chapter-step", so "2-7" puts the slider at 7. Text that does
// not parse is only logged: the label and GameStartCurrentStage still take it.
void GameStart::UpdateStage(const std::string& Stage, int MaxValue) {
  std::string prefix;
  if (Global::State().CurrentGameMode != GameMode::Normal) {
    prefix = kWaveText;
    auto wave = gamedata::TryParseInt(Stage);
    if (DungeonSlider) {
      if (wave) DungeonSlider->SetValue(static_cast<float>(*wave));
      DungeonSlider->SetMaxValue(static_cast<float>(MaxValue));
    }
    if (!wave) engine::Log::Warningf("<GameStart.UpdateStage> wave \"{}\" is no number; the slider stays", Stage);
  } else {
    auto dash = Stage.find('-');
    auto chapter = dash == std::string::npos ? std::nullopt : gamedata::TryParseInt(Stage.substr(0, dash));
    auto step = dash == std::string::npos ? std::nullopt : gamedata::TryParseInt(Stage.substr(dash + 1));
    if (chapter && step) {
      if (GameStartCurrentStageSlider) {
        GameStartCurrentStageSlider->SetValue(static_cast<float>(*step));
        GameStartCurrentStageSlider->SetMaxValue(static_cast<float>(MaxValue));
      }
    } else {
      engine::Log::Warningf("<GameStart.UpdateStage> stage \"{}\" has no two whole parts; the slider stays", Stage);
    }
    GameData::SetProfile(kStageKey, Stage);
    // GameStartCurrentStage still holds the previous stage here. It is overwritten only at the end
    // of the method; moved earlier, this would compare Stage with itself.
    if (Global::StageCompare(Stage, GameStartCurrentStage))
      GameData::SaveRank(kArena, Global::ConvertStageToScore(Stage), [](bool) {});
    // The profile entry written below marks the activation as logged, so later stage updates with
    // the same profile skip it.
    if (Global::StageCompare(Stage, std::string_view(kLastFreeStage)) &&
        !GameData::GetProfile<std::optional<std::string>>(kActivatePlayer)) {
      game::Log::ActivatePlayer([](bool) {});
      GameData::SetProfile(kActivatePlayer, 1);
    }
    game::Log::SendAccountStats();
  }
  SetStageText(prefix + Stage);
  GameStartCurrentStage = Stage;
  if (Stage == "1-6") GameData::AddQuestAmount("quest_1000", 1);
}

void GameStart::StageClear(const std::string& Stage) { engine::Log::Info("===關卡完成: " + Stage); }

// Kills count only in Normal mode and before the game is over. TotalEnemyKill is the running
// total, while CurrentEnemyKill holds just the kills not yet passed to the quests; it is flushed
// at kKillFlush.
void GameStart::EnemyDie() {
  auto& state = Global::State();
  if (isGameOver || state.CurrentGameMode != GameMode::Normal) return;
  ++state.TotalEnemyKill;
  ++CurrentEnemyKill;
  // The lobby's mission widget counts kills once it exists; until then there is none to tell.
  MissionLink::UpdateKillEnemy(1);
  if (CurrentEnemyKill >= kKillFlush) UpdateEnemyDie();
}

// The quests receive the batch as an increment, so CurrentEnemyKill must be zeroed after both
// calls or the next flush would count the same kills again. The profile receives the running total
// instead, which can be written repeatedly.
void GameStart::UpdateEnemyDie() {
  GameData::AddQuestAmount("quest_102", CurrentEnemyKill);
  GameData::AddQuestAmount("quest_501", CurrentEnemyKill);
  CurrentEnemyKill = 0;
  GameData::SetProfile("TotalEnemyKill", Global::State().TotalEnemyKill);
  MissionLink::SaveKillEnemyToServer();
}

// An EXP reward raises the level by one at most per call, and the surplus stays in the wallet.
// With 130 EXP and a need of 100, the level rises by one, 30 EXP remain and one TokenTalent is
// added. If the rest also covers the following level, that waits for the next EXP reward.
void GameStart::CurrencyReward(const std::string& Currency, int Amount) {
  engine::Log::Infof("敵人死亡獲得 {}: {}", Currency, Amount);
  GameData::UpdateWallet(Currency, Amount);
  if (Currency == "EXP") {
    int level = GameData::GetProfile<int>("LV");
    int need = GameData::GetAccountLvExp(level + 1);
    // A need of zero or less never levels up; without this test any balance from zero upwards
    // would pass.
    if (need > 0 && GameData::GetWallet("EXP") >= need) {
      GameData::SetProfile("LV", level + 1);
      GameData::UpdateWallet("EXP", -need);
      GameData::UpdateWallet("TokenTalent", 1);
    }
  }
  LobbyLink::UpdateHeaderNumber();
}

void GameStart::GuardianShow(const std::string&) {
  GameData::AddQuestAmount("quest_111", 1);
  GameData::AddQuestAmount("quest_502", 1);
}
