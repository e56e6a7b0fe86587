#pragma once
// The elemental dungeons' two screens: the elemental selection (ElementalSelection: the three
// ticket counts, one button per element) and the elemental team screen (TeamSelection: the
// dungeon's own team of three heroes, three weapons, a guardian and a tower, filled by hand
// from a candidate list of TeamSelectionObj rows or automatically, and the battle start).
// Each elemental dungeon's team is the owned item named after its mode, which the battle
// script reads.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "gamedata/enums.h"

#include <string>
#include <vector>

namespace engine::ui {
class Button;
class Image;
class ScrollRect;
class Text;
}  // namespace engine::ui

enum class SelectionType : std::int32_t {
  None = 0,
  Hero1 = 1,
  Hero2 = 2,
  Hero3 = 3,
  Weapon1 = 4,
  Weapon2 = 5,
  Weapon3 = 6,
  Guardian = 7,
  Tower = 8,
};

class ElementalSelection : public engine::Component {
  ENGINE_COMPONENT(ElementalSelection)
 public:
  static constexpr float kFirstRefresh = 0.001f;
  static constexpr float kRefreshInterval = 0.5f;
  static inline engine::Ref<ElementalSelection> Instance;

  engine::Ref<engine::ui::Button> BtnElementFire, BtnElementWater, BtnElementWind;
  engine::Ref<engine::ui::Text> TokenDungeonTicketElementalFireTxt, TokenDungeonTicketElementalWaterTxt,
      TokenDungeonTicketElementalWindTxt;
  engine::Ref<engine::GameObject> TeamSelectionPrefab;
  GameMode gameMode = GameMode::Normal;
  std::string tokenString;
  std::int64_t TotalToken = 0;

  // The ticket counts; an element's button follows whether it has tickets.
  void Init();
  void _BtnClickFire() { Choose(GameMode::dungeon_element_fire); }
  void _BtnClickWater() { Choose(GameMode::dungeon_element_water); }
  void _BtnClickWind() { Choose(GameMode::dungeon_element_wind); }
  void _BtnCloseMe();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  void Choose(GameMode mode);
  engine::TimerId refresh_ = 0;
};

class TeamSelection : public engine::Component {
  ENGINE_COMPONENT(TeamSelection)
 public:
  static constexpr const char* kNoHeroLog = "===沒有符合條件的英雄";
  static constexpr const char* kEmptyLoadType = "錯誤！ LoadType 不可為空！";
  static constexpr const char* kMaxLevel = "MaxLevel";
  static constexpr float kLoadingSeconds = 1;
  static constexpr float kCloseDelay = 1;  // real seconds
  static constexpr float kFocusSpeed = 10;
  static inline engine::Ref<TeamSelection> Instance;

  engine::Ref<engine::GameObject> DungeonLevelPrefab, SelectionLayer, SelectionContentLayer, TeamSelectionObjPrefab;
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::ui::Text> Title, TowerLv;
  engine::Ref<engine::ui::Image> SameGuardianElementalImg, SameHeroElementalImg, GuardianImg, GuardianElementalImg,
      TowerImg;
  std::vector<engine::Ref<engine::ui::Image>> HeroIconPos, HeroElementalIcon, WeaponIcon;
  std::vector<engine::Ref<engine::ui::Text>> HeroRairty, HeroLv, WeaponRairty, WeaponLv;
  std::string Rarity, Lv, Id, GearName, Identifier, CurrentElementalType;
  int CurrentHeroPos = 0, CurrentWeaponPos = 0;
  SelectionType CurrentSelection = SelectionType::None;
  std::string LoadType, WeaponType, DungeonName;
  moxa::JSONNode Json;

  // The element word of an elemental mode ("fire", "water", "wind"); "" for another.
  static std::string ElementWord(GameMode mode);
  // The two weapon classes of slot 1..3.
  static std::vector<std::string> SlotClasses(int slot);

  void Init();
  void FillMissingSlots();
  void _BtnHero(int Pos);
  void _BtnWeapon(int Pos);
  void _BtnGuardian();
  void _BtnTower();
  void ShowSelectionLayer();
  void _BtnCloseSelectionLayer();
  void _BtnAutoEqu();
  void _BtnStart();
  void _BtnCloseMe();
  // A candidate chosen for the current selection.
  void Use(const std::string& id);
  // The elemental team item's property; "" when unset.
  std::string TeamValue(std::string_view key) const;
  void SetTeamValue(const std::string& key, std::string_view value);

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  void AddCandidates(const moxa::JSONNode& owned, const char* table, const std::vector<std::string>& classes);
};

class TeamSelectionObj : public engine::Component {
  ENGINE_COMPONENT(TeamSelectionObj)
 public:
  engine::Ref<engine::GameObject> Use, UseBtn;
  engine::Ref<engine::ui::Text> Lv, Rarity;
  engine::Ref<engine::ui::Image> Icon, Elemental;
  moxa::JSONNode Json;
  std::string Id, Identifier, USE, POS, DungeonName, PosName;

  void _BtnToggleOn();
  void _BtnToggleOff();
  void _ToggleChanged(bool on) { on ? _BtnToggleOn() : _BtnToggleOff(); }
  void _BtnUse();

 protected:
  void Start() override;
  bool WantsUpdate() const override { return false; }
};
