/*
 * Binds the layer, waypoint, button, slider and text members of GameStart to field names in one
 * chain of calls on the caller's registration. As a template it asks for no shared base class,
 * only for a Field whose result can be chained. The caller gets its own registration back and can
 * go on adding to it.
 */
#pragma once
// The scene references of GameStart, added to a registration that has Field(name, member):
// the template type registry and the scripts' class list them alike.
#include "battle/game_start.h"

template <class Registration>
Registration& AddGameStartSceneFields(Registration& r) {
  using G = GameStart;
  // The whole list is one expression, so a new entry belongs before the closing semicolon.
  r.Field("VirtualCamera", &G::VirtualCamera)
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
      .Field("CurrentStageTxt", &G::CurrentStageTxt);
  return r;
}
