/*
 * Fills the panes of the tabbed shop menu and switches between them. A tab button shows its pane,
 * hides the others and calls the tab's GetList; the table tabs build their cards through the
 * registered ShopMenu, while the pass page only fills its own texts and banner. The sale and
 * returned tabs look at their cards again after a short delay and hand over to the general tab
 * when nothing is left to buy. The general tab keeps its refresh day, advert count and next advert
 * time in the profile, so they outlast the widgets.
 */
#include "meta/shop_tabs.h"

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "engine/tween/tween.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/parse.h"
#include "meta/shop.h"
#include "shell/common_widgets.h"

#include <fmt/format.h>

#include <chrono>

namespace meta {

int BuildTab(engine::GameObject* content, const std::string& table) {
  if (!content) return 0;
  // The old cards go before the menu is looked up, so without a menu the pane ends up empty rather
  // than showing stale offers.
  TransformEx::Clear(content->transform());
  auto* menu = ShopMenu::Instance().Get();
  if (!menu) {
    engine::Log::Warningf("<Shop> {}: no shop menu to build with", table);
    return 0;
  }
  return menu->BuildList(table, GameData::GetTableAll(table), content);
}

void ScrollTabToTop(engine::GameObject* content) {
  engine::GameObject* up = content ? content->parent() : nullptr;
  up = up ? up->parent() : nullptr;
  // In normalized scroll coordinates a vertical value of 1 is the top and 0 the bottom.
  if (auto* scroll = up ? up->GetComponent<engine::ui::ScrollRect>() : nullptr) scroll->SetNormalizedPosition({0, 1});
}

// Judges by each card's cover, not by the purchase history, so the cards must have set their
// covers first. Children without a ShopBtn, such as group bars, are skipped, and a card with no
// cover object counts as buyable.
bool AnyBuyableCard(engine::GameObject* content) {
  if (!content) return false;
  for (int i = 0; i < content->childCount(); ++i) {
    auto* card = content->GetChild(i)->GetComponent<ShopBtn>();
    if (!card) continue;
    auto* cover = card->Disabled.Get();
    if (!cover || !cover->activeSelf()) return true;
  }
  return false;
}

}  // namespace meta

namespace {

void SetShown(engine::Ref<engine::GameObject>& obj, bool shown) {
  if (auto* o = obj.Get()) o->SetActive(shown);
}
bool Shown(const engine::Ref<engine::GameObject>& obj) { return obj.Get() && obj->activeSelf(); }

}  // namespace

void ShopSale::GetList() {
  meta::BuildTab(ContentLayer.Get(), TableName);
  engine::Tweens::DelayedCall(
      this, meta::kSelfCheckDelay, [this] { StartInit(); }, true);
}

void ShopSale::StartInit() {
  meta::ScrollTabToTop(ContentLayer.Get());
  // One uncovered card is enough to stay; otherwise the tab's button goes too, so the player
  // cannot come back to a sold-out list.
  if (meta::AnyBuyableCard(ContentLayer.Get())) return;
  auto* menu = ShopMenu::Instance().Get();
  if (!menu) return;
  SetShown(menu->shopSaleBtn, false);
  menu->_BtnShopGeneral();
}

void ShopReturned::GetList() {
  meta::BuildTab(ContentLayer.Get(), TableName);
  engine::Tweens::DelayedCall(
      this, meta::kSelfCheckDelay, [this] { StartInit(); }, true);
}

void ShopReturned::StartInit() {
  meta::ScrollTabToTop(ContentLayer.Get());
  auto* menu = ShopMenu::Instance().Get();
  if (!menu) return;
  // The returned tab takes the place of the sale tab: with something to buy its button shows and
  // the sale button hides. With nothing to buy only its own button is hidden before the general
  // tab opens.
  if (meta::AnyBuyableCard(ContentLayer.Get())) {
    SetShown(menu->shopReturnedBtn, true);
    SetShown(menu->shopSaleBtn, false);
    return;
  }
  SetShown(menu->shopReturnedBtn, false);
  menu->_BtnShopGeneral();
}

void ShopResource::GetList() {
  meta::BuildTab(ContentLayer.Get(), TableName);
  meta::ScrollTabToTop(ContentLayer.Get());
}

void ShopGeneral::GetList() {
  meta::BuildTab(ContentLayer.Get(), TableName);
  meta::ScrollTabToTop(ContentLayer.Get());
  gamedata::DateTime today = meta::StartOfDay(Global::GetTodayDate());
  auto at =
      gamedata::TryParseDate(GameData::GetProfile<std::string>(meta::kGeneralRefreshAt)).value_or(gamedata::ZeroDate());
  // The day is stamped only after the build, so during the build the profile still holds the
  // previous refresh day. Stamping first would hide the start of a new day from it.
  if (at < today) {
    tmp = gamedata::FormatDateTime(today);
    GameData::SetProfile(meta::kGeneralRefreshAt, tmp);
  }
}

void ShopGeneral::Update() {
  // Each pass reads and parses a profile date, so it runs on every tenth frame, about 6 times a
  // second at 60 frames per second.
  if (engine::Time::frameCount() % 10 == 0) UpdateAdCountdown();
}

void ShopGeneral::UpdateAdCountdown() {
  gamedata::DateTime now = Global::GetTodayDate();
  auto openAt =
      gamedata::TryParseDate(GameData::GetProfile<std::string>(meta::kAdOpenAt)).value_or(gamedata::ZeroDate());
  // An advert in flight keeps its cover until it ends.
  if (openAt < now && !flow_.InFlight()) {
    SetShown(AdDisabled, false);
    if (auto* t = AdCountdownTxt.Get()) t->SetText("");
    return;
  }
  SetShown(AdDisabled, true);
  // With an advert in flight and the opening time already past, the cover stays but the text is
  // left as it was.
  if (openAt >= now) {
    // TimeSpan takes ticks of 100 ns, 10,000 to the millisecond: 90 seconds are 90,000 ms and so
    // 900,000,000 ticks.
    moxa::TimeSpan left{std::chrono::duration_cast<std::chrono::milliseconds>(openAt - now).count() * 10'000};
    if (auto* t = AdCountdownTxt.Get()) t->SetText(GameData::GetCountDownString(left, true, false));
  }
}

void ShopGeneral::AdCountdownCheck() {
  if (GameData::GetProfile<std::int64_t>(meta::kAdOpenCount) >= GameData::GetConfig<std::int64_t>(meta::kAdTotalPerDay))
    SetShown(AdBtn, false);
}

void ShopGeneral::_BtnAdClick() {
  flow_.Tap(gameObject(), AdDisabled.Get(),
            {.adFree = [] { return !GameData::IsPassExpired(); },
             .incompleteCounts = true,
             .onEnded = [this](bool completed) { CompleteMethod(completed); }});
}

void ShopGeneral::CompleteMethod(bool completed) {
  using namespace std::chrono;
  std::int64_t count = GameData::GetProfile<std::int64_t>(meta::kAdOpenCount);
  std::int64_t limit = GameData::GetConfig<std::int64_t>(meta::kAdTotalPerDay);
  gamedata::DateTime now = Global::GetTodayDate();
  gamedata::DateTime next;
  // Below the limit an ending raises the count and starts the cooldown from the current whole
  // second; at the limit it sets the count back to 0 and waits until the next UTC midnight.
  if (count < limit) {
    ++count;
    next = time_point_cast<milliseconds>(floor<seconds>(now)) +
           seconds(GameData::GetConfig<std::int64_t>(meta::kAdCooldown));
  } else {
    count = 0;
    next = meta::StartOfDay(now) + days(1);
  }
  GameData::SetProfile(meta::kAdOpenAt, gamedata::FormatDateTime(next));
  GameData::SetProfile(meta::kAdOpenCount, count);
  // The count and the next opening time are already written here, so an advert that was not
  // completed still costs a try and its cooldown; only the reward is withheld.
  if (!completed) return;
  GameData::AdCollectAdd();
  // Dating the last refresh to yesterday makes the rebuild below run as on a new day, after which
  // GetList stamps today again. It must therefore come before GetList.
  GameData::SetProfile(meta::kGeneralRefreshAt, gamedata::FormatDateTime(meta::StartOfDay(now) - days(1)));
  GameData::AddQuestAmount("quest008", 1);
  GetList();
}

// ---- the menu's tabs ----

namespace {

template <class Tab>
Tab* TabOf(engine::Ref<engine::Component>& ref) {
  // An unset reference or a component of another type gives null, and the callers then do nothing.
  return dynamic_cast<Tab*>(ref.Get());
}

}  // namespace

namespace {
// The tab's pane shows, the other panes hide.
void ShowPane(ShopMenu& menu, engine::Component* tab) {
  // Passing null hides every pane, since no existing pane equals it.
  for (auto* ref : {&menu.shopSale, &menu.shopReturned, &menu.shopGeneral, &menu.shopResource, &menu.shopVip})
    if (auto* t = ref->Get()) t->gameObject()->SetActive(t == tab);
}
}  // namespace

void ShopMenu::Start() {
  reloadToken_ = engine::ui::Signals::Subscribe(meta::kShopSignal, meta::kReloadSignal, [this](const std::string&) {
    engine::Tweens::DelayedCall(
        this, 0, [this] { ReloadShownTab(); }, true);
  });
  CheckReturned();
  engine::Tweens::DelayedCall(
      this, meta::kSelfCheckDelay, [this] { CheckReturnedAndSale(); }, true);
}

void ShopMenu::OnDestroy() {
  // The subscribed callback captures this, so it must be gone before the menu is. Token 0 means
  // there is no subscription, as when Start never ran.
  if (reloadToken_) engine::ui::Signals::Unsubscribe(reloadToken_);
  reloadToken_ = 0;
}

// Finds the tab by its active pane and calls GetList directly, so no button click is triggered and
// the pane does not change. On the sale and returned tabs this also queues their self-check again,
// so buying the last offer leads to the general tab. The pass page has no branch and stays as it
// is.
void ShopMenu::ReloadShownTab() {
  auto shown = [](engine::Ref<engine::Component>& tab) { return tab.Get() && tab->gameObject()->activeSelf(); };
  if (shown(shopSale)) {
    if (auto* t = TabOf<ShopSale>(shopSale)) t->GetList();
  } else if (shown(shopReturned)) {
    if (auto* t = TabOf<ShopReturned>(shopReturned)) t->GetList();
  } else if (shown(shopGeneral)) {
    if (auto* t = TabOf<ShopGeneral>(shopGeneral)) t->GetList();
  } else if (shown(shopResource)) {
    if (auto* t = TabOf<ShopResource>(shopResource)) t->GetList();
  }
}

void ShopMenu::CheckReturned() {
  // Any non-zero profile value opens the menu on the returned tab, otherwise it opens on the sale
  // tab. Both paths clear isFistLoad, which keeps ButtonClick out of this automatic opening but
  // lets later taps trigger it.
  if (GameData::GetProfile<std::int64_t>(meta::kAlwaysShowReturnShop) != 0) {
    SetShown(shopReturnedBtn, true);
    SetShown(shopSaleBtn, false);
    _BtnShopReturned();
    return;
  }
  SetShown(shopSaleBtn, true);
  SetShown(shopReturnedBtn, false);
  isFistLoad = false;
  ShowPane(*this, shopSale.Get());
  if (auto* t = TabOf<ShopSale>(shopSale)) t->GetList();
}

void ShopMenu::CheckReturnedAndSale() {
  // Covers the case where neither of the two opening tabs still has its button.
  if (!Shown(shopSaleBtn) && !Shown(shopReturnedBtn)) _BtnShopGeneral();
}

void ShopMenu::_BtnShopSale() {
  if (!isFistLoad) Global::ButtonClick();
  isFistLoad = false;
  ShowPane(*this, shopSale.Get());
  if (auto* t = TabOf<ShopSale>(shopSale)) t->GetList();
}

void ShopMenu::_BtnShopReturned() {
  if (!isFistLoad) Global::ButtonClick();
  isFistLoad = false;
  ShowPane(*this, shopReturned.Get());
  if (auto* t = TabOf<ShopReturned>(shopReturned)) t->GetList();
}

void ShopMenu::_BtnShopGeneral() {
  Global::ButtonClick();
  ShowPane(*this, shopGeneral.Get());
  if (auto* t = TabOf<ShopGeneral>(shopGeneral)) t->GetList();
}

void ShopMenu::_BtnShopResource() {
  Global::ButtonClick();
  ShowPane(*this, shopResource.Get());
  if (auto* t = TabOf<ShopResource>(shopResource)) t->GetList();
}

void ShopMenu::_BtnShopVip() {
  Global::ButtonClick();
  ShowPane(*this, shopVip.Get());
  if (auto* t = TabOf<ShopVip>(shopVip)) t->GetList();
}

// ---- the pass page ----

void ShopVip::GetList() {
  // The 7-day offer is the page's default, shown through the same handler as its button.
  _Btn7DaysDesc();
  BattlePassCountDown();
}

void ShopVip::_Btn7DaysDesc() {
  Global::ButtonClick();
  ShowOffer("vip7");
}

void ShopVip::_Btn30DaysDesc() {
  Global::ButtonClick();
  ShowOffer("vip30");
}

void ShopVip::ShowOffer(const std::string& key) {
  if (auto* d = Desc.Get()) d->SetText(GetDesc(key));
  if (auto* b = Banner.Get()) b->SetSprite(GetImage(key));
}

std::string ShopVip::GetDesc(const std::string& key) {
  return GameData::GetTrans(GameData::GetTableKeyValue(TableName, key, "Description").value_or(""), meta::kShopTexts);
}

std::string ShopVip::GetImage(const std::string& key) {
  return meta::RowPicture(GameData::GetTableByKey(TableName, key));
}

// The time left is worked out only on this call; the page asks for no updates, so the figures
// stand until GetList runs again.
void ShopVip::BattlePassCountDown() {
  auto text = [](const char* key) { return GameData::GetTrans(key, GameData::kSystemTexts); };
  // An ended pass reads as none: no countdown of negative time.
  if (!GameData::IsPassExpired()) {
    SetShown(CountdownLayer, true);
    if (auto* l = isLocked.Get()) l->SetText(text("isUnlocked"));
    // The cast drops the seconds, so a pass with 59 seconds left shows zeros though it still
    // counts as unlocked.
    auto left =
        std::chrono::duration_cast<std::chrono::minutes>(GameData::PassExpireDateTime() - Global::GetTodayDate())
            .count();
    // For 1530 minutes left, 1530 / 1440 gives 1 day, 1530 / 60 is 25 and modulo 24 gives 1 hour,
    // and 1530 % 60 gives 30 minutes.
    if (auto* c = CountdownTxt.Get())
      c->SetText(fmt::format("{:02}{} {:02}{} {:02}{}", left / 1440, text("days"), left / 60 % 24, text("hours"),
                             left % 60, text("minutes")));
  } else {
    if (auto* c = CountdownTxt.Get()) c->SetText("");
    SetShown(CountdownLayer, false);
    if (auto* l = isLocked.Get()) l->SetText(text("isLocked"));
  }
}
