/*
 * Publishes the hero screens and the copy-token rule to Lua scripts through the binder in
 * core/lua/bind.h. One pass registers the classes under a once flag and then hands over to the
 * growth exports. The string literals are the names scripts look up, so changing one breaks the
 * scripts that use it, while the C++ member beside it may be renamed freely. CopyToken is reached
 * through static functions alone; the screen classes expose their own fields and click handlers.
 */
#include "heroes/lua_exports.h"

#include "core/lua/bind.h"
#include "heroes/hero_list.h"
#include "heroes/hero_main.h"
#include "heroes/hero_overview.h"
#include "heroes/hero_profile.h"
#include "heroes/growth_types.h"
#include "heroes/purchase.h"

#include <functional>
#include <mutex>
#include <string>

void RegisterHeroesLuaExports() {
  // The flag is shared by every caller, and a thread that arrives during the first registration
  // waits in call_once until it ends. Should the lambda throw, the flag stays unset and the next
  // call runs the whole list again from the top.
  static std::once_flag once;
  std::call_once(once, [] {
    // CanRise and Rise build a CopyToken for each call, so its cached maximum and costs last for
    // that call alone. All four arguments are strings: swapping the table and the key would still
    // bind and run, so keep the order. Purchase runs the script's callback before it returns true.
    lua::StaticClass<CopyToken>("CopyToken")
        .Static("Purchase", [](const std::string& currency, std::int64_t price,
                               std::function<void()> apply) { return Purchase(currency, price, apply); })
        .Static("CanRise",
                [](const std::string& table, const std::string& key, const std::string& maxKey,
                   const std::string& identifier) { return CopyToken(table, key, maxKey).CanRise(identifier); })
        .Static("Rise", [](const std::string& table, const std::string& key, const std::string& maxKey,
                           const std::string& identifier) { return CopyToken(table, key, maxKey).Rise(identifier); });
    // The getter reads the reference when it is called, not at registration, when no screen need
    // exist yet. It can yield null, so scripts have to check.
    lua::EngineClass<HeroMain>("HeroMain")
        .StaticReadOnly("Instance", []() -> HeroMain* { return HeroMain::Instance.Get(); })
        .Method("_BtnHeroOverviewClick", &HeroMain::_BtnHeroOverviewClick)
        .Method("_BtnLoadHeroPrefab", &HeroMain::_BtnLoadHeroPrefab)
        .Method("_BtnLoadGearPrefab", &HeroMain::_BtnLoadGearPrefab)
        .Method("_BtnLoadTowerPrefab", &HeroMain::_BtnLoadTowerPrefab)
        .Method("_BtnCloseMe", &HeroMain::_BtnCloseMe);
    // CurrentSelectedId is a static of the class, so scripts can read and set it without a screen.
    // The setter just stores the id and redraws nothing.
    lua::EngineClass<HeroList>("HeroList")
        .StaticReadOnly("Instance", []() -> HeroList* { return HeroList::Instance.Get(); })
        .StaticProperty(
            "CurrentSelectedId", [] { return HeroList::CurrentSelectedId; },
            [](const std::string& id) { HeroList::CurrentSelectedId = id; })
        .Field("ShowheroTypeFilter", &HeroList::ShowheroTypeFilter)
        .Field("CurrentTokenTotal", &HeroList::CurrentTokenTotal)
        .Field("RequiredToken", &HeroList::RequiredToken)
        .Field("UpgradeToken", &HeroList::UpgradeToken)
        .Method("ShowHeroType", &HeroList::ShowHeroType)
        .Method("HeroListInit", &HeroList::HeroListInit)
        .Method("HeroSelectClick", &HeroList::HeroSelectClick)
        .Method("UpdateTokenValue", &HeroList::UpdateTokenValue)
        .Method("_BtnHeroUse", &HeroList::_BtnHeroUse)
        .Method("_BtnHeroUpgrade", &HeroList::_BtnHeroUpgrade)
        .Method("_BtnSkillUpgrade", &HeroList::_BtnSkillUpgrade)
        .Method("_BtnHeroBuyNow", &HeroList::_BtnHeroBuyNow)
        .Method("_BtnCloseMe", &HeroList::_BtnCloseMe);
    // HeroId is bound as a plain member: setting it does not run Init, which scripts call
    // separately.
    lua::EngineClass<HeroListObj>("HeroListObj")
        .Field("HeroId", &HeroListObj::HeroId)
        .Method("Init", &HeroListObj::Init)
        .Method("_ToggleClick", &HeroListObj::_ToggleClick)
        .Method("_BtnClick", &HeroListObj::_BtnClick);
    // Both static wrappers return nothing, so a script cannot tell from the call whether it had an
    // effect.
    lua::EngineClass<HeroOverview>("HeroOverview")
        .Static("CalcMaxEqu", [] { HeroOverview::CalcMaxEqu(); })
        .Static("UseId", [](const std::string& type, const std::string& id) { HeroOverview::UseId(type, id); })
        .Method("_BtnHeroClick", &HeroOverview::_BtnHeroClick)
        .Method("_BtnWeaponClick", &HeroOverview::_BtnWeaponClick)
        .Method("_BtnGearClick", &HeroOverview::_BtnGearClick)
        .Method("_BtnTowerClick", &HeroOverview::_BtnTowerClick)
        .Method("_BtnAutoUpgrade", &HeroOverview::_BtnAutoUpgrade)
        .Method("_BtnAutoEqup", &HeroOverview::_BtnAutoEqup);
    lua::EngineClass<StatBar>("StatBar").Field("trainType", &StatBar::trainType).Field("Lv", &StatBar::Lv);
    lua::EngineClass<Info>("Info")
        .Field("Table", &Info::Table)
        .Field("KeyStr", &Info::KeyStr)
        .Method("_BtnClickMe", &Info::_BtnClickMe);
    lua::EngineClass<InfoPrefab>("InfoPrefab").Method("_BtnCloseMe", &InfoPrefab::_BtnCloseMe);
    lua::EngineClass<HeroProfile>("HeroProfile")
        .Field("HeroId", &HeroProfile::HeroId)
        .Field("CurrentHeroLv", &HeroProfile::CurrentHeroLv)
        .Field("CurrentLvOutGame", &HeroProfile::CurrentLvOutGame)
        .Field("CurrentMergeGame", &HeroProfile::CurrentMergeGame)
        .Field("CurrentLvInGame", &HeroProfile::CurrentLvInGame)
        .Field("Identifier", &HeroProfile::Identifier)
        .Field("upgradeCost", &HeroProfile::upgradeCost)
        .Field("requiredPart", &HeroProfile::requiredPart)
        .Method("_BtnUpgrade", &HeroProfile::_BtnUpgrade)
        .Method("_BtnUse", &HeroProfile::_BtnUse)
        .Method("_BtnSetPortrait", &HeroProfile::_BtnSetPortrait)
        .Method("_BtnBuy", &HeroProfile::_BtnBuy)
        .Method("_BtnLvOutGame", &HeroProfile::_BtnLvOutGame)
        .Method("_BtnLvInGame", &HeroProfile::_BtnLvInGame)
        .Method("_BtnMerge", &HeroProfile::_BtnMerge)
        .Method("_BtnCloseMe", &HeroProfile::_BtnCloseMe)
        .Method("InitProfileValue", &HeroProfile::InitProfileValue);
    lua::EngineClass<HeroProfileValue>("HeroProfileValue")
        .Field("ValueName", &HeroProfileValue::ValueName)
        .Field("HeroLv", &HeroProfileValue::HeroLv);
    lua::EngineClass<HeroIcon>("HeroIcon")
        .Field("HeroId", &HeroIcon::HeroId)
        .Field("HeroLv", &HeroIcon::HeroLv)
        .Method("Init", &HeroIcon::Init)
        .Method("ChangeRarityColor", &HeroIcon::ChangeRarityColor)
        .Method("TweenStart", &HeroIcon::TweenStart)
        .Method("TweenStop", &HeroIcon::TweenStop);
    // Runs under the same flag, so repeated calls to this function do not register the growth
    // exports again.
    RegisterGrowthLuaExports();
  });
}
