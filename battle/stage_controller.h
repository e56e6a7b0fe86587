#pragma once
// StageController of the merge-defense battle: the waves, the two bases and the battle state.
// It starts each wave with its timer, turns the script's reports of enemies that reached their
// base or were killed into base damage, mana and reborn enemies, decides when the next wave
// starts and when the battle is over and who won. The enemies themselves are EnemyController's.
//
// GameOver is sticky: only the scene's game-over watch leaves it (for Invalid, setting
// isGameOver), so whatever else happens in the frame of the end, one result is opened. Once
// the state is GameOver or isGameOver is set, no way into GameOver changes the outcome again.
#include "core/json.h"
#include "core/lua/value.h"
#include "engine/component.h"

#include <optional>
#include <string>

namespace engine {
class AudioSource;
class Camera;
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

class StageController : public engine::Component {
  ENGINE_COMPONENT(StageController)
 public:
  enum class StageState { Invalid = 0, Loading = 1, Ready = 2, GameOver = 3, TimesUp = 4, Waiting = 5 };

  static constexpr const char* kScriptGlobal = "StageController";
  static constexpr const char* kLobbyObject = "Lobby";
  static constexpr const char* kRemoveFunction = "enemy_remove";
  static constexpr const char* kStageKey = "stage";
  static constexpr const char* kWaveText = "WAVE ";
  static constexpr const char* kBannerValue = "Value";
  static constexpr const char* kActorsLabel = "角色數: ";
  static constexpr const char* kTopEnemyLabel = "上敵人: ";
  static constexpr const char* kDownEnemyLabel = "下敵人: ";
  static constexpr const char* kToken = "TOK";
  static constexpr const char* kCoopLevel = "CoopLevel";
  static constexpr const char* kCoopMaxLevel = "CoopMaxLevel";
  static constexpr int kStartHp = 3;
  static constexpr int kCoopDamage = 999;
  static constexpr int kBossDamage = 2;
  static constexpr int kEnemyDamage = 1;
  static constexpr int kMaxIcons = 25;
  static constexpr int kCounterFrames = 10;
  static constexpr float kNextWaveDelay = 2;  // game seconds
  static constexpr float kStageLabelY = 160;

  static inline engine::Ref<StageController> Instance;

  // ---- set in the scene ----
  engine::Ref<engine::GameObject> Actors, CanvasUI, MidLayer, WarningBannerPrefab, WaveBannerPrefab, EnemyIconPrefab,
      TopTotalEnemyLayer, DownTotalEnemyLayer, MixPoint, DevLayer, SurrenderBtn, HurtRed;
  engine::Ref<engine::ui::Text> TotalActorsCount, BossNameTxt, CurrentWaveTxt, TopUsername, DownUsername, TopUserPID,
      DownUserPID, TopTotalEnemy, DownTotalEnemy, CurrentStageNumber, CurrentTokAmount;
  engine::Ref<engine::Camera> CameraUI;
  engine::Ref<engine::AudioSource> BgAudio;

  // ---- state ----
  StageState _stageState = StageState::Invalid;
  int TopHp = kStartHp;
  int DownHp = kStartHp;
  bool isGameOver = false;
  bool isWin = false;
  bool isSurrender = false;
  int CurrentTokTotal = 0;
  int WinAmount = 0;
  bool TopBossAlive = false;
  bool DownBossAlive = false;
  int TotalWin = 0, TotalLose = 0, KeepTotalWin = 0, KeepTotalLose = 0;
  int CurrentWave = 1;
  int BattleType = 1;  // 1 arena, 2 co-op

  // ---- waves ----
  void StartWave(int wave);
  void StartNextWave();
  // The pause between waves: the banner in the arena, then StartNextWave 2 s of game time later.
  void StartNewWave();
  void TimesUP();
  void StageNumberAnimation();

  // ---- the script's reports ----
  void EnemyReachEnd(const lua::Table& table);
  void EnemyKilled(const lua::Table& table);

  void RemoveEnemyDict(bool isTop, const std::string& UID, const moxa::JSONNode& record);
  void EnemyHitBase(bool isTop, bool isBoss);
  void CaleNewWave();
  void EarnMana(bool isTop, int Mana);
  void EnemySmallIcon(bool isTop, int Amount);

  // The battle ends: once per battle, whatever comes after in the frame of the end.
  void EnterGameOver(bool win, bool surrender);
  // The end was declared (GameOver) or its result already opened.
  bool IsOver() const { return isGameOver || _stageState == StageState::GameOver; }
  static bool IsCoop();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // The report as JSON with "isTop" and "UID"; nothing (logged) when it names no enemy alive.
  std::optional<moxa::JSONNode> Report(const lua::Table& table, const char* operation);
  bool nextWavePending_ = false;  // the pause between two waves is running
};
