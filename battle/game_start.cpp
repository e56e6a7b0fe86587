/*
 * Prepares one battle scene, starts the script that fights in it, and takes the player back to the
 * lobby when it ends. Awake sets a creation flag that OnStart and OnUpdate require, then lays out
 * the scene for the mode in Global::State(). OnStart publishes the controller to Lua before a
 * delayed Init calls the script. Win and Lose share a game-over flag, so the first one to arrive
 * decides the battle, and both lead to RestoreNormalGame. Delayed steps hold a weak-style Ref or
 * nothing at all, because the scene can go before they run.
 */
#include "battle/game_start.h"

#include "battle/dungeon_level.h"
#include "battle/dungeon_list.h"
#include "battle/combat_hud.h"
#include "battle/defeat_advice.h"
#include "battle/lua_exports.h"
#include "gamedata/time_scale.h"
#include "core/lua/host.h"
#include "core/msgbox.h"
#include "engine/audio.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/resources.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "gamedata/battle_link.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "net/game_log.h"
#include "shell/lobby.h"
#include "world/drone.h"
#include "world/fx.h"

#include <chrono>
#include <exception>
#include <memory>

namespace {

// What the game data reaches of the running controller.
class BattlePresenter : public BattleLink::Presenter {
 public:
  std::optional<int> CurrentDungeonSelectLevel() override {
    if (GameStart* g = GameStart::Instance.Get()) return g->CurrentDungeonSelectLevel;
    return std::nullopt;
  }
  // The dungeon menu belongs to the dungeon screens, not to this scene.
  std::optional<BattleLink::DungeonMenu> DungeonList() override {
    ::DungeonList* list = ::DungeonList::Instance.Get();
    if (!list) return std::nullopt;
    return BattleLink::DungeonMenu{list->CurrentSelectGameMode, list->WinPrefab.Get()};
  }
};

bool IsElemental(GameMode mode) {
  return mode == GameMode::dungeon_element_fire || mode == GameMode::dungeon_element_water ||
         mode == GameMode::dungeon_element_wind;
}

void SetActive(const engine::Ref<engine::GameObject>& obj, bool active) {
  if (obj) obj->SetActive(active);
}

template <class T>
void SetActive(const engine::Ref<T>& c, bool active) {
  if (c && c->gameObject()) c->gameObject()->SetActive(active);
}

// Runs from the last child to the first, because DestroyImmediate takes a child out at once and
// would shift the indices of those behind it.
void DestroyChildren(engine::GameObject* parent) {
  if (!parent) return;
  for (int i = parent->childCount() - 1; i >= 0; --i) engine::DestroyImmediate(parent->GetChild(i));
}

void SetHeight(const engine::Ref<engine::ui::Slider>& slider, float height) {
  if (!slider || !slider->gameObject()) return;
  if (auto* rect = slider->gameObject()->GetComponent<engine::RectTransform>())
    rect->SetSizeDelta({rect->sizeDelta().x, height});
}

void StopLobbyMusic() {
  if (auto* audio = LobbyLink::BgAudio()) audio->Stop();
}

// The lobby's top canvas child of that name, or null.
engine::GameObject* TopChild(std::string_view name) {
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!top) return nullptr;
  for (int i = 0; i < top->childCount(); ++i)
    if (top->GetChild(i)->name == name) return top->GetChild(i);
  return nullptr;
}

// A copy of the lobby's template first under the top canvas, named; nothing without either.
void ShowFirstOnTop(const engine::Ref<engine::GameObject>& prefab, const char* name) {
  // The popup gets its name here because TopChild finds an open one by that name, which is how
  // DefeatFollowUp avoids a second copy.
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!top || !prefab) {
    engine::Log::Warningf("<GameStart.Lose> no lobby template for {}; skipped", name);
    return;
  }
  if (engine::GameObject* popup = Global::LoadPrefab(prefab.Get(), top)) {
    popup->name = name;
    popup->SetSiblingIndex(0);
  }
}

}  // namespace

GameStart::~GameStart() = default;

std::string GameStart::LightName(int number) {
  std::string name(Name(Global::State().CurrentGameMode));
  if (number != 0) name += std::to_string(number);
  return name;
}

// Both maps are cleared even without a layer, so a scene that lacks one ends up with empty lanes
// instead of old ones.
void GameStart::ReadLanes(engine::GameObject* layer, LaneMap& start, LaneMap& end) {
  start.clear();
  end.clear();
  if (!layer) return;
  auto fill = [layer](LaneMap& lanes, const char* side) {
    for (int n = 1; n <= kLaneCount; ++n) {
      // Child "n" itself decides whether the lane exists. With children 1, 2 and 4 the loop stops
      // at 3, and lane 4 is not read.
      if (!layer->Find(std::to_string(n))) break;
      // The index creates the entry, so a lane whose "n/Start" or "n/End" is missing still appears
      // in that map, with no points.
      auto& points = lanes[n];
      if (engine::GameObject* holder = layer->Find(std::to_string(n) + side))
        for (int i = 0; i < holder->childCount(); ++i) points.push_back(holder->GetChild(i)->transform()->position());
    }
  };
  fill(start, "/Start");
  fill(end, "/End");
  // The points were copied out as positions, so nothing in the maps refers to the layer any more.
  engine::Destroy(layer);
}

void GameStart::Awake() {
  auto& state = Global::State();
  // Without the landing data the controller stays inert: created_ remains false, Instance is not
  // taken, and OnStart and OnUpdate return early.
  if (!state.isLandingLoaded) return;
  created_ = true;
  Instance = this;
  state.ReloadPending = false;
  BattleLink::Register(std::make_shared<BattlePresenter>());
  TimeScaleHolds::Apply();
  SetActive(BlackLayer, true);
  if (Lobby* lobby = Lobby::Instance.Get()) SetActive(lobby->BlankLayer, false);
  OpaqueTextureRequired = true;

  GameStartCurrentStage = GameData::GetProfile<std::string>(kStageKey);
  SetActive(LoseLayer, true);
  SetActive(BossLayer, true);
  SetActive(BossWinLayer, true);
  SetActive(CountdownSlider, true);
  if (CurrentStageTxt) {
    CurrentStageTxt->SetText("");
    SetActive(CurrentStageTxt, true);
  }
  isGameOver = false;
  state.isGameOver = false;
  state.IsDungeonStart = false;
  Graphics = GameData::GetProfile<std::string>("Graphics");
  // Must come before SetupMode, which puts the dungeon background into this same layer; the other
  // way round it would be deleted again.
  DestroyChildren(BgLayer.Get());
  SetupMode();
  ReadLanes(WaypointsPosLayer.Get(), StartPosDict, EndPosDict);
  ReadLanes(BossWaypointsPosLayer.Get(), BossStartPosDict, BossEndPosDict);
  ReadLanes(BalloonWaypointsPosLayer.Get(), BalloonStartPosDict, BalloonEndPosDict);
}

// Works from general to special: the first branch sets every slider for stage or dungeon, and the
// later blocks switch off what dungeon_skill and the elemental modes do not use. Moving those
// blocks up would let the dungeon branch show DungeonSlider again.
void GameStart::SetupMode() {
  auto& state = Global::State();
  GameMode mode = state.CurrentGameMode;
  float panelY = 0;
  if (mode != GameMode::Normal) {
    // Number 0 selects the light named after the mode alone. The Normal branch sets neither light
    // nor background; ChangeBg brings both, with a number.
    SetupLight(0);
    SetActive(DungeonLayer, true);
    SetActive(GameStartCurrentStageSlider, false);
    SetActive(DungeonSlider, true);
    if (DungeonSlider) DungeonSlider->SetMaxValue(kDungeonSliderMax);
    CurrentDungeonSelectLevel = state.CurrentDungeonSelectLevel;
    std::string bg = kBgPrefix + std::string(Name(mode));
    if (!engine::Templates::Instantiate(bg, BgLayer.Get()))
      engine::Log::Warningf("<GameStart> no background {}; the battle runs without it", bg);
    panelY = kDungeonPanelY;
  } else {
    SetActive(DungeonLayer, false);
    SetActive(GameStartCurrentStageSlider, true);
    if (GameStartCurrentStageSlider) GameStartCurrentStageSlider->SetMaxValue(kStageSliderMax);
    SetActive(DungeonSlider, false);
    SetActive(BgLayer, true);
  }
  // Only the height changes: y is 0 for the stage battle and -150 for the dungeons, while x stays
  // as the scene has it.
  if (AutoAttackControlLayer) {
    if (auto* rect = AutoAttackControlLayer->GetComponent<engine::RectTransform>())
      rect->SetAnchoredPosition({rect->anchoredPosition().x, panelY});
  }
  if (mode == GameMode::dungeon_skill) {
    SetActive(GameStartCurrentStageSlider, false);
    SetActive(DungeonSlider, false);
    SetActive(CurrentStageTxt, false);
    SetHeight(CountdownSlider, kDungeonCountdownHeight);
  }
  if (IsElemental(mode)) {
    SetActive(DungeonSlider, false);
    SetActive(DungeonElement, true);
    SetHeight(CountdownSlider, kDungeonCountdownHeight);
  } else {
    SetActive(DungeonElement, false);
  }
}

void GameStart::SetupLight(int number) {
  std::string name = LightName(number);
  // Ambient colour and directional light are looked up separately, so one can be missing without
  // the other. With no ambient asset the colour in force before stays.
  if (engine::GameObject* ambient = engine::Resources::Load(kAmbientPrefix + name)) {
    if (auto* light = ambient->GetComponent<engine::Light>()) engine::RenderSettings::ambientLight = light->color;
  } else {
    engine::Log::Warningf("<GameStart.SetupLight> no ambient colour {}{}", kAmbientPrefix, name);
  }
  // The old light goes before the new one is looked up, so repeated calls do not stack lights, and
  // a missing asset leaves the layer empty.
  DestroyChildren(LightLayer.Get());
  if (engine::GameObject* light = engine::Resources::Load(kLightPrefix + name)) {
    engine::GameObject* copy = engine::Instantiate(*light, LightLayer.Get());
    copy->name = kLightName + name;
  } else {
    engine::Log::Warningf("<GameStart.SetupLight> no light {}{}; the battle runs without it", kLightPrefix, name);
  }
  GameData::QualitySetting();
}

void GameStart::OnStart() {
  if (!created_ || !Global::State().isLandingLoaded) return;
  Kosmos::OnStart();
  RegisterBattleLuaExports();
  auto& env = moxa::Lua::Instance().env;
  env.SetGlobal(kScriptGlobal, this);
  // The HUD on the scene's canvas, when the scene has one.
  if (auto* hud = gameObject()->GetComponentInChildren<CombatHUD>(true)) {
    env.SetGlobal(kHudGlobal, hud);
  } else {
    // The Lua environment is reached through a singleton, so the global is set to nil explicitly;
    // otherwise a HUD from an earlier load could still be found under it.
    env.SetGlobal(kHudGlobal, lua::Value());
  }
  ShowGuardian = true;
  CurrentEnemyKill = 0;
  currentPlayingTime = Global::GetTodayDate();
  Countdown(0, 0);
  // Timed in real seconds, so a paused or slowed game clock does not hold back the start of the
  // battle.
  engine::Invoke(
      this, kInitDelay, [this] { Init(); }, true);
}

void GameStart::Init() {
  GameMode mode = Global::State().CurrentGameMode;
  if (mode == GameMode::Normal) {
    GameStartCurrentStage = GameData::GetProfile<std::string>(kStageKey);
  } else if (mode == GameMode::dungeon_dia || mode == GameMode::dungeon_gld || mode == GameMode::dungeon_skill) {
    // The guardian button belongs to the battle buttons, which hide it themselves.
    ShowGuardian = false;
  }
  Global::LoadBgMusic(Name(mode), true);
  // The script starts while BlackLayer still covers the scene; the layer is lifted one real second
  // later.
  CallScript(kStartFunction);
  engine::Invoke(
      this, kBlackDelay, [this] { SetActive(BlackLayer, false); }, true);
}

// A script error is logged and goes no further, so Win and Lose still stop the countdown and reach
// the restore when `all_stop` throws.
void GameStart::CallScript(const char* function) {
  try {
    moxa::Lua::Instance().env.CallPath(function);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<GameStart> {}: {}", function, e.what());
  }
}

void GameStart::OnUpdate() {
  Kosmos::OnUpdate();
  // The work below runs on every 60th frame only, which also sets how often the elemental damage
  // total on screen is refreshed.
  if (!created_ || engine::Time::frameCount() % kPlayTimeFrames != 0) return;
  auto now = Global::GetTodayDate();
  // Elapsed time is tested only on those frames, so the save comes at the first check after 10
  // seconds or more. At 25 frames a second checks are 2.4 s apart, and the save falls at about 12
  // s.
  if (std::chrono::duration<double>(now - currentPlayingTime).count() >= kPlayTimeSeconds) {
    GameData::SetProfile(kPlayingTimeKey, gamedata::FormatDateTime(now));
    currentPlayingTime = now;
  }
  if (IsElemental(Global::State().CurrentGameMode) && CurrentStageTxt)
    CurrentStageTxt->SetText(Global::ConvertToCustomFormat(static_cast<double>(DungeonAttackTotal)));
}

void GameStart::OnDestroy() {
  KillCountdown();
  // A newer controller may have taken over in its Awake before this one is destroyed; its Instance
  // and presenter must then be left alone.
  if (Instance.Get() == this) {
    Instance = nullptr;
    BattleLink::Register(nullptr);
    OpaqueTextureRequired = false;
  }
  Kosmos::OnDestroy();
}

void GameStart::ChangeBg(int Number) {
  Global::LoadSceneAdditive(kBlankScene);
  engine::Ref<GameStart> self(this);
  // The swap waits one real second after the blank scene is requested. The Ref is tested again
  // then, since the controller may have been destroyed meanwhile.
  engine::Invoke(
      this, kBgDelay,
      [self, Number] {
        GameStart* g = self.Get();
        if (!g) return;
        DestroyChildren(g->BgLayer.Get());
        std::string bg = kNormalBgPrefix + std::to_string(Number);
        if (!engine::Templates::Instantiate(bg, g->BgLayer.Get()))
          engine::Log::Warningf("<GameStart.ChangeBg> no background {}; the battle runs without it", bg);
        g->SetupLight(Number);
      },
      true);
}

void GameStart::UpdateHpBar(float Max, float Current) {
  if (!HpBarSlider) return;
  HpBarSlider->SetMaxValue(Max);
  HpBarSlider->SetValue(Current);
}

// Kills by handle and by id, so a countdown tween that CountdownTweener no longer refers to is
// stopped as well.
void GameStart::KillCountdown() {
  CountdownTweener.Kill();
  engine::Tweens::Kill(kCountdownTweenId);
}

// Status 0 clears the countdown, 1 starts one, and other values change nothing. Countdown(1, 30)
// fills the slider to 30 of 30 and runs it down to 0 over 30 seconds.
void GameStart::Countdown(int Status, int Seconds) {
  if (Status == 0) {
    CurrentCountdown = 0;
    // A cleared countdown must not count on and overwrite the 0.
    KillCountdown();
    return;
  }
  if (Status != 1) return;
  CurrentCountdown = static_cast<float>(Seconds);
  if (CountdownSlider) {
    SetActive(CountdownSlider, true);
    CountdownSlider->SetMaxValue(static_cast<float>(Seconds));
    CountdownSlider->SetValue(static_cast<float>(Seconds));
  }
  // Has to precede the new tween: two running at once would both write the slider, and killing by
  // id afterwards would hit the new one too.
  KillCountdown();
  engine::Ref<GameStart> self(this);
  CountdownTweener =
      engine::Tweens::Value(this, static_cast<float>(Seconds), 0, static_cast<float>(Seconds), [self](float v) {
        GameStart* g = self.Get();
        if (!g) return;
        if (!g->CountdownSlider) return g->KillCountdown();
        g->CountdownSlider->SetValue(v);
        g->CurrentCountdown = v;
      });
  // Linear easing keeps the value equal to the seconds left. Reaching zero only sets
  // CurrentCountdown; neither Win nor Lose is called from here.
  CountdownTweener.SetEase(engine::Ease::Linear).SetId(kCountdownTweenId).OnComplete([self] {
    if (GameStart* g = self.Get()) g->CurrentCountdown = 0;
  });
}

void GameStart::Win() {
  auto& state = Global::State();
  // Also refuses while IsDungeonStart is set, so a late call from the script cannot end a battle
  // when a dungeon is being started.
  if (isGameOver || state.IsDungeonStart) return;
  isGameOver = state.isGameOver = true;
  CallScript(kStopFunction);
  StopLobbyMusic();
  KillCountdown();
  if (state.CurrentGameMode == GameMode::Normal) {
    // The dungeon payout has no row for the stage ladder; stage progress came with UpdateStage.
    engine::Log::Info("<GameStart.Win> mode Normal: the battle ends without a dungeon payout");
  } else {
    // The payout needs the mode that was played, so it has to come before RestoreNormalGame, which
    // sets the mode back to Normal.
    GameData::Win(state.CurrentGameMode);
    RefreshDungeonScreens();
  }
  RestoreNormalGame();
}

void GameStart::Lose() {
  auto& state = Global::State();
  if (isGameOver || state.IsDungeonStart) return;
  isGameOver = state.isGameOver = true;
  // The count includes this defeat: a stored 4 becomes 5, and 5 is the value DefeatFollowUp looks
  // up in the reward table two game seconds later.
  int deathCount = GameData::GetProfile<int>("DeathCount") + 1;
  GameData::SetProfile("DeathCount", deathCount);
  StopLobbyMusic();
  CallScript(kStopFunction);
  if (state.CurrentGameMode != GameMode::Normal) {
    engine::Log::Infof("<GameStart.Lose> {} level {}", Name(state.CurrentGameMode), state.CurrentDungeonSelectLevel);
    // The lose popup comes with the dungeon menu; without one there is none to show.
    if (!BattleLink::DungeonList()) engine::Log::Info("<GameStart.Lose> no dungeon menu; no lose popup");
    if (::DungeonList* list = ::DungeonList::Instance.Get())
      Global::LoadPrefab(list->LosePrefab.Get(), LobbyLink::CanvasTop());
  }
  KillCountdown();
  SetActive(LoseLayer, true);
  engine::Ref<GameStart> self(this);
  engine::Invoke(
      nullptr, kFollowUpDelay,
      [self, deathCount] {
        if (GameStart* g = self.Get()) g->DefeatFollowUp(deathCount);
      },
      false);
}

void GameStart::DefeatFollowUp(int deathCount) {
  auto& state = Global::State();
  // Checked again because a dungeon may have been started during the delay. Returning here skips
  // the restore too, which would otherwise overwrite the new mode.
  if (state.IsDungeonStart) return;
  if (state.CurrentGameMode == GameMode::Normal) {
    Lobby* lobby = Lobby::Instance.Get();
    moxa::JSONNode row = GameData::SelectRowWhereColIsKey(kDeathRewardTable, "value", std::to_string(deathCount));
    // A reward row for this death count takes precedence; the advice popup is considered only when
    // there is none.
    if (!row.is_null()) {
      DeathReward::Offer(row);  // or kept until the open one closes
    } else {
      auto limit = GameData::GetConfig(kDisableLoseAdvise);
      bool later = Global::StageCompare(
          GameStartCurrentStage, limit ? std::optional<std::string_view>(*limit) : std::optional<std::string_view>());
      if (!later && !TopChild(kLoseAdvise)) ShowFirstOnTop(lobby ? lobby->LoseAdvisePrefab : nullptr, kLoseAdvise);
    }
  }
  RestoreNormalGame();
}

void GameStart::RestoreNormalGame() {
  auto& state = Global::State();
  TimeScaleHolds::Apply();
  // Writes out the pending kills of a stage battle. The test reads the mode just played, so it
  // must stand before the reset on the next line.
  if (state.CurrentGameMode == GameMode::Normal) UpdateEnemyDie();
  state.CurrentGameMode = GameMode::Normal;
  if (Lobby* lobby = Lobby::Instance.Get()) SetActive(lobby->BlankLayer, true);
  // The steps outlive this controller: they hold nothing of it.
  engine::Invoke(
      nullptr, kShowLobbyDelay,
      [] {
        // Tested when the step fires, not when it is queued, so a dungeon started in between
        // cancels both the lobby and the reload.
        if (!Global::State().IsDungeonStart) Global::ShowLobby();
      },
      false);
  engine::Invoke(
      nullptr, kReloadDelay,
      [] {
        if (!Global::State().IsDungeonStart) Global::ReloadGameStart();
      },
      false);
  game::Log::SendAccountStats();
}

// Counts before testing, so on "low" requests 1 and 3 keep their asset while 2 and 4 become the
// empty effect. Effects and drones pass separate counters and alternate independently. The counter
// also rises at other settings.
std::string GameStart::LowGraphicsAsset(const std::string& resPath, int& count) const {
  ++count;
  return Graphics == "low" && count % 2 == 0 ? std::string(kEmptyFx) : resPath;
}

moxa::FX* GameStart::CreateFX2(const std::string& resPath, engine::Transform* transform, const engine::Vector3& fxPos,
                               const engine::Quaternion& fxRot) {
  return CreateFX(LowGraphicsAsset(resPath, FxCount), transform, fxPos, fxRot);
}

moxa::Drone* GameStart::CreateDrone2(const std::string& resPath, const engine::Vector3& position,
                                     const engine::Quaternion& rotation, const engine::Vector3& scale) {
  return CreateDrone(LowGraphicsAsset(resPath, DroneCount), position, rotation, scale);
}

moxa::Drone* GameStart::CreateDrone2(const std::string& resPath, engine::Transform* parent,
                                     const engine::Vector3& scale) {
  return CreateDrone(LowGraphicsAsset(resPath, DroneCount), parent, scale);
}

moxa::Drone* GameStart::CreateDrone2(const std::string& resPath, const engine::Vector3& position,
                                     const engine::Quaternion& rotation) {
  // Goes through the overload with a scale, which does the counting, so one request is counted
  // once.
  return CreateDrone2(resPath, position, rotation, engine::Vector3(1));
}

double GameStart::CurrentNowTimestamp() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double GameStart::ConvertDateToTimestamp(const std::string& Date) {
  auto date = gamedata::TryParseDate(Date);
  if (!date) {
    engine::Log::Warningf("<GameStart.ConvertDateToTimestamp> no date in \"{}\"", Date);
    return 0;
  }
  // The date is taken as written, with no time zone applied: midnight on 2 January 1970 gives
  // 86400.
  return std::chrono::duration<double>(date->time_since_epoch()).count();
}

void GameStart::_BtnBackClick() {
  Global::ButtonClick();
  std::string text = GameData::GetTrans("confirm", GameData::kSystemTexts) + "?";
  // The callback captures nothing, so it still works if the controller is gone when the player
  // answers. This way out bypasses Win and Lose, so it adds no death and pays nothing.
  Msgbox::Confirm(
      [] {
        // Set before the reload, so the next scene's Awake lays out the stage battle instead of
        // the dungeon being left.
        Global::State().CurrentGameMode = GameMode::Normal;
        CallScript(kStopFunction);
        Global::ShowLobby();
        Global::ShowLoading(kBackLoading);
        engine::Invoke(
            nullptr, kBackLoading, [] { Global::ReloadGameStart(); }, false);
      },
      text);
}

void GameStart::SetStageText(const std::string& text) {
  if (CurrentStageTxt) CurrentStageTxt->SetText(text);
}
