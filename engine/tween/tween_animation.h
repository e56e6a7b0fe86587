#pragma once
// A tween set up in a template: what moves, to where, how long, how it eases and loops. It
// plays when the object starts (autoPlay) and can be restarted from its beginning, delay
// included, as often as needed; it dies with its object.
#include "engine/component.h"
#include "engine/tween/tween.h"

#include <string>

namespace engine {

enum class TweenAnimationType { Move, LocalMove, Scale, Rotate, LocalRotate, Fade, Color };

class TweenAnimation : public Component {
  ENGINE_COMPONENT(TweenAnimation)
 public:
  TweenAnimation() = default;
  // A copy has the settings and no running tween.
  TweenAnimation(const TweenAnimation& o);
  ~TweenAnimation() override;

  TweenAnimationType type = TweenAnimationType::Scale;
  Vector3 endValue{1};  // position, scale or Euler angles
  float endAlpha = 0;   // Fade
  Color endColor = Color::White();
  float duration = 1;
  float delay = 0;
  Ease ease = Ease::OutQuad;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  RotateMode rotateMode = RotateMode::Fast;
  bool relative = false;
  bool ignoreTimeScale = false;
  bool autoPlay = true;
  std::string id;

  void Play();
  void Pause();
  // From the start values again, with the delay.
  void Restart();
  void Complete();
  void Kill();
  bool IsPlaying() const { return tween_.IsPlaying(); }
  const Tween& tween() const { return tween_; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  bool Create();
  Tween tween_;
};

}  // namespace engine
