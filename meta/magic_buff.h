#pragma once
// The magic popup: five timed stat buffs (magic_101 .. magic_105), one MagicItem row each.
// The first four run 30 minutes after a rewarded advert; the fifth starts by itself when the
// other four run. Every activation counts in "QTY", which is spent on levels. The buffs'
// effect is the rule scripts' (ingame_change); the popup only stores the state.
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "meta/rewarded_ad_flow.h"

#include <cstdint>
#include <string>

class Magic : public engine::Component {
  ENGINE_COMPONENT(Magic)
 public:
  static inline engine::Ref<Magic> Instance;

  Magic() = default;
  Magic(const Magic& o) : Component(o), Magic105(o.Magic105) {}

  engine::Ref<engine::GameObject> Magic105;
  std::string tmp;
  bool IsQtyUpgradeable = false;
  bool IsChanged = false;

  // Renews what the advert-free item renews, then starts magic_105 once the other four run.
  void Check105();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override { Instance = this; }
};

class MagicItem : public engine::Component {
  ENGINE_COMPONENT(MagicItem)
 public:
  static constexpr const char* kBaseTable = "tbl_magic_base";
  static constexpr const char* kLevelTable = "tbl_magic_lvup";
  static constexpr const char* kMaxLevel = "MagicMaxLevel";
  static constexpr const char* kBonus = "magic_105";
  static constexpr const char* kQuest = "quest_1007";
  static constexpr int kCountdownFrames = 10;

  MagicItem() = default;
  MagicItem(const MagicItem& o)
      : Component(o),
        ItemName(o.ItemName),
        MagicName(o.MagicName),
        MagicValue(o.MagicValue),
        Expire(o.Expire),
        LvTxt(o.LvTxt),
        QtyTxt(o.QtyTxt),
        slider(o.slider),
        QtyUpArrow(o.QtyUpArrow),
        Enabling(o.Enabling),
        ActivateBtn(o.ActivateBtn),
        UpgradeBtn(o.UpgradeBtn),
        Icon(o.Icon) {}

  std::string ItemName;
  engine::Ref<engine::ui::Text> MagicName;
  engine::Ref<engine::ui::Text> MagicValue;
  engine::Ref<engine::ui::Text> Expire;
  engine::Ref<engine::ui::Text> LvTxt;
  engine::Ref<engine::ui::Text> QtyTxt;
  engine::Ref<engine::ui::Slider> slider;
  engine::Ref<engine::GameObject> QtyUpArrow;
  engine::Ref<engine::GameObject> Enabling;
  engine::Ref<engine::GameObject> ActivateBtn;
  engine::Ref<engine::GameObject> UpgradeBtn;
  engine::Ref<engine::ui::Image> Icon;
  std::int32_t LV = 1;
  std::int32_t QTY = 0;
  std::int32_t Value = 0;
  std::string Identifier;
  bool IsEnabling = false;
  bool IsQtyUpgradeable = false;
  std::string tmp;

  void Init();
  void UpdateAdCountdown();
  void _BtnAdClick();
  void _BtnUpgradeClick();
  void CompleteMethod(bool completed);

 protected:
  void Start() override;
  void Update() override;

 private:
  meta::RewardedAdFlow flow_;
};
