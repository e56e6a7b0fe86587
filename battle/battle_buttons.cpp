/*
 * Drives the battle panel's controls, with script tables and calls as the link to the battle
 * script. Awake creates the tables, Start publishes the panel to Lua, and BuildSkillBtn turns the
 * listed ids into buttons. A skill button then polls SkillCd through the panel, counts the entry
 * down and erases it, which frees the button for the next press. The hero button runs a fixed
 * count, while the guardian button shows the charge held by GameStart instead of a time. Skill
 * buttons reach the panel through its static Instance, so a poll does nothing while there is none.
 */
#include "battle/battle_buttons.h"

#include "battle/game_start.h"
#include "core/lua/host.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/view.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"

#include <fmt/format.h>

#include <exception>

namespace {

template <class... A>
void CallScript(const char* function, A&&... args) {
  // A script error ends here as a log line, so the caller's next steps still run, such as the poll
  // that _BtnSkillClick schedules.
  try {
    moxa::Lua::Instance().env.CallPath(function, std::forward<A>(args)...);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<AutoAttackControl> {}: {}", function, e.what());
  }
}

void SetActive(const engine::Ref<engine::GameObject>& obj, bool active) {
  if (obj) obj->SetActive(active);
}

void DestroyChildren(engine::GameObject* parent) {
  if (!parent) return;
  // Runs from the last child to the first because DestroyImmediate shortens the list at once:
  // three children go as 2, 1, 0. BuildSkillBtn fills the same rows right afterwards.
  for (int i = parent->childCount() - 1; i >= 0; --i) engine::DestroyImmediate(parent->GetChild(i));
}

lua::Table NewTable() { return moxa::Lua::Instance().env.NewTable(); }

}  // namespace

// ---- cooldown display ----

void CooldownDisplay::ShowMask(bool on) {
  if (CdMask && CdMask->gameObject()) CdMask->gameObject()->SetActive(on);
}

void CooldownDisplay::Clear() {
  CdMaskTween.Kill();
  ShowMask(false);
  if (Cd) Cd->SetText("");
  CdLeft = CdMax = 0;
  isCounting = false;
}

void CooldownDisplay::Count(engine::Object* owner, float seconds, std::function<void()> done) {
  isCounting = true;
  CdLeft = CdMax = seconds;
  ShowMask(true);
  fillAmount = 1;
  if (CdMask) CdMask->SetFillAmount(1);
  if (Cd) Cd->SetText(fmt::format("{:.1f}", seconds));
  // The previous count must stop first, or two tweens would write the same mask and text.
  CdMaskTween.Kill();
  CdMaskTween = engine::Tweens::Value(owner, seconds, 0, seconds, [this](float v) {
    if (!CdMask || !Cd) {
      CdMaskTween.Kill();
      return;
    }
    CdLeft = v;
    // With a 5 second cooldown, v = 2 gives a fill of 0.4 and the text "2.0". The test avoids
    // dividing by a zero CdMax.
    fillAmount = CdMax > 0 ? v / CdMax : 0;
    CdMask->SetFillAmount(fillAmount);
    Cd->SetText(fmt::format("{:.1f}", v));
  });
  CdMaskTween.SetEase(engine::Ease::Linear).OnComplete(std::move(done));
}

// ---- SkillBtn ----

SkillBtn::SkillBtn(const SkillBtn& o) : Component(o), Icon(o.Icon), Bg4(o.Bg4), SkillBtnObject(o.SkillBtnObject) {
  // SkillId and SkillOrder keep their defaults in a copy; BuildSkillBtn sets them on the new
  // button.
  CopyRefs(o);
}

// Needs SkillId and SkillOrder set beforehand. BuildSkillBtn runs it once per button, since it
// starts the repeating poll.
void SkillBtn::Init() {
  gameObject()->name = SkillId;
  if (Icon) Icon->SetSprite(SkillId);
  Clear();
  SetActive(Bg4, SkillOrder == 4);
  engine::InvokeRepeating(this, kPollDelay, kPollInterval, [this] { Poll(); });
}

void SkillBtn::Poll() {
  AutoAttackControl* panel = AutoAttackControl::Instance.Get();
  // While a count runs its entry is still in SkillCd, so without the isCounting test every poll
  // would restart the count.
  if (!panel || isCounting) return;
  std::optional<float> seconds = panel->Cooldown(SkillId);
  if (!seconds) return;
  // Nothing to count: the cooldown is over at once.
  if (*seconds <= 0) return EndCooldown();
  Count(this, *seconds, [this] { EndCooldown(); });
}

// The entry has to leave SkillCd as well as the display being cleared; otherwise the next poll
// would start the same cooldown again.
void SkillBtn::EndCooldown() {
  if (AutoAttackControl* panel = AutoAttackControl::Instance.Get()) panel->EndCooldown(SkillId);
  Clear();
}

void SkillBtn::_BtnSkillClick() {
  if (isCounting) return;
  Global::ButtonClick();
  CallScript("Skill_Used", SkillId);
  // Gives the script a moment to enter the cooldown. In a button's first second the repeating poll
  // has not begun, so this call is what picks the cooldown up.
  engine::Invoke(this, kClickPoll, [this] { Poll(); });
}

// ---- ChangeHeroBtn ----

ChangeHeroBtn::ChangeHeroBtn(const ChangeHeroBtn& o) : Component(o) { CopyRefs(o); }

void ChangeHeroBtn::Awake() { Instance = this; }

void ChangeHeroBtn::Start() { Init(); }

void ChangeHeroBtn::OnDestroy() {
  // A newer instance may already hold the slot, so only the current holder empties it.
  if (Instance.Get() == this) Instance = nullptr;
}

void ChangeHeroBtn::Init() { Clear(); }

void ChangeHeroBtn::UpdateCd() {
  Count(this, kCooldown, [this] { Init(); });
}

void ChangeHeroBtn::_BtnClick() {
  if (isCounting) return;
  Global::ButtonClick();
  // Locks the button before the script runs, whatever the script then does. ChangeHero restarts
  // the same count when it changes the focus.
  UpdateCd();
  CallScript("Change_Focus_Hero");
}

// ---- GuardianAttackBtn ----

GuardianAttackBtn::GuardianAttackBtn(const GuardianAttackBtn& o)
    : Component(o), GuardianAttackBtnObject(o.GuardianAttackBtnObject) {
  CopyRefs(o);
}

void GuardianAttackBtn::Awake() { Instance = this; }

void GuardianAttackBtn::Start() { Init(); }

void GuardianAttackBtn::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

// Also spends the charge: the total in GameStart goes back to 0, both at Start and on a successful
// press.
void GuardianAttackBtn::Init() {
  CdMaskTween.Kill();
  if (Cd) Cd->SetText("");
  ShowMask(false);
  if (GameStart* g = GameStart::Instance.Get()) g->GuardianAttackPowerTotal = 0;
  // The hidden mask is left full, so the next Refresh sweeps it down from 1.
  if (CdMask) CdMask->SetFillAmount(1);
  CdLeft = 0;
  isCounting = false;
}

void GuardianAttackBtn::Update() {
  if (engine::Time::frameCount() % kRefreshFrames == 0) Refresh();
}

// Here CdLeft is the missing share of the charge, not seconds: a total of 25 gives 0.75, and 100
// gives 0. The mask glides to that share from its present fill. Presses are decided by the total
// in _BtnClick, not by isCounting.
void GuardianAttackBtn::Refresh() {
  GameStart* g = GameStart::Instance.Get();
  if (!g) return;
  isCounting = true;
  CdLeft = 1 - g->GuardianAttackPowerTotal / kFullCharge;
  ShowMask(true);
  CdMaskTween.Kill();
  if (!CdMask) return;
  engine::Ref<engine::ui::Image> mask = CdMask;
  CdMaskTween = engine::Tweens::To(
                    this, [mask] { return mask ? mask->fillAmount() : 0.0f; },
                    [this, mask](float v) {
                      if (!mask) return CdMaskTween.Kill();
                      fillAmount = v;
                      mask->SetFillAmount(v);
                    },
                    CdLeft, kFillTime)
                    .SetEase(engine::Ease::Linear);
}

void GuardianAttackBtn::_BtnClick() {
  engine::Log::Info("神獸技能施放～");
  GameStart* g = GameStart::Instance.Get();
  if (!g || g->GuardianAttackPowerTotal < kFullCharge) return;
  // Resetting before the script call keeps any charge the script adds during the skill.
  Init();
  CallScript("Skill_Guardian");
}

// ---- AutoAttackControl ----

AutoAttackControl::AutoAttackControl(const AutoAttackControl& o)
    : Component(o),
      AutoAttackUsed(o.AutoAttackUsed),
      GuardianAttackBtn(o.GuardianAttackBtn),
      SkillBtn(o.SkillBtn),
      CurrentHeroIcon(o.CurrentHeroIcon),
      CurrentHeroIconUIAnimator(o.CurrentHeroIconUIAnimator),
      SkillBtnTab1(o.SkillBtnTab1),
      SkillBtnTab2(o.SkillBtnTab2),
      SkillBtnTab3(o.SkillBtnTab3),
      SkillBtnLayer1(o.SkillBtnLayer1),
      SkillBtnLayer2(o.SkillBtnLayer2),
      SkillBtnLayer3(o.SkillBtnLayer3),
      CurrentHeroPos(o.CurrentHeroPos) {}

void AutoAttackControl::Awake() {
  Instance = this;
  // The tables exist before Start publishes the panel, so the script finds them ready to fill.
  HeroSkillId1 = NewTable();
  HeroSkillId2 = NewTable();
  HeroSkillId3 = NewTable();
  SkillCd = NewTable();
  for (auto* row : {SkillBtnLayer1.Get(), SkillBtnLayer2.Get(), SkillBtnLayer3.Get()}) DestroyChildren(row);
}

void AutoAttackControl::Start() {
  moxa::Lua::Instance().env.SetGlobal(kScriptGlobal, this);
  IsAutoAttack = GameData::GetProfile<int>(kProfileKey) == 1;
  AllSkillBtnTab = {{1, SkillBtnTab1}, {2, SkillBtnTab2}, {3, SkillBtnTab3}};
  SetActive(AutoAttackUsed, IsAutoAttack);
  CheckGuardianExist();
  if (CurrentHeroIcon) CurrentHeroIcon->SetSprite(HeroSprite(CurrentHeroPos));
}

void AutoAttackControl::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

void AutoAttackControl::CheckGuardianExist() {
  SetActive(GuardianAttackBtn, false);
  SetActive(GuardianAttackBtn, GameData::CheckGuardianExist());
}

std::string AutoAttackControl::HeroSprite(int pos) {
  moxa::JSONNode heroes = GameData::GetTraitKeywordMatchVal("TYPE", "hero", "POS", pos);
  if (!heroes.is_array() || heroes.empty()) return {};
  const auto& id = heroes.front()["id"];
  return id.is_string() ? id.get<std::string>() : std::string();
}

// No entry and an entry of 0 are different answers: Poll ignores the first and ends the cooldown
// at once for the second.
std::optional<float> AutoAttackControl::Cooldown(const std::string& skillId) const {
  if (!SkillCd || skillId.empty()) return std::nullopt;
  lua::Value v = SkillCd.Get(skillId);
  if (!v.IsNumber()) return std::nullopt;
  return static_cast<float>(v.AsNumber());
}

void AutoAttackControl::EndCooldown(const std::string& skillId) const {
  // Assigning nil removes the key from the Lua table. The method can be const because only the
  // shared table changes, not the member.
  if (SkillCd && !skillId.empty()) SkillCd.Set(skillId, lua::Value());
}

void AutoAttackControl::BuildSkillBtn() {
  AllSkillBtnLayer = {{1, SkillBtnLayer1}, {2, SkillBtnLayer2}, {3, SkillBtnLayer3}};
  // The maps are refilled on each call, so a list table that was replaced since the last build is
  // the one used.
  AllHeroSkillId = {{1, HeroSkillId1}, {2, HeroSkillId2}, {3, HeroSkillId3}};
  for (auto& [h, row] : AllSkillBtnLayer) DestroyChildren(row.Get());
  if (!SkillBtn) {
    engine::Log::Error("<AutoAttackControl.BuildSkillBtn> no skill button template; the rows stay empty");
    return;
  }
  for (int h = 1; h <= 3; ++h) {
    const lua::Table& ids = AllHeroSkillId[h];
    engine::GameObject* row = AllSkillBtnLayer[h].Get();
    if (!ids || !row) continue;
    for (int k = 1; k <= 4; ++k) {
      lua::Value id = ids.Get(k);
      // A gap is skipped without renumbering: ids at keys 1 and 3 give two buttons with orders 1
      // and 3.
      if (!id.IsString() || id.AsString().empty()) continue;
      engine::GameObject* obj = engine::Instantiate(*SkillBtn, row);
      // The leading :: selects the class, because inside AutoAttackControl the plain name is the
      // template member.
      if (auto* btn = obj->GetComponent<::SkillBtn>()) {
        btn->SkillId = id.AsString();
        btn->SkillOrder = k;
        btn->Init();
      }
    }
  }
}

void AutoAttackControl::ChangeHero(int Pos) {
  if (Pos < 1 || Pos > 3) {
    engine::Log::Errorf("<AutoAttackControl.ChangeHero> no hero position {}; the focus stays on {}", Pos,
                        CurrentHeroPos);
    return;
  }
  CurrentHeroPos = Pos;
  ChangePortrait(Pos);
  if (auto it = AllSkillBtnTab.find(Pos); it != AllSkillBtnTab.end() && it->second) it->second->SetIsOn(true);
  if (ChangeHeroBtn* btn = ChangeHeroBtn::Instance.Get()) btn->UpdateCd();
}

void AutoAttackControl::ChangePortrait(int pos) {
  engine::ui::UIView* view = CurrentHeroIconUIAnimator.Get();
  if (!view) {
    if (CurrentHeroIcon) CurrentHeroIcon->SetSprite(HeroSprite(pos));
    return;
  }
  // The callback needs its own token to unsubscribe, but the token is known only after Subscribe
  // returns, so both share it through a pointer.
  auto token = std::make_shared<engine::EventToken>(0);
  engine::Ref<AutoAttackControl> self(this);
  *token = view->OnHidden.Subscribe([self, token, pos] {
    AutoAttackControl* c = self.Get();
    if (!c || !c->CurrentHeroIconUIAnimator) return;
    c->CurrentHeroIconUIAnimator->OnHidden.Unsubscribe(*token);
    if (c->CurrentHeroIcon) c->CurrentHeroIcon->SetSprite(HeroSprite(pos));
    c->CurrentHeroIconUIAnimator->Show();
  });
  // Hiding comes after subscribing, so the callback that swaps the sprite and shows the view again
  // cannot miss the event.
  view->Hide();
}

void AutoAttackControl::_AutoAttack() {
  Global::ButtonClick();
  IsAutoAttack = !IsAutoAttack;
  // Stored as 1 or 0, matching the comparison with 1 in Start.
  GameData::SetProfile(kProfileKey, IsAutoAttack ? 1 : 0);
  SetActive(AutoAttackUsed, IsAutoAttack);
  CallScript("ingame_skill_auto_change", IsAutoAttack);
}
