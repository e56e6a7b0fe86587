#include "battle/component_types.h"

#include "battle/dungeon_level.h"
#include "battle/dungeon_list.h"
#include "battle/game_start.h"
#include "battle/scene_fields.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "shell/component_types.h"

#include <mutex>

namespace {
// The dungeon menu, its level screen and rows, the team and co-op screens.
void RegisterDungeonComponentTypes();
}  // namespace

void RegisterBattleComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterShellComponentTypes();
    using G = GameStart;
    auto type = engine::TypeRegistry::Get().Register<G, moxa::Kosmos>();
    AddGameStartSceneFields(type)
        .Field("CurrentDungeonSelectLevel", &G::CurrentDungeonSelectLevel)
        .Field("ShowGuardian", &G::ShowGuardian)
        .Method("_BtnBackClick", &G::_BtnBackClick);
    RegisterDungeonComponentTypes();
  });
}

namespace {

void RegisterDungeonComponentTypes() {
  auto& r = engine::TypeRegistry::Get();
  r.RegisterEnum<GameMode>("GameMode", {{"Normal", GameMode::Normal},
                                        {"dungeon_dia", GameMode::dungeon_dia},
                                        {"dungeon_gld", GameMode::dungeon_gld},
                                        {"dungeon_element_fire", GameMode::dungeon_element_fire},
                                        {"dungeon_element_water", GameMode::dungeon_element_water},
                                        {"dungeon_element_wind", GameMode::dungeon_element_wind},
                                        {"dungeon_skill", GameMode::dungeon_skill},
                                        {"dungeon_tower", GameMode::dungeon_tower},
                                        {"game001", GameMode::game001}});
  r.Register<DungeonList>()
      .Field("CurrentSelectGameMode", &DungeonList::CurrentSelectGameMode)
      .Field("ElementalSelectionPrefab", &DungeonList::ElementalSelectionPrefab)
      .Field("WinPrefab", &DungeonList::WinPrefab)
      .Field("LosePrefab", &DungeonList::LosePrefab)
      .Method("_BtnCloseMe", &DungeonList::_BtnCloseMe);
  r.Register<DungeonBar>()
      .Field("gameMode", &DungeonBar::gameMode)
      .Field("DungeonLevelPrefab", &DungeonBar::DungeonLevelPrefab)
      .Field("Title", &DungeonBar::Title)
      .Field("Token1", &DungeonBar::Token1)
      .Field("Token2", &DungeonBar::Token2)
      .Field("StringLayer", &DungeonBar::StringLayer)
      .Field("RequiredImg", &DungeonBar::RequiredImg)
      .Field("TokenTxt", &DungeonBar::TokenTxt)
      .Field("RequiredImg1", &DungeonBar::RequiredImg1)
      .Field("TokenTxt1", &DungeonBar::TokenTxt1)
      .Field("RequiredImg2", &DungeonBar::RequiredImg2)
      .Field("TokenTxt2", &DungeonBar::TokenTxt2)
      .Field("RequiredImg3", &DungeonBar::RequiredImg3)
      .Field("TokenTxt3", &DungeonBar::TokenTxt3)
      .Field("StringTxt", &DungeonBar::StringTxt)
      .Field("tokenString", &DungeonBar::tokenString)
      .Field("obj", &DungeonBar::obj)
      .Method("_BtnClick", &DungeonBar::_BtnClick);
  r.Register<DungeonLevel>()
      .Field("DungeonLevelBar", &DungeonLevel::DungeonLevelBar)
      .Field("ContentLayer", &DungeonLevel::ContentLayer)
      .Field("StartBtn", &DungeonLevel::StartBtn)
      .Field("SweepBtn", &DungeonLevel::SweepBtn)
      .Field("ArtImage", &DungeonLevel::ArtImage)
      .Field("Title", &DungeonLevel::Title)
      .Field("scrollRect", &DungeonLevel::scrollRect)
      .Field("TokenImg", &DungeonLevel::TokenImg)
      .Field("TokenTotal", &DungeonLevel::TokenTotal)
      .Field("BuyAtShop", &DungeonLevel::BuyAtShop)
      .Field("tokenString", &DungeonLevel::tokenString)
      .Method("Init", &DungeonLevel::Init)
      .Method("UpdateTicket", &DungeonLevel::UpdateTicket)
      .Method("CheckSweepBtn", &DungeonLevel::CheckSweepBtn)
      .Method("_BtnStart", &DungeonLevel::_BtnStart)
      .Method("LoadGameStart", &DungeonLevel::LoadGameStart)
      .Method("_BtnSweep", &DungeonLevel::_BtnSweep)
      .Method("_BtnCloseMe", &DungeonLevel::_BtnCloseMe);
  r.Register<DungeonLevelBar>()
      .Field("DungeonLevelBar", &DungeonLevelBar::DungeonLevelBar_)
      .Field("LevelTxt", &DungeonLevelBar::LevelTxt)
      .Field("RewardTxt", &DungeonLevelBar::RewardTxt)
      .Field("RewardImg1", &DungeonLevelBar::RewardImg1)
      .Field("RewardImg2", &DungeonLevelBar::RewardImg2)
      .Field("Disabled", &DungeonLevelBar::Disabled)
      .Field("Level", &DungeonLevelBar::Level)
      .Field("TokenReward", &DungeonLevelBar::TokenReward)
      .Field("RewardImgName1", &DungeonLevelBar::RewardImgName1)
      .Field("RewardImgName2", &DungeonLevelBar::RewardImgName2)
      .Field("RequiredTokenName", &DungeonLevelBar::RequiredTokenName)
      .Method("_BtnClick", &DungeonLevelBar::_BtnClick)
      .Method("_ToggleClick", &DungeonLevelBar::_ToggleClick);
}

}  // namespace
