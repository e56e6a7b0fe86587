#include "battle/component_types.h"

#include "battle/game_start.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "shell/component_types.h"

#include <mutex>

void RegisterBattleComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterShellComponentTypes();
    using G = GameStart;
    engine::TypeRegistry::Get()
        .Register<G, moxa::Kosmos>()
        .Field("VirtualCamera", &G::VirtualCamera)
        .Field("BgLayer", &G::BgLayer)
        .Field("LightLayer", &G::LightLayer)
        .Field("CanvasUI", &G::CanvasUI)
        .Field("BlackLayer", &G::BlackLayer)
        .Field("AutoAttackControlLayer", &G::AutoAttackControlLayer)
        .Field("WaypointsPosLayer", &G::WaypointsPosLayer)
        .Field("BossWaypointsPosLayer", &G::BossWaypointsPosLayer)
        .Field("BalloonWaypointsPosLayer", &G::BalloonWaypointsPosLayer)
        .Field("DungeonElement", &G::DungeonElement)
        .Field("LoseLayer", &G::LoseLayer)
        .Field("BossLayer", &G::BossLayer)
        .Field("BossWinLayer", &G::BossWinLayer)
        .Field("DungeonLayer", &G::DungeonLayer)
        .Field("WinBtn", &G::WinBtn)
        .Field("LoseBtn", &G::LoseBtn)
        .Field("tmpObj", &G::tmpObj)
        .Field("GameStartCurrentStageSlider", &G::GameStartCurrentStageSlider)
        .Field("DungeonSlider", &G::DungeonSlider)
        .Field("HpBarSlider", &G::HpBarSlider)
        .Field("CountdownSlider", &G::CountdownSlider)
        .Field("CurrentStageTxt", &G::CurrentStageTxt)
        .Field("CurrentDungeonSelectLevel", &G::CurrentDungeonSelectLevel)
        .Field("ShowGuardian", &G::ShowGuardian)
        .Method("_BtnBackClick", &G::_BtnBackClick);
  });
}
