/*
 * Animates values over time. Once a frame the Manager moves its top-level tweens by scaled or
 * unscaled time; TweenCore turns that time into a loop and a place within it, fires the callbacks
 * and leaves showing the result to its subclass. A ValueCore interpolates between values through a
 * getter and setter, while a SequenceCore moves a cursor over its entries and steps its child
 * tweens itself. Tween and Sequence are handles sharing a core. Callbacks may kill the tween that
 * runs them, so `killed` is checked again after they return.
 */
#include "engine/tween/tween.h"

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/transform.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <vector>

namespace engine {

namespace detail {

namespace {
// Frame times are floats: a run of 60 frames of 1/60 s may fall short of 1 s by rounding.
constexpr double kSlack = 1e-6;
// Total length of an endless tween: no finite position reaches it, so the end is not reported.
constexpr double kInfinite = std::numeric_limits<double>::infinity();
// A single step never replays more whole loops than this (a tiny loop and a long frame).
constexpr int kMaxLoopsPerStep = 64;

float Add(float a, float b) { return a + b; }
float Sub(float a, float b) { return a - b; }
float Mul(float a, float k) { return a * k; }
template <typename V>
V Add(const V& a, const V& b) {
  return a + b;
}
template <typename V>
V Sub(const V& a, const V& b) {
  return a - b;
}
template <typename V>
V Mul(const V& a, float k) {
  return a * k;
}
// Channels are not clamped, so a change may be negative and an overshooting curve may leave 0..1.
Color Add(const Color& a, const Color& b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
Color Sub(const Color& a, const Color& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }
Color Mul(const Color& a, float k) { return {a.r * k, a.g * k, a.b * k, a.a * k}; }
}  // namespace

class SequenceCore;

// State and timing shared by all handles to one tween. `position` is the master value;
// GotoPosition derives the loop and completion from it.
class TweenCore {
 public:
  virtual ~TweenCore() = default;

  // Settings.
  std::string id;
  Ref<Object> target;
  // Tells a tween without a target from one whose target was destroyed; the reference reads null
  // in both cases.
  bool hasTarget = false;
  float delay = 0;
  double duration = 0;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::OutQuad;
  bool ignoreTimeScale = false;
  bool autoKill = true;
  bool relative = false;
  Tween::Callback onStart, onUpdate, onStepComplete, onComplete, onKill;

  // State.
  bool playing = true;
  // Set once the start values are taken; from then on delay, loops and relative can't be changed
  // through the handle.
  bool started = false;
  bool complete = false;
  bool killed = false;
  // While set, the manager skips this tween, and Kill, Complete and Restart on its own handle do
  // nothing.
  SequenceCore* parent = nullptr;  // the sequence that steps this one
  double delayElapsed = 0;
  double position = 0;  // since the delay ended, loops included
  int loopIndex = 0;

  double Total() const { return loops < 0 ? kInfinite : duration * loops; }
  // Room taken inside a sequence.
  double Span() const { return delay + Total(); }
  bool TargetAlive() const { return !hasTarget || target.Get() != nullptr; }

  void Fire(const Tween::Callback& fn) {
    // A kill in one callback silences the ones due after it in the same step.
    if (fn && !killed) fn();
  }

  // Puts the tween at `pos` (clamped to its length), taking the start values on the first call.
  void GotoPosition(double pos) {
    if (killed) return;
    double total = Total();
    if (pos < 0) pos = 0;
    // Snaps to the end when within the slack: with a total of 1, position 0.9999995 counts as 1.
    if (pos >= total - kSlack) pos = total;
    // Start values are taken here and not at creation, so a delayed tween starts from the value
    // found when its delay ends.
    if (!started) {
      started = true;
      Startup();
      Fire(onStart);
      if (killed) return;
    }
    bool atEnd = pos >= total;
    int loop;
    double t;
    if (atEnd) {
      // The end belongs to the last loop at full duration. Three loops of 2 s at 6 s give loop 2
      // with t = 2, where dividing would give a fourth loop at t = 0.
      loop = std::max(loops, 1) - 1;
      t = duration;
    } else {
      // Three loops of 2 s at 5 s give loop 2 with t = 1. A zero duration is kept out of the
      // division.
      loop = duration > 0 ? static_cast<int>(std::floor(pos / duration)) : 0;
      t = pos - loop * duration;
    }
    int previous = loopIndex;
    position = pos;
    Move(previous, loop, t);
    loopIndex = loop;
    // One call for each loop boundary crossed, up to the limit; moving back makes none. The final
    // loop is reported below: two loops run in one step give one call here and one there.
    for (int k = previous; k < loop && k - previous < kMaxLoopsPerStep; ++k) Fire(onStepComplete);
    Fire(onUpdate);
    // Moving back from the end clears the flag, so reaching it again fires the completion
    // callbacks again.
    if (!atEnd) {
      complete = false;
    } else if (!complete) {
      // Set before the callbacks, so they see a completed tween and later steps at the end don't
      // repeat them.
      complete = true;
      Fire(onStepComplete);
      Fire(onComplete);
    }
  }

  // Back to the start values, as before the first step (start values stay taken).
  void ResetToStart() {
    // The delay already served is left alone; Tween::Restart decides about it.
    if (started) Rewind();
    position = 0;
    loopIndex = 0;
    complete = false;
  }

  virtual void Startup() {}
  // Shows loop `loop` at time t (0..duration) coming from loop `previous`.
  virtual void Move(int previous, int loop, double t) = 0;
  virtual void Rewind() = 0;
  virtual void KillChildren() {}

 protected:
  // 0..1 along one loop, backwards on the odd loops of a yoyo.
  float Progress(int loop, double t) const {
    // A zero duration counts as finished, so it shows the end value at once.
    float k = duration > 0 ? static_cast<float>(t / duration) : 1.0f;
    // Flipped before easing, so the way back retraces the same curve: a quarter into loop 1 reads
    // as 0.75.
    if (loopType == LoopType::Yoyo && loop % 2 == 1) k = 1 - k;
    return k;
  }
};

template <typename T>
class ValueCore : public TweenCore {
 public:
  Tweens::Getter<T> get;
  Tweens::Setter<T> set;
  // The end value, or the offset from the start when `relative` is set.
  T endSetting{};
  T start{}, change{};

  // Reads the getter once. From 2 with a setting of 5 the change is 3; when relative, the end is 7
  // and the change 5.
  void Startup() override {
    start = get ? get() : T{};
    T end = relative ? Add(start, endSetting) : endSetting;
    change = Sub(end, start);
    // Runs last so that a subclass can replace `change`.
    StartupExtra();
  }
  void Move(int, int loop, double t) override { ApplyAt(loop, t); }
  void Rewind() override { ApplyAt(0, 0); }

 protected:
  virtual void StartupExtra() {}
  void ApplyAt(int loop, double t) {
    float e = Evaluate(ease, Progress(loop, t));
    T base = start;
    // Later loops start where the previous one ended. With start 0, change 3 and Linear, halfway
    // through loop 2 gives 6 + 1.5 = 7.5.
    if (loopType == LoopType::Incremental && loop > 0) base = Add(start, Mul(change, static_cast<float>(loop)));
    if (set) set(Add(base, Mul(change, e)));
  }
};

// Euler angles: the shortest way per axis unless told to turn the literal difference.
class RotateCore : public ValueCore<Vector3> {
 public:
  RotateMode mode = RotateMode::Fast;

 protected:
  void StartupExtra() override {
    // Relative turns keep the literal difference even in Fast mode. Otherwise going from 350 to 10
    // degrees turns by 20, not by -340.
    if (mode != RotateMode::Fast || relative) return;
    change = Vector3(math::DeltaAngle(start.x, endSetting.x), math::DeltaAngle(start.y, endSetting.y),
                     math::DeltaAngle(start.z, endSetting.z));
  }
};

// A span of time and nothing else (delayed calls).
class EmptyCore : public TweenCore {
 public:
  // Nothing to show; the base class still counts the time and fires the callbacks.
  void Move(int, int, double) override {}
  void Rewind() override {}
};

// Plays entries along one local timeline. The cursor and its loop record what was last shown, and
// a move works out from them which entries it touches.
class SequenceCore : public TweenCore {
 public:
  struct Entry {
    double at = 0;
    std::shared_ptr<TweenCore> tween;  // or a callback
    Tween::Callback fn;
    double End() const { return tween ? at + tween->Span() : at; }
  };
  std::vector<Entry> entries;
  double lastStart = 0;  // where Join places its tween
  // Below 0 so that a callback placed at time 0 still lies ahead of the cursor and fires.
  double cursor = -1;    // local time shown; -1: before the start of a loop
  int cursorLoop = 0;

  // Checks a tween and claims it for this sequence; a refusal leaves both unchanged. The child
  // points back with a plain pointer, while the entry holds it by shared_ptr.
  bool Adopt(const std::shared_ptr<TweenCore>& core) {
    if (!core || core->killed || core->started || core->parent || core.get() == this) {
      Log::Error("<Sequence.Add> A tween that has started, is killed or belongs to a sequence can't be added.");
      return false;
    }
    if (started) {
      Log::Error("<Sequence.Add> The sequence has started; add tweens before it runs.");
      return false;
    }
    // An endless child would make the sequence's duration infinite, leaving no finite place for
    // what is appended after it.
    if (core->loops < 0) {
      Log::Warning("<Sequence.Add> A tween that loops forever plays once inside a sequence.");
      core->loops = 1;
    }
    // From here the manager passes the child over, and its next compaction drops it from the list.
    core->parent = this;
    return true;
  }

  void Place(double at, std::shared_ptr<TweenCore> core) {
    Entry e;
    e.at = at;
    e.tween = std::move(core);
    // Grows to cover the new end and does not shrink: 2 s with a 1 s tween placed at 1.5 becomes
    // 2.5 s.
    duration = std::max(duration, e.End());
    entries.push_back(std::move(e));
  }
  // Makes room at the front by moving all entries, and the place Join uses, later by the same
  // amount.
  void Shift(double by) {
    for (auto& e : entries) e.at += by;
    lastStart += by;
    duration += by;
  }

  // Members play in time order; those placed at the same time keep the order they were added.
  void Startup() override {
    // Sorting once is enough, since nothing can be added after the start.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });
  }

  void Move(int previous, int loop, double t) override {
    (void)previous;
    int k = cursorLoop;
    // An earlier loop is reached by rewinding to the start and playing forward again.
    if (loop < k) {
      Rewind();
      k = 0;
    }
    int replayed = 0;
    // Plays each skipped loop to its end, so that a long frame doesn't lose its children's final
    // values or its callbacks.
    while (k < loop) {
      MoveCursor(EndOfLoop(k));
      ++k;
      // Past the limit the remaining loops are skipped and the cursor goes on in the wanted one.
      if (++replayed > kMaxLoopsPerStep) k = loop;
      if (loopType != LoopType::Yoyo) {
        // Puts the children back to their starts before the next loop; the -1 then lets callbacks
        // at time 0 fire again. A yoyo turns round where it stands instead.
        MoveCursor(0);
        cursor = -1;
      }
    }
    cursorLoop = loop;
    MoveCursor(LocalTime(loop, t));
  }

  void Rewind() override {
    MoveCursor(0);
    cursor = -1;
    cursorLoop = 0;
  }

  void KillChildren() override {
    for (auto& e : entries)
      if (e.tween) {
        // Marks children directly, since KillCore ignores a tween with a parent; their own onKill
        // is not called.
        e.tween->killed = true;
        e.tween->KillChildren();
      }
  }

 private:
  bool Yoyo() const { return loopType == LoopType::Yoyo; }
  double EndOfLoop(int k) const { return Yoyo() && k % 2 == 1 ? 0 : duration; }
  // Odd yoyo loops run backwards: with a duration of 4, t = 1 is shown at local time 3.
  double LocalTime(int k, double t) const { return Yoyo() && k % 2 == 1 ? duration - t : t; }

  static void Show(TweenCore& child, double local) {
    double p = local - child.delay;
    if (p < 0) {
      // Inside its delay, a child that has already moved goes back to its start. One not yet
      // started is left alone, so its start values aren't taken early.
      if (child.started && child.position > 0) child.GotoPosition(0);
      return;
    }
    child.GotoPosition(p);
  }

  void MoveCursor(double target) {
    if (target >= cursor) {
      for (std::size_t i = 0; i < entries.size() && !killed; ++i) {
        Entry& e = entries[i];
        if (!e.tween) {
          // The old cursor is excluded and the target included, so a callback at 1.0 fires on the
          // move from 0.9 to 1.0 and not on the one from 1.0 to 1.1.
          if (cursor < e.at && e.at <= target) Fire(e.fn);
          continue;
        }
        // Touches entries that have begun and weren't finished at the old cursor. The cap leaves a
        // child passed in one long step exactly at its end: placed at 1 with span 2, a target of 5
        // shows 2.
        if (target >= e.at && cursor < e.End() && e.tween->TargetAlive())
          Show(*e.tween, std::min(target - e.at, e.tween->Span()));
      }
    } else {
      // Goes from last to first, so when several children drive one value the earliest writes last
      // and its start value stands. Callbacks don't fire on the way back.
      for (std::size_t i = entries.size(); i-- > 0 && !killed;) {
        Entry& e = entries[i];
        if (!e.tween) continue;
        if (target < e.End() && cursor > e.at && e.tween->TargetAlive()) Show(*e.tween, std::max(target - e.at, 0.0));
      }
    }
    cursor = target;
  }
};

namespace {

// Holds a share of each top-level tween, so one keeps running after its handle is dropped.
class Manager {
 public:
  static Manager& Get() {
    static Manager* m = [] {
      auto* created = new Manager();  // lives for the whole process, like the runtime
      Runtime::AddResetHook([created] { created->OnReset(); });
      created->Hook();
      return created;
    }();
    return *m;
  }

  void Add(std::shared_ptr<TweenCore> core) { tweens_.push_back(std::move(core)); }

  // Calls `fn` on the live top-level tweens and counts those it returns true for. It walks a copy,
  // because callbacks run by `fn` may add tweens or change the list.
  template <typename F>
  int ForEachTop(F&& fn) {
    int count = 0;
    auto snapshot = tweens_;
    for (auto& t : snapshot) {
      if (t->killed || t->parent) continue;
      if (fn(*t)) ++count;
    }
    Compact();
    return count;
  }

  void Step(double scaled, double unscaled) {
    // Holds off compaction while callbacks run: a Tweens::Kill in one would otherwise shift the
    // indexes of this loop.
    stepping_ = true;
    // Fixed beforehand, so tweens added by callbacks take their first step next frame.
    std::size_t n = tweens_.size();
    for (std::size_t i = 0; i < n; ++i) {
      std::shared_ptr<TweenCore> t = tweens_[i];  // kept alive while its callbacks run
      if (t->killed || t->parent) continue;
      Update(*t, t->ignoreTimeScale ? unscaled : scaled);
    }
    stepping_ = false;
    Compact();
  }

  int ActiveCount() const {
    // Filters because killed and adopted tweens stay listed until the next compaction.
    return static_cast<int>(
        std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return !t->killed && !t->parent; }));
  }

 private:
  void Hook() {
    Runtime::Get().AddFrameHook([this] {
      Clock& c = Runtime::Get().clock();
      Step(c.deltaTime(), c.unscaledDeltaTime());
    });
  }
  void OnReset() {
    tweens_.clear();
    // Relies on the reset having dropped the earlier frame hook; with two in place, tweens would
    // step twice a frame.
    Hook();
  }
  // Not while stepping: the step walks the list by index.
  void Compact() {
    if (stepping_) return;
    tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](auto& t) { return t->killed || t->parent; }),
                  tweens_.end());
  }

  static void Update(TweenCore& t, double dt);

  std::vector<std::shared_ptr<TweenCore>> tweens_;
  bool stepping_ = false;
};

}  // namespace

// Runs one operation on a tween; a callback or setter that throws is logged and kills it.
template <typename F>
void Guard(TweenCore& t, const char* op, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Errorf("<Tween.{}> {} failed: {}", op, t.id.empty() ? std::string("tween") : t.id, e.what());
    // Marked directly, so a failing tween ends without its onKill. The exception stops here, and
    // the manager goes on to the next tween.
    if (!t.killed) {
      t.killed = true;
      t.KillChildren();
    }
  } catch (...) {
    Log::Errorf("<Tween.{}> {} failed", op, t.id.empty() ? std::string("tween") : t.id);
    t.killed = true;
    t.KillChildren();
  }
}

// Declared ahead because completing and killing call each other.
void KillCore(TweenCore& t, bool complete);

void CompleteCore(TweenCore& t) {
  // Children are driven by their sequence, and an endless tween has no end to jump to.
  if (t.killed || t.parent || t.loops < 0) return;
  Guard(t, "Complete", [&] {
    // Counts the delay as served, so that it isn't waited for afterwards.
    t.delayElapsed = t.delay;
    t.GotoPosition(t.Total());
  });
  if (t.complete && t.autoKill) KillCore(t, false);
}

void KillCore(TweenCore& t, bool complete) {
  if (t.killed || t.parent) return;
  if (complete) CompleteCore(t);
  // Completing may already have killed the tween through autoKill or a callback; going on would
  // handle the kill twice.
  if (t.killed) return;
  // Marked before onKill runs, so a kill from inside that callback returns at the top.
  t.killed = true;
  t.playing = false;
  t.KillChildren();
  if (t.onKill) {
    // Moved out so that the callback and what it captured are released once it has run.
    auto fn = std::move(t.onKill);
    Guard(t, "Kill", [&] { fn(); });
  }
}

void Manager::Update(TweenCore& t, double dt) {
  // Tested before the pause, so a paused tween whose target is gone is removed too. No value is
  // set, but onKill still fires.
  if (!t.TargetAlive()) {
    KillCore(t, false);
    return;
  }
  if (!t.playing || dt <= 0) return;
  Guard(t, "Update", [&] {
    if (t.delayElapsed < t.delay) {
      t.delayElapsed += dt;
      if (t.delayElapsed < t.delay - kSlack) return;
      // Time beyond the delay goes into the tween: with a delay of 0.5, 0.49 served and a step of
      // 0.02, it starts 0.01 in.
      dt = std::max(0.0, t.delayElapsed - t.delay);
      t.delayElapsed = t.delay;
    }
    t.GotoPosition(t.position + dt);
  });
  // With autoKill off, the finished tween stays listed and can be restarted.
  if (t.complete && t.autoKill) KillCore(t, false);
}

}  // namespace detail

using detail::Manager;
using detail::TweenCore;

// ---- Tween handle ----

namespace {
// The core if it can still be changed, else null, which turns setters and controls on a finished
// or empty handle into no-ops.
TweenCore* Live(const std::shared_ptr<TweenCore>& c) { return c && !c->killed ? c.get() : nullptr; }
}  // namespace

bool Tween::IsActive() const { return Live(core_) != nullptr; }
bool Tween::IsPlaying() const {
  auto* c = Live(core_);
  return c && c->playing && !c->complete;
}
// Also reads a killed core, so a tween removed by autoKill after finishing still reports true.
bool Tween::IsComplete() const { return core_ && core_->complete; }
float Tween::Duration(bool includeLoops) const {
  if (!core_) return 0;
  if (!includeLoops) return static_cast<float>(core_->duration);
  // -1 stands for an endless tween.
  return core_->loops < 0 ? -1.0f : static_cast<float>(core_->Total());
}
float Tween::Elapsed(bool includeLoops) const {
  if (!core_) return 0;
  if (includeLoops) return static_cast<float>(core_->position);
  double d = core_->duration;
  if (d <= 0) return 0;
  // At the end the position is a whole number of loops, and the remainder below would read 0
  // instead of the full duration.
  if (core_->complete) return static_cast<float>(d);
  // Time within the current loop: loops of 2 s at position 5 give 1.
  return static_cast<float>(core_->position - std::floor(core_->position / d) * d);
}
int Tween::CompletedLoops() const {
  if (!core_) return 0;
  return core_->complete ? std::max(core_->loops, 1) : core_->loopIndex;
}
const std::string& Tween::Id() const {
  static const std::string empty;
  return core_ ? core_->id : empty;
}
Object* Tween::Target() const { return core_ ? core_->target.Get() : nullptr; }

Tween& Tween::SetEase(Ease ease) {
  if (auto* c = Live(core_)) c->ease = ease;
  return *this;
}
Tween& Tween::SetDelay(float seconds) {
  if (auto* c = Live(core_); c && !c->started) c->delay = std::max(0.0f, seconds);
  return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  if (auto* c = Live(core_); c && !c->started) {
    // Negative counts mean endless and 0 is taken as 1.
    c->loops = loops < 0 ? -1 : std::max(loops, 1);
    c->loopType = type;
  }
  return *this;
}
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  if (auto* c = Live(core_)) c->ignoreTimeScale = ignore;
  return *this;
}
Tween& Tween::SetId(std::string id) {
  if (auto* c = Live(core_)) c->id = std::move(id);
  return *this;
}
// Numeric ids are stored as text, so the text form finds them in Kill and Complete.
Tween& Tween::SetId(std::int64_t id) { return SetId(std::to_string(id)); }
Tween& Tween::SetRelative(bool relative) {
  // Refused after the start, because the change was computed from it then.
  if (auto* c = Live(core_); c && !c->started) c->relative = relative;
  return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
  if (auto* c = Live(core_)) c->autoKill = autoKill;
  return *this;
}
Tween& Tween::SetTarget(Object* target) {
  if (auto* c = Live(core_)) {
    c->target = Ref<Object>(target);
    // A null target unties the tween, which then runs until it ends or is killed.
    c->hasTarget = target != nullptr;
  }
  return *this;
}
Tween& Tween::OnStart(Callback fn) {
  if (auto* c = Live(core_)) c->onStart = std::move(fn);
  return *this;
}
Tween& Tween::OnUpdate(Callback fn) {
  if (auto* c = Live(core_)) c->onUpdate = std::move(fn);
  return *this;
}
Tween& Tween::OnStepComplete(Callback fn) {
  if (auto* c = Live(core_)) c->onStepComplete = std::move(fn);
  return *this;
}
Tween& Tween::OnComplete(Callback fn) {
  if (auto* c = Live(core_)) c->onComplete = std::move(fn);
  return *this;
}
Tween& Tween::OnKill(Callback fn) {
  if (auto* c = Live(core_)) c->onKill = std::move(fn);
  return *this;
}

void Tween::Play() {
  if (auto* c = Live(core_)) c->playing = true;
}
void Tween::Pause() {
  if (auto* c = Live(core_)) c->playing = false;
}
void Tween::Restart(bool includeDelay) {
  auto* c = Live(core_);
  // Needs a tween that wasn't killed, so SetAutoKill(false) is what allows a restart after
  // completion.
  if (!c || c->parent) return;
  // Guarded because rewinding calls setters, which may throw.
  detail::Guard(*c, "Restart", [&] { c->ResetToStart(); });
  // Marking the delay as served is how it is skipped.
  c->delayElapsed = includeDelay ? 0 : c->delay;
  c->playing = true;
}
void Tween::Complete() {
  if (auto* c = Live(core_)) detail::CompleteCore(*c);
}
void Tween::Kill(bool complete) {
  if (auto* c = Live(core_)) detail::KillCore(*c, complete);
}

// ---- Sequence ----

Sequence::Sequence(std::shared_ptr<detail::SequenceCore> core) : Tween(std::move(core)) {}

detail::SequenceCore* Sequence::seq() const {
  auto* c = Live(core_);
  // The cast holds because the Sequence constructor takes a SequenceCore.
  return c ? static_cast<detail::SequenceCore*>(c) : nullptr;
}

Sequence& Sequence::Append(Tween tween) {
  auto* s = seq();
  if (!s || !s->Adopt(tween.core_)) return *this;
  // Taken before Place extends the duration. Appending 2 s and then 1 s leaves lastStart at 2 and
  // the duration at 3; joining 3 s then runs from 2 to 5.
  s->lastStart = s->duration;
  s->Place(s->duration, tween.core_);
  return *this;
}
Sequence& Sequence::Join(Tween tween) {
  auto* s = seq();
  if (!s || !s->Adopt(tween.core_)) return *this;
  // lastStart stays, so several joins in a row start together.
  s->Place(s->lastStart, tween.core_);
  return *this;
}
Sequence& Sequence::Insert(float atSeconds, Tween tween) {
  auto* s = seq();
  if (!s || !s->Adopt(tween.core_)) return *this;
  // lastStart is left alone, so a later Join still goes beside the last appended or prepended
  // tween.
  s->Place(std::max(0.0f, atSeconds), tween.core_);
  return *this;
}
Sequence& Sequence::Prepend(Tween tween) {
  auto* s = seq();
  if (!s || !s->Adopt(tween.core_)) return *this;
  // Shifts by the whole span, delay and loops included, before the tween takes the place at 0.
  s->Shift(tween.core_->Span());
  s->lastStart = 0;
  s->Place(0, tween.core_);
  return *this;
}
Sequence& Sequence::AppendInterval(float seconds) {
  // A gap needs no entry; the next Append starts after the longer duration.
  if (auto* s = seq(); s && !s->started) s->duration += std::max(0.0f, seconds);
  return *this;
}
Sequence& Sequence::PrependInterval(float seconds) {
  if (auto* s = seq(); s && !s->started) s->Shift(std::max(0.0f, seconds));
  return *this;
}
Sequence& Sequence::AppendCallback(Callback fn) {
  if (auto* s = seq(); s && !s->started) {
    detail::SequenceCore::Entry e;
    // Takes no time itself, so the next appended tween starts at this same moment.
    e.at = s->duration;
    e.fn = std::move(fn);
    s->entries.push_back(std::move(e));
  }
  return *this;
}
Sequence& Sequence::InsertCallback(float atSeconds, Callback fn) {
  if (auto* s = seq(); s && !s->started) {
    detail::SequenceCore::Entry e;
    e.at = std::max(0.0f, atSeconds);
    e.fn = std::move(fn);
    // Extends the sequence where needed, so that the cursor gets as far as the callback.
    s->duration = std::max(s->duration, e.at);
    s->entries.push_back(std::move(e));
  }
  return *this;
}

// ---- Factories ----

namespace {

template <typename T>
Tween MakeValue(Object* target, Tweens::Getter<T> get, Tweens::Setter<T> set, T end, float duration) {
  auto core = std::make_shared<detail::ValueCore<T>>();
  core->get = std::move(get);
  core->set = std::move(set);
  core->endSetting = end;
  // A negative duration becomes 0, and the tween then finishes on its first step.
  core->duration = std::max(0.0f, duration);
  Tween t(core);
  t.SetTarget(target);
  Manager::Get().Add(core);
  return t;
}

Tween MakeRotate(Transform* tr, Vector3 end, float duration, RotateMode mode, bool local) {
  auto core = std::make_shared<detail::RotateCore>();
  if (local) {
    // The closures hold a plain pointer. Setting `tr` as the target below is what ends the tween
    // before a frame step once the transform is gone, so the target shouldn't be changed later.
    core->get = [tr] { return tr->localEulerAngles(); };
    core->set = [tr](const Vector3& v) { tr->SetLocalEulerAngles(v); };
  } else {
    core->get = [tr] { return tr->eulerAngles(); };
    core->set = [tr](const Vector3& v) { tr->SetEulerAngles(v); };
  }
  core->endSetting = end;
  core->mode = mode;
  core->duration = std::max(0.0f, duration);
  Tween t(core);
  t.SetTarget(tr);
  Manager::Get().Add(core);
  return t;
}

}  // namespace

Tween Tweens::To(Object* target, Getter<float> get, Setter<float> set, float end, float duration) {
  return MakeValue<float>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(Object* target, Getter<Vector2> get, Setter<Vector2> set, Vector2 end, float duration) {
  return MakeValue<Vector2>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(Object* target, Getter<Vector3> get, Setter<Vector3> set, Vector3 end, float duration) {
  return MakeValue<Vector3>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(Object* target, Getter<Vector4> get, Setter<Vector4> set, Vector4 end, float duration) {
  return MakeValue<Vector4>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::To(Object* target, Getter<Color> get, Setter<Color> set, Color end, float duration) {
  return MakeValue<Color>(target, std::move(get), std::move(set), end, duration);
}
Tween Tweens::ToAlpha(Object* target, Getter<Color> get, Setter<Color> set, float endAlpha, float duration) {
  auto getAlpha = [get] { return get().a; };
  auto setAlpha = [get, set](const float& a) {
    // Reads the colour again on each step, so changes made elsewhere to red, green and blue are
    // kept.
    Color c = get();
    c.a = a;
    set(c);
  };
  return MakeValue<float>(target, getAlpha, setAlpha, endAlpha, duration);
}
Tween Tweens::Value(Object* target, float from, float to, float duration, std::function<void(float)> onValue) {
  auto fn = std::move(onValue);
  return MakeValue<float>(
      target, [from] { return from; },
      [fn](const float& v) {
        if (fn) fn(v);
      },
      to, duration);
}

Tween Tweens::Move(Transform* tr, Vector3 end, float duration) {
  // A null transform gives an empty handle, on which setters and controls do nothing.
  if (!tr) return {};
  return MakeValue<Vector3>(
      tr, [tr] { return tr->position(); }, [tr](const Vector3& v) { tr->SetPosition(v); }, end, duration);
}
Tween Tweens::LocalMove(Transform* tr, Vector3 end, float duration) {
  if (!tr) return {};
  return MakeValue<Vector3>(
      tr, [tr] { return tr->localPosition; }, [tr](const Vector3& v) { tr->localPosition = v; }, end, duration);
}
Tween Tweens::Scale(Transform* tr, Vector3 end, float duration) {
  if (!tr) return {};
  return MakeValue<Vector3>(
      tr, [tr] { return tr->localScale; }, [tr](const Vector3& v) { tr->localScale = v; }, end, duration);
}
Tween Tweens::Scale(Transform* tr, float end, float duration) { return Scale(tr, Vector3(end), duration); }
Tween Tweens::Rotate(Transform* tr, Vector3 endEuler, float duration, RotateMode mode) {
  if (!tr) return {};
  return MakeRotate(tr, endEuler, duration, mode, false);
}
Tween Tweens::LocalRotate(Transform* tr, Vector3 endEuler, float duration, RotateMode mode) {
  if (!tr) return {};
  return MakeRotate(tr, endEuler, duration, mode, true);
}

// An empty sequence has duration 0 and completes on its first step, so members have to be added
// before that frame step.
Sequence Tweens::NewSequence(Object* target) {
  auto core = std::make_shared<detail::SequenceCore>();
  Sequence s(core);
  s.SetTarget(target);
  Manager::Get().Add(core);
  return s;
}

Tween Tweens::DelayedCall(Object* target, float delay, Tween::Callback fn, bool ignoreTimeScale) {
  auto core = std::make_shared<detail::EmptyCore>();
  // The wait is the duration and not a delay, so Complete runs the call at once, while a plain
  // Kill drops it.
  core->duration = std::max(0.0f, delay);
  core->ignoreTimeScale = ignoreTimeScale;
  core->onComplete = std::move(fn);
  Tween t(core);
  t.SetTarget(target);
  Manager::Get().Add(core);
  return t;
}

// ---- Control by target or id ----

namespace {
// A game object also stands for the tweens of its own components.
bool Matches(const TweenCore& t, const Object* target) {
  Object* o = t.target.Get();
  // Tweens without a living target don't match, not even a null `target`.
  if (!o || !target) return false;
  if (o == target) return true;
  // Lets a call with a game object reach, for example, the moves made on its transform.
  auto* c = dynamic_cast<Component*>(o);
  return c && c->gameObject() == target;
}
}  // namespace

// Returns how many tweens matched. Tweens inside a sequence are not visited, here or in the calls
// below; their sequence has to be addressed.
int Tweens::Kill(const Object* target, bool complete) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    if (!Matches(t, target)) return false;
    detail::KillCore(t, complete);
    return true;
  });
}
int Tweens::Kill(std::string_view id, bool complete) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    if (t.id != id) return false;
    detail::KillCore(t, complete);
    return true;
  });
}
int Tweens::KillAll(bool complete) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    detail::KillCore(t, complete);
    return true;
  });
}
int Tweens::Complete(const Object* target) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    if (!Matches(t, target)) return false;
    // An endless tween is left running by this but is still counted.
    detail::CompleteCore(t);
    return true;
  });
}
int Tweens::Complete(std::string_view id) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    if (t.id != id) return false;
    detail::CompleteCore(t);
    return true;
  });
}
int Tweens::CompleteAll() {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    detail::CompleteCore(t);
    return true;
  });
}
int Tweens::Pause(const Object* target) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    if (!Matches(t, target)) return false;
    t.playing = false;
    return true;
  });
}
int Tweens::Play(const Object* target) {
  return Manager::Get().ForEachTop([&](TweenCore& t) {
    if (!Matches(t, target)) return false;
    t.playing = true;
    return true;
  });
}
bool Tweens::IsTweening(const Object* target) {
  // A tween still waiting out its delay counts as tweening; a paused or completed one does not.
  return Manager::Get().ForEachTop([&](TweenCore& t) { return Matches(t, target) && t.playing && !t.complete; }) > 0;
}
bool Tweens::IsTweening(std::string_view id) {
  return Manager::Get().ForEachTop([&](TweenCore& t) { return t.id == id && t.playing && !t.complete; }) > 0;
}
int Tweens::ActiveCount() { return Manager::Get().ActiveCount(); }

}  // namespace engine
