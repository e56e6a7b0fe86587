#pragma once
// GameStart: the controller of scene "GameStart", the stage battle loaded beside the lobby.
// It does not fight. At creation it sets the scene up for Global's game mode (sliders, panel,
// background, light) and reads the enemy, boss and balloon lanes; at start it publishes
// itself as script global "GameStart" and, 0.5 s of real time later, calls the script's
// `gamestart`. From then on the battle script drives the fight and calls back in: stage and
// wave progress, kills and currencies (battle/stage_progress.cpp), the countdown, Win and
// Lose. Every end of a battle goes through the restore, which reloads the scene 1.5 s of game
// time later (Global::ReloadGameStart), so each attempt is one load of the scene.
//
// The last created controller is Instance; gamedata reaches it through BattleLink.
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/tween/tween.h"
#include "gamedata/date.h"
#include "world/kosmos.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class CameraFeedback;
class GameObject;
class Material;
class Transform;
namespace ui {
class Slider;
class Text;
}  // namespace ui
}  // namespace engine
namespace moxa {
class Drone;
class FX;
}  // namespace moxa

class GameStart : public moxa::Kosmos {
  ENGINE_COMPONENT(GameStart)
 public:
  static constexpr const char* kScriptGlobal = "GameStart";
  static constexpr const char* kHudGlobal = "CombatHUD";
  static constexpr const char* kStartFunction = "gamestart";
  static constexpr const char* kStopFunction = "all_stop";
  static constexpr const char* kBlankScene = "Blank";
  static constexpr const char* kEmptyFx = "fx_empty";
  static constexpr const char* kBgPrefix = "BG_";
  static constexpr const char* kNormalBgPrefix = "BG_Normal";
  static constexpr const char* kAmbientPrefix = "_Ambient/";
  static constexpr const char* kLightPrefix = "_Light/";
  static constexpr const char* kLightName = "Directional Light - ";
  static constexpr const char* kDeathRewardTable = "tbl_death_reward";
  static constexpr const char* kDeathReward = "DeathReward";
  static constexpr const char* kLoseAdvise = "LoseAdvise";
  static constexpr const char* kDisableLoseAdvise = "DisableLoseAdvise";
  static constexpr const char* kStageKey = "GameStartCurrentStage";
  static constexpr const char* kPlayingTimeKey = "CurrentPlayingTime";
  static constexpr const char* kWaveText = "Wave: ";
  static constexpr const char* kCountdownTweenId = "999";
  static constexpr int kLaneCount = 10;
  static constexpr int kPlayTimeFrames = 60;
  static constexpr double kPlayTimeSeconds = 10;
  static constexpr float kInitDelay = 0.5f;       // real seconds
  static constexpr float kBlackDelay = 1;         // real seconds
  static constexpr float kBgDelay = 1;            // real seconds
  static constexpr float kFollowUpDelay = 2;      // game seconds
  static constexpr float kShowLobbyDelay = 0.1f;  // game seconds
  static constexpr float kReloadDelay = 1.5f;     // game seconds
  static constexpr float kBackLoading = 2;        // seconds of loading screen, then game seconds
  static constexpr float kDungeonPanelY = -150;
  static constexpr float kDungeonCountdownHeight = 30;
  static constexpr int kStageSliderMax = 10;
  static constexpr int kDungeonSliderMax = 3;
  static constexpr int kKillFlush = 10;

  using LaneMap = std::map<int, std::vector<engine::Vector3>>;

  static inline engine::Ref<GameStart> Instance;
  // Written and read by the battle script only.
  static inline lua::Value StageDef;
  // Stand-in of the render pipeline's opaque-texture option: on while a battle scene exists.
  static inline bool OpaqueTextureRequired = false;

  GameStart() = default;
  GameStart(const GameStart&) = default;
  ~GameStart() override;

  // ---- set in the scene ----
  engine::Ref<engine::GameObject> VirtualCamera, BgLayer, LightLayer, CanvasUI, BlackLayer, AutoAttackControlLayer,
      WaypointsPosLayer, BossWaypointsPosLayer, BalloonWaypointsPosLayer, DungeonElement, LoseLayer, BossLayer,
      BossWinLayer, DungeonLayer, WinBtn, LoseBtn, tmpObj;
  engine::Ref<engine::ui::Slider> GameStartCurrentStageSlider, DungeonSlider, HpBarSlider, CountdownSlider;
  engine::Ref<engine::ui::Text> CurrentStageTxt;

  // ---- state ----
  LaneMap StartPosDict, EndPosDict, BossStartPosDict, BossEndPosDict, BalloonStartPosDict, BalloonEndPosDict;
  std::string GameStartCurrentStage;
  float GuardianAttackPowerTotal = 0;
  std::int64_t DungeonAttackTotal = 0;
  std::int64_t TotalAtk = 0;
  int CurrentDungeonSelectLevel = 1;
  bool ShowGuardian = true;
  int CurrentEnemyKill = 0;
  bool isGameOver = false;
  float CurrentCountdown = 0;
  engine::Tween CountdownTweener;
  gamedata::DateTime currentPlayingTime{};
  std::string Graphics;
  int FxCount = 0;
  int DroneCount = 0;

  // ---- the battle script's calls ----
  void ChangeBg(int Number);
  void UpdateHpBar(float Max, float Current);
  void Countdown(int Status, int Seconds);
  void Win();
  void Lose();
  void RestoreNormalGame();
  moxa::FX* CreateFX2(const std::string& resPath, engine::Transform* transform, const engine::Vector3& fxPos,
                      const engine::Quaternion& fxRot);
  moxa::Drone* CreateDrone2(const std::string& resPath, const engine::Vector3& position,
                            const engine::Quaternion& rotation, const engine::Vector3& scale);
  moxa::Drone* CreateDrone2(const std::string& resPath, engine::Transform* parent, const engine::Vector3& scale);
  moxa::Drone* CreateDrone2(const std::string& resPath, const engine::Vector3& position,
                            const engine::Quaternion& rotation);
  // The asset a request of the low-graphics rule makes, counting it: every second one is
  // kEmptyFx on "low".
  std::string LowGraphicsAsset(const std::string& resPath, int& count) const;
  static double CurrentNowTimestamp();
  // Seconds from 1970-01-01 00:00:00 to the date as written; 0, logged, for no date.
  static double ConvertDateToTimestamp(const std::string& Date);
  void _BtnBackClick();

  // ---- stage progress and rewards (stage_progress.cpp) ----
  void UpdateStage(const std::string& Stage, int MaxValue);
  void StageClear(const std::string& Stage);
  void EnemyDie();
  void CurrencyReward(const std::string& Currency, int Amount);
  void GuardianShow(const std::string& name);
  // Quests 102 and 501 get the pending kills; the profile the running total.
  void UpdateEnemyDie();

  // ---- boss spectacle and effects (battle_effects.cpp) ----
  static constexpr float kBossShowTime = 2;     // game seconds
  static constexpr float kHitStopDelay = 0.2f;  // real seconds
  static constexpr float kHitStopTime = 0.1f;   // real seconds
  static constexpr float kHitStopScale = 0.01f;
  static constexpr float kSlowMotionScale = 0.2f;
  static constexpr float kSlowMotionTime = 1;    // real seconds
  static constexpr float kBossWinDelay = 0.01f;  // real seconds
  engine::Ref<engine::GameObject> Shockwave;     // template
  engine::Ref<engine::CameraFeedback> CameraFeedback;
  std::string EliteMaterial, wireframeMaterial;  // material assets
  void BossShow();
  void BossEnter();
  void BossExit();
  void BossAttackHit(int SkillNumber);
  void BossRagdollEnable();
  void BossHit(int Pos);
  void BossDie();
  void PlayFeedbacks();
  void SlowMotion();
  void ScaleGameobject(engine::GameObject* obj, float endValue, float Duration);
  void MaterialFlash(const std::shared_ptr<engine::Material>& material);
  void MoveCameraToPos(const engine::Vector3& pos, float duration);
  void ShowFxAtPos(engine::GameObject* obj, const std::string& FxName, const std::string& PosName);
  // The display object made, or null (logged) for JSON without a usable "PrefabName".
  engine::GameObject* ShowGameObject(const std::string& jsonData);
  engine::GameObject* DrawSphere(const engine::Vector3& position, float radius);
  void _BtnTestClick();
  void testFunc();
  static void testStaticFunc();
  void PrintNumber(std::int64_t number);

  // Light set-up: ambient colour and directional light of the mode (+ number), then quality.
  void SetupLight(int number);
  // The file name of the light set-up: the mode, followed by the number when it is not 0.
  static std::string LightName(int number);
  // The lane layer's children "n/Start" and "n/End" for n = 1.. up to the first missing one;
  // the layer is destroyed afterwards.
  static void ReadLanes(engine::GameObject* layer, LaneMap& start, LaneMap& end);

 protected:
  void Awake() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void Init();
  void SetupMode();
  void DefeatFollowUp(int deathCount);
  void SetStageText(const std::string& text);
  void KillCountdown();
  // The script global, called under a log of its errors.
  static void CallScript(const char* function);
  bool created_ = false;
};

// The lane table as the scripts read it: {[n] = {Vector3, ...}}.
lua::Table LaneTable(const GameStart::LaneMap& lanes);
GameStart::LaneMap LaneMapFrom(const lua::Table& table);
