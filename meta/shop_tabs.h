#pragma once
// The tabs of the tabbed shop menu: four lists of one shop table each and the pass page. A
// tab builds its table under ContentLayer with ShopMenu::BuildList; the sale and returned
// tabs check 0.1 s later that something in them can still be bought, the general tab keeps
// its daily random rows and re-rolls them for a rewarded advert.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "gamedata/date.h"
#include "meta/rewarded_ad_flow.h"

#include <optional>
#include <string>

namespace meta {
inline constexpr const char* kAdOpenAt = "tbl_shop_general_AdOpenAt";
inline constexpr const char* kAdOpenCount = "tbl_shop_general_AdOpenCount";
inline constexpr const char* kAdTotalPerDay = "ShopAdTotalPerDay";
inline constexpr const char* kAdCooldown = "ShopAdCooldown";
inline constexpr const char* kAlwaysShowReturnShop = "ShopAlwaysShowReturnShop";
inline constexpr float kSelfCheckDelay = 0.1f;
inline constexpr const char* kPassKey = "BattlePass";
// Clears the content and builds the table there with the registered menu; the card count.
int BuildTab(engine::GameObject* content, const std::string& table);
// Scrolls the scroll view two levels above the content to the top.
void ScrollTabToTop(engine::GameObject* content);
// Whether some card under the content is not covered.
bool AnyBuyableCard(engine::GameObject* content);
}  // namespace meta

#define MOXA_SHOP_TAB(T, TABLE)                                                         \
  T() = default;                                                                        \
  T(const T& o) : Component(o), ContentLayer(o.ContentLayer), TableName(o.TableName) {} \
  static constexpr const char* kTable = TABLE;                                          \
  engine::Ref<engine::GameObject> ContentLayer;                                         \
  std::string TableName = kTable;                                                       \
  bool WantsUpdate() const override { return false; }

class ShopSale : public engine::Component {
  ENGINE_COMPONENT(ShopSale)
 public:
  MOXA_SHOP_TAB(ShopSale, "tbl_shop_sale")
  void GetList();
  void StartInit();
};

class ShopReturned : public engine::Component {
  ENGINE_COMPONENT(ShopReturned)
 public:
  MOXA_SHOP_TAB(ShopReturned, "tbl_shop_returned")
  void GetList();
  void StartInit();
};

class ShopResource : public engine::Component {
  ENGINE_COMPONENT(ShopResource)
 public:
  MOXA_SHOP_TAB(ShopResource, "tbl_shop_resource")
  void GetList();
};

class ShopGeneral : public engine::Component {
  ENGINE_COMPONENT(ShopGeneral)
 public:
  ShopGeneral() = default;
  ShopGeneral(const ShopGeneral& o)
      : Component(o),
        ContentLayer(o.ContentLayer),
        TableName(o.TableName),
        AdBtn(o.AdBtn),
        AdCountdownTxt(o.AdCountdownTxt),
        AdDisabled(o.AdDisabled) {}
  static constexpr const char* kTable = "tbl_shop_general";
  engine::Ref<engine::GameObject> ContentLayer;
  std::string TableName = kTable;
  engine::Ref<engine::GameObject> AdBtn;
  engine::Ref<engine::ui::Text> AdCountdownTxt;
  engine::Ref<engine::GameObject> AdDisabled;
  std::string tmp;

  void GetList();
  void _BtnAdClick();
  void CompleteMethod(bool completed);
  void UpdateAdCountdown();
  void AdCountdownCheck();
  bool AdInFlight() const { return flow_.InFlight(); }

 protected:
  void Update() override;

 private:
  meta::RewardedAdFlow flow_;
};

// The pass page: the 7-day and 30-day offers' descriptions and banners, and the time left.
class ShopVip : public engine::Component {
  ENGINE_COMPONENT(ShopVip)
 public:
  ShopVip() = default;
  ShopVip(const ShopVip& o)
      : Component(o),
        ContentLayer(o.ContentLayer),
        TableName(o.TableName),
        CountdownLayer(o.CountdownLayer),
        Desc(o.Desc),
        CountdownTxt(o.CountdownTxt),
        Banner(o.Banner),
        isLocked(o.isLocked) {}
  static constexpr const char* kTable = "tbl_shop_vip";
  engine::Ref<engine::GameObject> ContentLayer;
  std::string TableName = kTable;
  engine::Ref<engine::GameObject> CountdownLayer;
  engine::Ref<engine::ui::Text> Desc, CountdownTxt;
  engine::Ref<engine::ui::Image> Banner;
  engine::Ref<engine::ui::Text> isLocked;

  void GetList();
  void _Btn7DaysDesc();
  void _Btn30DaysDesc();
  void BattlePassCountDown();
  std::string GetDesc(const std::string& key);
  // The banner picture's asset name.
  std::string GetImage(const std::string& key);
  bool WantsUpdate() const override { return false; }

 private:
  void ShowOffer(const std::string& key);
};

#undef MOXA_SHOP_TAB
