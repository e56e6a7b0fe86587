#include "meta/component_types.h"

#include "engine/reflection.h"
#include "meta/ad_collect.h"
#include "meta/quest_types.h"
#include "meta/reward_page.h"
#include "meta/shop.h"
#include "meta/shop_tabs.h"

#include <mutex>

namespace {

void RegisterRewardPage(engine::TypeRegistry& r) {
  r.Register<ShowRewardObj>()
      .Field("Overlay", &ShowRewardObj::Overlay)
      .Field("SSS", &ShowRewardObj::SSS)
      .Field("Total", &ShowRewardObj::Total)
      .Field("Rarity", &ShowRewardObj::Rarity)
      .Field("Icon", &ShowRewardObj::Icon)
      .Field("Json", &ShowRewardObj::Json)
      .Method("Init", &ShowRewardObj::Init);
  r.Register<ShowReward>()
      .Field("ShowRewardObj", &ShowReward::ShowRewardObj)
      .Field("ContentLayer", &ShowReward::ContentLayer)
      .Field("CloseBtn", &ShowReward::CloseBtn)
      .Field("DataJson", &ShowReward::DataJson)
      .Field("CloseBtnDelay", &ShowReward::CloseBtnDelay)
      .Method("Init", &ShowReward::Init)
      .Method("_BtnCloseMe", &ShowReward::_BtnCloseMe);
  r.Register<AdCollectItem>().Field("Completed", &AdCollectItem::Completed);
  r.Register<AdCollect>()
      .Field("AdCollectLayer", &AdCollect::AdCollectLayer)
      .Field("AdCollectPrefab", &AdCollect::AdCollectPrefab)
      .Field("Progress", &AdCollect::Progress)
      .Field("ProgressTxt", &AdCollect::ProgressTxt)
      .Field("ClaimBtn", &AdCollect::ClaimBtn)
      .Method("_BtnCollect", &AdCollect::_BtnCollect)
      .Method("_BtnCloseMe", &AdCollect::_BtnCloseMe);
}

void RegisterShop(engine::TypeRegistry& r) {
  r.Register<ShopBtn>()
      .Field("Disabled", &ShopBtn::Disabled)
      .Field("Title", &ShopBtn::Title)
      .Field("Icon", &ShopBtn::Icon)
      .Field("Desc", &ShopBtn::Desc)
      .Field("Currency", &ShopBtn::Currency)
      .Field("ExtraIconObj", &ShopBtn::ExtraIconObj)
      .Field("ExtraIcon", &ShopBtn::ExtraIcon)
      .Field("Price", &ShopBtn::Price)
      .Field("Countdown", &ShopBtn::Countdown)
      .Field("Tips", &ShopBtn::Tips)
      .Field("MonthFirstBuy", &ShopBtn::MonthFirstBuy)
      .Field("MonthFirstBuyTxt", &ShopBtn::MonthFirstBuyTxt)
      .Field("ShopPreview", &ShopBtn::ShopPreview)
      .Method("Init", &ShopBtn::Init)
      .Method("_BtnBuy", &ShopBtn::_BtnBuy)
      .Method("ConfirmPurchase", &ShopBtn::ConfirmPurchase);
  r.Register<ShopPreview>()
      .Field("ShowRewardObj", &ShopPreview::ShowRewardObj)
      .Field("ContentLayer", &ShopPreview::ContentLayer)
      .Field("Currency", &ShopPreview::Currency)
      .Field("Price", &ShopPreview::Price)
      .Field("Title", &ShopPreview::Title)
      .Field("Desc", &ShopPreview::Desc)
      .Method("_BtnBuy", &ShopPreview::_BtnBuy)
      .Method("_BtnCloseMe", &ShopPreview::_BtnCloseMe);
  r.Register<ShopGroupBar>().Field("Title", &ShopGroupBar::Title);
  r.Register<ShopList>()
      .Field("ContentLayer", &ShopList::ContentLayer)
      .Field("scrollRect", &ShopList::scrollRect)
      .Field("TableName", &ShopList::TableName)
      .Method("GetList", &ShopList::GetList)
      .Method("DestroyMe", &ShopList::DestroyMe);
  r.Register<ShopMenu>()
      .Field("shopSale", &ShopMenu::shopSale)
      .Field("shopReturned", &ShopMenu::shopReturned)
      .Field("shopGeneral", &ShopMenu::shopGeneral)
      .Field("shopResource", &ShopMenu::shopResource)
      .Field("shopVip", &ShopMenu::shopVip)
      .Field("shopSaleBtn", &ShopMenu::shopSaleBtn)
      .Field("shopReturnedBtn", &ShopMenu::shopReturnedBtn)
      .Field("shopGeneralBtn", &ShopMenu::shopGeneralBtn)
      .Field("shopResourceBtn", &ShopMenu::shopResourceBtn)
      .Field("shopVipBtn", &ShopMenu::shopVipBtn)
      .Field("ShopBtnLarge", &ShopMenu::ShopBtnLarge)
      .Field("ShopBtnSmall", &ShopMenu::ShopBtnSmall)
      .Field("ShopGroupBar", &ShopMenu::ShopGroupBar)
      .Method("_BtnShopSale", &ShopMenu::_BtnShopSale)
      .Method("_BtnShopReturned", &ShopMenu::_BtnShopReturned)
      .Method("_BtnShopGeneral", &ShopMenu::_BtnShopGeneral)
      .Method("_BtnShopResource", &ShopMenu::_BtnShopResource)
      .Method("_BtnShopVip", &ShopMenu::_BtnShopVip);
  r.Register<Shop>()
      .Field("ShopListPrefab", &Shop::ShopListPrefab)
      .Field("ShopListContainerLayer", &Shop::ShopListContainerLayer)
      .Field("AccountShopFirstBuy", &Shop::AccountShopFirstBuy)
      .Field("AccountShopFirstBuyContainerLayer", &Shop::AccountShopFirstBuyContainerLayer)
      .Field("ShowRewardObj", &Shop::ShowRewardObj)
      .Field("ShopBtnLarge", &Shop::ShopBtnLarge)
      .Field("ShopBtnMid", &Shop::ShopBtnMid)
      .Field("ShopBtnSmall", &Shop::ShopBtnSmall)
      .Field("ShopGroupBar", &Shop::ShopGroupBar)
      .Field("CurrentTabName", &Shop::CurrentTabName)
      .Method("_BtnShop", &Shop::_BtnShop)
      .Method("_BtnCloseMe", &Shop::_BtnCloseMe);
}

template <class Tab>
void RegisterListTab(engine::TypeRegistry& r) {
  r.Register<Tab>().Field("ContentLayer", &Tab::ContentLayer).Method("GetList", &Tab::GetList);
}

void RegisterTabs(engine::TypeRegistry& r) {
  RegisterListTab<ShopSale>(r);
  RegisterListTab<ShopReturned>(r);
  RegisterListTab<ShopResource>(r);
  r.Register<ShopVip>()
      .Field("ContentLayer", &ShopVip::ContentLayer)
      .Field("CountdownLayer", &ShopVip::CountdownLayer)
      .Field("Desc", &ShopVip::Desc)
      .Field("CountdownTxt", &ShopVip::CountdownTxt)
      .Field("Banner", &ShopVip::Banner)
      .Field("isLocked", &ShopVip::isLocked)
      .Method("GetList", &ShopVip::GetList)
      .Method("_Btn7DaysDesc", &ShopVip::_Btn7DaysDesc)
      .Method("_Btn30DaysDesc", &ShopVip::_Btn30DaysDesc);
  r.Register<ShopGeneral>()
      .Field("ContentLayer", &ShopGeneral::ContentLayer)
      .Field("AdBtn", &ShopGeneral::AdBtn)
      .Field("AdCountdownTxt", &ShopGeneral::AdCountdownTxt)
      .Field("AdDisabled", &ShopGeneral::AdDisabled)
      .Method("GetList", &ShopGeneral::GetList)
      .Method("_BtnAdClick", &ShopGeneral::_BtnAdClick)
      .Method("AdCountdownCheck", &ShopGeneral::AdCountdownCheck);
}

}  // namespace

void RegisterMetaComponentTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& r = engine::TypeRegistry::Get();
    RegisterRewardPage(r);
    RegisterShop(r);
    RegisterTabs(r);
    meta::RegisterQuestTypes(r);
  });
}
