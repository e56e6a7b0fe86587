/*
 * Binds the shop and reward screen classes for the scripts, giving each a script name and the few
 * members listed for it.
 */
#include "meta/lua_exports.h"

#include "core/lua/bind.h"
#include "meta/ad_collect.h"
#include "meta/reward_page.h"
#include "meta/shop.h"

#include <mutex>
#include <string>

void RegisterMetaLuaExports() {
  // Static, so the flag outlives the call: the bindings are made once per process, even when
  // threads call together.
  static std::once_flag once;
  std::call_once(once, [] {
    // Scripts look up the quoted names, so changing one breaks its callers.
    lua::EngineClass<ShopMenu>("ShopMenu")
        .StaticReadOnly("Instance", []() -> ShopMenu* { return ShopMenu::Instance().Get(); })
        .Method("_BtnShopGeneral", &ShopMenu::_BtnShopGeneral)
        .Method("_BtnShopResource", &ShopMenu::_BtnShopResource);
    lua::EngineClass<Shop>("Shop")
        .StaticReadOnly("Instance", []() -> Shop* { return Shop::Instance().Get(); })
        .Field("CurrentTabName", &Shop::CurrentTabName)
        .Method("_BtnShop", &Shop::_BtnShop);
    lua::EngineClass<ShowRewardObj>("ShowRewardObj")
        .Field("ItemName", &ShowRewardObj::ItemName)
        .Method("Init", &ShowRewardObj::Init);
    lua::EngineClass<AdCollect>("AdCollect")
        .Field("AdCollectTotal", &AdCollect::AdCollectTotal)
        .Method("_BtnCollect", &AdCollect::_BtnCollect);
  });
}
