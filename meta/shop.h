#pragma once
// The shop's cards and the two screens that list them: the tabbed menu ShopMenu (its tabs in
// meta/shop_tabs.h) and the table shop Shop. A card (ShopBtn) is one row of a Lua shop table:
// it shows the offer, judges its limits on the SKU's purchase history (meta/shop_rules.h) and
// runs the purchase: preview, debit, grant with its bonuses, the reward page.
#include "core/json.h"
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "meta/shop_rules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace meta {
inline constexpr const char* kShopTexts = "loca_shop";
inline constexpr const char* kGeneralTable = "tbl_shop_general";
inline constexpr const char* kGeneralRefreshAt = "tbl_shop_general_RefreshAt";
inline constexpr const char* kAccountFirstBuy = "AccountShopFirstBuy";
inline constexpr const char* kShopSignal = "Shop";
inline constexpr const char* kReloadSignal = "Reload";
inline constexpr const char* kBuyAtSuffix = "_BuyAt";
inline constexpr const char* kCloseAtSuffix = "_CloseAt";
inline constexpr const char* kFixedIndexSuffix = "_FixedIndex";

// The pixel size of a picture of the archives; nothing when it is missing or no image.
std::optional<std::pair<int, int>> PictureSize(std::string_view name);
// The picture a row names for the current language ("Image"[0][Lang]); "" when none.
std::string RowPicture(const moxa::JSONNode& row);
// Why a row cannot become a card (an unknown currency, a "Payload" that is no list), or "".
std::string RowFault(const moxa::JSONNode& row);
// The row's limits.
Limits RowLimits(const moxa::JSONNode& row);
}  // namespace meta

class ShopBtn;

class ShopPreview : public engine::Component {
  ENGINE_COMPONENT(ShopPreview)
 public:
  ShopPreview() = default;
  ShopPreview(const ShopPreview& o)
      : Component(o),
        ShowRewardObj(o.ShowRewardObj),
        ContentLayer(o.ContentLayer),
        Currency(o.Currency),
        Price(o.Price),
        Title(o.Title),
        Desc(o.Desc),
        DataJson(o.DataJson),
        shopBtn(o.shopBtn) {}
  engine::Ref<engine::GameObject> ShowRewardObj;
  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::ui::Image> Currency;
  engine::Ref<engine::ui::Text> Price, Title, Desc;
  moxa::JSONNode DataJson;
  engine::Ref<ShopBtn> shopBtn;

  void _BtnBuy();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override;
};

class ShopBtn : public engine::Component {
  ENGINE_COMPONENT(ShopBtn)
 public:
  ShopBtn() = default;
  ShopBtn(const ShopBtn& o)
      : Component(o),
        Disabled(o.Disabled),
        Title(o.Title),
        Icon(o.Icon),
        Desc(o.Desc),
        Currency(o.Currency),
        ExtraIconObj(o.ExtraIconObj),
        ExtraIcon(o.ExtraIcon),
        Price(o.Price),
        Countdown(o.Countdown),
        Tips(o.Tips),
        MonthFirstBuy(o.MonthFirstBuy),
        MonthFirstBuyTxt(o.MonthFirstBuyTxt),
        ShopPreview(o.ShopPreview) {}

  // Set in the template.
  engine::Ref<engine::GameObject> Disabled;
  engine::Ref<engine::ui::Text> Title;
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> Desc;
  engine::Ref<engine::ui::Image> Currency;
  engine::Ref<engine::GameObject> ExtraIconObj;
  engine::Ref<engine::ui::Image> ExtraIcon;
  engine::Ref<engine::ui::Text> Price;
  engine::Ref<engine::ui::Text> Countdown;
  engine::Ref<engine::ui::Text> Tips;
  engine::Ref<engine::GameObject> MonthFirstBuy;
  engine::Ref<engine::ui::Text> MonthFirstBuyTxt;
  engine::Ref<engine::GameObject> ShopPreview;

  // Set by the builder before Init.
  std::string TableName;
  moxa::JSONNode Json;

  // The row's values, filled by Init.
  std::string SKU, idx;
  bool DestroyMe = false;
  std::string Group_, Title_, Description_, Tips_;
  moxa::JSONNode ImageJson_;
  std::string Currency_;
  std::int64_t Price_ = 0;
  moxa::JSONNode Payload_;
  std::int64_t Time_Limit_ = 0, Account_Limit_ = 0, Day_Limit_ = 0, Week_Limit_ = 0, Month_Limit_ = 0;
  moxa::JSONNode Monthly_FirstBuy_Bonus_Payload_;
  std::string Show_Extra_Icon_, Monthly_FirstBuy_Bonus_Payload_Txt_;
  std::vector<std::string> BuyAtList;

  void Init();
  void _BtnBuy();
  // The purchase, judged again on the account as it is now.
  void ConfirmPurchase();
  bool WantsUpdate() const override { return false; }

 private:
  meta::Limits limits() const;
  // The SKU's history and close moment as stored now; true when the offer may be bought.
  bool Buyable(meta::BuyHistory* history) const;
  void BuySuccessed(const meta::BuyHistory& history);
};

class ShopGroupBar : public engine::Component {
  ENGINE_COMPONENT(ShopGroupBar)
 public:
  ShopGroupBar() = default;
  ShopGroupBar(const ShopGroupBar& o) : Component(o), Title(o.Title) {}
  engine::Ref<engine::ui::Text> Title;
  bool WantsUpdate() const override { return false; }
};

// The card templates and the build rules both screens share.
struct ShopCardTemplates {
  const engine::GameObject* large = nullptr;
  const engine::GameObject* mid = nullptr;  // null: the menu's two sizes
  const engine::GameObject* small = nullptr;
  const engine::GameObject* groupBar = nullptr;
};
using RandomRowFn =
    std::function<std::pair<moxa::JSONNode, std::string>(const moxa::JSONNode& row, const std::string& table)>;
// Builds the group bars and cards of one table under content; the number of cards made.
int BuildShopList(const std::string& tableName, const moxa::JSONNode& rows, engine::GameObject* content,
                  const ShopCardTemplates& templates, const RandomRowFn& randomRow);

class ShopMenu : public engine::Component {
  ENGINE_COMPONENT(ShopMenu)
 public:
  static engine::Ref<ShopMenu>& Instance();

  ShopMenu() = default;
  ShopMenu(const ShopMenu& o)
      : Component(o),
        shopSale(o.shopSale),
        shopReturned(o.shopReturned),
        shopGeneral(o.shopGeneral),
        shopResource(o.shopResource),
        shopVip(o.shopVip),
        shopSaleBtn(o.shopSaleBtn),
        shopReturnedBtn(o.shopReturnedBtn),
        shopGeneralBtn(o.shopGeneralBtn),
        shopResourceBtn(o.shopResourceBtn),
        shopVipBtn(o.shopVipBtn),
        ShopBtnLarge(o.ShopBtnLarge),
        ShopBtnSmall(o.ShopBtnSmall),
        ShopGroupBar(o.ShopGroupBar) {}

  engine::Ref<engine::Component> shopSale, shopReturned, shopGeneral, shopResource, shopVip;
  engine::Ref<engine::GameObject> shopSaleBtn, shopReturnedBtn, shopGeneralBtn, shopResourceBtn, shopVipBtn;
  engine::Ref<engine::GameObject> ShopBtnLarge, ShopBtnSmall, ShopGroupBar;
  bool isFistLoad = true;

  int BuildList(const std::string& TableName, const moxa::JSONNode& rows, engine::GameObject* ContentLayer);
  std::pair<moxa::JSONNode, std::string> CheckRandomTable(const moxa::JSONNode& row, const std::string& TableName,
                                                          const std::string& SKU);
  void _BtnShopSale();
  void _BtnShopReturned();
  void _BtnShopGeneral();
  void _BtnShopResource();
  void _BtnShopVip();
  void CheckReturned();
  void CheckReturnedAndSale();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  // The shown tab built again, a frame after a purchase ("Shop"/"Reload"): not under the
  // card whose purchase sent it.
  void ReloadShownTab();
  engine::EventToken reloadToken_ = 0;
};

class ShopList : public engine::Component {
  ENGINE_COMPONENT(ShopList)
 public:
  ShopList() = default;
  ShopList(const ShopList& o)
      : Component(o), ContentLayer(o.ContentLayer), scrollRect(o.scrollRect), TableName(o.TableName) {}
  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  std::string TableName;
  void GetList();
  void DestroyMe();
  bool WantsUpdate() const override { return false; }
};

class Shop : public engine::Component {
  ENGINE_COMPONENT(Shop)
 public:
  static engine::Ref<Shop>& Instance();

  Shop() = default;
  Shop(const Shop& o)
      : Component(o),
        ShopListPrefab(o.ShopListPrefab),
        ShopListContainerLayer(o.ShopListContainerLayer),
        AccountShopFirstBuy(o.AccountShopFirstBuy),
        AccountShopFirstBuyContainerLayer(o.AccountShopFirstBuyContainerLayer),
        ShowRewardObj(o.ShowRewardObj),
        ShopBtnLarge(o.ShopBtnLarge),
        ShopBtnMid(o.ShopBtnMid),
        ShopBtnSmall(o.ShopBtnSmall),
        ShopGroupBar(o.ShopGroupBar),
        CurrentTabName(o.CurrentTabName) {}

  engine::Ref<engine::GameObject> ShopListPrefab, ShopListContainerLayer, AccountShopFirstBuy,
      AccountShopFirstBuyContainerLayer, ShowRewardObj, ShopBtnLarge, ShopBtnMid, ShopBtnSmall, ShopGroupBar;
  engine::Ref<engine::GameObject> ShopListObj;
  std::string CurrentTabName;

  int BuildList(const std::string& TableName, const moxa::JSONNode& rows, engine::GameObject* ContentLayer);
  void _BtnShop(const std::string& TabName);
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;
};
