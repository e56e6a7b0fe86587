/*
 * Runs the press, click and drag behaviour of buttons, toggles and sliders. Clicks and drags act
 * only while the control is active and interactable. Value changes go through Toggle::Set and
 * Slider::Set, which store the value, refresh the visuals and then raise the event. A toggle and
 * its group call each other: Toggle::Set tells the group, and NotifyToggleOn calls Set on the
 * other members.
 */
#include "engine/ui/selectable.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {
// Templates are detached objects: setting their values must not run handlers.
bool Live(const Component& c) { return c.gameObject() && !c.gameObject()->IsDetached(); }
}  // namespace

bool Selectable::IsInteractable() const { return interactable_ && GroupStateOf(gameObject()).interactable; }

void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) pressed_ = true;
}

// Cleared without asking IsInteractable, so a control switched off during a press does not stay
// pressed.
void Selectable::OnPointerUp(PointerEventData&) { pressed_ = false; }

void Button::OnPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

// ---- toggles ----

void Toggle::SetIsOn(bool value) { Set(value, Live(*this)); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool notify) {
  if (isOn_ == value) return;
  // Stored before the group is told: as the other members go off, each asks AnyTogglesOn, and
  // finding this one on is what lets them stay off.
  isOn_ = value;
  ToggleGroup* g = group_.Get();
  if (g && g->isActiveAndEnabled() && isActiveAndEnabled()) {
    // A group that can't be all off keeps its last toggle on.
    if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
      isOn_ = true;
      g->NotifyToggleOn(this, notify);
    }
  }
  ShowGraphic();
  // The event carries isOn_ rather than value, because the group may have put the toggle back on.
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.Get()) g->canvasAlpha = isOn_ ? 1.0f : 0.0f;
}

void Toggle::SetGroup(ToggleGroup* g) {
  bool newMember = group_.Get() != g;
  // Leaving comes first, so the old group stops counting this toggle. A disabled toggle only
  // remembers the new group and joins it in OnEnable.
  if (ToggleGroup* old = group_.Get()) old->UnregisterToggle(this);
  group_ = g;
  if (g && isActiveAndEnabled()) {
    g->RegisterToggle(this);
    if (newMember && isOn_) g->NotifyToggleOn(this, Live(*this));
  }
}

void Toggle::OnEnable() {
  if (ToggleGroup* g = group_.Get()) g->RegisterToggle(this);
  ShowGraphic();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* g = group_.Get()) g->UnregisterToggle(this);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

bool ToggleGroup::AnyTogglesOn() const {
  return std::any_of(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& t) { return t && t->isOn(); });
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& t : toggles_)
    if (t && t->isOn()) out.push_back(t.Get());
  return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
  auto active = ActiveToggles();
  return active.empty() ? nullptr : active.front();
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
  bool old = allowSwitchOff;
  // With switching off allowed, Set does not turn the last member back on; the group's own setting
  // returns afterwards.
  allowSwitchOff = true;
  for (auto ref : std::vector<Ref<Toggle>>(toggles_))
    if (Toggle* t = ref.Get()) t->Set(false, notify && Live(*t));
  allowSwitchOff = old;
}

void ToggleGroup::NotifyToggleOn(Toggle* toggle, bool notify) {
  // A copy is walked because Set can run handlers that register or unregister toggles and so
  // change toggles_.
  for (auto ref : std::vector<Ref<Toggle>>(toggles_)) {
    Toggle* t = ref.Get();
    if (!t || t == toggle) continue;
    t->Set(false, notify && Live(*t));
  }
}

void ToggleGroup::RegisterToggle(Toggle* toggle) {
  toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(), [](const Ref<Toggle>& t) { return !t; }),
                 toggles_.end());
  for (auto& t : toggles_)
    if (t.Get() == toggle) return;
  toggles_.emplace_back(toggle);
}

void ToggleGroup::UnregisterToggle(Toggle* toggle) {
  toggles_.erase(std::remove_if(toggles_.begin(), toggles_.end(),
                                [toggle](const Ref<Toggle>& t) { return !t || t.Get() == toggle; }),
                 toggles_.end());
}

// An empty group is left alone. If several members are on, the earliest registered one stays: with
// A off, B and C on, C goes off, even when allowSwitchOff is true.
void ToggleGroup::EnsureValidState() {
  if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) {
    if (Toggle* first = toggles_.front().Get()) {
      first->SetIsOn(true);
      NotifyToggleOn(first);
    }
  }
  auto active = ActiveToggles();
  if (active.size() > 1) {
    Toggle* keep = active.front();
    for (Toggle* t : active)
      if (t != keep) t->SetIsOn(false);
  }
}

// ---- slider ----

float Slider::Clamp(float v) const {
  // std::clamp needs lo <= hi, so the limits are ordered first; a range of 10 down to 0 turns 12
  // into 10.
  float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
  v = std::clamp(v, lo, hi);
  return wholeNumbers_ ? std::round(v) : v;
}

float Slider::value() const { return Clamp(value_); }

void Slider::Set(float v, bool notify) {
  float nv = Clamp(v);
  if (!Live(*this)) {
    value_ = v;  // a template keeps what it was given until its range is known
    return;
  }
  // Compared with value() because value_ may still hold an unclamped number stored by the branch
  // above.
  bool changed = nv != value();
  value_ = nv;
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(nv);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

void Slider::SetMinValue(float v) {
  minValue_ = v;
  Set(value_, true);
}

void Slider::SetMaxValue(float v) {
  maxValue_ = v;
  Set(value_, true);
}

void Slider::SetWholeNumbers(bool v) {
  wholeNumbers_ = v;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  if (std::fabs(maxValue_ - minValue_) < 1e-6f) return 0;
  return math::InverseLerp(minValue_, maxValue_, value());
}

void Slider::SetNormalizedValue(float v) { SetValue(minValue_ + (maxValue_ - minValue_) * math::Clamp01(v)); }

void Slider::UpdateVisuals() {
  float n = normalizedValue();
  int a = axis();
  if (RectTransform* fill = fillRect.Get()) {
    Image* image = fill->gameObject()->GetComponent<Image>();
    Vector2 lo(0), hi(1);
    // A Filled image keeps its full rectangle and shows n through its fill amount. Others are
    // resized by anchors: n = 0.3 sets the far anchor to 0.3, or the near one to 0.7 when
    // reversed.
    if (image && image->type == Image::Type::Filled) {
      image->SetFillAmount(n);
    } else if (reversed()) {
      lo[a] = 1 - n;
    } else {
      hi[a] = n;
    }
    fill->SetAnchorMin(lo);
    fill->SetAnchorMax(hi);
  }
  if (RectTransform* handle = handleRect.Get()) {
    Vector2 lo(0), hi(1);
    lo[a] = hi[a] = reversed() ? 1 - n : n;
    handle->SetAnchorMin(lo);
    handle->SetAnchorMax(hi);
  }
}

void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* area = nullptr;
  // The handle and fill are anchored as fractions of their parent, so the pointer is measured in
  // that parent.
  if (RectTransform* h = handleRect.Get()) area = dynamic_cast<RectTransform*>(h->parent());
  if (!area)
    if (RectTransform* f = fillRect.Get()) area = dynamic_cast<RectTransform*>(f->parent());
  if (!area) area = RectOf(gameObject());
  Vector2 local;
  if (!area || !area->ScreenPointToLocalPoint(e.position, local)) return;
  Rect r = area->rect();
  int a = axis();
  if (r.size()[a] <= 0) return;
  // In an area starting at -50 and 200 wide, a local 0 gives 0.25, or a value of 0.75 when
  // reversed.
  float n = math::Clamp01((local[a] - r.min()[a]) / r.size()[a]);
  SetNormalizedValue(reversed() ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (isActiveAndEnabled() && IsInteractable()) UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (isActiveAndEnabled() && IsInteractable()) UpdateDrag(e);
}

}  // namespace engine::ui
