/*
 * Drives a bar with tier badges and a two-sided bar made of two such bars. Setters only store a
 * value and raise a flag; the next Update redraws once, however many setters ran before it. The
 * two-sided bar hands its value to its children through their own setters, so they redraw in their
 * own Update.
 */
#include "battle/progress_bar.h"

#include "core/ui_extensions.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "shell/widgets/image_widgets.h"
#include "shell/widgets/ui_fx.h"

#include <algorithm>
#include <cmath>

void ProgressBar::SetMinimum(double v) {
  _minimum = v;
  _requireRefresh = true;
}

void ProgressBar::SetMaximum(double v) {
  _maximum = v;
  _requireRefresh = true;
}

void ProgressBar::SetProgress(double v) {
  // Without this, std::min would return _maximum for NaN and the bar would show full.
  if (std::isnan(v)) v = _minimum;
  _progress = std::max(_minimum, std::min(_maximum, v));
  _requireRefresh = true;
}

void ProgressBar::Update() {
  if (_requireRefresh) Refresh();
}

void ProgressBar::Refresh() {
  _requireRefresh = false;
  double span = _maximum - _minimum;
  // An empty span has nothing to fill.
  if (Mask) Mask->SetFillAmount(span > 0 ? static_cast<float>((_progress - _minimum) / span) : 0.0f);
  int i = 0;
  for (auto& [value, badge] : _tiers) {
    bool reached = _progress >= value;
    if (badge) {
      if (auto* image = badge->GetComponentInChildren<moxa::ReImage>(true)) image->SetSaturation(reached ? 1 : 0);
      // The index only rises here, so a tier cues once: going from tier 1 to tier 3 cues 2 and 3,
      // and falling back and returning cues nothing.
      if (i > _lastKnownTier && reached) {
        _lastKnownTier = i;
        ++cues_;
        moxa::GhostSlamUIFX::Cue(badge.Get(), {});
      }
    }
    ++i;
  }
}

void ProgressBar::AppendTier(double tierProgress, const std::string& tierLabel) {
  if (!TierBadgePrefab) return;
  engine::GameObject* badge = engine::Instantiate(*TierBadgePrefab, gameObject());
  badge->SetActive(true);
  // With maximum 200 and width 400, a tier at 50 sits at x = 100.
  if (auto* rect = badge->GetComponent<engine::RectTransform>()) {
    float width = 0;
    if (auto* own = gameObject()->GetComponent<engine::RectTransform>()) width = own->rect().width;
    // A bar without length puts every badge at its start.
    float x = _maximum != 0 ? static_cast<float>(tierProgress / _maximum * width) : 0.0f;
    moxa::RectTransformExtension::AlignLeftCentered(*rect, x);
  }
  if (auto* text = badge->GetComponentInChildren<engine::ui::Text>(true)) text->SetText(tierLabel);
  // A second tier at the same value replaces the first, whose badge must be destroyed before its
  // reference is overwritten.
  if (auto old = _tiers.find(tierProgress); old != _tiers.end() && old->second) engine::Destroy(old->second.Get());
  _tiers[tierProgress] = engine::Ref<engine::GameObject>(badge);
  _requireRefresh = true;
}

// Resetting the index lets tiers added later cue again.
void ProgressBar::ClearTiers() {
  _lastKnownTier = 0;
  for (auto& [value, badge] : _tiers)
    if (badge) engine::Destroy(badge.Get());
  _tiers.clear();
}

void DominationBar::SetRange(double v) {
  _range = v;
  for (auto* bar : {NegativeProgressBar.Get(), PositiveProgressBar.Get()}) {
    if (!bar) continue;
    bar->SetMinimum(0);
    bar->SetMaximum(v);
  }
  _requireRefresh = true;
}

void DominationBar::SetProgress(double v) {
  if (std::isnan(v)) v = 0;
  // With range 10, -15 is stored as -10.
  _progress = std::max(-_range, std::min(_range, v));
  _requireRefresh = true;
}

void DominationBar::Update() {
  if (_requireRefresh) Refresh();
}

void DominationBar::Refresh() {
  _requireRefresh = false;
  // Zero counts as winning, so exactly one badge is shown. At -10 the negative bar gets 10 and the
  // positive bar 0.
  bool winning = _progress >= 0;
  if (NegativeProgressBar) NegativeProgressBar->SetProgress(winning ? 0 : -_progress);
  if (PositiveProgressBar) PositiveProgressBar->SetProgress(winning ? _progress : 0);
  if (WinningBadge) WinningBadge->SetActive(winning);
  if (LosingBadge) LosingBadge->SetActive(!winning);
}
