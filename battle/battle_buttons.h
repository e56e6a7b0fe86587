#pragma once
// The stage battle's button panel: the focused hero's portrait and hero-change button, one row
// of skill buttons per hero position (shown through tabs), the guardian attack button and the
// auto-attack switch. The battle script fills the skill lists (HeroSkillId1..3, keys 1..4),
// starts a skill's cooldown by entering its seconds in SkillCd, and charges the guardian
// through GameStart.GuardianAttackPowerTotal; the buttons call its globals when pressed. The
// lists are the script's own tables, so the script and the panel share one copy.
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/object.h"
#include "engine/tween/tween.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace engine {
class GameObject;
namespace ui {
class UIView;
class Image;
class Text;
class Toggle;
}  // namespace ui
}  // namespace engine

// The cooldown display the three kinds of button share: a radial mask and a seconds text.
struct CooldownDisplay {
  engine::Ref<engine::ui::Image> CdMask;
  engine::Ref<engine::ui::Text> Cd;
  float CdLeft = 0, CdMax = 0, fillAmount = 0;
  bool isCounting = false;
  engine::Tween CdMaskTween;

  // A copy takes the mask and the text, not the count.
  void CopyRefs(const CooldownDisplay& o) {
    CdMask = o.CdMask;
    Cd = o.Cd;
  }
  void Clear();
  void ShowMask(bool on);
  // A linear count from `seconds` to 0, the mask and the text following; `done` at the end.
  // A step whose mask or text is gone kills the count.
  void Count(engine::Object* owner, float seconds, std::function<void()> done);
};

class SkillBtn : public engine::Component, public CooldownDisplay {
  ENGINE_COMPONENT(SkillBtn)
 public:
  static constexpr float kPollDelay = 1;
  static constexpr float kPollInterval = 0.1f;
  static constexpr float kClickPoll = 0.1f;

  engine::Ref<engine::ui::Image> Icon;
  engine::Ref<engine::GameObject> Bg4;
  std::string SkillId;
  int SkillOrder = 1;
  engine::Ref<engine::GameObject> SkillBtnObject;

  SkillBtn() = default;
  SkillBtn(const SkillBtn& o);
  void Init();
  void Poll();
  void EndCooldown();
  void _BtnSkillClick();
};

class ChangeHeroBtn : public engine::Component, public CooldownDisplay {
  ENGINE_COMPONENT(ChangeHeroBtn)
 public:
  static constexpr float kCooldown = 5;
  static inline engine::Ref<ChangeHeroBtn> Instance;

  ChangeHeroBtn() = default;
  ChangeHeroBtn(const ChangeHeroBtn& o);
  void Init();
  void UpdateCd();
  void _BtnClick();

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;
};

class GuardianAttackBtn : public engine::Component, public CooldownDisplay {
  ENGINE_COMPONENT(GuardianAttackBtn)
 public:
  static constexpr int kRefreshFrames = 60;
  static constexpr float kFillTime = 1;
  static constexpr float kFullCharge = 100;
  static inline engine::Ref<GuardianAttackBtn> Instance;

  engine::Ref<engine::GameObject> GuardianAttackBtnObject;

  GuardianAttackBtn() = default;
  GuardianAttackBtn(const GuardianAttackBtn& o);
  void Init();
  void Refresh();
  void _BtnClick();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
};

class AutoAttackControl : public engine::Component {
  ENGINE_COMPONENT(AutoAttackControl)
 public:
  static constexpr const char* kScriptGlobal = "AutoAttackControl";
  static constexpr const char* kProfileKey = "IsAutoAttack";
  static inline engine::Ref<AutoAttackControl> Instance;

  engine::Ref<engine::GameObject> AutoAttackUsed;
  engine::Ref<engine::GameObject> GuardianAttackBtn;
  engine::Ref<engine::GameObject> SkillBtn;  // template
  engine::Ref<engine::ui::Image> CurrentHeroIcon;
  engine::Ref<engine::ui::UIView> CurrentHeroIconUIAnimator;
  engine::Ref<engine::ui::Toggle> SkillBtnTab1, SkillBtnTab2, SkillBtnTab3;
  std::map<int, engine::Ref<engine::ui::Toggle>> AllSkillBtnTab;
  engine::Ref<engine::GameObject> SkillBtnLayer1, SkillBtnLayer2, SkillBtnLayer3;
  lua::Table HeroSkillId1, HeroSkillId2, HeroSkillId3;  // skill order -> skill id
  lua::Table SkillCd;                                   // skill id -> cooldown seconds
  bool IsAutoAttack = false;
  int CurrentHeroPos = 1;
  std::map<int, lua::Table> AllHeroSkillId;
  std::map<int, engine::Ref<engine::GameObject>> AllSkillBtnLayer;

  AutoAttackControl() = default;
  AutoAttackControl(const AutoAttackControl& o);
  void BuildSkillBtn();
  void ChangeHero(int Pos);
  void _AutoAttack();
  void CheckGuardianExist();
  // The sprite of the first owned hero at the position; empty for none.
  static std::string HeroSprite(int pos);
  // The seconds the script entered for the skill, when it did.
  std::optional<float> Cooldown(const std::string& skillId) const;
  void EndCooldown(const std::string& skillId) const;

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void ChangePortrait(int pos);
};
