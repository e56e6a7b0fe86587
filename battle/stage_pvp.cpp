/*
 * Runs a two-sided battle from the entry checks to the result screen. OnStart validates the match,
 * settles its costs, fills HeroController and publishes the script globals; Init follows after a
 * delay and starts the script and the first wave. From then on StageController holds the shared
 * state: Countdown reports the end of time to it, UpdateBothHp draws its hit points, and OnUpdate
 * turns its GameOver state into a result screen. The components find each other through their
 * Instance references, which Awake sets and OnDestroy clears.
 */
#include "battle/stage_pvp.h"

#include "battle/combat_hud.h"
#include "battle/enemy_controller.h"
#include "battle/hero_controller.h"
#include "battle/lua_exports.h"
#include "battle/stage_controller.h"
#include "core/lua/host.h"
#include "core/msgbox.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/collider.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "shell/common_widgets.h"

#include <cmath>
#include <exception>

using moxa::JSONNode;

namespace {

// A float counts when it has no fraction: 5.0 passes, while 5.5, infinity and NaN fail. A number
// held as a string fails too.
bool WholeNumber(const JSONNode& node) {
  if (node.is_number_integer()) return true;
  if (!node.is_number_float()) return false;
  double d = node.get<double>();
  return std::isfinite(d) && std::floor(d) == d;
}

}  // namespace

StagePVP::~StagePVP() = default;

void StagePVP::Awake() {
  // Without the landing data created_ stays false, and OnStart and OnUpdate then stop right after
  // their base calls.
  if (!Global::State().isLandingLoaded) return;
  created_ = true;
  Instance = this;
}

void StagePVP::OnDestroy() {
  // Clears the reference only while it still points here, so a newer instance that has already
  // registered is kept.
  if (Instance.Get() == this) Instance = nullptr;
  Kosmos::OnDestroy();
}

// Checks positions "1" to "5" in order and returns the first problem found. The level is tested
// only where a record carries one: missing records or a missing LV do not reject the line-up.
std::string StagePVP::OpponentProblem() {
  const JSONNode& team = Global::State().LastOpponentTeamJson;
  const JSONNode* ids = team.is_object() && team.contains(kTeamIds) ? &team[kTeamIds] : nullptr;
  if (!ids || !ids->is_object()) return "no line-up";
  const JSONNode* records = team.contains(kTeamRecords) ? &team[kTeamRecords] : nullptr;
  for (int k = 1; k <= kLineUp; ++k) {
    auto it = ids->find(std::to_string(k));
    if (it == ids->end() || !it->is_string() || it->get_ref<const std::string&>().empty())
      return "no hero at position " + std::to_string(k);
    const std::string& id = it->get_ref<const std::string&>();
    if (GameData::GetHeroDataJson(id).is_null()) return "hero " + id + " is not in " + kHeroTable;
    if (records && records->is_object()) {
      auto record = records->find(id);
      if (record != records->end() && record->is_object() && record->contains("LV") && !WholeNumber((*record)["LV"]))
        return "hero " + id + " has no whole-number LV";
    }
  }
  return {};
}

int StagePVP::CoopTriesLeft() {
  // A profile that never counted a try has the day's whole allowance.
  if (GameData::GetProfile<std::optional<std::string>>(kCoopTries)) return GameData::GetProfile<int>(kCoopTries);
  return GameData::GetConfig<int>(std::string_view(kCoopTries));
}

CombatHUD* StagePVP::PublishedHud() const { return gameObject()->GetComponentInChildren<CombatHUD>(true); }

void StagePVP::Leave(const char* key) {
  Msgbox::Show(GameData::GetTrans(key, GameData::kSystemTexts));
  Global::LoadSceneSingle(kLobbyScene);
}

// A script error derived from std::exception is logged and ends here, so OnStart and Init carry on
// with their remaining steps.
void StagePVP::CallScript(const char* function) {
  try {
    moxa::Lua::Instance().env.CallPath(function);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<StagePVP> {}: {}", function, e.what());
  }
}

// Numbers the markers from 1 in the order the engine returns them, so three colliders give keys 1,
// 2 and 3. The positions are stored before the objects are destroyed. A null layer leaves the map
// empty.
void StagePVP::ReadMarkers(engine::GameObject* layer, Positions& positions) {
  positions.clear();
  if (!layer) return;
  int k = 0;
  for (auto* collider : layer->GetComponentsInChildren<engine::physics::SphereCollider>())
    positions[++k] = collider->transform()->position();
  // The markers' holder goes; the scene's own root stays.
  engine::GameObject* parent = layer->transform()->parent() ? layer->transform()->parent()->gameObject() : nullptr;
  engine::Destroy(parent && parent != gameObject() ? parent : layer);
}

void StagePVP::OnStart() {
  Kosmos::OnStart();
  if (!created_) return;
  RegisterBattleLuaExports();
  auto& state = Global::State();
  bool coop = state.GameStartType == gameStartType::COOP;
  // Both refusals come before quests, tries and tokens are touched, so a battle that is turned
  // away costs and pays nothing.
  if (std::string problem = OpponentProblem(); !problem.empty()) {
    engine::Log::Errorf("<StagePVP> the opponent cannot be fought: {}", problem);
    return Leave(kNoOpponentKey);
  }
  if (coop && CoopTriesLeft() <= 0) {
    engine::Log::Warning("<StagePVP> no co-op try is left today");
    return Leave(kNoCoopTriesKey);
  }
  IsTutorail = !GameData::IsTutorailComplete();
  if (TutorailArrow) TutorailArrow->SetActive(IsTutorail);
  TopHeroRank = state.LastOpponentRank;
  DownHeroRank = state.LastMyRank;
  if (!state.gamestart_startup_lua_loaded) {
    // Set before the call, so a startup script that fails is not run again while the flag stays
    // set.
    state.gamestart_startup_lua_loaded = true;
    CallScript(kStartupFunction);
  }
  StageController* stage = StageController::Instance.Get();
  HeroController* heroes = HeroController::Instance.Get();
  int mana = 0;
  if (coop) {
    mana = GameData::GetCoopStartMana(stage ? stage->CurrentWave : state.StartStage);
    GameData::AddQuestAmount(kCoopQuest, 1);
    // Stores the remaining count, not a difference: with no entry and an allowance of 3, the
    // profile gets 2. The check above guarantees at least one try, so this does not go below 0.
    GameData::SetProfile(kCoopTries, CoopTriesLeft() - 1);
    if (state.PendingCoopToken != 0) {
      GameData::UpdateWallet(std::string_view(kToken), static_cast<double>(state.PendingCoopToken));
      // Cleared once paid, or the next co-op battle would pay the same tokens again.
      state.PendingCoopToken = 0;
    }
  } else {
    mana = GameData::GetConfig<int>(std::string_view(kTotalMana));
    GameData::AddQuestAmount(kArenaQuest, 1);
  }
  if (heroes) {
    heroes->TopCurrentTotalMana = heroes->DownCurrentTotalMana = mana;
    // The configured step is read as a double and cut to an int, so 2.9 would become 2.
    heroes->DefaultStepMana = static_cast<int>(GameData::GetConfig<double>(std::string_view(kStepMana)));
  }
  if (UpdateBothHp* hp = UpdateBothHp::Instance.Get()) hp->UpdateHpIcon();
  auto& env = moxa::Lua::Instance().env;
  env.SetGlobal(kScriptGlobal, this);
  if (auto* hud = PublishedHud()) {
    env.SetGlobal(kHudGlobal, hud);
  } else {
    // Overwrites the global even without a HUD, so scripts do not keep one published by an earlier
    // battle.
    env.SetGlobal(kHudGlobal, lua::Value());
  }
  ReadMarkers(VisualPositionTopLayer.Get(), VisualPositionTop);
  ReadMarkers(VisualPositionDownLayer.Get(), VisualPositionDown);
  if (heroes) {
    heroes->TopHeroIdList.clear();
    heroes->DownHeroIdList.clear();
    JSONNode own = HeroData::GetHeroTeamJson(GameData::PlayerAccount(), state.LastSelectTeamNumber);
    // OpponentProblem has already established that this entry exists and holds five non-empty ids.
    // The local team has no such check: a gap is skipped and later heroes move up, so keys 1, 2
    // and 4 fill list places 0, 1 and 2.
    const JSONNode& opponent = state.LastOpponentTeamJson[kTeamIds];
    for (int k = 1; k <= kLineUp; ++k) {
      std::string key = std::to_string(k);
      if (auto it = own.find(key); it != own.end() && it->is_string()) heroes->DownHeroIdList.push_back(*it);
      if (auto it = opponent.find(key); it != opponent.end() && it->is_string()) heroes->TopHeroIdList.push_back(*it);
    }
    // Comes after both lists are filled, so Init finds the complete line-ups.
    heroes->Init();
  }
  engine::Invoke(
      this, kInitDelay, [this] { Init(); }, true);
}

// The script's start function runs before the first wave. The wave starts even without a
// HeroController; the create button and the tutorial's first hero, placed on the local side, need
// one.
void StagePVP::Init() {
  CallScript(kStartFunction);
  if (StageController* stage = StageController::Instance.Get()) stage->StartWave(stage->CurrentWave);
  HeroController* heroes = HeroController::Instance.Get();
  if (!heroes) return;
  if (heroes->DownCreateHeroBtn) heroes->DownCreateHeroBtn->SetEnabled(true);
  if (!GameData::IsTutorailComplete()) heroes->CreateHero(false, kTutorialSlot);
}

void StagePVP::OnUpdate() {
  Kosmos::OnUpdate();
  if (!created_) return;
  StageController* stage = StageController::Instance.Get();
  if (!stage || stage->_stageState != StageController::StageState::GameOver) return;
  // Leaving GameOver before the screen is loaded makes the next frame fail the test above, even
  // when the prefab is missing. isGameOver then keeps IsOver() true and stops Countdown.
  stage->_stageState = StageController::StageState::Invalid;
  stage->isGameOver = true;
  bool coop = Global::State().GameStartType == gameStartType::COOP;
  const auto& prefab = coop ? GameoverCoopPrefab : GameoverPvpPrefab;
  if (!prefab) {
    engine::Log::Warningf("<StagePVP> no {} result screen in the scene", coop ? "co-op" : "arena");
    return;
  }
  Global::LoadPrefab(prefab.Get(), Canvas.Get());
}

void StagePVP::Restart() { Global::LoadSceneSingle(kLobbyScene); }

void StagePVP::WhiteFlag() {
  // The dialog can outlive this component, so its callback holds a Ref and does nothing once that
  // yields null.
  engine::Ref<StagePVP> self(this);
  Msgbox::Confirm(
      [self] {
        if (StagePVP* s = self.Get()) s->Surrender();
      },
      GameData::GetTrans(kSurrenderKey, GameData::kSystemTexts) + kQuestionMark);
}

// Declares a loss and leaves the result screen to OnUpdate, which sees the GameOver state.
void StagePVP::Surrender() {
  if (StageController* stage = StageController::Instance.Get()) stage->EnterGameOver(false, true);
}

void StagePVP::testStaticFunc() { engine::Log::Info("<StagePVP> testStaticFunc"); }

void StagePVP::testFunc() { engine::Log::Info("<StagePVP> testFunc"); }

// ---- Countdown ----

void Countdown::Awake() {
  Instance = this;
  // Update stays off until StartCountDown enables the component.
  SetEnabled(false);
  if (CountdownText && CountdownText->gameObject()) CountdownText->gameObject()->SetActive(false);
}

void Countdown::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

// Drops fractions and shows negative values as zero: 75.9 gives "01:15" and -1 gives "00:00".
std::string Countdown::Format(double seconds) {
  long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60, whole % 60);
  return text;
}

// Can be called again to restart a finished countdown, since it resets isTimesUp. With a total of
// 0 or less the label is not switched on, but the next decrement still goes below zero and reports
// the end of time.
void Countdown::StartCountDown(float totalTime) {
  TotalTime = totalTime;
  isTimesUp = false;
  nextTime = engine::Time::time();
  SetEnabled(true);
  if (totalTime > 0 && CountdownText && CountdownText->gameObject()) CountdownText->gameObject()->SetActive(true);
}

void Countdown::StopCountDown() {
  SetEnabled(false);
  if (CountdownText && CountdownText->gameObject()) CountdownText->gameObject()->SetActive(false);
}

// Time ends below zero, not at it. A start at 3 shows 2, 1 and 0 at one-second steps, the first
// almost at once, and the fourth decrement to -1 ends it about three seconds after the start.
void Countdown::Update() {
  StageController* stage = StageController::Instance.Get();
  if (isTimesUp || (stage && stage->isGameOver)) return;
  double now = engine::Time::time();
  if (now > nextTime) {
    TotalTime -= 1;
    // Counts from the current time, so a long frame takes off one second and is not caught up
    // later.
    nextTime = now + intervalTime;
  }
  t = TotalTime;
  if (CountdownText) CountdownText->SetText(Format(TotalTime));
  if (TotalTime < 0) {
    // Both fields are settled before TimesUP is called, so a StartCountDown made from within it
    // would not have its values overwritten here.
    TotalTime = 0;
    isTimesUp = true;
    if (stage) stage->TimesUP();
    if (CountdownText) CountdownText->SetText("");
  }
}

// ---- UpdateBothHp ----

void UpdateBothHp::Awake() { Instance = this; }

void UpdateBothHp::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

// Rebuilds both rows from the current hit points. Nothing calls it per frame, so whoever changes
// TopHp or DownHp must call it. Without a StageController, or with zero or negative hit points,
// the row is left empty.
void UpdateBothHp::UpdateHpIcon() {
  StageController* stage = StageController::Instance.Get();
  auto fill = [this](engine::GameObject* layer, int hearts) {
    if (!layer) return;
    TransformEx::Clear(layer->transform());
    if (!HeartIconPrefab) return;
    for (int i = 0; i < hearts; ++i) {
      engine::GameObject* heart = engine::Instantiate(*HeartIconPrefab, layer, false);
      heart->transform()->localScale = engine::Vector3(1);
    }
  };
  fill(TopHpLayer.Get(), stage ? stage->TopHp : 0);
  fill(DownHpLayer.Get(), stage ? stage->DownHp : 0);
}
