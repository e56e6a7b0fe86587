#pragma once
// The hero list: every hero of "tbl_hero_base" of one weapon class, rarest last, the owned
// ones and the one in use marked, and for the selected hero three changes: use it (one hero
// in use per class), raise its level with its elemental currency, raise its skill with spare
// copies. Each change is announced to the battle script as ingame_change("main").
//
// A row (HeroListObj) is a toggle of the rows' group; tapping it selects its hero. Free
// grants (_BtnHeroBuyNow) exist only in the development editor: elsewhere the button is
// destroyed when the screen starts and the handler refuses.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "gamedata/enums.h"
#include "heroes/purchase.h"

#include <cstdint>
#include <string>

namespace engine::ui {
class Image;
class ScrollRect;
class Slider;
class Text;
class Toggle;
}  // namespace engine::ui

class HeroList : public engine::Component {
  ENGINE_COMPONENT(HeroList)
 public:
  static constexpr const char* kLevelTable = "tbl_hero_lvup";
  static constexpr const char* kSkillTable = "tbl_skill_base";
  static constexpr const char* kSkillTexts = "loca_skill_description";
  static constexpr const char* kMaxLevelKey = "HeroMaxLevel";
  static constexpr const char* kUpgradeTokenColumn = "upgrade_token";
  static constexpr const char* kUpgradedText = "upgrade_succeeded";
  static constexpr float kClassToggleDelay = 0.001f;
  static constexpr float kRebuildDelay = 0.01f;

  static inline engine::Ref<HeroList> Instance;
  static inline std::string CurrentSelectedId;

  HeroType ShowheroTypeFilter = HeroType::None;
  std::int64_t CurrentTokenTotal = 0;
  std::int64_t RequiredToken = 0;
  std::string UpgradeToken;

  // ---- set in the scene ----
  engine::Ref<engine::ui::ScrollRect> scrollRect;
  engine::Ref<engine::GameObject> BtnUse, BtnUpgrade, BtnUpgradeRequiredToken, BtnHeroBuyNow;
  engine::Ref<engine::ui::Text> TokenTotalFireTxt, TokenTotalWaterTxt, TokenTotalWindTxt, UpgradeTokenRequiredTxt,
      HeroName, HeroLv, Rairty, Title1, Title2, Value1, Value2, QtyCount, QtyLv, SkillDesc;
  engine::Ref<engine::ui::Image> UpgradeTokenImg, SkillIcon, HeroPortrait;
  engine::Ref<engine::GameObject> QtySliderLayer, QtyUpArrow;
  engine::Ref<engine::ui::Slider> QtySlider;
  engine::Ref<engine::GameObject> HeroListObj, HeroListObjContentLayer;  // the row template and its parent
  engine::Ref<engine::ui::Toggle> Btn_Sword, Btn_Axe, Btn_Gun, Btn_Spear, Btn_Bow, Btn_Staff;

  void _BtnHeroType_Sword() { ShowClass(HeroType::Sword); }
  void _BtnHeroType_Axe() { ShowClass(HeroType::Axe); }
  void _BtnHeroType_Gun() { ShowClass(HeroType::Gun); }
  void _BtnHeroType_Spear() { ShowClass(HeroType::Spear); }
  void _BtnHeroType_Bow() { ShowClass(HeroType::Bow); }
  void _BtnHeroType_Staff() { ShowClass(HeroType::Staff); }
  void _BtnHeroType_All() { ShowClass(HeroType::All); }
  // The class toggles: turning one on runs its class button.
  void _ToggleSword(bool on) { ToggleClass(HeroType::Sword, on); }
  void _ToggleAxe(bool on) { ToggleClass(HeroType::Axe, on); }
  void _ToggleGun(bool on) { ToggleClass(HeroType::Gun, on); }
  void _ToggleSpear(bool on) { ToggleClass(HeroType::Spear, on); }
  void _ToggleBow(bool on) { ToggleClass(HeroType::Bow, on); }
  void _ToggleStaff(bool on) { ToggleClass(HeroType::Staff, on); }
  void ShowHeroType(HeroType type);
  void HeroListInit();
  void HeroSelectClick(const std::string& heroId);
  void UpdateTokenValue();
  void _BtnHeroUse();
  void _BtnHeroUpgrade();
  void _BtnSkillUpgrade();
  void _BtnHeroBuyNow();
  void _BtnCloseMe();

  engine::ui::Toggle* ClassToggle(HeroType type) const;
  // The skill rule of the rows of the list last built.
  const CopyToken& SkillRule() const { return skill_; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }

 private:
  void ToggleClass(HeroType type, bool on) {
    if (on) ShowClass(type);
  }
  void ShowClass(HeroType type) {
    CurrentSelectedId.clear();
    ShowHeroType(type);
  }
  // The selected hero's owned identifier; empty when it is not owned.
  std::string SelectedIdentifier() const;

  CopyToken skill_ = CopyToken::HeroSkill();
};

class HeroListObj : public engine::Component {
  ENGINE_COMPONENT(HeroListObj)
 public:
  moxa::JSONNode Json;
  std::string HeroId;
  engine::Ref<engine::GameObject> Use, Locked, QtyUpArrow;
  engine::Ref<engine::ui::Text> Name, Rarity;
  engine::Ref<engine::ui::Image> Icon, JobIcon;
  engine::Ref<engine::ui::Toggle> uIButton;

  void Init();
  // Selects the row as a tap would.
  void _ToggleClick();
  void _BtnClick();
  void _ToggleChanged(bool on) {
    if (on) _BtnClick();
  }

 protected:
  // A row the list made is filled already; one made otherwise fills itself now.
  void Start() override {
    if (!initialized_) Init();
  }
  bool WantsUpdate() const override { return false; }

 private:
  bool initialized_ = false;
};
