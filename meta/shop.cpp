/*
 * Builds shop lists from table rows and takes a card from display to a paid and recorded purchase.
 * BuildShopList drops rows it cannot show, picks a template by picture size and gives the card its
 * row before calling Init. A tap on the card opens a preview that refers back to it, and the
 * preview's buy button calls ConfirmPurchase, which checks again, spends, grants and then records.
 * History and closing time live in the profile under keys made from the SKU, so cards with the
 * same SKU share them. Shop and ShopMenu use the same builder, but ShopMenu may swap a row for one
 * from a random table.
 */
#include "meta/shop.h"

#include "core/asset_source.h"
#include "core/lua/host.h"
#include "core/msgbox.h"
#include "engine/log.h"
#include "engine/number_format.h"
#include "engine/random.h"
#include "engine/texture.h"
#include "engine/transform.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "meta/purchase.h"
#include "meta/reward_page.h"
#include "net/payload.h"
#include "shell/common_widgets.h"
#include "shell/lobby.h"

#include <chrono>
#include <map>

namespace meta {
namespace {

// Strings come back unchanged and other values as their JSON text, so the number 5 gives "5". A
// missing key, a null and a row that is no object all give "", so callers cannot tell absent from
// empty.
std::string Str(const moxa::JSONNode& row, const char* key) {
  if (!row.is_object() || !row.contains(key)) return "";
  const auto& v = row[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// Numbers go through double and lose their fraction, so 9.9 gives 9; whole numbers are exact up to
// 2^53. Text is parsed as an integer, and whatever cannot be read counts as 0.
std::int64_t Int(const moxa::JSONNode& row, const char* key) {
  if (!row.is_object() || !row.contains(key)) return 0;
  const auto& v = row[key];
  if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
  if (v.is_string()) return gamedata::TryParseInt64(v.get<std::string>()).value_or(0);
  return 0;
}

std::string Lang() { return Global::State().Lang; }

std::string UiAtlas() {
  const Global* g = Global::State().Instance.Get();
  return g ? g->UiAtlas.name : "";
}

gamedata::DateTime Now() { return Global::GetTodayDate(); }

// A JSON payload as the rule hooks take it; an empty handle for anything but a list.
lua::Table ToPayload(const moxa::JSONNode& payload) {
  if (!payload.is_array() || payload.empty()) return lua::Table();
  return moxa::Lua::Instance().FromJSONString(payload.dump());
}

}  // namespace

// An empty name, no current asset source and a texture that does not load all end as nullopt,
// which BuildShopList treats as a missing picture.
std::optional<std::pair<int, int>> PictureSize(std::string_view name) {
  moxa::AssetSource* source = moxa::AssetSource::Current();
  if (name.empty() || !source) return std::nullopt;
  auto bytes = source->LoadBytes(name, moxa::asset_type::kTexture);
  if (!bytes) return std::nullopt;
  return engine::Texture2D::ReadImageSize(*bytes);
}

// The first "Image" entry is an object keyed by language: with [{"en": "a"}] the language "en"
// gives "a". A language without an entry gives "", and such a row then gets no card.
std::string RowPicture(const moxa::JSONNode& row) {
  if (!row.is_object() || !row.contains("Image") || !row["Image"].is_array() || row["Image"].empty()) return "";
  return Str(row["Image"][0], Lang().c_str());
}

// An empty result means the row can be used. The currency is tested first, so a row with both
// faults reports that one; an empty "Payload" list passes.
std::string RowFault(const moxa::JSONNode& row) {
  if (!IsTokenType(Str(row, "Currency"))) return "unknown currency \"" + Str(row, "Currency") + "\"";
  if (!row.contains("Payload") || !row["Payload"].is_array()) return "its \"Payload\" is no list";
  return "";
}

// The order has to match the fields of Limits and the order in ShopBtn::limits(): account, day,
// week, month. A limit missing from the row reads as 0.
Limits RowLimits(const moxa::JSONNode& row) {
  return {Int(row, "Account_Limit"), Int(row, "Day_Limit"), Int(row, "Week_Limit"), Int(row, "Month_Limit")};
}

}  // namespace meta

// ---- the card ----

meta::Limits ShopBtn::limits() const { return {Account_Limit_, Day_Limit_, Week_Limit_, Month_Limit_}; }

// Copies the row into the card's fields, decides whether it can be bought and fills the widgets.
// TableName and Json have to be set before the call; a null Json leaves the card as it was.
// Widgets are optional, hence the pointer test at each one.
void ShopBtn::Init() {
  using namespace meta;
  if (Json.is_null()) return;
  DestroyMe = false;
  if (auto* d = Disabled.Get()) d->SetActive(false);
  SKU = Str(Json, "SKU");
  idx = Str(Json, "idx");
  Group_ = Str(Json, "Group");
  Title_ = Str(Json, "Title");
  Description_ = Str(Json, "Description");
  Tips_ = Str(Json, "Tips");
  ImageJson_ = Json.contains("Image") && Json["Image"].is_array() && !Json["Image"].empty() ? Json["Image"][0]
                                                                                            : moxa::JSONNode();
  Currency_ = Str(Json, "Currency");
  Price_ = Int(Json, "Price");
  Payload_ = Json.contains("Payload") ? Json["Payload"] : moxa::JSONNode::array();
  Time_Limit_ = Int(Json, "Time_Limit");
  Account_Limit_ = Int(Json, "Account_Limit");
  Day_Limit_ = Int(Json, "Day_Limit");
  Week_Limit_ = Int(Json, "Week_Limit");
  Month_Limit_ = Int(Json, "Month_Limit");
  Monthly_FirstBuy_Bonus_Payload_ =
      Json.contains("Monthly_FirstBuy_Bonus_Payload") ? Json["Monthly_FirstBuy_Bonus_Payload"] : moxa::JSONNode();
  Show_Extra_Icon_ = Str(Json, "Show_Extra_Icon");
  Monthly_FirstBuy_Bonus_Payload_Txt_ = Str(Json, "Monthly_FirstBuy_Bonus_Payload_Txt");

  BuyHistory history;
  // Has to follow the field reads above, since Buyable works from SKU, Time_Limit_ and the limits.
  // It also stores a newly made closing time, which the countdown below then reads back from the
  // profile.
  DestroyMe = !Buyable(&history);
  BuyAtList = history.texts;
  gamedata::DateTime now = Now();
  if (auto* c = Countdown.Get()) {
    if (Time_Limit_ > 0) {
      auto close =
          TimedClose(GameData::GetProfile<std::optional<std::string>>(SKU + kCloseAtSuffix), Time_Limit_, now, SKU);
      if (close.at > now) {
        // Milliseconds become units of 100 ns: 1.5 s is 1,500 ms and so 15,000,000 units.
        moxa::TimeSpan left{std::chrono::duration_cast<std::chrono::milliseconds>(close.at - now).count() * 10'000};
        c->SetText(GameData::GetCountDownString(left, false, false));
      }
    } else {
      c->gameObject()->SetActive(false);
    }
  }

  // BuySuccessed goes by the same two conditions when it adds the bonus. Change both together, or
  // the badge will promise something other than what is paid.
  bool bonus = ThisMonthFirstBuy(history, now) && Monthly_FirstBuy_Bonus_Payload_.is_array() &&
               !Monthly_FirstBuy_Bonus_Payload_.empty();
  if (auto* m = MonthFirstBuy.Get()) m->SetActive(bonus);
  if (bonus)
    if (auto* t = MonthFirstBuyTxt.Get())
      t->SetText(GameData::GetTrans(Monthly_FirstBuy_Bonus_Payload_Txt_, kShopTexts));

  if (auto* t = Title.Get()) t->SetText(GameData::GetTrans(Title_, kShopTexts));
  if (auto* i = Icon.Get()) i->SetSprite(RowPicture(Json));
  Global::UpdateSprite(Currency_, Currency.Get(), UiAtlas());
  if (auto* p = Price.Get()) p->SetText(engine::FormatN0(Price_));
  if (auto* d = Desc.Get()) d->SetText(GameData::GetTrans(Description_, kShopTexts));
  if (auto* t = Tips.Get()) {
    t->gameObject()->SetActive(!Tips_.empty());
    t->SetText(Tips_);
  }
  // Hidden first, so that a repeated Init does not keep an old icon. The first payload entry with
  // an item wins: for a currency, item "a" and item "b", the icon is "a".
  if (auto* obj = ExtraIconObj.Get()) {
    obj->SetActive(false);
    if (auto* e = ExtraIcon.Get()) e->gameObject()->SetActive(false);
    if (Show_Extra_Icon_ == "yes" && Payload_.is_array()) {
      for (const auto& entry : Payload_) {
        std::string item = Str(entry, "Item");
        if (item.empty()) continue;
        if (auto* e = ExtraIcon.Get()) {
          e->SetSprite(item);
          e->gameObject()->SetActive(true);
        }
        obj->SetActive(true);
        break;
      }
    }
  }
  // Despite its name the flag does not remove the card: it stays in the list under its cover, and
  // _BtnBuy refuses the tap.
  if (DestroyMe)
    if (auto* d = Disabled.Get()) d->SetActive(true);
}

// Fills *history before the first return, so callers have it after a refusal too; the pointer must
// not be null. Although const, the method can write to the profile, because the first check of a
// time-limited card fixes its closing time.
bool ShopBtn::Buyable(meta::BuyHistory* history) const {
  using namespace meta;
  *history = BuyHistory::Parse(GameData::GetProfile<std::string>(SKU + kBuyAtSuffix), TableName, SKU);
  gamedata::DateTime now = Now();
  if (Time_Limit_ > 0 && Countdown.Get()) {
    std::string key = SKU + kCloseAtSuffix;
    auto close = TimedClose(GameData::GetProfile<std::optional<std::string>>(key), Time_Limit_, now, SKU);
    // Stored once, when the time is new, so that later checks count towards the same moment
    // instead of starting the period again.
    if (close.isNew) GameData::SetProfile(key, gamedata::FormatDateTime(close.at));
    // The closing moment itself counts as closed, which agrees with Init showing a countdown only
    // while close.at is later than now.
    if (close.at <= now) return false;
  }
  return !IsSoldOut(limits(), *history, now);
}

// Opens the preview and charges nothing; the purchase starts from the preview's own button.
void ShopBtn::_BtnBuy() {
  // The cover should keep the tap off; a sold-out card refuses it anyway.
  if (DestroyMe) return;
  Global::ButtonClick();
  auto* preview = Global::LoadPrefab(ShopPreview.Get(), LobbyLink::CanvasTop());
  auto* p = preview ? preview->GetComponent<::ShopPreview>() : nullptr;
  if (!p) {
    engine::Log::Errorf("<ShopBtn> {}: no preview template", SKU);
    return;
  }
  // ShopPreview::Start builds the reward list from DataJson, so it has to be set before Start
  // runs.
  p->DataJson = Payload_;
  p->shopBtn = engine::Ref<ShopBtn>(this);
  if (auto* t = p->Title.Get()) t->SetText(GameData::GetTrans(Title_, meta::kShopTexts));
  if (auto* d = p->Desc.Get()) d->SetText(GameData::GetTrans(Description_, meta::kShopTexts));
  if (auto* pr = p->Price.Get()) pr->SetText(engine::FormatN0(Price_));
  Global::UpdateSprite(Currency_, p->Currency.Get(), meta::UiAtlas());
}

// Checks availability against the stored history, then spends, then hands over to BuySuccessed. A
// refusal comes before Spend, so there is nothing to refund on that path.
void ShopBtn::ConfirmPurchase() {
  using namespace meta;
  if (const Global* g = Global::State().Instance.Get())
    if (auto* loading = Global::LoadPrefab(g->LoadingPrefab.Get(), LobbyLink::CanvasTop()))
      engine::DestroyImmediate(loading);
  // The card may be stale: another card, tab or tap may have bought since it was built.
  BuyHistory history;
  if (!Buyable(&history)) {
    DestroyMe = true;
    if (auto* d = Disabled.Get()) d->SetActive(true);
    ShowSystemMessage(kFailed);
    return;
  }
  // Only OK leads to a grant. The other two results show a message and leave the purchase history
  // alone, so a failed payment uses up no limit.
  switch (Spend(Currency_, Price_)) {
    case PayResult::OK: BuySuccessed(history); break;
    case PayResult::InsufficientBalance: ShowSystemMessage(kInsufficientBalance); break;
    case PayResult::Failed: ShowSystemMessage(kFailed); break;
  }
}

// Runs once the price has been spent: it puts the payload together, grants it and then records the
// purchase. The history passed in must be the one from before this purchase, because it decides
// the monthly bonus and is the base that AfterPurchase extends.
void ShopBtn::BuySuccessed(const meta::BuyHistory& history) {
  using namespace meta;
  gamedata::DateTime now = Now();
  lua::Table payload = ToPayload(Payload_);
  // Merge is a hook that may be unset; the card's own payload is then granted without bonuses.
  // With it set, a first purchase of both the month and the account can receive three lists
  // merged: the card's, the monthly bonus and the account bonus.
  if (ThisMonthFirstBuy(history, now))
    if (lua::Table bonus = ToPayload(Monthly_FirstBuy_Bonus_Payload_); bonus && game::Payload::Merge)
      payload = game::Payload::Merge(payload, bonus);
  // Read before the grant but written only after it succeeds, so a failed grant leaves the account
  // bonus for the next purchase.
  bool firstOfAccount = !GameData::GetProfile<std::optional<std::string>>(kAccountFirstBuy).has_value();
  if (firstOfAccount && game::Payload::Merge) {
    auto config = GameData::GetConfig(kAccountFirstBuy);
    auto parsed = config ? gamedata::ParseJson(*config, {GameData::kConfigTable, kAccountFirstBuy}) : std::nullopt;
    if (lua::Table first = parsed ? ToPayload(*parsed) : lua::Table(); first)
      payload = game::Payload::Merge(payload, first);
  }
  // Local copies for the undo closure, so the refund uses the currency and price charged here and
  // does not read the card.
  std::string currency = Currency_;
  std::int64_t price = Price_;
  moxa::JSONNode granted = Claim({
      .recheck = nullptr,
      .record = nullptr,
      .undo = [currency, price] { Refund(currency, price); },
      .grant = [&payload] { return GameData::GrandPayload(payload); },
  });
  // Returns before any record is written: neither the first-purchase mark nor the history changes,
  // so the attempt does not count against the limits.
  if (granted.is_null()) return;
  if (firstOfAccount) GameData::SetProfile(kAccountFirstBuy, gamedata::FormatDateTime(now));
  BuyHistory after = AfterPurchase(history, limits(), now);
  // The same key that Buyable parses, so the next check of this SKU already counts this purchase.
  GameData::SetProfile(SKU + kBuyAtSuffix, after.Join());
  BuyAtList = after.texts;
  // The callback owns a copy of the granted node and looks the shop up again instead of capturing
  // the card, because _BtnShop clears the list that the card may sit in. The empty tab name
  // reloads the current tab.
  Msgbox::Show(
      [granted] {
        GameData::ShowRewardPage(granted, 0);
        if (auto* shop = Shop::Instance().Get()) shop->_BtnShop("");
      },
      GameData::GetTrans(kSucceeded, GameData::kSystemTexts));
  engine::ui::Signals::Send(kShopSignal, kReloadSignal, "");
  GameData::UpdateInfo();
}

// ---- the preview ----

void ShopPreview::Start() {
  // Removes whatever the template holds, so the layer shows just the payload's entries, or nothing
  // when DataJson is no list.
  if (auto* content = ContentLayer.Get()) TransformEx::Clear(content->transform());
  if (!DataJson.is_array()) return;
  for (const auto& entry : DataJson) ShowRewardObj::Create(ShowRewardObj.Get(), ContentLayer.Get(), entry);
}

void ShopPreview::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

void ShopPreview::_BtnBuy() {
  Global::ButtonClick();
  Global::DestroyMe(gameObject());
  // The list may have been rebuilt while the preview was open; with the card gone the reference is
  // empty and the tap buys nothing.
  if (auto* card = shopBtn.Get()) card->ConfirmPurchase();
}

// ---- building lists ----

int BuildShopList(const std::string& tableName, const moxa::JSONNode& rows, engine::GameObject* content,
                  const ShopCardTemplates& templates, const RandomRowFn& randomRow) {
  using namespace meta;
  // The result counts cards, not group bars, so 0 can also mean that the rows were all dropped.
  if (!content || !rows.is_array()) return 0;
  std::vector<std::pair<std::string, engine::GameObject*>> bars;
  auto barOf = [&](const std::string& group) -> engine::GameObject* {
    for (auto& [name, bar] : bars)
      if (name == group) return bar;
    return nullptr;
  };
  for (const auto& row : rows) {
    std::string group = Str(row, "Group");
    // One bar per group name, created at its first row. Bars come in a pass of their own so that
    // they exist before cards are placed under them; a group keeps its bar even if its rows are
    // dropped later.
    if (group.empty() || barOf(group)) continue;
    auto* bar = Global::LoadPrefab(templates.groupBar, content);
    if (!bar) continue;
    bar->name = group;
    if (auto* b = bar->GetComponent<ShopGroupBar>())
      if (auto* t = b->Title.Get()) t->SetText(GameData::GetTrans(group, kShopTexts));
    bars.emplace_back(group, bar);
  }
  int made = 0;
  // Cards share pictures: each is read once per build.
  std::map<std::string, std::optional<std::pair<int, int>>> sizes;
  for (const auto& ownRow : rows) {
    std::string sku = Str(ownRow, "SKU");
    // From here on row and table may belong to a random table. Picture, faults, group and card
    // data come from the drawn row, while sku stays that of the listed row and names the object.
    auto [row, table] = randomRow ? randomRow(ownRow, tableName) : std::pair{ownRow, tableName};
    std::string picture = RowPicture(row);
    auto known = sizes.find(picture);
    // A failed read is stored as well, so a missing picture is looked up once, though it is logged
    // for each row that uses it.
    if (known == sizes.end()) known = sizes.emplace(picture, PictureSize(picture)).first;
    const auto& size = known->second;
    if (!size) {
      engine::Log::Errorf("<Shop> {} {}: the picture \"{}\" is missing; no card", table, Str(row, "SKU"), picture);
      continue;
    }
    if (std::string fault = RowFault(row); !fault.empty()) {
      engine::Log::Errorf("<Shop> {} {}: {}; no card", table, Str(row, "SKU"), fault);
      continue;
    }
    const engine::GameObject* prefab = templates.small;
    // Up to 500 wide is small. Wider pictures are mid up to a height of 200 and large above it, or
    // large at any height without a mid template: 500x300 is small, 640x200 mid, 640x201 large.
    if (size->first > 500) {
      if (!templates.mid || size->second > 200)
        prefab = templates.large;
      else
        prefab = templates.mid;
    }
    auto* obj = Global::LoadPrefab(prefab, content);
    auto* card = obj ? obj->GetComponent<ShopBtn>() : nullptr;
    if (!card) continue;
    obj->name = sku;
    card->TableName = table;
    card->Json = row;
    // Needs TableName and Json from the two lines above, since the history is parsed with the
    // table name.
    card->Init();
    ++made;
    // Each card goes directly below its bar and pushes earlier ones down, so rows A, B, C of one
    // group appear as C, B, A. A card without a bar stays where it was created.
    if (auto* bar = barOf(Str(row, "Group")))
      obj->transform()->SetSiblingIndex(bar->transform()->GetSiblingIndex() + 1);
  }
  return made;
}

// ---- the tabbed menu ----

engine::Ref<ShopMenu>& ShopMenu::Instance() {
  static engine::Ref<ShopMenu> instance;
  return instance;
}

// The menu that woke last replaces the one registered before.
void ShopMenu::Awake() { Instance() = engine::Ref<ShopMenu>(this); }

int ShopMenu::BuildList(const std::string& TableName, const moxa::JSONNode& rows, engine::GameObject* ContentLayer) {
  // The empty second slot is the mid template, so in this menu pictures wider than 500 get the
  // large card whatever their height.
  return BuildShopList(TableName, rows, ContentLayer,
                       {ShopBtnLarge.Get(), nullptr, ShopBtnSmall.Get(), ShopGroupBar.Get()},
                       [this](const moxa::JSONNode& row, const std::string& table) {
                         return CheckRandomTable(row, table, meta::Str(row, "SKU"));
                       });
}

std::pair<moxa::JSONNode, std::string> ShopMenu::CheckRandomTable(const moxa::JSONNode& row,
                                                                  const std::string& TableName,
                                                                  const std::string& SKU) {
  // Only the first payload entry can name a random table. Without one, the row and its table name
  // go back unchanged.
  if (!row.is_object() || !row.contains("Payload") || !row["Payload"].is_array() || row["Payload"].empty() ||
      !row["Payload"][0].is_object() || !row["Payload"][0].contains("Table"))
    return {row, TableName};
  std::string table = meta::Str(row["Payload"][0], "Table");
  moxa::JSONNode rows = GameData::GetTableAll(table);
  if (!rows.is_array() || rows.empty()) {
    engine::Log::Errorf("<Shop> {} {}: the random table \"{}\" has no rows", TableName, SKU, table);
    return {row, TableName};
  }
  int count = static_cast<int>(rows.size());
  // Outside the general table this draw is used as it is, so rebuilding the list can show a
  // different row.
  int index = engine::Random::Range(0, count);
  if (TableName == meta::kGeneralTable) {
    std::string key = SKU + meta::kFixedIndexSuffix;
    auto at = gamedata::TryParseDate(GameData::GetProfile<std::string>(meta::kGeneralRefreshAt))
                  .value_or(gamedata::ZeroDate());
    // A refresh time before today's start stores a new draw; otherwise the stored index keeps the
    // offer steady. Yesterday 23:00 draws again, today 08:00 does not, and an unreadable time
    // counts as long past. The refresh time is not written here, so until it changes each call
    // draws anew.
    if (at < meta::StartOfDay(meta::Now()))
      GameData::SetProfile(key, static_cast<std::int64_t>(index));
    else
      index = GameData::GetProfile<int>(key);
    // A stored index past a table that shrank since falls back to the first row.
    if (index < 0 || index >= count) index = 0;
  }
  return {rows[static_cast<std::size_t>(index)], table};
}

// ---- the table shop ----

engine::Ref<Shop>& Shop::Instance() {
  static engine::Ref<Shop> instance;
  return instance;
}

void Shop::Awake() {
  Instance() = engine::Ref<Shop>(this);
  Global::DestroyGameObjectWithTag("Lobby", gameObject()->name);
}

void Shop::Start() {
  if (auto* c = ShopListContainerLayer.Get()) TransformEx::Clear(c->transform());
  // The same mark that BuySuccessed writes after the first successful purchase; once it exists,
  // the banner and its reward list are skipped.
  bool bought = GameData::GetProfile<std::optional<std::string>>(meta::kAccountFirstBuy).has_value();
  if (auto* banner = AccountShopFirstBuy.Get()) banner->SetActive(!bought);
  if (bought) return;
  auto* layer = AccountShopFirstBuyContainerLayer.Get();
  if (layer) TransformEx::Clear(layer->transform());
  auto config = GameData::GetConfig(meta::kAccountFirstBuy);
  auto parsed = config ? gamedata::ParseJson(*config, {GameData::kConfigTable, meta::kAccountFirstBuy}) : std::nullopt;
  if (!parsed || !parsed->is_array()) return;
  for (const auto& e : *parsed) {
    moxa::JSONNode entry = moxa::JSONNode::object();
    if (std::string c = meta::Str(e, "Currency"); !c.empty()) entry["Currency"] = c;
    if (std::string i = meta::Str(e, "Item"); !i.empty()) entry["Item"] = i;
    // Amounts may be numbers or text in the config: Str turns both into text first, so 2.5 and
    // "2.5" give the same value. An unreadable amount becomes 0.
    entry["Amount"] = gamedata::TryParseDecimal(meta::Str(e, "Amount")).value_or(0);
    ShowRewardObj::Create(ShowRewardObj.Get(), layer, entry);
  }
}

int Shop::BuildList(const std::string& TableName, const moxa::JSONNode& rows, engine::GameObject* ContentLayer) {
  // Without a random-row hook the rows are shown as the table has them, here with a mid template
  // as well.
  return BuildShopList(TableName, rows, ContentLayer,
                       {ShopBtnLarge.Get(), ShopBtnMid.Get(), ShopBtnSmall.Get(), ShopGroupBar.Get()}, nullptr);
}

void Shop::_BtnShop(const std::string& TabName) {
  Global::ButtonClick();
  // An empty name keeps the current tab, which makes this the reload call after a purchase as
  // well.
  if (!TabName.empty()) CurrentTabName = TabName;
  if (auto* c = ShopListContainerLayer.Get()) TransformEx::Clear(c->transform());
  auto* list = Global::LoadPrefab(ShopListPrefab.Get(), ShopListContainerLayer.Get());
  ShopListObj = engine::Ref<engine::GameObject>(list);
  if (auto* l = list ? list->GetComponent<ShopList>() : nullptr) {
    // GetList reads its rows by TableName, so the name has to be set first.
    l->TableName = CurrentTabName;
    l->GetList();
  }
}

void Shop::_BtnCloseMe() {
  Global::ButtonClose();
  // The lobby tab gets the first chance to close the screen; the object is destroyed here only
  // when that returns false.
  if (!Lobby::CloseThroughTab(&Lobby::UITabShopMenu, gameObject())) Global::DestroyMe(gameObject());
}

void ShopList::GetList() {
  if (auto* c = ContentLayer.Get()) TransformEx::Clear(c->transform());
  // The card templates belong to the Shop instance, so without one the list stays empty.
  if (auto* shop = Shop::Instance().Get())
    shop->BuildList(TableName, GameData::GetTableAll(TableName), ContentLayer.Get());
  // Done after the rebuild, so the new list opens at its top, where the vertical position is 1.
  if (auto* s = scrollRect.Get()) s->SetNormalizedPosition({0, 1});
}

void ShopList::DestroyMe() { engine::Destroy(gameObject()); }
