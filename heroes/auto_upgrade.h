#pragma once
// The automatic upgrade: every copy-token upgrade the account can afford, applied at once and
// without asking when the screen starts (hero skills, towers, weapons, helmets, armors,
// accessories, fairies), at most 100 levels per item per run. Each item raised is listed with
// its old and new level; when none could rise the nothing-to-upgrade panel shows.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"

#include <array>
#include <string>

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

class AutoUpgrade : public engine::Component {
  ENGINE_COMPONENT(AutoUpgrade)
 public:
  static constexpr int kMaxStepsPerItem = 100;
  static constexpr std::size_t kKinds = 7;
  static constexpr std::array<const char*, kKinds> TrailType = {"hero",  "tower",     "weapon", "helmet",
                                                                "armor", "accessory", "fairy"};
  static constexpr std::array<const char*, kKinds> TableName = {
      "tbl_hero_base",  "tbl_tower_base",     "tbl_weapon_base", "tbl_helmet_base",
      "tbl_armor_base", "tbl_accessory_base", "tbl_fairy_base"};
  static constexpr std::array<const char*, kKinds> TableLvUp = {"tbl_hero_skillup", "tbl_tower_lvup", "tbl_gear_lvup",
                                                                "tbl_gear_lvup",    "tbl_gear_lvup",  "tbl_gear_lvup",
                                                                "tbl_fairy_lvup"};
  static constexpr std::array<const char*, kKinds> MaxLevel = {"HeroSkillMaxLevel", "TowerMaxLevel", "GearMaxLevel",
                                                               "GearMaxLevel",      "GearMaxLevel",  "GearMaxLevel",
                                                               "FairyMaxLevel"};

  engine::Ref<engine::GameObject> AutoUpgradeObj, ContentLayer, NoUpgradeFound, CloseBtn;
  int MaxLv = 0;
  std::string LvStr, NewLvStr;
  int NewLv = 0, NewQty = 0, TotalUpgradeRequired = 0, TotalUpgrade = 0;

  // The whole run.
  void Init();
  void _BtnCloseMe();

 protected:
  void Start() override { Init(); }
  bool WantsUpdate() const override { return false; }
};

class AutoUpgradeObj : public engine::Component {
  ENGINE_COMPONENT(AutoUpgradeObj)
 public:
  moxa::JSONNode Json;  // "id", "identifier", "lv_desc", "type", "rarity"
  engine::Ref<engine::ui::Text> Rarity, Desc;
  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::GameObject> HeroSkillTxt;
  int summonType = 0;

  void Init();

 protected:
  bool WantsUpdate() const override { return false; }
};
