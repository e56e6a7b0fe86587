/*
 * Tells the reflection registry which fields and methods of the meta components can be reached by
 * name. RegisterMetaComponentTypes is the way in: it fetches the registry and passes it to one
 * helper per group of features, and each helper chains Field and Method calls onto Register. The
 * helpers share nothing but that registry. An entry pairs a string with a member pointer; the
 * compiler checks the pointer but not the string, so renaming a member in C++ leaves the name used
 * by templates as it was until the string is changed too.
 */
#include "meta/component_types.h"

#include "engine/reflection.h"
#include "meta/ad_collect.h"
#include "meta/daily_reward.h"
#include "meta/free_gift.h"
#include "meta/magic_buff.h"
#include "meta/offline_reward.h"
#include "meta/passes.h"
#include "meta/reward_track.h"
#include "meta/quest_types.h"
#include "meta/reward_page.h"
#include "meta/shop.h"
#include "meta/shop_tabs.h"

#include <mutex>

namespace {

// A member must be public to be named in these helpers. The protected Start and OnDestroy of
// AdCollect could not be listed here.
void RegisterRewardPage(engine::TypeRegistry& r) {
  r.Register<ShowRewardObj>()
      .Field("Overlay", &ShowRewardObj::Overlay)
      .Field("SSS", &ShowRewardObj::SSS)
      .Field("Total", &ShowRewardObj::Total)
      .Field("Rarity", &ShowRewardObj::Rarity)
      .Field("Icon", &ShowRewardObj::Icon)
      .Field("Json", &ShowRewardObj::Json)
      .Method("Init", &ShowRewardObj::Init);
  // &ShowReward::ShowRewardObj is the field of ShowReward, not the type of the same name
  // registered above. The qualified name decides, so the two do not clash.
  r.Register<ShowReward>()
      .Field("ShowRewardObj", &ShowReward::ShowRewardObj)
      .Field("ContentLayer", &ShowReward::ContentLayer)
      .Field("CloseBtn", &ShowReward::CloseBtn)
      .Field("DataJson", &ShowReward::DataJson)
      .Field("CloseBtnDelay", &ShowReward::CloseBtnDelay)
      .Method("Init", &ShowReward::Init)
      .Method("_BtnCloseMe", &ShowReward::_BtnCloseMe);
  // isCompleted has no entry: AdCollect::Start works it out for each mark from the counter.
  r.Register<AdCollectItem>().Field("Completed", &AdCollectItem::Completed);
  // AdCollectTotal has no entry either. Start overwrites it from the profile, so a value set by a
  // template would be lost.
  r.Register<AdCollect>()
      .Field("AdCollectLayer", &AdCollect::AdCollectLayer)
      .Field("AdCollectPrefab", &AdCollect::AdCollectPrefab)
      .Field("Progress", &AdCollect::Progress)
      .Field("ProgressTxt", &AdCollect::ProgressTxt)
      .Field("ClaimBtn", &AdCollect::ClaimBtn)
      .Method("_BtnCollect", &AdCollect::_BtnCollect)
      .Method("_BtnCloseMe", &AdCollect::_BtnCloseMe);
}

// ShopMenu and Shop both list ShopBtnLarge, ShopBtnSmall and ShopGroupBar. An entry belongs to the
// type it is chained to, so a change to one of these must be carried over to the other by hand.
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
  // ShopBtn has a _BtnBuy as well. Names need to be distinct within one type, not across types,
  // since each chain starts from its own Register call.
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
  // Has ContentLayer and GetList like the plain tabs, but RegisterListTab would leave out
  // scrollRect, TableName and DestroyMe, so the entries are written out.
  r.Register<ShopList>()
      .Field("ContentLayer", &ShopList::ContentLayer)
      .Field("scrollRect", &ShopList::scrollRect)
      .Field("TableName", &ShopList::TableName)
      .Method("GetList", &ShopList::GetList)
      .Method("DestroyMe", &ShopList::DestroyMe);
  // A tab takes three entries here, such as shopSale, shopSaleBtn and _BtnShopSale, which differ
  // only in case, prefix and suffix. Its own type is registered in RegisterTabs; a new tab needs
  // both places.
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
  // Shop has a single _BtnShop where ShopMenu has one method per tab.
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

// Fits a tab whose reachable members are exactly ContentLayer and GetList. A type without one of
// them fails to compile at the call, while further members of the tab are silently left
// unregistered.
template <class Tab>
void RegisterListTab(engine::TypeRegistry& r) {
  r.Register<Tab>().Field("ContentLayer", &Tab::ContentLayer).Method("GetList", &Tab::GetList);
}

// Three tabs fit the common shape; ShopVip and ShopGeneral have more to expose and are written
// out. If one of the three gains a member that templates need, it has to leave RegisterListTab
// too.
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
  // AdCountdownCheck is no button handler by its name, yet it has an entry, so it can be reached
  // by name from outside C++. Check such uses before changing the string.
  r.Register<ShopGeneral>()
      .Field("ContentLayer", &ShopGeneral::ContentLayer)
      .Field("AdBtn", &ShopGeneral::AdBtn)
      .Field("AdCountdownTxt", &ShopGeneral::AdCountdownTxt)
      .Field("AdDisabled", &ShopGeneral::AdDisabled)
      .Method("GetList", &ShopGeneral::GetList)
      .Method("_BtnAdClick", &ShopGeneral::_BtnAdClick)
      .Method("AdCountdownCheck", &ShopGeneral::AdCountdownCheck);
}

// PassStage and PassLevel expose the same six fields and three methods, and one shared list keeps
// them from drifting apart. A member that only one page has does not compile here and needs an
// entry of its own.
template <class Page>
void RegisterPassPage(engine::TypeRegistry& r) {
  // The member pointers are resolved for each Page, so the two types get equal strings but
  // separate pointers.
  r.Register<Page>()
      .Field("ContentLayer", &Page::ContentLayer)
      .Field("ItemPrefab", &Page::ItemPrefab)
      .Field("Bought", &Page::Bought)
      .Field("scrollRect", &Page::scrollRect)
      .Field("ClaimAllBtn", &Page::ClaimAllBtn)
      .Field("ClaimAllTotal", &Page::ClaimAllTotal)
      .Method("Init", &Page::Init)
      .Method("_Btn_ClaimAll", &Page::_Btn_ClaimAll)
      .Method("ScrollToCanUpgradeObj", &Page::ScrollToCanUpgradeObj);
}

void RegisterPasses(engine::TypeRegistry& r) {
  // PassStage and PassLevel are fields of PassMain in this chain and types in the two calls after
  // it.
  r.Register<PassMain>()
      .Field("ContentLayer", &PassMain::ContentLayer)
      .Field("PassStage", &PassMain::PassStage)
      .Field("PassLevel", &PassMain::PassLevel)
      .Method("_BtnPassStage", &PassMain::_BtnPassStage)
      .Method("_BtnPassLevel", &PassMain::_BtnPassLevel)
      .Method("_BtnCloseMe", &PassMain::_BtnCloseMe);
  RegisterPassPage<PassStage>(r);
  RegisterPassPage<PassLevel>(r);
  // The item carries two rewards. The second one's names have a 2, at the end in Amount2 but in
  // the middle in Reward2Collected, so copy the strings exactly. Only the second reward has a
  // locked entry.
  r.Register<PassItem>()
      .Field("Title", &PassItem::Title)
      .Field("CurrencyIcon", &PassItem::CurrencyIcon)
      .Field("Amount", &PassItem::Amount)
      .Field("CurrencyIcon2", &PassItem::CurrencyIcon2)
      .Field("Amount2", &PassItem::Amount2)
      .Field("Reward2Locked", &PassItem::Reward2Locked)
      .Field("RewardCollected", &PassItem::RewardCollected)
      .Field("Reward2Collected", &PassItem::Reward2Collected)
      .Field("BtnReward", &PassItem::BtnReward)
      .Field("BtnReward2", &PassItem::BtnReward2)
      .Method("Init", &PassItem::Init)
      .Method("_Btn_Reward", &PassItem::_Btn_Reward)
      .Method("_Btn_Reward2", &PassItem::_Btn_Reward2);
}

// Each track is a window and the bar it is made of. ArenaRewardBar and StarRewardBar name a type
// in Register and a field in the window's chain.
void RegisterRewardTracks(engine::TypeRegistry& r) {
  r.Register<ArenaReward>()
      .Field("scrollRect", &ArenaReward::scrollRect)
      .Field("ContentLayer", &ArenaReward::ContentLayer)
      .Field("ArenaRewardBar", &ArenaReward::ArenaRewardBar)
      .Field("ArenaRewardBarEmpty", &ArenaReward::ArenaRewardBarEmpty)
      .Field("RewardCurrentArrow", &ArenaReward::RewardCurrentArrow)
      .Field("AlreadyHasPass", &ArenaReward::AlreadyHasPass)
      .Method("_BtnCloseMe", &ArenaReward::_BtnCloseMe);
  // The layer, lock, button and collected mark exist twice, for Normal and Pass, each with its own
  // collect method. The suffix has an underscore in LockedIcon_Normal but none in
  // RewardItemLayerNormal, and the strings follow the members in this.
  r.Register<ArenaRewardBar>()
      .Field("RequiredScoreTxt", &ArenaRewardBar::RequiredScoreTxt)
      .Field("RewardItemLayerNormal", &ArenaRewardBar::RewardItemLayerNormal)
      .Field("LockedIcon_Normal", &ArenaRewardBar::LockedIcon_Normal)
      .Field("CollectBtn_Normal", &ArenaRewardBar::CollectBtn_Normal)
      .Field("Collected_Normal", &ArenaRewardBar::Collected_Normal)
      .Field("RewardItemLayerPass", &ArenaRewardBar::RewardItemLayerPass)
      .Field("LockedIcon_Pass", &ArenaRewardBar::LockedIcon_Pass)
      .Field("CollectBtn_Pass", &ArenaRewardBar::CollectBtn_Pass)
      .Field("Collected_Pass", &ArenaRewardBar::Collected_Pass)
      .Field("Border", &ArenaRewardBar::Border)
      .Field("RewardIcon", &ArenaRewardBar::RewardIcon)
      .Method("_BtnCollectNormal", &ArenaRewardBar::_BtnCollectNormal)
      .Method("_BtnCollectPass", &ArenaRewardBar::_BtnCollectPass);
  // The same entries as ArenaReward under star names, without AlreadyHasPass: this track has one
  // set of rewards per bar.
  r.Register<StarReward>()
      .Field("scrollRect", &StarReward::scrollRect)
      .Field("ContentLayer", &StarReward::ContentLayer)
      .Field("StarRewardBar", &StarReward::StarRewardBar)
      .Field("StarRewardBarEmpty", &StarReward::StarRewardBarEmpty)
      .Field("RewardCurrentArrow", &StarReward::RewardCurrentArrow)
      .Method("_BtnCloseMe", &StarReward::_BtnCloseMe);
  // LockedIco is spelt without the final n, unlike the arena bar's LockedIcon_Normal. Correcting
  // the string alone would cut off templates that use it.
  r.Register<StarRewardBar>()
      .Field("RequiredStarTxt", &StarRewardBar::RequiredStarTxt)
      .Field("CollectBtn", &StarRewardBar::CollectBtn)
      .Field("Collected", &StarRewardBar::Collected)
      .Field("LockedIco", &StarRewardBar::LockedIco)
      .Field("RewardItemLayer", &StarRewardBar::RewardItemLayer)
      .Field("RewardIcon", &StarRewardBar::RewardIcon)
      .Field("Border", &StarRewardBar::Border)
      .Method("_BtnCollect", &StarRewardBar::_BtnCollect);
}

void RegisterDailyReward(engine::TypeRegistry& r) {
  // Init has an entry although Start calls it, so a rebuild can also be asked for by name. Days
  // has none, since Init sets it to kDays each time. TimeLeft and _CheckTime are not listed and
  // cannot be bound.
  r.Register<DailyReward>()
      .Field("ContentLayer", &DailyReward::ContentLayer)
      .Field("DailyRewardIconPrefab", &DailyReward::DailyRewardIconPrefab)
      .Field("TimeText", &DailyReward::TimeText)
      .Method("Init", &DailyReward::Init)
      .Method("_BtnCloseMe", &DailyReward::_BtnCloseMe);
  // Day, PayloadStr and the three state flags have no entries. DailyReward::Init writes them on
  // each new icon, and the icon's Start turns them into what is shown.
  r.Register<DailyRewardIcon>()
      .Field("RewardItemLayer", &DailyRewardIcon::RewardItemLayer)
      .Field("RewardIcon", &DailyRewardIcon::RewardIcon)
      .Field("Locked", &DailyRewardIcon::Locked)
      .Field("Collected", &DailyRewardIcon::Collected)
      .Field("ReadyCollectedFx", &DailyRewardIcon::ReadyCollectedFx)
      .Field("DayText", &DailyRewardIcon::DayText)
      .Method("_BtnClaim", &DailyRewardIcon::_BtnClaim);
  r.Register<CurrencyOverview>()
      .Field("ContentLayer", &CurrencyOverview::ContentLayer)
      .Field("ItemPrefab", &CurrencyOverview::ItemPrefab)
      .Method("_BtnCloseMe", &CurrencyOverview::_BtnCloseMe);
  // No methods: CurrencyOverview::Start fills the three fields from outside.
  r.Register<CurrencyOverviewItem>()
      .Field("Icon", &CurrencyOverviewItem::Icon)
      .Field("Total", &CurrencyOverviewItem::Total)
      .Field("Desc", &CurrencyOverviewItem::Desc);
}

void RegisterGiftsAndBuffs(engine::TypeRegistry& r) {
  r.Register<FreeGift>()
      .Field("ContentLayer", &FreeGift::ContentLayer)
      .Field("FreeGiftIconPrefab", &FreeGift::FreeGiftIconPrefab)
      .Field("TimeText", &FreeGift::TimeText)
      .Method("Init", &FreeGift::Init)
      .Method("_BtnCloseMe", &FreeGift::_BtnCloseMe);
  // Only the parts to be shown are listed. FreeGift::Init hands over Id and calls the item's Init
  // directly, which reads the limit, the cool-down and the advert setting from the table.
  r.Register<FreeGiftItem>()
      .Field("Icon", &FreeGiftItem::Icon)
      .Field("AmountTxt", &FreeGiftItem::AmountTxt)
      .Field("TotalTxt", &FreeGiftItem::TotalTxt)
      .Field("CDTxt", &FreeGiftItem::CDTxt)
      .Field("Locked", &FreeGiftItem::Locked)
      .Field("Countdown", &FreeGiftItem::Countdown)
      .Field("AdIcon", &FreeGiftItem::AdIcon)
      .Method("_BtnClick", &FreeGiftItem::_BtnClick);
  r.Register<Magic>().Field("Magic105", &Magic::Magic105).Method("_BtnCloseMe", &Magic::_BtnCloseMe);
  r.Register<MagicItem>()
      .Field("ItemName", &MagicItem::ItemName)
      .Field("MagicName", &MagicItem::MagicName)
      .Field("MagicValue", &MagicItem::MagicValue)
      .Field("Expire", &MagicItem::Expire)
      .Field("LvTxt", &MagicItem::LvTxt)
      .Field("QtyTxt", &MagicItem::QtyTxt)
      .Field("slider", &MagicItem::slider)
      .Field("QtyUpArrow", &MagicItem::QtyUpArrow)
      .Field("Enabling", &MagicItem::Enabling)
      .Field("ActivateBtn", &MagicItem::ActivateBtn)
      .Field("UpgradeBtn", &MagicItem::UpgradeBtn)
      .Field("Icon", &MagicItem::Icon)
      .Method("Init", &MagicItem::Init)
      .Method("_BtnAdClick", &MagicItem::_BtnAdClick)
      .Method("_BtnUpgradeClick", &MagicItem::_BtnUpgradeClick);
  r.Register<OfflineReward>()
      .Field("ContentLayer", &OfflineReward::ContentLayer)
      .Field("ShowRewardObj", &OfflineReward::ShowRewardObj)
      .Field("TotalMinutesTxt", &OfflineReward::TotalMinutesTxt)
      .Field("TotalMinutes", &OfflineReward::TotalMinutes)
      .Method("_BtnClick", &OfflineReward::_BtnClick)
      .Method("_BtnAdClick", &OfflineReward::_BtnAdClick);
}

}  // namespace

// A second thread that calls this during the first run waits for it to end, so no caller returns
// while the registry is half filled.
void RegisterMetaComponentTypes() {
  // Static, so that one flag serves every call; an ordinary local would be new each time and the
  // types would be registered again.
  static std::once_flag once;
  // If a helper throws, the flag stays unset and the exception reaches the caller. The next call
  // then begins again with the first helper, over types that are already registered.
  std::call_once(once, [] {
    // Taken by reference, so that the helpers fill the registry itself and not a local copy.
    auto& r = engine::TypeRegistry::Get();
    RegisterRewardPage(r);
    RegisterShop(r);
    RegisterTabs(r);
    RegisterPasses(r);
    RegisterRewardTracks(r);
    RegisterDailyReward(r);
    RegisterGiftsAndBuffs(r);
    // The quest types are listed by a function of their own. It is covered by the guard only when
    // called from here.
    meta::RegisterQuestTypes(r);
  });
}
