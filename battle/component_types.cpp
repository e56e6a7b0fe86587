/*
 * Tells the engine's type registry about the battle's components, so that their fields and methods
 * are known by name. RegisterBattleComponentTypes is the way in: it registers the shell types,
 * then GameStart, then the merge battle, dungeon and HUD groups, and the dungeon group ends by
 * calling the team and co-op groups. Each type is one chain that pairs strings with member
 * pointers. The compiler checks the pointers but not the strings, so a mistyped string still
 * builds, and a member left out of its chain is simply not registered here.
 */
#include "battle/component_types.h"

#include "battle/dungeon_level.h"
#include "battle/dungeon_list.h"
#include "battle/game_start.h"
#include "battle/merge_battle_types.h"
#include "battle/hud_registration.h"
#include "battle/scene_fields.h"
#include "battle/search_opponent.h"
#include "battle/stage_select.h"
#include "battle/team_selection.h"
#include "engine/reflection.h"
#include "engine/sprite_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "shell/component_types.h"

#include <mutex>

namespace {
// The dungeon menu, its level screen and rows, the team and co-op screens.
void RegisterDungeonComponentTypes();
// RegisterDungeonComponentTypes calls these two before their definitions, so they are declared
// here. The unnamed namespace reopened further down is the same one within this source file, which
// is why the definitions there match these declarations.
void RegisterTeamComponentTypes();
void RegisterCoopComponentTypes();
}  // namespace

void RegisterBattleComponentTypes() {
  static std::once_flag once;
  // Repeated calls do nothing, and a thread that arrives during the first call waits until it has
  // finished. If the lambda throws, the flag stays unset and the next call runs the whole sequence
  // again from the shell types. Nothing called from inside may call RegisterBattleComponentTypes
  // in turn, as it would wait on a flag that its own caller is holding.
  std::call_once(once, [] {
    RegisterShellComponentTypes();
    using G = GameStart;
    // GameStart is the one type here registered with a second template argument, moxa::Kosmos. The
    // result is kept in a variable because the next step passes it to a helper instead of chaining
    // straight on.
    auto type = engine::TypeRegistry::Get().Register<G, moxa::Kosmos>();
    // The helper adds its own group of fields and returns something the chain can go on from, so
    // the entries below are added on top of the helper's.
    AddGameStartSceneFields(type)
        .Field("CurrentDungeonSelectLevel", &G::CurrentDungeonSelectLevel)
        .Field("ShowGuardian", &G::ShowGuardian)
        .Method("_BtnBackClick", &G::_BtnBackClick);
    RegisterMergeBattleComponentTypes();
    // Also brings in the team and co-op types, which have no call of their own in this sequence.
    RegisterDungeonComponentTypes();
    RegisterHudComponentTypes();
  });
}

namespace {

void RegisterDungeonComponentTypes() {
  // Bound by reference on purpose: with plain `auto` the types would be added to a copy, if the
  // registry allowed one, and be lost when this function returns.
  auto& r = engine::TypeRegistry::Get();
  // Each pair carries its own value, so the order of the list does not matter. Nothing ties the
  // list to the enum's declaration: a new GameMode enumerator compiles without a pair here, and
  // its name then stays unknown to the registry until one is added.
  r.RegisterEnum<GameMode>("GameMode", {{"Normal", GameMode::Normal},
                                        {"dungeon_dia", GameMode::dungeon_dia},
                                        {"dungeon_gld", GameMode::dungeon_gld},
                                        {"dungeon_element_fire", GameMode::dungeon_element_fire},
                                        {"dungeon_element_water", GameMode::dungeon_element_water},
                                        {"dungeon_element_wind", GameMode::dungeon_element_wind},
                                        {"dungeon_skill", GameMode::dungeon_skill},
                                        {"dungeon_tower", GameMode::dungeon_tower},
                                        {"game001", GameMode::game001}});
  // These are free functions, so a member can be listed only if it is accessible from outside its
  // class. Making a listed member private breaks the build here, unless the class grants access.
  r.Register<DungeonList>()
      .Field("CurrentSelectGameMode", &DungeonList::CurrentSelectGameMode)
      .Field("ElementalSelectionPrefab", &DungeonList::ElementalSelectionPrefab)
      .Field("WinPrefab", &DungeonList::WinPrefab)
      .Field("LosePrefab", &DungeonList::LosePrefab)
      .Method("_BtnCloseMe", &DungeonList::_BtnCloseMe);
  // RequiredImg and TokenTxt without a number are fields in their own right beside the pairs
  // numbered 1 to 3, so there are four pairs in all.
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
  // Names belong to the type whose chain they are in. "Title" is also used by DungeonBar and
  // TeamSelection, and "DungeonLevelBar" is used again in the next chain, each time for a
  // different member.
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
  // The string and the member differ here: "DungeonLevelBar" stands for DungeonLevelBar_. C++ does
  // not let a class that declares a constructor have a data member of the class's own name, and
  // the underscore avoids that clash. Making the string match the member would change the
  // registered name.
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
  // By now GameMode is registered, ahead of ElementalSelection and its gameMode field.
  RegisterTeamComponentTypes();
  RegisterCoopComponentTypes();
}

void RegisterTeamComponentTypes() {
  auto& r = engine::TypeRegistry::Get();
  // As with GameMode, a new enumerator needs a pair of its own here. "None" is an ordinary entry,
  // so the empty choice can be named like the others.
  r.RegisterEnum<SelectionType>("SelectionType", {{"None", SelectionType::None},
                                                  {"Hero1", SelectionType::Hero1},
                                                  {"Hero2", SelectionType::Hero2},
                                                  {"Hero3", SelectionType::Hero3},
                                                  {"Weapon1", SelectionType::Weapon1},
                                                  {"Weapon2", SelectionType::Weapon2},
                                                  {"Weapon3", SelectionType::Weapon3},
                                                  {"Guardian", SelectionType::Guardian},
                                                  {"Tower", SelectionType::Tower}});
  using E = ElementalSelection;
  // E, like T, O and H below, only shortens the member pointers. The registry receives the aliased
  // class itself, so renaming an alias changes nothing that is registered.
  r.Register<E>()
      .Field("BtnElementFire", &E::BtnElementFire)
      .Field("BtnElementWater", &E::BtnElementWater)
      .Field("BtnElementWind", &E::BtnElementWind)
      .Field("TokenDungeonTicketElementalFireTxt", &E::TokenDungeonTicketElementalFireTxt)
      .Field("TokenDungeonTicketElementalWaterTxt", &E::TokenDungeonTicketElementalWaterTxt)
      .Field("TokenDungeonTicketElementalWindTxt", &E::TokenDungeonTicketElementalWindTxt)
      .Field("TeamSelectionPrefab", &E::TeamSelectionPrefab)
      .Field("gameMode", &E::gameMode)
      .Field("tokenString", &E::tokenString)
      .Field("TotalToken", &E::TotalToken)
      .Method("Init", &E::Init)
      .Method("_BtnClickFire", &E::_BtnClickFire)
      .Method("_BtnClickWater", &E::_BtnClickWater)
      .Method("_BtnClickWind", &E::_BtnClickWind)
      .Method("_BtnCloseMe", &E::_BtnCloseMe);
  using T = TeamSelection;
  // HeroRairty and WeaponRairty are spelt alike in string and member, while Rarity is a separate
  // field. Respelling a string changes the registered name even if the member keeps its spelling.
  r.Register<T>()
      .Field("DungeonLevelPrefab", &T::DungeonLevelPrefab)
      .Field("SelectionLayer", &T::SelectionLayer)
      .Field("SelectionContentLayer", &T::SelectionContentLayer)
      .Field("scrollRect", &T::scrollRect)
      .Field("TeamSelectionObjPrefab", &T::TeamSelectionObjPrefab)
      .Field("Title", &T::Title)
      .Field("SameGuardianElementalImg", &T::SameGuardianElementalImg)
      .Field("SameHeroElementalImg", &T::SameHeroElementalImg)
      .Field("GuardianImg", &T::GuardianImg)
      .Field("GuardianElementalImg", &T::GuardianElementalImg)
      .Field("TowerImg", &T::TowerImg)
      .Field("TowerLv", &T::TowerLv)
      .Field("HeroIconPos", &T::HeroIconPos)
      .Field("HeroElementalIcon", &T::HeroElementalIcon)
      .Field("WeaponIcon", &T::WeaponIcon)
      .Field("HeroRairty", &T::HeroRairty)
      .Field("HeroLv", &T::HeroLv)
      .Field("WeaponRairty", &T::WeaponRairty)
      .Field("WeaponLv", &T::WeaponLv)
      .Field("Rarity", &T::Rarity)
      .Field("Lv", &T::Lv)
      .Field("Id", &T::Id)
      .Field("GearName", &T::GearName)
      .Field("Identifier", &T::Identifier)
      .Field("CurrentElementalType", &T::CurrentElementalType)
      .Field("CurrentHeroPos", &T::CurrentHeroPos)
      .Field("CurrentWeaponPos", &T::CurrentWeaponPos)
      .Field("CurrentSelection", &T::CurrentSelection)
      .Field("LoadType", &T::LoadType)
      .Field("WeaponType", &T::WeaponType)
      .Field("DungeonName", &T::DungeonName)
      .Field("Json", &T::Json)
      .Method("_BtnHero", &T::_BtnHero)
      .Method("_BtnWeapon", &T::_BtnWeapon)
      .Method("_BtnGuardian", &T::_BtnGuardian)
      .Method("_BtnTower", &T::_BtnTower)
      .Method("_BtnCloseSelectionLayer", &T::_BtnCloseSelectionLayer)
      .Method("_BtnAutoEqu", &T::_BtnAutoEqu)
      .Method("_BtnStart", &T::_BtnStart)
      .Method("_BtnCloseMe", &T::_BtnCloseMe);
  using O = TeamSelectionObj;
  // Use and USE are two different fields whose names differ only in case, so a lookup that ignored
  // case could not tell them apart. Keep the case of both strings exactly as it is.
  r.Register<O>()
      .Field("Use", &O::Use)
      .Field("UseBtn", &O::UseBtn)
      .Field("Lv", &O::Lv)
      .Field("Rarity", &O::Rarity)
      .Field("Icon", &O::Icon)
      .Field("Elemental", &O::Elemental)
      .Field("Json", &O::Json)
      .Field("Id", &O::Id)
      .Field("Identifier", &O::Identifier)
      .Field("USE", &O::USE)
      .Field("POS", &O::POS)
      .Field("DungeonName", &O::DungeonName)
      .Field("PosName", &O::PosName)
      .Method("_BtnToggleOn", &O::_BtnToggleOn)
      .Method("_BtnToggleOff", &O::_BtnToggleOff)
      .Method("_ToggleChanged", &O::_ToggleChanged)
      .Method("_BtnUse", &O::_BtnUse);
}

void RegisterCoopComponentTypes() {
  auto& r = engine::TypeRegistry::Get();
  r.Register<StageSelect>()
      .Field("StageSelectBtnLayer", &StageSelect::StageSelectBtnLayer)
      .Field("StageSelectBtnPrefab", &StageSelect::StageSelectBtnPrefab)
      .Field("DevLayer", &StageSelect::DevLayer)
      .Field("inputField", &StageSelect::inputField)
      .Field("CountdownTxt", &StageSelect::CountdownTxt)
      .Field("obj", &StageSelect::obj)
      .Field("StageSelectNumber", &StageSelect::StageSelectNumber)
      .Method("_BtnJumpStage", &StageSelect::_BtnJumpStage)
      .Method("_BtnCloseMe", &StageSelect::_BtnCloseMe);
  r.Register<StageSelectBtn>()
      .Field("StageNumber", &StageSelectBtn::StageNumber)
      .Field("StageIndex", &StageSelectBtn::StageIndex)
      .Method("_StageSelect", &StageSelectBtn::_StageSelect);
  using H = StageHeroIcon;
  // GroundIcon in this chain is a member of StageHeroIcon; the class of the same name is
  // registered separately at the end of this function. Qualifying it with H:: selects the member,
  // and the unqualified name there selects the class.
  r.Register<H>()
      .Field("HeroId", &H::HeroId)
      .Field("isTop", &H::isTop)
      .Field("HightlightIcon", &H::HightlightIcon)
      .Field("GroundIcon", &H::GroundIcon)
      .Field("Icon", &H::Icon)
      .Field("ManaIcon", &H::ManaIcon)
      .Field("Bg", &H::Bg)
      .Field("MVP", &H::MVP)
      .Field("LevelTxt", &H::LevelTxt)
      .Field("RequiredMana", &H::RequiredMana)
      .Field("UnitHeroCount", &H::UnitHeroCount)
      .Field("AtkNumber", &H::AtkNumber)
      .Method("HightlightPlay", &H::HightlightPlay)
      .Method("HightlightStop", &H::HightlightStop)
      .Method("ChangeRarityColor", &H::ChangeRarityColor);
  r.Register<SearchOpponent>()
      .Field("StatusTxt", &SearchOpponent::StatusTxt)
      .Field("CancelBtn", &SearchOpponent::CancelBtn)
      .Method("_BtnCancel", &SearchOpponent::_BtnCancel);
  // Follows the same pattern as DungeonLevelBar: the string "GroundIcon" leaves off the underscore
  // of GroundIcon_, while GroundIconImg is registered under its exact member name.
  r.Register<GroundIcon>()
      .Field("GroundIconImg", &GroundIcon::GroundIconImg)
      .Field("GroundIcon", &GroundIcon::GroundIcon_);
}

}  // namespace
