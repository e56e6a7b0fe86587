#pragma once
// The battle HUD's bars. ProgressBar fills its mask between a minimum and a maximum and may
// carry tier badges along its length: a reached tier is drawn saturated, and each tier after
// the first cues its slam the first time it is reached. DominationBar is a balance bar of a
// negative and a positive half with a winning and a losing badge. Changes are flagged and
// drawn once in the next frame update.
#include "engine/component.h"
#include "engine/object.h"

#include <map>
#include <string>

namespace engine {
class GameObject;
namespace ui {
class Image;
}
}  // namespace engine

class ProgressBar : public engine::Component {
  ENGINE_COMPONENT(ProgressBar)
 public:
  double _minimum = 0;
  double _maximum = 100;
  double _progress = 0;
  int _lastKnownTier = 0;
  std::map<double, engine::Ref<engine::GameObject>> _tiers;
  bool _requireRefresh = true;
  engine::Ref<engine::GameObject> TierBadgePrefab;
  engine::Ref<engine::ui::Image> Mask;

  double Minimum() const { return _minimum; }
  void SetMinimum(double v);
  double Maximum() const { return _maximum; }
  void SetMaximum(double v);
  double Progress() const { return _progress; }
  // Clamped to [Minimum, Maximum].
  void SetProgress(double v);
  void AppendTier(double tierProgress, const std::string& tierLabel);
  void ClearTiers();
  // The slam cues played since the bar was made.
  int TierCues() const { return cues_; }
  // The flagged drawing, done by the frame update.
  void Refresh();

 protected:
  void Update() override;

 private:
  int cues_ = 0;
};

class DominationBar : public engine::Component {
  ENGINE_COMPONENT(DominationBar)
 public:
  double _range = 100;
  double _progress = 0;
  bool _requireRefresh = true;
  engine::Ref<engine::GameObject> LosingBadge, WinningBadge;
  engine::Ref<ProgressBar> NegativeProgressBar, PositiveProgressBar;

  double Range() const { return _range; }
  void SetRange(double v);
  double Progress() const { return _progress; }
  // Clamped to [-Range, Range].
  void SetProgress(double v);
  void Refresh();

 protected:
  void Update() override;
};
