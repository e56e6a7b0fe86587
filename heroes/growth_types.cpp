/*
 * Publishes the growth screens' components by name in two independent tables, one in the engine's
 * type registry and one for Lua. Each entry ties a string to a member: renaming the member stops
 * the build here, while changing the string shows up only at run time, where something looks it
 * up. The tables overlap without being equal, so a new member has to be considered for both and is
 * visible in neither until listed. The registry side mostly holds object references and handlers,
 * the Lua side mostly state and calls.
 */
#include "heroes/growth_types.h"

#include "core/lua/bind.h"
#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "heroes/album.h"
#include "heroes/auto_upgrade.h"
#include "heroes/copy_slider_row.h"
#include "heroes/gear_list.h"
#include "heroes/team_editing.h"
#include "heroes/tower_list.h"

#include <mutex>

// Calling this again does nothing, and it does not run the Lua exports, which have a function and
// a flag of their own.
void RegisterGrowthComponentTypes() {
  static std::once_flag once;
  // Threads that arrive during the first call wait for it to finish. If the function throws, the
  // flag stays unset and the next call starts over, repeating registrations already made.
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    // BtnUse and _BtnUse are separate entries: the field is the button object, the underscored
    // name the method to run. SelectClick, ClearUsed and the static members are absent here and
    // reachable through the Lua table.
    r.Register<TowerList>()
        .Field("scrollRect", &TowerList::scrollRect)
        .Field("BtnUse", &TowerList::BtnUse)
        .Field("BtnUpgrade", &TowerList::BtnUpgrade)
        .Field("BtnBuyNow", &TowerList::BtnBuyNow)
        .Field("NameTxt", &TowerList::NameTxt)
        .Field("LvTxt", &TowerList::LvTxt)
        .Field("UseTitle1", &TowerList::UseTitle1)
        .Field("UseTitle2", &TowerList::UseTitle2)
        .Field("UseTitle3", &TowerList::UseTitle3)
        .Field("UseValue1", &TowerList::UseValue1)
        .Field("UseValue2", &TowerList::UseValue2)
        .Field("UseValue3", &TowerList::UseValue3)
        .Field("OwnTitle1", &TowerList::OwnTitle1)
        .Field("OwnTitle2", &TowerList::OwnTitle2)
        .Field("OwnTitle3", &TowerList::OwnTitle3)
        .Field("OwnValue1", &TowerList::OwnValue1)
        .Field("OwnValue2", &TowerList::OwnValue2)
        .Field("OwnValue3", &TowerList::OwnValue3)
        .Field("TowerListObj", &TowerList::TowerListObj)
        .Field("TowerListObjContentLayer", &TowerList::TowerListObjContentLayer)
        .Field("Portrait", &TowerList::Portrait)
        .Method("TowerListInit", &TowerList::TowerListInit)
        .Method("_BtnUse", &TowerList::_BtnUse)
        .Method("_BtnUpgrade", &TowerList::_BtnUpgrade)
        .Method("_BtnBuyNow", &TowerList::_BtnBuyNow)
        .Method("_BtnCloseMe", &TowerList::_BtnCloseMe);
    // The builder needs a named variable because CopySliderFields takes a non-const reference,
    // which a temporary cannot bind to.
    auto tower = r.Register<TowerListObj>();
    // Returns the same builder, so the row's own methods chain onto the shared fields. Json and Id
    // are not among those fields; FillRow writes Id from Json at run time.
    CopySliderFields(tower)
        .Method("_ToggleClick", &TowerListObj::_ToggleClick)
        .Method("_BtnClick", &TowerListObj::_BtnClick)
        .Method("_ToggleChanged", &TowerListObj::_ToggleChanged);

    // Many of these fields share one type, Title1 and Value1 for instance, so a string paired with
    // the wrong member still compiles. The _Toggle methods take the new state and ignore "off", so
    // moving from one kind to another builds the list once, not twice; the _BtnType_ methods take
    // no argument. The filters, isOneColType and UsedObj are run-time state and are not
    // registered.
    r.Register<GearList>()
        .Field("scrollRect", &GearList::scrollRect)
        .Field("OneCol", &GearList::OneCol)
        .Field("TwoCol", &GearList::TwoCol)
        .Field("TwoColLeftContent", &GearList::TwoColLeftContent)
        .Field("TwoColRightContent", &GearList::TwoColRightContent)
        .Field("TitleOneBar", &GearList::TitleOneBar)
        .Field("TitleTwoBar", &GearList::TitleTwoBar)
        .Field("TitleOneIcon", &GearList::TitleOneIcon)
        .Field("TitleTwoLeftIcon", &GearList::TitleTwoLeftIcon)
        .Field("TitleTwoRightIcon", &GearList::TitleTwoRightIcon)
        .Field("Portrait", &GearList::Portrait)
        .Field("BtnUse", &GearList::BtnUse)
        .Field("BtnUpgrade", &GearList::BtnUpgrade)
        .Field("BtnBuyNow", &GearList::BtnBuyNow)
        .Field("NameTxt", &GearList::NameTxt)
        .Field("LvTxt", &GearList::LvTxt)
        .Field("Title1", &GearList::Title1)
        .Field("Title2", &GearList::Title2)
        .Field("Value1", &GearList::Value1)
        .Field("Value2", &GearList::Value2)
        .Field("GearListObj", &GearList::GearListObj)
        .Field("GearListObjContentLayer", &GearList::GearListObjContentLayer)
        .Field("uIToggleGroup", &GearList::uIToggleGroup)
        .Field("Btn_Sword", &GearList::Btn_Sword)
        .Field("Btn_Gun", &GearList::Btn_Gun)
        .Field("Btn_Bow", &GearList::Btn_Bow)
        .Field("Btn_Helmet", &GearList::Btn_Helmet)
        .Field("Btn_Armor", &GearList::Btn_Armor)
        .Field("Btn_Accessory", &GearList::Btn_Accessory)
        .Method("_BtnType_Sword", &GearList::_BtnType_Sword)
        .Method("_BtnType_Gun", &GearList::_BtnType_Gun)
        .Method("_BtnType_Bow", &GearList::_BtnType_Bow)
        .Method("_BtnType_Helmet", &GearList::_BtnType_Helmet)
        .Method("_BtnType_Armor", &GearList::_BtnType_Armor)
        .Method("_BtnType_Accessory", &GearList::_BtnType_Accessory)
        .Method("_ToggleSword", &GearList::_ToggleSword)
        .Method("_ToggleGun", &GearList::_ToggleGun)
        .Method("_ToggleBow", &GearList::_ToggleBow)
        .Method("_ToggleHelmet", &GearList::_ToggleHelmet)
        .Method("_ToggleArmor", &GearList::_ToggleArmor)
        .Method("_ToggleAccessory", &GearList::_ToggleAccessory)
        .Method("GearListInit", &GearList::GearListInit)
        .Method("_BtnUse", &GearList::_BtnUse)
        .Method("_BtnUpgrade", &GearList::_BtnUpgrade)
        .Method("_BtnBuyNow", &GearList::_BtnBuyNow)
        .Method("_BtnCloseMe", &GearList::_BtnCloseMe);
    // A ColAmount set through the registry is only a starting value for the gear list's columns,
    // as SendDataJsonToLayer overwrites it before each Init. DataJson and Used are left out.
    r.Register<ObjCreate>().Field("objPrefab", &ObjCreate::objPrefab).Field("ColAmount", &ObjCreate::ColAmount);
    // The shared fields are members of CopySliderRow, and GearListObj can register them because it
    // derives from it. A field added to CopySliderFields reaches both row types at once.
    auto gear = r.Register<GearListObj>();
    // _ToggleChanged reacts to "on" alone, _BtnClick selects the row regardless, and _ToggleClick
    // goes through the toggle first. Init is not listed, since ObjCreate::Init or the row's Start
    // calls it.
    CopySliderFields(gear)
        .Method("_ToggleClick", &GearListObj::_ToggleClick)
        .Method("_BtnClick", &GearListObj::_BtnClick)
        .Method("_ToggleChanged", &GearListObj::_ToggleChanged);

    // The strings copy each member's exact spelling, including the small first letter of
    // toggleSetting; lookups by name have to match it.
    r.Register<TeamGroup>()
        .Field("TeamHeroLayer", &TeamGroup::TeamHeroLayer)
        .Field("heroToggleGroup", &TeamGroup::heroToggleGroup)
        .Method("ToggleButtonInit", &TeamGroup::ToggleButtonInit)
        .Method("BuildTeamHero", &TeamGroup::BuildTeamHero)
        .Method("toggleSetting", &TeamGroup::toggleSetting)
        .Method("_BtnTeamSelect", &TeamGroup::_BtnTeamSelect);
    // HeroReplaceThis is not registered here; only the Lua table offers it.
    r.Register<HeroReplace>()
        .Field("HeroIconLayer", &HeroReplace::HeroIconLayer)
        .Field("TeamGroupLayer", &HeroReplace::TeamGroupLayer)
        .Field("TeamGroupPrefab", &HeroReplace::TeamGroupPrefab)
        .Method("TeamHeroInit", &HeroReplace::TeamHeroInit)
        .Method("StopTween", &HeroReplace::StopTween)
        .Method("_BtnCancel", &HeroReplace::_BtnCancel)
        .Method("_LoadSceneAdditive", &HeroReplace::_LoadSceneAdditive);
    // The spelling LoadOwnedHeros is the published name in both tables, so a correction would have
    // to reach both and whatever calls it by name.
    r.Register<OwnHeroList>()
        .Field("ContentLayer", &OwnHeroList::ContentLayer)
        .Field("HeroIconPrefab", &OwnHeroList::HeroIconPrefab)
        .Method("LoadOwnedHeros", &OwnHeroList::LoadOwnedHeros)
        .Method("NeedHero", &OwnHeroList::NeedHero)
        .Method("StopTween", &OwnHeroList::StopTween)
        .Method("_BtnCloseMe", &OwnHeroList::_BtnCloseMe);

    // Each of the three kinds has a _Btn and a _Toggle entry. The _Toggle ones exist in this table
    // only; Lua gets the _Btn ones.
    r.Register<Album>()
        .Field("ContentLayer", &Album::ContentLayer)
        .Field("ItemPrefab", &Album::ItemPrefab)
        .Field("ScrollView", &Album::ScrollView)
        .Method("_BtnWeapon", &Album::_BtnWeapon)
        .Method("_BtnGear", &Album::_BtnGear)
        .Method("_BtnFairy", &Album::_BtnFairy)
        .Method("_ToggleWeapon", &Album::_ToggleWeapon)
        .Method("_ToggleGear", &Album::_ToggleGear)
        .Method("_ToggleFairy", &Album::_ToggleFairy)
        .Method("ScrollToCanUpgradeObj", &Album::ScrollToCanUpgradeObj)
        .Method("_BtnCloseMe", &Album::_BtnCloseMe);
    // AlbumItemObj is here the name of a member of AlbumItem; the class with the same name is
    // registered separately below. Init and the item's ids and levels are offered to Lua instead.
    r.Register<AlbumItem>()
        .Field("Lv", &AlbumItem::Lv)
        .Field("Title", &AlbumItem::Title)
        .Field("ResultDesc", &AlbumItem::ResultDesc)
        .Field("RequiredLvTxt", &AlbumItem::RequiredLvTxt)
        .Field("uIButton", &AlbumItem::uIButton)
        .Field("ContentLayer", &AlbumItem::ContentLayer)
        .Field("AlbumItemObj", &AlbumItem::AlbumItemObj)
        .Method("_BtnUpgrade", &AlbumItem::_BtnUpgrade);
    // Fields only: this type has no method in either table, and Lua sees just its Id.
    r.Register<AlbumItemObj>()
        .Field("Locked", &AlbumItemObj::Locked)
        .Field("Disabled", &AlbumItemObj::Disabled)
        .Field("Lv", &AlbumItemObj::Lv)
        .Field("Rarity", &AlbumItemObj::Rarity)
        .Field("Icon", &AlbumItemObj::Icon);

    // Init and TotalUpgrade are missing from this list on the registry side, so a lookup here
    // cannot find them; Lua can.
    r.Register<AutoUpgrade>()
        .Field("AutoUpgradeObj", &AutoUpgrade::AutoUpgradeObj)
        .Field("ContentLayer", &AutoUpgrade::ContentLayer)
        .Field("NoUpgradeFound", &AutoUpgrade::NoUpgradeFound)
        .Field("CloseBtn", &AutoUpgrade::CloseBtn)
        .Method("_BtnCloseMe", &AutoUpgrade::_BtnCloseMe);
    // Registers no methods, so its Init can be called by name from Lua only.
    r.Register<AutoUpgradeObj>()
        .Field("Rarity", &AutoUpgradeObj::Rarity)
        .Field("Desc", &AutoUpgradeObj::Desc)
        .Field("Icon", &AutoUpgradeObj::Icon)
        .Field("HeroSkillTxt", &AutoUpgradeObj::HeroSkillTxt)
        .Field("summonType", &AutoUpgradeObj::summonType);
  });
}

void RegisterGrowthLuaExports() {
  // This flag is local to the function and distinct from the one above, so the two registrations
  // can run in either order without blocking each other.
  static std::once_flag once;
  std::call_once(once, [] {
    // Instance is read through the function on each access, so a script gets the list that exists
    // at that moment, not one captured during registration. CurrentSelectedId is writable, which
    // lets a script change the selection. ClearUsed is static here and needs no list object.
    lua::EngineClass<TowerList>("TowerList")
        .StaticReadOnly("Instance", []() -> TowerList* { return TowerList::Instance.Get(); })
        .StaticProperty(
            "CurrentSelectedId", [] { return TowerList::CurrentSelectedId; },
            [](const std::string& id) { TowerList::CurrentSelectedId = id; })
        .Static("ClearUsed", [] { TowerList::ClearUsed(); })
        .Method("TowerListInit", &TowerList::TowerListInit)
        .Method("SelectClick", &TowerList::SelectClick)
        .Method("_BtnUse", &TowerList::_BtnUse)
        .Method("_BtnUpgrade", &TowerList::_BtnUpgrade)
        .Method("_BtnBuyNow", &TowerList::_BtnBuyNow)
        .Method("_BtnCloseMe", &TowerList::_BtnCloseMe);
    // Id is readable by scripts though the registry does not list it, while _ToggleChanged is left
    // to the registry.
    lua::EngineClass<TowerListObj>("TowerListObj")
        .Field("Id", &TowerListObj::Id)
        .Method("Init", &TowerListObj::Init)
        .Method("_ToggleClick", &TowerListObj::_ToggleClick)
        .Method("_BtnClick", &TowerListObj::_BtnClick);
    // The type filters are not exported, so setting isOneColType alone can leave them out of step
    // with it. The _BtnType_ methods set both and rebuild, but they also clear CurrentSelectedId.
    // To select a piece of the kind already shown, set CurrentSelectedId and then call
    // GearListInit. ClearUsed is an instance method here, unlike the tower list's.
    lua::EngineClass<GearList>("GearList")
        .StaticReadOnly("Instance", []() -> GearList* { return GearList::Instance.Get(); })
        .StaticProperty(
            "CurrentSelectedId", [] { return GearList::CurrentSelectedId; },
            [](const std::string& id) { GearList::CurrentSelectedId = id; })
        .Field("isOneColType", &GearList::isOneColType)
        .Field("CurrentSelectedWeaponType", &GearList::CurrentSelectedWeaponType)
        .Method("_BtnType_Sword", &GearList::_BtnType_Sword)
        .Method("_BtnType_Gun", &GearList::_BtnType_Gun)
        .Method("_BtnType_Bow", &GearList::_BtnType_Bow)
        .Method("_BtnType_Helmet", &GearList::_BtnType_Helmet)
        .Method("_BtnType_Armor", &GearList::_BtnType_Armor)
        .Method("_BtnType_Accessory", &GearList::_BtnType_Accessory)
        .Method("ShowCol", &GearList::ShowCol)
        .Method("GearListInit", &GearList::GearListInit)
        .Method("SelectClick", &GearList::SelectClick)
        .Method("ClearUsed", &GearList::ClearUsed)
        .Method("UpdateHeroPos", &GearList::UpdateHeroPos)
        .Method("_BtnUse", &GearList::_BtnUse)
        .Method("_BtnUpgrade", &GearList::_BtnUpgrade)
        .Method("_BtnBuyNow", &GearList::_BtnBuyNow)
        .Method("_BtnCloseMe", &GearList::_BtnCloseMe);
    // Init adds rows without removing earlier ones, so calling it alone duplicates the column;
    // GearListInit clears first. DataJson is not exported, so a script's call reuses the rows last
    // handed over.
    lua::EngineClass<ObjCreate>("ObjCreate")
        .Field("ColAmount", &ObjCreate::ColAmount)
        .Field("Used", &ObjCreate::Used)
        .Method("Init", &ObjCreate::Init);
    // Owned is a copy taken by Init. It goes stale when ownership changes, until Init runs again,
    // and writing it does not grant the piece.
    lua::EngineClass<GearListObj>("GearListObj")
        .Field("Id", &GearListObj::Id)
        .Field("Owned", &GearListObj::Owned)
        .Method("Init", &GearListObj::Init)
        .Method("_ToggleClick", &GearListObj::_ToggleClick)
        .Method("_BtnClick", &GearListObj::_BtnClick);
    // Offers the same four methods as the registry and adds Instance; the two layer and group
    // fields stay out of reach of scripts.
    lua::EngineClass<TeamGroup>("TeamGroup")
        .StaticReadOnly("Instance", []() -> TeamGroup* { return TeamGroup::Instance.Get(); })
        .Method("ToggleButtonInit", &TeamGroup::ToggleButtonInit)
        .Method("BuildTeamHero", &TeamGroup::BuildTeamHero)
        .Method("toggleSetting", &TeamGroup::toggleSetting)
        .Method("_BtnTeamSelect", &TeamGroup::_BtnTeamSelect);
    lua::EngineClass<HeroReplace>("HeroReplace")
        .Method("TeamHeroInit", &HeroReplace::TeamHeroInit)
        .Method("HeroReplaceThis", &HeroReplace::HeroReplaceThis)
        .Method("StopTween", &HeroReplace::StopTween)
        .Method("_BtnCancel", &HeroReplace::_BtnCancel)
        .Method("_LoadSceneAdditive", &HeroReplace::_LoadSceneAdditive);
    lua::EngineClass<OwnHeroList>("OwnHeroList")
        .Method("LoadOwnedHeros", &OwnHeroList::LoadOwnedHeros)
        .Method("NeedHero", &OwnHeroList::NeedHero)
        .Method("StopTween", &OwnHeroList::StopTween)
        .Method("_BtnCloseMe", &OwnHeroList::_BtnCloseMe);
    // CurrentSelectType is exported here only, next to the three _Btn methods.
    lua::EngineClass<Album>("Album")
        .StaticReadOnly("Instance", []() -> Album* { return Album::Instance.Get(); })
        .Field("CurrentSelectType", &Album::CurrentSelectType)
        .Method("_BtnWeapon", &Album::_BtnWeapon)
        .Method("_BtnGear", &Album::_BtnGear)
        .Method("_BtnFairy", &Album::_BtnFairy)
        .Method("ScrollToCanUpgradeObj", &Album::ScrollToCanUpgradeObj)
        .Method("_BtnCloseMe", &Album::_BtnCloseMe);
    // The state fields appear here and the widgets in the registry, so the two lists for this
    // class share nothing but _BtnUpgrade.
    lua::EngineClass<AlbumItem>("AlbumItem")
        .Field("Id", &AlbumItem::Id)
        .Field("RequiredLv", &AlbumItem::RequiredLv)
        .Field("CurrentAlbumLv", &AlbumItem::CurrentAlbumLv)
        .Field("AlbumIdentifier", &AlbumItem::AlbumIdentifier)
        .Method("Init", &AlbumItem::Init)
        .Method("_BtnUpgrade", &AlbumItem::_BtnUpgrade);
    lua::EngineClass<AlbumItemObj>("AlbumItemObj").Field("Id", &AlbumItemObj::Id);
    // TotalUpgrade and Init are published here alone; _BtnCloseMe is in both tables.
    lua::EngineClass<AutoUpgrade>("AutoUpgrade")
        .Field("TotalUpgrade", &AutoUpgrade::TotalUpgrade)
        .Method("Init", &AutoUpgrade::Init)
        .Method("_BtnCloseMe", &AutoUpgrade::_BtnCloseMe);
    lua::EngineClass<AutoUpgradeObj>("AutoUpgradeObj").Method("Init", &AutoUpgradeObj::Init);
  });
}
