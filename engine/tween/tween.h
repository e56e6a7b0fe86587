#pragma once
// Tweens: values moved over time along an ease, with delays, loops, sequences and callbacks.
// A tween is tied to an owner object and dies with it. The runtime steps every tween once per
// frame, at the start of the frame, in scaled time unless it ignores the time scale.
//
//   engine::Tweens::Scale(label->transform(), 2.0f, 1.0f).SetEase(engine::Ease::OutBounce);
//   auto seq = engine::Tweens::NewSequence(dummy);
//   seq.Append(fadeOut).Append(fadeIn).SetLoops(-1);
//
// Handles are cheap to copy; a handle to a killed tween is inert (every call does nothing).
#include "engine/math.h"
#include "engine/object.h"
#include "engine/tween/ease.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Component;
class Transform;

enum class LoopType {
  Restart,      // each loop starts again from the start value
  Yoyo,         // every other loop runs backwards
  Incremental,  // each loop continues from where the previous one ended
};

// How a rotation tween reaches its end angles.
enum class RotateMode {
  Fast,           // the shortest way on each axis
  FastBeyond360,  // the literal difference, so 720 turns twice
};

namespace detail {
class TweenCore;
class SequenceCore;
}  // namespace detail

class Tween {
 public:
  using Callback = std::function<void()>;

  Tween() = default;
  explicit Tween(std::shared_ptr<detail::TweenCore> core) : core_(std::move(core)) {}

  // Not killed yet.
  bool IsActive() const;
  bool IsPlaying() const;
  bool IsComplete() const;
  // One loop, or all loops (infinite: -1). Delay excluded.
  float Duration(bool includeLoops = true) const;
  // Time played since the delay ended.
  float Elapsed(bool includeLoops = true) const;
  int CompletedLoops() const;
  const std::string& Id() const;
  Object* Target() const;

  // Settings take effect for a tween that has not started; ease and callbacks at any time.
  Tween& SetEase(Ease ease);
  Tween& SetDelay(float seconds);
  // loops: 1 plays once, -1 forever.
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  Tween& SetIgnoreTimeScale(bool ignore = true);
  Tween& SetId(std::string id);
  Tween& SetId(std::int64_t id);
  // The end value is an offset from the start value.
  Tween& SetRelative(bool relative = true);
  // false: a completed tween stays (to be restarted) until killed.
  Tween& SetAutoKill(bool autoKill);
  // The tween dies with this object (null: with nothing).
  Tween& SetTarget(Object* target);

  Tween& OnStart(Callback fn);
  Tween& OnUpdate(Callback fn);
  Tween& OnStepComplete(Callback fn);
  Tween& OnComplete(Callback fn);
  Tween& OnKill(Callback fn);

  void Play();
  void Pause();
  // Back to the start values and playing again (the delay again when includeDelay).
  void Restart(bool includeDelay = true);
  // Jumps to the end (start values taken first when it had not started) and runs OnComplete.
  // Tweens that loop forever have no end: nothing happens.
  void Complete();
  void Kill(bool complete = false);

  friend bool operator==(const Tween& a, const Tween& b) { return a.core_ == b.core_; }

 protected:
  friend class Sequence;
  friend class Tweens;
  std::shared_ptr<detail::TweenCore> core_;
};

class Sequence : public Tween {
 public:
  Sequence() = default;
  explicit Sequence(std::shared_ptr<detail::SequenceCore> core);

  // The sequence takes the tween over: it is no longer stepped on its own. A tween that has
  // started, is killed or already sits in a sequence is refused (logged).
  Sequence& Append(Tween tween);
  // Starts together with the last appended (or joined) tween.
  Sequence& Join(Tween tween);
  Sequence& Insert(float atSeconds, Tween tween);
  Sequence& Prepend(Tween tween);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(Callback fn);
  Sequence& InsertCallback(float atSeconds, Callback fn);

 private:
  detail::SequenceCore* seq() const;
};

class Tweens {
 public:
  template <typename T>
  using Getter = std::function<T()>;
  template <typename T>
  using Setter = std::function<void(const T&)>;

  // Moves the value read by get to `end`; the start value is read when the delay is over.
  static Tween To(Object* target, Getter<float> get, Setter<float> set, float end, float duration);
  static Tween To(Object* target, Getter<Vector2> get, Setter<Vector2> set, Vector2 end, float duration);
  static Tween To(Object* target, Getter<Vector3> get, Setter<Vector3> set, Vector3 end, float duration);
  static Tween To(Object* target, Getter<Vector4> get, Setter<Vector4> set, Vector4 end, float duration);
  static Tween To(Object* target, Getter<Color> get, Setter<Color> set, Color end, float duration);
  // Only the alpha of a colour moves.
  static Tween ToAlpha(Object* target, Getter<Color> get, Setter<Color> set, float endAlpha, float duration);
  // A value of its own from `from` to `to`, handed to onValue at every step.
  static Tween Value(Object* target, float from, float to, float duration, std::function<void(float)> onValue);

  static Tween Move(Transform* transform, Vector3 end, float duration);
  static Tween LocalMove(Transform* transform, Vector3 end, float duration);
  static Tween Scale(Transform* transform, Vector3 end, float duration);
  static Tween Scale(Transform* transform, float end, float duration);
  // End angles in degrees (Euler, as Transform uses them).
  static Tween Rotate(Transform* transform, Vector3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
  static Tween LocalRotate(Transform* transform, Vector3 endEuler, float duration, RotateMode mode = RotateMode::Fast);

  // A component's alpha: its float field "alpha" (a canvas group) or the alpha of its colour
  // field "color" (an image, a text), found through the type registry. Inert (logged) when it
  // has neither.
  static Tween Fade(Component* target, float endAlpha, float duration);
  // Its colour field "color".
  static Tween FadeColor(Component* target, Color end, float duration);

  static Sequence NewSequence(Object* target = nullptr);
  // Calls fn after `delay` seconds; real time unless told otherwise.
  static Tween DelayedCall(Object* target, float delay, Tween::Callback fn, bool ignoreTimeScale = true);

  // Each returns how many tweens it touched. Only tweens stepped on their own count (the
  // members of a sequence go with their sequence).
  static int Kill(const Object* target, bool complete = false);
  static int Kill(std::string_view id, bool complete = false);
  static int KillAll(bool complete = false);
  static int Complete(const Object* target);
  static int Complete(std::string_view id);
  static int CompleteAll();
  static int Pause(const Object* target);
  static int Play(const Object* target);
  static bool IsTweening(const Object* target);
  static bool IsTweening(std::string_view id);
  static int ActiveCount();
};

}  // namespace engine
