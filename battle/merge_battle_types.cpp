/*
 * Describes the merge battle's six components to the type registry and to Lua. Two templates hold
 * the field lists of StagePVP and StageController that both sides share; each side then adds what
 * only it needs. Containers that scripts may only look at are converted on each read into fresh
 * tables or lists, so a script works on a copy of the container. Records travel between Lua and
 * C++ as JSON nodes.
 */
#include "battle/merge_battle_types.h"

#include "battle/combat_hud.h"
#include "battle/enemy_controller.h"
#include "battle/hero_controller.h"
#include "battle/stage_controller.h"
#include "battle/stage_pvp.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "engine/audio.h"
#include "engine/rendering.h"
#include "engine/game_object.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/global.h"

#include <vector>

namespace {

// The scene references, listed alike for templates and for the scripts.
template <class R>
R& StagePvpFields(R& r) {
  using S = StagePVP;
  // R is either the registry's builder or the Lua class; the code only asks that Field can be
  // chained and gives back an R&. The strings repeat the members' spelling, TutorailArrow and
  // IsTutorail included, and correcting one here would change it for templates and scripts
  // together.
  return r.Field("Canvas", &S::Canvas)
      .Field("VisualPositionTopLayer", &S::VisualPositionTopLayer)
      .Field("VisualPositionDownLayer", &S::VisualPositionDownLayer)
      .Field("GameoverPvpPrefab", &S::GameoverPvpPrefab)
      .Field("GameoverCoopPrefab", &S::GameoverCoopPrefab)
      .Field("TutorailArrow", &S::TutorailArrow)
      .Field("TopHeroRank", &S::TopHeroRank)
      .Field("DownHeroRank", &S::DownHeroRank)
      .Field("IsTutorail", &S::IsTutorail);
}

// Shared by both sides like StagePvpFields. A field added here becomes visible to templates as
// well as scripts, so values meant for scripts alone, such as TopHp or CurrentWave, are added in
// RegisterMergeBattleLuaExports instead.
template <class R>
R& StageControllerFields(R& r) {
  using C = StageController;
  return r.Field("Actors", &C::Actors)
      .Field("TotalActorsCount", &C::TotalActorsCount)
      .Field("CameraUI", &C::CameraUI)
      .Field("CanvasUI", &C::CanvasUI)
      .Field("MidLayer", &C::MidLayer)
      .Field("BossNameTxt", &C::BossNameTxt)
      .Field("CurrentWaveTxt", &C::CurrentWaveTxt)
      .Field("WarningBannerPrefab", &C::WarningBannerPrefab)
      .Field("WaveBannerPrefab", &C::WaveBannerPrefab)
      .Field("EnemyIconPrefab", &C::EnemyIconPrefab)
      .Field("TopTotalEnemyLayer", &C::TopTotalEnemyLayer)
      .Field("DownTotalEnemyLayer", &C::DownTotalEnemyLayer)
      .Field("TopUsername", &C::TopUsername)
      .Field("DownUsername", &C::DownUsername)
      .Field("TopUserPID", &C::TopUserPID)
      .Field("DownUserPID", &C::DownUserPID)
      .Field("TopTotalEnemy", &C::TopTotalEnemy)
      .Field("DownTotalEnemy", &C::DownTotalEnemy)
      .Field("CurrentStageNumber", &C::CurrentStageNumber)
      .Field("CurrentTokAmount", &C::CurrentTokAmount)
      .Field("MixPoint", &C::MixPoint)
      .Field("BgAudio", &C::BgAudio)
      .Field("DevLayer", &C::DevLayer)
      .Field("SurrenderBtn", &C::SurrenderBtn)
      .Field("HurtRed", &C::HurtRed);
}

// Copies the positions under their own keys; changing an entry of the result does not move
// anything in StagePVP.
lua::Table PositionTable(const StagePVP::Positions& positions) {
  lua::Table table = moxa::Lua::Instance().env.NewTable();
  for (const auto& [k, p] : positions) table.Set(k, p);
  return table;
}

// A reference that yields null is still pushed, so positions do not shift: three waypoints with
// the middle one gone give three entries, the second of them null.
std::vector<engine::GameObject*> Objects(const std::vector<engine::Ref<engine::GameObject>>& refs) {
  std::vector<engine::GameObject*> objects;
  for (const auto& r : refs) objects.push_back(r.Get());
  return objects;
}

// Starts from an explicit JSON object so that an empty record map still converts as an object with
// no members. Each record is stored under its uid.
lua::Table RecordsTable(const EnemyController::Records& records) {
  moxa::JSONNode all = moxa::JSONNode::object();
  for (const auto& [uid, record] : records) all[uid] = record;
  return moxa::Lua::Instance().FromJSON(all);
}

}  // namespace

// Has no run-once flag, unlike RegisterHudComponentTypes, so a second call would go through all
// the registrations again.
void RegisterMergeBattleComponentTypes() {
  auto& r = engine::TypeRegistry::Get();
  auto stage = r.Register<StagePVP, moxa::Kosmos>();
  // The waypoints are plain fields here, so a template can fill them. Scripts see them read-only,
  // which is why they are not in the shared list.
  StagePvpFields(stage)
      .Field("WaypointsTop", &StagePVP::WaypointsTop)
      .Field("WaypointsDown", &StagePVP::WaypointsDown)
      .Method("Restart", &StagePVP::Restart)
      .Method("WhiteFlag", &StagePVP::WhiteFlag)
      .Method("Surrender", &StagePVP::Surrender)
      .Method("testFunc", &StagePVP::testFunc);
  // Kept in a named variable because StageControllerFields takes a non-const reference, which a
  // temporary cannot bind to.
  auto controller = r.Register<StageController>();
  StageControllerFields(controller);
  r.Register<EnemyController>().Field("BossDelayTime", &EnemyController::BossDelayTime);
  // The button is the one HeroController member entered here; mana, line-ups and hero counts are
  // reached by scripts only.
  r.Register<HeroController>().Field("DownCreateHeroBtn", &HeroController::DownCreateHeroBtn);
  r.Register<Countdown>()
      .Field("CountdownText", &Countdown::CountdownText)
      .Field("intervalTime", &Countdown::intervalTime);
  r.Register<UpdateBothHp>()
      .Field("TopHpLayer", &UpdateBothHp::TopHpLayer)
      .Field("DownHpLayer", &UpdateBothHp::DownHpLayer)
      .Field("HeartIconPrefab", &UpdateBothHp::HeartIconPrefab);
}

// Relies on its caller to run it once: RegisterBattleLuaExports calls it inside its own call_once
// block. The classes are independent statements, except that stage and controller are named so the
// shared field templates can take them by reference.
void RegisterMergeBattleLuaExports() {
  using S = StagePVP;
  lua::EngineClass<S> stage("StagePVP");
  stage.Base<moxa::Kosmos>()
      .StaticReadOnly("Instance", []() -> S* { return S::Instance.Get(); })
      .StaticProperty(
          "StageDef", [] { return S::StageDef; }, [](const lua::Value& v) { S::StageDef = v; });
  // Each read of a waypoint or position property builds a new list or table, so a script that
  // loops over one should keep it in a local. testStaticFunc is wrapped in a lambda without
  // arguments and hands nothing back.
  StagePvpFields(stage)
      .ReadOnly("CombatHUD", [](S& s) { return s.PublishedHud(); })
      .ReadOnly("WaypointsTop", [](S& s) { return Objects(s.WaypointsTop); })
      .ReadOnly("WaypointsDown", [](S& s) { return Objects(s.WaypointsDown); })
      .ReadOnly("VisualPositionTop", [](S& s) { return PositionTable(s.VisualPositionTop); })
      .ReadOnly("VisualPositionDown", [](S& s) { return PositionTable(s.VisualPositionDown); })
      .Method("Init", &S::Init)
      .Method("Restart", &S::Restart)
      .Method("WhiteFlag", &S::WhiteFlag)
      .Method("Surrender", &S::Surrender)
      .Method("testFunc", &S::testFunc)
      .Static("testStaticFunc", [] { S::testStaticFunc(); });

  using C = StageController;
  lua::EngineClass<C> controller("StageController");
  controller.StaticReadOnly("Instance", []() -> C* { return C::Instance.Get(); });
  // _stageState crosses as an integer. The write is a bare cast with no range check, so a script
  // has to pass the number of an existing StageState.
  StageControllerFields(controller)
      .Property(
          "_stageState", [](C& c) { return static_cast<int>(c._stageState); },
          [](C& c, int v) { c._stageState = static_cast<C::StageState>(v); })
      .Field("TopHp", &C::TopHp)
      .Field("DownHp", &C::DownHp)
      .Field("isGameOver", &C::isGameOver)
      .Field("isWin", &C::isWin)
      .Field("isSurrender", &C::isSurrender)
      .Field("CurrentTokTotal", &C::CurrentTokTotal)
      .Field("WinAmount", &C::WinAmount)
      .Field("TopBossAlive", &C::TopBossAlive)
      .Field("DownBossAlive", &C::DownBossAlive)
      .Field("TotalWin", &C::TotalWin)
      .Field("TotalLose", &C::TotalLose)
      .Field("KeepTotalWin", &C::KeepTotalWin)
      .Field("KeepTotalLose", &C::KeepTotalLose)
      .Field("CurrentWave", &C::CurrentWave)
      .Field("BattleType", &C::BattleType)
      .Method("StartWave", &C::StartWave)
      .Method("StartNextWave", &C::StartNextWave)
      .Method("StartNewWave", &C::StartNewWave)
      .Method("TimesUP", &C::TimesUP)
      .Method("StageNumberAnimation", &C::StageNumberAnimation)
      .Method("EnemyReachEnd", &C::EnemyReachEnd)
      .Method("EnemyKilled", &C::EnemyKilled)
      .Method("RemoveEnemyDict",
              [](C& c, bool isTop, const std::string& uid, const lua::Table& record) {
                // A missing record is passed on as a default-made JSONNode, so RemoveEnemyDict
                // still runs with isTop and uid; only the conversion is skipped.
                c.RemoveEnemyDict(isTop, uid, record ? moxa::Lua::Instance().ToJSON(record) : moxa::JSONNode());
              })
      .Method("EnemyHitBase", &C::EnemyHitBase)
      .Method("CaleNewWave", &C::CaleNewWave)
      .Method("EarnMana", &C::EarnMana)
      .Method("EnemySmallIcon", &C::EnemySmallIcon);

  using E = EnemyController;
  // The two id-to-object record maps and WaveEnemyList are converted to a Lua table on each read,
  // so edits to that table do not reach the controller. WaveEnemyList first goes through
  // DictionaryToJson. CreateEnemy is narrowed to its int overload; the script sees no other form.
  lua::EngineClass<E>("EnemyController")
      .StaticReadOnly("Instance", []() -> E* { return E::Instance.Get(); })
      .Field("TopEnemyIdDistDict", &E::TopEnemyIdDistDict)
      .Field("DownEnemyIdDistDict", &E::DownEnemyIdDistDict)
      .Field("TopEnemyGameObjectDict", &E::TopEnemyGameObjectDict)
      .Field("DownEnemyGameObjectList", &E::DownEnemyGameObjectList)
      .Field("EnemyIdAttr", &E::EnemyIdAttr)
      .ReadOnly("TopEnemyIdGameObjectDict", [](E& e) { return RecordsTable(e.TopEnemyIdGameObjectDict); })
      .ReadOnly("DownEnemyIdGameObjectDict", [](E& e) { return RecordsTable(e.DownEnemyIdGameObjectDict); })
      .ReadOnly("WaveEnemyList",
                [](E& e) { return moxa::Lua::Instance().FromJSON(Global::DictionaryToJson(e.WaveEnemyList)); })
      .Field("isBossTime", &E::isBossTime)
      .Field("BossDelayTime", &E::BossDelayTime)
      .Field("CurrentStageEnemyCount", &E::CurrentStageEnemyCount)
      .Method("ShowEnemy",
              [](E& e, const lua::Table& record) {
                // Without a record nothing is shown and no error is raised, unlike
                // RemoveEnemyDict, which goes on with an empty node.
                if (record) e.ShowEnemy(moxa::Lua::Instance().ToJSON(record));
              })
      .Method("CreateEnemyFromLua", &E::CreateEnemyFromLua)
      .Method("CreateEnemyWave", &E::CreateEnemyWave)
      .Method("CreateEnemy", lua::Overload<void(int)>(&E::CreateEnemy))
      .Method("BossComingOut", &E::BossComingOut)
      .Method("CreateBoss", &E::CreateBoss);

  using H = HeroController;
  // The mana values are plain fields, so assigning one does not call SetCurrentTotalManaText or
  // CheckAllHeroRequiredMana; a script calls those itself. The C++ accessor CurrentTotalMana is
  // not exported, so scripts choose the Top or Down field by name.
  lua::EngineClass<H>("HeroController")
      .StaticReadOnly("Instance", []() -> H* { return H::Instance.Get(); })
      .Field("DownCreateHeroBtn", &H::DownCreateHeroBtn)
      .Field("TopCurrentTotalMana", &H::TopCurrentTotalMana)
      .Field("DownCurrentTotalMana", &H::DownCurrentTotalMana)
      .Field("DefaultStepMana", &H::DefaultStepMana)
      .Field("TopHeroIdList", &H::TopHeroIdList)
      .Field("DownHeroIdList", &H::DownHeroIdList)
      .Field("TopTotalHero", &H::TopTotalHero)
      .Field("DownTotalHero", &H::DownTotalHero)
      .Method("Init", &H::Init)
      .Method("SetCurrentTotalManaText", &H::SetCurrentTotalManaText)
      .Method("CheckAllHeroRequiredMana", &H::CheckAllHeroRequiredMana)
      .Method("CreateHero", &H::CreateHero);

  // CountdownText and intervalTime are also template fields; the remaining values are open to
  // scripts only.
  lua::EngineClass<Countdown>("Countdown")
      .StaticReadOnly("Instance", []() -> Countdown* { return Countdown::Instance.Get(); })
      .Field("CountdownText", &Countdown::CountdownText)
      .Field("TotalTime", &Countdown::TotalTime)
      .Field("isTimesUp", &Countdown::isTimesUp)
      .Field("nextTime", &Countdown::nextTime)
      .Field("intervalTime", &Countdown::intervalTime)
      .Field("t", &Countdown::t)
      .Method("StartCountDown", &Countdown::StartCountDown)
      .Method("StopCountDown", &Countdown::StopCountDown);

  // Repeats the three template fields and adds UpdateHpIcon and Instance, which the registry entry
  // lacks.
  lua::EngineClass<UpdateBothHp>("UpdateBothHp")
      .StaticReadOnly("Instance", []() -> UpdateBothHp* { return UpdateBothHp::Instance.Get(); })
      .Field("TopHpLayer", &UpdateBothHp::TopHpLayer)
      .Field("DownHpLayer", &UpdateBothHp::DownHpLayer)
      .Field("HeartIconPrefab", &UpdateBothHp::HeartIconPrefab)
      .Method("UpdateHpIcon", &UpdateBothHp::UpdateHpIcon);
}
