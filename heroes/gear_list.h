#pragma once
// The gear tab: weapons by battle slot (each slot's two classes side by side: Sword and Axe,
// Gun and Spear, Bow and Staff) and helmets, armors and accessories one kind at a time; the
// selected piece equipped or raised with spare copies ("tbl_gear_lvup" up to "GearMaxLevel").
// Equipping clears "USE" on every owned instance of the kind ("TYPE"; weapons of both classes
// of the pair) and, for a weapon, moves the heroes: the in-use hero of the weapon's class takes
// the slot. Each change is announced to the battle script as ingame_change("main").
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "gamedata/enums.h"
#include "heroes/copy_slider_row.h"
#include "heroes/purchase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::ui {
class Image;
class ScrollRect;
class Text;
class Toggle;
class ToggleGroup;
}  // namespace engine::ui

enum class GearType : std::int32_t { None = 0, Weapon = 1, Helmet = 2, Armor = 3, Accessory = 4 };
std::string_view Name(GearType type);

class GearList : public engine::Component {
  ENGINE_COMPONENT(GearList)
 public:
  static constexpr const char* kWeaponType = "weapon";
  static constexpr const char* kWeaponTable = "tbl_weapon_base";
  static constexpr const char* kNames = "loca_gear_name";
  static constexpr float kLayoutDelay = 0.3f;
  static CopyToken Rule() { return CopyToken("tbl_gear_lvup", "LV", "GearMaxLevel"); }
  // The battle slot of a weapon class: 1 Sword/Axe, 2 Gun/Spear, 3 Bow/Staff; 0 for none.
  static int SlotOf(HeroType type);

  static inline engine::Ref<GearList> Instance;
  static inline std::string CurrentSelectedId;

  HeroType ShowThreeWeaponTypeFilter = HeroType::None;
  GearType ShowGearTypeFilter = GearType::None;
  bool isOneColType = false;
  std::string CurrentSelectedWeaponType;
  engine::Ref<engine::GameObject> UsedObj;

  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::GameObject> OneCol, TwoCol, TwoColLeftContent, TwoColRightContent, TitleOneBar, TitleTwoBar;
  engine::Ref<engine::ui::Image> TitleOneIcon, TitleTwoLeftIcon, TitleTwoRightIcon, Portrait;
  engine::Ref<engine::GameObject> BtnUse, BtnUpgrade, BtnBuyNow;
  engine::Ref<engine::ui::Text> NameTxt, LvTxt, Title1, Title2, Value1, Value2;
  engine::Ref<engine::GameObject> GearListObj, GearListObjContentLayer;
  engine::Ref<engine::ui::ToggleGroup> uIToggleGroup;
  engine::Ref<engine::ui::Toggle> Btn_Sword, Btn_Gun, Btn_Bow, Btn_Helmet, Btn_Armor, Btn_Accessory;

  void _BtnType_Sword() { ShowWeapons(HeroType::Sword); }
  void _BtnType_Gun() { ShowWeapons(HeroType::Gun); }
  void _BtnType_Bow() { ShowWeapons(HeroType::Bow); }
  void _BtnType_Helmet() { ShowGear(GearType::Helmet); }
  void _BtnType_Armor() { ShowGear(GearType::Armor); }
  void _BtnType_Accessory() { ShowGear(GearType::Accessory); }
  // The kind toggles: turning one on runs its kind button.
  void _ToggleSword(bool on) {
    if (on) _BtnType_Sword();
  }
  void _ToggleGun(bool on) {
    if (on) _BtnType_Gun();
  }
  void _ToggleBow(bool on) {
    if (on) _BtnType_Bow();
  }
  void _ToggleHelmet(bool on) {
    if (on) _BtnType_Helmet();
  }
  void _ToggleArmor(bool on) {
    if (on) _BtnType_Armor();
  }
  void _ToggleAccessory(bool on) {
    if (on) _BtnType_Accessory();
  }
  void ShowType(HeroType type);
  void ShowType(GearType type);
  void ShowCol(int columns);
  void GearListInit();
  void SendDataJsonToLayer(std::string_view table, std::string_view column, engine::GameObject* parent,
                           std::string_view value, int columns);
  void SelectClick(const std::string& id);
  void ClearUsed();
  void UpdateHeroPos(const std::string& id);
  void _BtnUse();
  void _BtnUpgrade();
  void _BtnBuyNow();
  void _BtnCloseMe();

  // The kind of the pieces shown: "weapon", "helmet", "armor" or "accessory".
  std::string ShownKind() const;

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  void ShowWeapons(HeroType type) {
    CurrentSelectedId.clear();
    isOneColType = false;
    ShowType(type);
  }
  void ShowGear(GearType type) {
    CurrentSelectedId.clear();
    isOneColType = true;
    ShowType(type);
  }
  engine::ui::Toggle* Requested(int weaponSlot, int gearKind) const;
};

// The rows of one column.
class ObjCreate : public engine::Component {
  ENGINE_COMPONENT(ObjCreate)
 public:
  engine::Ref<engine::GameObject> objPrefab;
  moxa::JSONNode DataJson;
  int ColAmount = 1;
  bool Used = false;

  void Init();

 protected:
  bool WantsUpdate() const override { return false; }
};

class GearListObj : public engine::Component, public CopySliderRow {
  ENGINE_COMPONENT(GearListObj)
 public:
  bool Owned = false;

  void Init();
  void _ToggleClick();
  void _BtnClick();
  void _ToggleChanged(bool on) {
    if (on) _BtnClick();
  }

 protected:
  void Start() override {
    if (!initialized_) Init();
  }
  bool WantsUpdate() const override { return false; }

 private:
  bool initialized_ = false;
};
