#pragma once
// The hero screen's first tab: what the account has equipped in each of the three battle
// slots (slot 1 Sword and Axe, slot 2 Gun and Spear, slot 3 Bow and Staff), the gear and tower
// in use and the battle's total attack; its slot buttons open the hero, gear and tower tabs on
// that slot, and auto-equip puts on the best of everything owned. Also two small widgets of
// screen templates: StatBar (one trained stat) and Info with InfoPrefab (a text popup).
#include "engine/component.h"
#include "engine/game_object.h"
#include "gamedata/enums.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

class HeroOverview : public engine::Component {
  ENGINE_COMPONENT(HeroOverview)
 public:
  static constexpr const char* kNoTotal = "-";
  static constexpr std::string_view kGearKinds[] = {"helmet", "armor", "accessory"};

  std::vector<engine::Ref<engine::ui::Image>> HeroIconPos, WeaponIcon, GearIcon;
  std::vector<engine::Ref<engine::ui::Text>> HeroRairty, HeroLv, WeaponRairty, WeaponLv, GearRairty, GearLv;
  engine::Ref<engine::ui::Image> TowerIcon;
  engine::Ref<engine::ui::Text> TowerRairty, TowerLv, TotalAllAtkValueTxt;
  engine::Ref<engine::GameObject> AutoUpgrade;  // the automatic upgrade screen
  std::string Rarity, Lv, Id, GearName, Identifier;

  void _BtnHeroClick(int slot);
  void _BtnWeaponClick(int slot);
  void _BtnGearClick(int kind);
  void _BtnTowerClick();
  void _BtnAutoUpgrade();
  void _BtnAutoEqup();
  // Equips the best owned weapon, hero, tower and gear of every slot.
  static void CalcMaxEqu();
  static void UseId(std::string_view type, std::string_view id);
  void Fill();

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override { Fill(); }
};

class StatBar : public engine::Component {
  ENGINE_COMPONENT(StatBar)
 public:
  static constexpr const char* kTrainItem = "train";
  TrainType trainType = TrainType::ATK;
  engine::Ref<engine::ui::Text> TitleText, ValueText;
  int Lv = 0;

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;
};

class Info : public engine::Component {
  ENGINE_COMPONENT(Info)
 public:
  static constexpr const char* kNoKey = "ERROR! No KeyStr!";
  std::string Table = "loca_system";
  std::string KeyStr;
  engine::Ref<engine::GameObject> InfoPrefab;

  void _BtnClickMe();
  bool WantsUpdate() const override { return false; }
};

class InfoPrefab : public engine::Component {
  ENGINE_COMPONENT(InfoPrefab)
 public:
  engine::Ref<engine::ui::Text> Content;
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
};
