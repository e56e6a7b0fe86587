#pragma once
// StagePVP: the controller of scene "StagePVP", the two-sided merge-defense battle of the arena
// and co-op, loaded alone from "SearchOpponent". Top is the other player, Down the local one.
// At start it checks the opponent's line-up again (five heroes of the hero table with a
// whole-number level) and, in co-op, that a try is left; either failing shows a message and
// goes back to the lobby. Otherwise it sets up both sides' mana and line-ups, counts the
// quests, uses the day's co-op try, pays the tokens the co-op stage select left pending,
// publishes "Stage" and "CombatHUD", reads the display markers and 0.5 s later calls the
// script's `gamestart` and starts the first wave. Every frame it watches for the game-over
// state and then opens the result screen, once per battle.
//
// Countdown is the wave timer (engine time, decremented once a second, the first time in the
// frame after its start); UpdateBothHp draws the two rows of base hearts.
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/math.h"
#include "world/kosmos.h"

#include <map>
#include <string>
#include <vector>

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

class CombatHUD;

class StagePVP : public moxa::Kosmos {
  ENGINE_COMPONENT(StagePVP)
 public:
  static constexpr const char* kSceneName = "StagePVP";
  static constexpr const char* kScriptGlobal = "Stage";
  static constexpr const char* kHudGlobal = "CombatHUD";
  static constexpr const char* kStartupFunction = "gamestart_startup";
  static constexpr const char* kStartFunction = "gamestart";
  static constexpr const char* kLobbyScene = "Lobby";
  static constexpr const char* kSurrenderKey = "surrender";
  static constexpr const char* kNoOpponentKey = "no_opponent";
  static constexpr const char* kNoCoopTriesKey = "no_coop_tries";
  static constexpr const char* kQuestionMark = "？";
  static constexpr const char* kArenaQuest = "quest001";
  static constexpr const char* kCoopQuest = "quest003";
  static constexpr const char* kCoopTries = "CoopTimesPerDay";
  static constexpr const char* kTotalMana = "CurrentTotalMana";
  static constexpr const char* kStepMana = "DefaultStepMana";
  static constexpr const char* kHeroTable = "tbl_hero_base";
  static constexpr const char* kTeamIds = "TeamHeroId";
  static constexpr const char* kTeamRecords = "HeroIdJson";
  static constexpr const char* kToken = "TOK";
  static constexpr int kLineUp = 5;
  static constexpr int kTutorialSlot = 8;
  static constexpr float kInitDelay = 0.5f;  // real seconds

  using Positions = std::map<int, engine::Vector3>;

  static inline engine::Ref<StagePVP> Instance;
  // Written and read by the battle script only.
  static inline lua::Value StageDef;

  StagePVP() = default;
  StagePVP(const StagePVP&) = default;
  ~StagePVP() override;

  // ---- set in the scene ----
  engine::Ref<engine::GameObject> Canvas, VisualPositionTopLayer, VisualPositionDownLayer, GameoverPvpPrefab,
      GameoverCoopPrefab, TutorailArrow;
  std::vector<engine::Ref<engine::GameObject>> WaypointsTop, WaypointsDown;

  // ---- state ----
  Positions VisualPositionTop, VisualPositionDown;
  int TopHeroRank = 0;
  int DownHeroRank = 0;
  bool IsTutorail = false;

  void Init();
  void Restart();
  void WhiteFlag();
  void Surrender();
  static void testStaticFunc();
  void testFunc();

  // Why the opponent's line-up cannot be fought: empty when it can.
  static std::string OpponentProblem();
  // The profile's co-op tries of the day; the configured allowance while it has none.
  static int CoopTriesLeft();
  // What the scripts get as "CombatHUD": the battle HUD on the scene's canvas, or null.
  CombatHUD* PublishedHud() const;

 protected:
  void Awake() override;
  void OnStart() override;
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  // Shows the message of the key and goes back to the lobby.
  void Leave(const char* key);
  static void CallScript(const char* function);
  void ReadMarkers(engine::GameObject* layer, Positions& positions);
  bool created_ = false;
};

class Countdown : public engine::Component {
  ENGINE_COMPONENT(Countdown)
 public:
  static inline engine::Ref<Countdown> Instance;

  engine::Ref<engine::ui::Text> CountdownText;
  float TotalTime = 0;
  bool isTimesUp = false;
  double nextTime = 0;  // engine time of the next decrement
  float intervalTime = 1;
  double t = 0;  // seconds shown

  void StartCountDown(float totalTime);
  void StopCountDown();
  // "mm:ss"; minutes past 60 go on counting ("75:00").
  static std::string Format(double seconds);

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
};

class UpdateBothHp : public engine::Component {
  ENGINE_COMPONENT(UpdateBothHp)
 public:
  static inline engine::Ref<UpdateBothHp> Instance;

  engine::Ref<engine::GameObject> TopHpLayer, DownHpLayer, HeartIconPrefab;

  void UpdateHpIcon();

 protected:
  void Awake() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};
