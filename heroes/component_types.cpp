/*
 * Registers the hero screens' components with the engine's type registry, pairing a text name with
 * a C++ member so that data can refer to fields and methods by name. The enum comes first, then
 * one chained block per component, and last the presenter for HeroScreens and the growth types.
 * The names registered here are spelled exactly like the members, odd spellings included. Data
 * made with a name depends on that text, so renaming a C++ member must not silently change its
 * string.
 */
#include "heroes/component_types.h"

#include "engine/reflection.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "gamedata/hero_screens.h"
#include "heroes/hero_list.h"
#include "heroes/hero_main.h"
#include "heroes/hero_overview.h"
#include "heroes/hero_profile.h"
#include "heroes/growth_types.h"

#include <memory>
#include <mutex>

// Has to run before anything looks these types up by name. To expose a new member, add it to the
// block of its class; members left out of a block are not registered by it.
void RegisterHeroesComponentTypes() {
  static std::once_flag once;
  // std::call_once makes concurrent callers wait until the first has finished, so none of them
  // returns while the registry is half filled. If the lambda throws, the flag stays unset and the
  // next call runs the whole list again from the top.
  std::call_once(once, [] {
    // Held by reference, so the registrations go into the shared registry itself and not into a
    // copy.
    auto& r = engine::TypeRegistry::Get();
    // Pairs each text with its enumerator, so the text does not depend on the enumerator's number
    // or position. A value added to TrainType needs a pair here to be known by name. It stands
    // ahead of the components, so the names exist before any block that might use them.
    r.RegisterEnum<TrainType>("TrainType", {{"ATK", TrainType::ATK},
                                            {"HP", TrainType::HP},
                                            {"RHP", TrainType::RHP},
                                            {"CRITACC", TrainType::CRITACC},
                                            {"CRITFAC", TrainType::CRITFAC},
                                            {"Double_CRITACC", TrainType::Double_CRITACC},
                                            {"Double_CRITFAC", TrainType::Double_CRITFAC},
                                            {"Final_ATK", TrainType::Final_ATK},
                                            {"Normal_ATK", TrainType::Normal_ATK}});
    // Inside this block HeroOverview and HeroList are data members of HeroMain, although classes
    // of the same names are registered further down. The member pointer decides which is meant:
    // &HeroMain::HeroList is the field, Register<HeroList>() the class. Overview, Hero, Gear and
    // Tower are separate fields from HeroOverview, HeroList, GearList and TowerList, so the
    // strings must not be swapped.
    r.Register<HeroMain>()
        .Field("ContentLayer", &HeroMain::ContentLayer)
        .Field("HeroOverview", &HeroMain::HeroOverview)
        .Field("HeroList", &HeroMain::HeroList)
        .Field("GearList", &HeroMain::GearList)
        .Field("TowerList", &HeroMain::TowerList)
        .Field("heroToggleGroup", &HeroMain::heroToggleGroup)
        .Field("Overview", &HeroMain::Overview)
        .Field("Hero", &HeroMain::Hero)
        .Field("Gear", &HeroMain::Gear)
        .Field("Tower", &HeroMain::Tower)
        .Method("_BtnHeroOverviewClick", &HeroMain::_BtnHeroOverviewClick)
        .Method("_BtnLoadHeroPrefab", &HeroMain::_BtnLoadHeroPrefab)
        .Method("_BtnLoadGearPrefab", &HeroMain::_BtnLoadGearPrefab)
        .Method("_BtnLoadTowerPrefab", &HeroMain::_BtnLoadTowerPrefab)
        .Method("_BtnCloseMe", &HeroMain::_BtnCloseMe)
        .Method("_ToggleOverview", &HeroMain::_ToggleOverview)
        .Method("_ToggleHero", &HeroMain::_ToggleHero)
        .Method("_ToggleGear", &HeroMain::_ToggleGear)
        .Method("_ToggleTower", &HeroMain::_ToggleTower);
    // The six weapon types appear three times: as Btn_ fields, as _BtnHeroType_ methods and as
    // _Toggle methods. Another type needs an entry in each group. _BtnHeroType_All stands apart,
    // with neither a field nor a toggle. HeroListInit and UpdateTokenValue are registered beside
    // the button handlers, so they too can be reached by name. "Rairty" is the member's real
    // spelling and has to stay.
    r.Register<HeroList>()
        .Field("scrollRect", &HeroList::scrollRect)
        .Field("BtnUse", &HeroList::BtnUse)
        .Field("BtnUpgrade", &HeroList::BtnUpgrade)
        .Field("BtnUpgradeRequiredToken", &HeroList::BtnUpgradeRequiredToken)
        .Field("BtnHeroBuyNow", &HeroList::BtnHeroBuyNow)
        .Field("TokenTotalFireTxt", &HeroList::TokenTotalFireTxt)
        .Field("TokenTotalWaterTxt", &HeroList::TokenTotalWaterTxt)
        .Field("TokenTotalWindTxt", &HeroList::TokenTotalWindTxt)
        .Field("UpgradeTokenRequiredTxt", &HeroList::UpgradeTokenRequiredTxt)
        .Field("HeroName", &HeroList::HeroName)
        .Field("HeroLv", &HeroList::HeroLv)
        .Field("Rairty", &HeroList::Rairty)
        .Field("Title1", &HeroList::Title1)
        .Field("Title2", &HeroList::Title2)
        .Field("Value1", &HeroList::Value1)
        .Field("Value2", &HeroList::Value2)
        .Field("QtyCount", &HeroList::QtyCount)
        .Field("QtyLv", &HeroList::QtyLv)
        .Field("SkillDesc", &HeroList::SkillDesc)
        .Field("UpgradeTokenImg", &HeroList::UpgradeTokenImg)
        .Field("SkillIcon", &HeroList::SkillIcon)
        .Field("HeroPortrait", &HeroList::HeroPortrait)
        .Field("QtySliderLayer", &HeroList::QtySliderLayer)
        .Field("QtySlider", &HeroList::QtySlider)
        .Field("QtyUpArrow", &HeroList::QtyUpArrow)
        .Field("HeroListObj", &HeroList::HeroListObj)
        .Field("HeroListObjContentLayer", &HeroList::HeroListObjContentLayer)
        .Field("Btn_Sword", &HeroList::Btn_Sword)
        .Field("Btn_Axe", &HeroList::Btn_Axe)
        .Field("Btn_Gun", &HeroList::Btn_Gun)
        .Field("Btn_Spear", &HeroList::Btn_Spear)
        .Field("Btn_Bow", &HeroList::Btn_Bow)
        .Field("Btn_Staff", &HeroList::Btn_Staff)
        .Method("_BtnHeroType_Sword", &HeroList::_BtnHeroType_Sword)
        .Method("_BtnHeroType_Axe", &HeroList::_BtnHeroType_Axe)
        .Method("_BtnHeroType_Gun", &HeroList::_BtnHeroType_Gun)
        .Method("_BtnHeroType_Spear", &HeroList::_BtnHeroType_Spear)
        .Method("_BtnHeroType_Bow", &HeroList::_BtnHeroType_Bow)
        .Method("_BtnHeroType_Staff", &HeroList::_BtnHeroType_Staff)
        .Method("_BtnHeroType_All", &HeroList::_BtnHeroType_All)
        .Method("_ToggleSword", &HeroList::_ToggleSword)
        .Method("_ToggleAxe", &HeroList::_ToggleAxe)
        .Method("_ToggleGun", &HeroList::_ToggleGun)
        .Method("_ToggleSpear", &HeroList::_ToggleSpear)
        .Method("_ToggleBow", &HeroList::_ToggleBow)
        .Method("_ToggleStaff", &HeroList::_ToggleStaff)
        .Method("HeroListInit", &HeroList::HeroListInit)
        .Method("UpdateTokenValue", &HeroList::UpdateTokenValue)
        .Method("_BtnHeroUse", &HeroList::_BtnHeroUse)
        .Method("_BtnHeroUpgrade", &HeroList::_BtnHeroUpgrade)
        .Method("_BtnSkillUpgrade", &HeroList::_BtnSkillUpgrade)
        .Method("_BtnHeroBuyNow", &HeroList::_BtnHeroBuyNow)
        .Method("_BtnCloseMe", &HeroList::_BtnCloseMe);
    // The class that shares its name with the field HeroList::HeroListObj. It registers three
    // handlers, _ToggleClick, _BtnClick and _ToggleChanged, which are separate methods and not
    // aliases of one another.
    r.Register<HeroListObj>()
        .Field("Use", &HeroListObj::Use)
        .Field("Locked", &HeroListObj::Locked)
        .Field("QtyUpArrow", &HeroListObj::QtyUpArrow)
        .Field("Name", &HeroListObj::Name)
        .Field("Rarity", &HeroListObj::Rarity)
        .Field("Icon", &HeroListObj::Icon)
        .Field("JobIcon", &HeroListObj::JobIcon)
        .Field("uIButton", &HeroListObj::uIButton)
        .Method("_ToggleClick", &HeroListObj::_ToggleClick)
        .Method("_BtnClick", &HeroListObj::_BtnClick)
        .Method("_ToggleChanged", &HeroListObj::_ToggleChanged);
    // AutoUpgrade is a field of this class here, not the component class AutoUpgrade. The strings
    // "HeroRairty" and "_BtnAutoEqup" follow the members letter for letter; a corrected spelling
    // on one side alone would break the match.
    r.Register<HeroOverview>()
        .Field("HeroIconPos", &HeroOverview::HeroIconPos)
        .Field("WeaponIcon", &HeroOverview::WeaponIcon)
        .Field("GearIcon", &HeroOverview::GearIcon)
        .Field("HeroRairty", &HeroOverview::HeroRairty)
        .Field("HeroLv", &HeroOverview::HeroLv)
        .Field("WeaponRairty", &HeroOverview::WeaponRairty)
        .Field("WeaponLv", &HeroOverview::WeaponLv)
        .Field("GearRairty", &HeroOverview::GearRairty)
        .Field("GearLv", &HeroOverview::GearLv)
        .Field("TowerIcon", &HeroOverview::TowerIcon)
        .Field("TowerRairty", &HeroOverview::TowerRairty)
        .Field("TowerLv", &HeroOverview::TowerLv)
        .Field("TotalAllAtkValueTxt", &HeroOverview::TotalAllAtkValueTxt)
        .Field("AutoUpgrade", &HeroOverview::AutoUpgrade)
        .Method("_BtnHeroClick", &HeroOverview::_BtnHeroClick)
        .Method("_BtnWeaponClick", &HeroOverview::_BtnWeaponClick)
        .Method("_BtnGearClick", &HeroOverview::_BtnGearClick)
        .Method("_BtnTowerClick", &HeroOverview::_BtnTowerClick)
        .Method("_BtnAutoUpgrade", &HeroOverview::_BtnAutoUpgrade)
        .Method("_BtnAutoEqup", &HeroOverview::_BtnAutoEqup)
        .Method("Fill", &HeroOverview::Fill);
    // Registers fields only, so there is no method of StatBar to call by name.
    r.Register<StatBar>()
        .Field("trainType", &StatBar::trainType)
        .Field("TitleText", &StatBar::TitleText)
        .Field("ValueText", &StatBar::ValueText);
    // InfoPrefab is a field of Info in this block and a class of its own in the next one; the two
    // registrations are independent, and each needs its own entry.
    r.Register<Info>()
        .Field("Table", &Info::Table)
        .Field("KeyStr", &Info::KeyStr)
        .Field("InfoPrefab", &Info::InfoPrefab)
        .Method("_BtnClickMe", &Info::_BtnClickMe);
    r.Register<InfoPrefab>().Field("Content", &InfoPrefab::Content).Method("_BtnCloseMe", &InfoPrefab::_BtnCloseMe);
    // A member pointer can only be formed here if this function has access to the member, so what
    // is listed must stay accessible, and an overloaded method could not be named this plainly.
    // InitProfileValue is registered along with the button handlers.
    r.Register<HeroProfile>()
        .Field("HeroPortraitBg", &HeroProfile::HeroPortraitBg)
        .Field("HeroPortrait", &HeroProfile::HeroPortrait)
        .Field("RarityTxtBg", &HeroProfile::RarityTxtBg)
        .Field("RarityTxt", &HeroProfile::RarityTxt)
        .Field("HeroName", &HeroProfile::HeroName)
        .Field("HeroDesc", &HeroProfile::HeroDesc)
        .Field("UpgradeCost", &HeroProfile::UpgradeCost)
        .Field("HeroIconLayer", &HeroProfile::HeroIconLayer)
        .Field("HeroReplacePrefab", &HeroProfile::HeroReplacePrefab)
        .Field("DevBuy", &HeroProfile::DevBuy)
        .Field("BuyBtn", &HeroProfile::BuyBtn)
        .Field("UpgradeBtn", &HeroProfile::UpgradeBtn)
        .Field("UseBtn", &HeroProfile::UseBtn)
        .Field("NotEnough", &HeroProfile::NotEnough)
        .Field("HeroProfileValueContainer", &HeroProfile::HeroProfileValueContainer)
        .Field("HeroProfileValuePrefab", &HeroProfile::HeroProfileValuePrefab)
        .Field("LvOutGameTxt", &HeroProfile::LvOutGameTxt)
        .Field("MergeGameTxt", &HeroProfile::MergeGameTxt)
        .Field("LvInGameTxt", &HeroProfile::LvInGameTxt)
        .Field("UiViewLayer", &HeroProfile::UiViewLayer)
        .Field("HeroMaxLevel", &HeroProfile::HeroMaxLevel)
        .Method("_BtnUpgrade", &HeroProfile::_BtnUpgrade)
        .Method("_BtnUse", &HeroProfile::_BtnUse)
        .Method("_BtnSetPortrait", &HeroProfile::_BtnSetPortrait)
        .Method("_BtnBuy", &HeroProfile::_BtnBuy)
        .Method("_BtnLvOutGame", &HeroProfile::_BtnLvOutGame)
        .Method("_BtnLvInGame", &HeroProfile::_BtnLvInGame)
        .Method("_BtnMerge", &HeroProfile::_BtnMerge)
        .Method("_BtnCloseMe", &HeroProfile::_BtnCloseMe)
        .Method("InitProfileValue", &HeroProfile::InitProfileValue);
    // Separate from HeroProfile's HeroProfileValuePrefab and HeroProfileValueContainer fields:
    // this is the component class itself, registered with fields and no methods.
    r.Register<HeroProfileValue>()
        .Field("Icon", &HeroProfileValue::Icon)
        .Field("ValueNameTxt", &HeroProfileValue::ValueNameTxt)
        .Field("Value1", &HeroProfileValue::Value1)
        .Field("Value2", &HeroProfileValue::Value2)
        .Field("target", &HeroProfileValue::target)
        .Field("atk", &HeroProfileValue::atk)
        .Field("atkinterval", &HeroProfileValue::atkinterval)
        .Field("morale", &HeroProfileValue::morale)
        .Field("critical", &HeroProfileValue::critical);
    // TweenStart and TweenStop are registered as a pair, so data that can start the tween by name
    // can stop it the same way.
    r.Register<HeroIcon>()
        .Field("Icon", &HeroIcon::Icon)
        .Field("BG", &HeroIcon::BG)
        .Field("LvTxt", &HeroIcon::LvTxt)
        .Field("QtyTxt", &HeroIcon::QtyTxt)
        .Field("UpArrow", &HeroIcon::UpArrow)
        .Field("Unowned", &HeroIcon::Unowned)
        .Field("InTeam", &HeroIcon::InTeam)
        .Field("ProgressBar", &HeroIcon::ProgressBar)
        .Field("DisableClick", &HeroIcon::DisableClick)
        .Method("TweenStart", &HeroIcon::TweenStart)
        .Method("TweenStop", &HeroIcon::TweenStop);
    // Being inside the guarded block, this creates one presenter however often the function is
    // called. A later HeroScreens::Register made elsewhere is therefore not undone by calling this
    // function again.
    HeroScreens::Register(std::make_shared<HeroScreensPresenter>());
    // Runs under the same flag, so this path reaches it once as well. It must not call
    // RegisterHeroesComponentTypes back: the flag is still held at this point, and the nested call
    // would wait for itself.
    RegisterGrowthComponentTypes();
  });
}
