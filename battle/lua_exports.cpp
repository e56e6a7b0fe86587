/*
 * Builds the script view of the stage battle and pulls in the world, merge-battle and HUD exports,
 * so one call sets up all of them. Lane maps do not reach scripts as live objects: a read copies
 * the map into a new Lua table, and an assignment turns a table back into a map that replaces the
 * old one. Times cross the border as Unix seconds.
 */
#include "battle/lua_exports.h"

#include "battle/game_start.h"
#include "battle/merge_battle_types.h"
#include "battle/hud_registration.h"
#include "battle/scene_fields.h"
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/date.h"
#include "world/drone.h"
#include "world/fx.h"
#include "world/lua_exports.h"

#include <mutex>
#include <string>

// Makes a new table on each call, keyed by the integer lane. Adding or removing a lane in it
// leaves the C++ map as it was; the script has to assign the table back.
lua::Table LaneTable(const GameStart::LaneMap& lanes) {
  lua::Table table = moxa::Lua::Instance().env.NewTable();
  for (const auto& [lane, points] : lanes) table.Set(lane, points);
  return table;
}

// An empty table handle gives an empty map, so assigning one clears the lanes.
GameStart::LaneMap LaneMapFrom(const lua::Table& table) {
  GameStart::LaneMap lanes;
  if (!table) return lanes;
  table.ForEach([&lanes](const lua::Value& key, const lua::Value& value) {
    // Other entries are skipped without an error. From {[1] = {p, q}, note = "x"} only lane 1 with
    // its two points is kept.
    if (key.IsInteger() && value.IsTable())
      lanes[static_cast<int>(key.AsInteger())] = value.As<std::vector<engine::Vector3>>();
  });
  return lanes;
}

namespace {

// A lane map read and written whole: the script gets a table, and a table it assigns replaces the map.
template <GameStart::LaneMap GameStart::*M>
auto LaneGetter() {
  // The member pointer is a template argument, so the lambda needs no capture and one template
  // serves all six lane maps.
  return [](GameStart& g) { return LaneTable(g.*M); };
}
template <GameStart::LaneMap GameStart::*M>
auto LaneSetter() {
  return [](GameStart& g, const lua::Table& t) { g.*M = LaneMapFrom(t); };
}

}  // namespace

void RegisterBattleLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    // World exports run before the class below names moxa::Kosmos as its base.
    moxa::RegisterWorldLuaExports();
    using engine::Quaternion;
    using engine::Vector3;
    using G = GameStart;
    lua::EngineClass<G> cls("GameStart");
    // StageDef is a static member, so it can be read and assigned without an instance of the
    // controller.
    cls.Base<moxa::Kosmos>()
        .StaticReadOnly("Instance", []() -> G* { return G::Instance.Get(); })
        .StaticProperty(
            "StageDef", [] { return G::StageDef; }, [](const lua::Value& v) { G::StageDef = v; });
    // CreateDrone2 has three signatures under one script name; lua::Overload spells each out
    // because the bare member pointer would be ambiguous. CurrentNowTimestamp and
    // ConvertDateToTimestamp are called without an object in C++, but their lambdas accept the
    // instance and ignore it, so scripts call them as methods.
    AddGameStartSceneFields(cls)
        .Property("StartPosDict", LaneGetter<&G::StartPosDict>(), LaneSetter<&G::StartPosDict>())
        .Property("EndPosDict", LaneGetter<&G::EndPosDict>(), LaneSetter<&G::EndPosDict>())
        .Property("BossStartPosDict", LaneGetter<&G::BossStartPosDict>(), LaneSetter<&G::BossStartPosDict>())
        .Property("BossEndPosDict", LaneGetter<&G::BossEndPosDict>(), LaneSetter<&G::BossEndPosDict>())
        .Property("BalloonStartPosDict", LaneGetter<&G::BalloonStartPosDict>(), LaneSetter<&G::BalloonStartPosDict>())
        .Property("BalloonEndPosDict", LaneGetter<&G::BalloonEndPosDict>(), LaneSetter<&G::BalloonEndPosDict>())
        .Field("GameStartCurrentStage", &G::GameStartCurrentStage)
        .Field("GuardianAttackPowerTotal", &G::GuardianAttackPowerTotal)
        .Field("DungeonAttackTotal", &G::DungeonAttackTotal)
        .Field("TotalAtk", &G::TotalAtk)
        .Field("CurrentDungeonSelectLevel", &G::CurrentDungeonSelectLevel)
        .Field("ShowGuardian", &G::ShowGuardian)
        .Field("CurrentEnemyKill", &G::CurrentEnemyKill)
        .Field("isGameOver", &G::isGameOver)
        .Field("CurrentCountdown", &G::CurrentCountdown)
        .Property(
            "currentPlayingTime",
            [](G& g) { return static_cast<double>(gamedata::ToUnixSeconds(g.currentPlayingTime)); },
            [](G& g, double seconds) { g.currentPlayingTime = gamedata::FromUnixSeconds(seconds); })
        .Field("Graphics", &G::Graphics)
        .Field("FxCount", &G::FxCount)
        .Field("DroneCount", &G::DroneCount)
        .Method("ChangeBg", &G::ChangeBg)
        .Method("UpdateHpBar", &G::UpdateHpBar)
        .Method("Countdown", &G::Countdown)
        .Method("Win", &G::Win)
        .Method("Lose", &G::Lose)
        .Method("RestoreNormalGame", &G::RestoreNormalGame)
        .Method("CreateFX2", &G::CreateFX2)
        .Method("CreateDrone2",
                lua::Overload<moxa::Drone*(const std::string&, const Vector3&, const Quaternion&, const Vector3&)>(
                    &G::CreateDrone2))
        .Method("CreateDrone2",
                lua::Overload<moxa::Drone*(const std::string&, engine::Transform*, const Vector3&)>(&G::CreateDrone2))
        .Method("CreateDrone2",
                lua::Overload<moxa::Drone*(const std::string&, const Vector3&, const Quaternion&)>(&G::CreateDrone2))
        .Method("CurrentNowTimestamp", [](G&) { return G::CurrentNowTimestamp(); })
        .Method("ConvertDateToTimestamp", [](G&, const std::string& date) { return G::ConvertDateToTimestamp(date); })
        .Method("_BtnBackClick", &G::_BtnBackClick)
        .Method("UpdateStage", &G::UpdateStage)
        .Method("StageClear", &G::StageClear)
        .Method("EnemyDie", &G::EnemyDie)
        .Method("CurrencyReward", &G::CurrencyReward)
        .Method("GuardianShow", &G::GuardianShow);
    // Has to stay inside the call_once body, since the function called has no run-once flag of its
    // own.
    RegisterMergeBattleLuaExports();
  });
  // Sits outside the block because it guards itself. On the first call it follows the GameStart
  // class above and adds to the same script name.
  RegisterHudLuaExports();
}
