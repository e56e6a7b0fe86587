#pragma once
// The free-gift popup: the gifts of "tbl_freegift_base", each taken up to "Max" times per UTC
// day with a cool-down of "CD" minutes after each taking; a gift with "PlayAd" "yes" asks for
// a rewarded video unless the account owns "shopitem_remove_ad". At each UTC midnight every
// gift starts again. State lives on the account item "freegift".
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "meta/rewarded_ad_flow.h"

#include <cstdint>
#include <string>

class FreeGift : public engine::Component {
  ENGINE_COMPONENT(FreeGift)
 public:
  static inline engine::Ref<FreeGift> Instance;
  static constexpr const char* kTable = "tbl_freegift_base";
  static constexpr const char* kState = "freegift";
  static constexpr const char* kResetDate = "FreeGiftCollectedDate";
  static constexpr const char* kNextOpenSuffix = "_NextOpen";
  static constexpr const char* kResetNextOpen = "2000-1-1 0:0:0";

  FreeGift() = default;
  FreeGift(const FreeGift& o)
      : Component(o), ContentLayer(o.ContentLayer), FreeGiftIconPrefab(o.FreeGiftIconPrefab), TimeText(o.TimeText) {}

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> FreeGiftIconPrefab;
  engine::Ref<engine::ui::Text> TimeText;
  bool Existing = false;
  engine::Ref<engine::GameObject> obj;
  std::int32_t Days = 3;
  std::string PayloadStr;
  std::int32_t TotalClaimed = 0;

  // True while the day of the last reset runs (TimeText counts down to its end); once it is
  // over, resets and rebuilds at once and gives false.
  bool HasCd();
  void Init();
  void Reset();
  void _CheckTime();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override { Instance = this; }
  void Start() override;
};

class FreeGiftItem : public engine::Component {
  ENGINE_COMPONENT(FreeGiftItem)
 public:
  static constexpr const char* kRemoveAd = "shopitem_remove_ad";
  static constexpr const char* kQuest = "quest_1007";

  FreeGiftItem() = default;
  FreeGiftItem(const FreeGiftItem& o)
      : Component(o),
        Icon(o.Icon),
        AmountTxt(o.AmountTxt),
        TotalTxt(o.TotalTxt),
        CDTxt(o.CDTxt),
        Locked(o.Locked),
        Countdown(o.Countdown),
        AdIcon(o.AdIcon) {}

  std::string Id;
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::ui::Text> AmountTxt;
  engine::Ref<engine::ui::Text> TotalTxt;
  engine::Ref<engine::ui::Text> CDTxt;
  engine::Ref<engine::GameObject> Locked;
  engine::Ref<engine::GameObject> Countdown;
  engine::Ref<engine::GameObject> AdIcon;
  std::int32_t CurrentClicked = 0;
  std::string LastClickDate;
  std::string IdDate;
  std::int32_t CD = 0;
  std::int32_t Max = 0;
  std::string PlayAd;
  std::string ItemType;
  std::string Content;
  std::int32_t Amount = 1;

  void Init();
  bool HasCd();
  void _CheckTime();
  void _BtnClick();
  void CompleteMethod(bool completed);
  bool WantsUpdate() const override { return false; }

 private:
  std::string Tag() const;
  // Whether the gift can be taken now, judged on the stored state.
  bool Available() const;
  meta::RewardedAdFlow flow_;
};
