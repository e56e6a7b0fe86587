/*
 * Drives the program one frame at a time through a single process-wide instance. Step picks the
 * length of the frame and Frame runs hooks, fixed steps, starts, updates, routines, late updates,
 * rendering and cleanup in that order. Live components sit in a flat list: removal only nulls a
 * slot, and the gaps are closed at the end of the frame, so index loops hold while callbacks add
 * or remove components. Destroy requests wait in a queue for the same end-of-frame phase.
 */
#include "engine/runtime.h"

#include "engine/immediate.h"
#include "engine/input.h"
#include "engine/lifecycle.h"
#include "engine/log.h"
#include "engine/physics/physics_world.h"

#include <thread>

namespace engine {

namespace {
Runtime* g_runtime = nullptr;
}

Runtime::Runtime() : scenes_(std::make_unique<SceneManager>()), physics_(std::make_unique<physics::PhysicsWorld>()) {}

Runtime& Runtime::Get() {
  if (!g_runtime) g_runtime = new Runtime();  // lives for the whole process
  return *g_runtime;
}

void Runtime::Reset() {
  Runtime& rt = Get();
  // Routines go first, while the objects their frames may refer to still exist.
  rt.scheduler_.Clear();
  rt.scenes_->Clear();
  rt.graveyard_.clear();
  rt.scenes_ = std::make_unique<SceneManager>();
  rt.physics_ = std::make_unique<physics::PhysicsWorld>();
  rt.live_.clear();
  rt.deadLive_ = 0;
  rt.pendingStart_.clear();
  rt.pendingDestroy_.clear();
  rt.frameHooks_.Clear();
  rt.clock_.Reset();
  rt.quit_ = false;
  rt.exitCode_ = 0;
  rt.realTime_ = false;
  rt.virtualFrame_ = 1.0 / 60.0;
  rt.targetFrameRate_ = 60;
  rt.lastReal_ = {};
  GL::ResetStats();
  Input::Reset();
  // Runs last: a frame hook added by a reset hook would be lost if frameHooks_ were cleared after
  // it.
  rt.resetHooks_.Invoke();
}

EventToken Runtime::AddResetHook(std::function<void()> hook) { return Get().resetHooks_.Subscribe(std::move(hook)); }

void Runtime::RegisterLive(Component* c) {
  c->liveSlot_ = static_cast<std::int32_t>(live_.size());
  live_.push_back(c);
}

void Runtime::UnregisterLive(Component* c) {
  if (c->liveSlot_ < 0) return;
  auto slot = static_cast<std::size_t>(c->liveSlot_);
  // A slot number can outlive the clearing of live_ in Reset, so the entry must still be this
  // component before it is nulled and counted.
  if (slot < live_.size() && live_[slot] == c) {
    live_[slot] = nullptr;
    ++deadLive_;
  }
  c->liveSlot_ = -1;
}

void Runtime::QueueStart(Component* c) { pendingStart_.push_back(Ref<Component>(c)); }

void Runtime::QueueDestroy(Object* obj) {
  if (!obj || obj->retired()) return;
  obj->MarkDestroying();
  pendingDestroy_.push_back(Ref<Object>(obj));
}

void Runtime::Bury(std::unique_ptr<Object> obj) {
  if (!obj) return;
  // During a frame a caller further up the stack may still be using the object, so it is kept
  // until Frame empties the graveyard.
  if (inFrame_)
    graveyard_.push_back(std::move(obj));
  else
    obj.reset();
}

// Closes the gaps in place and keeps the order: [A, null, B] becomes [A, B] and B's slot changes
// from 2 to 1. This moves entries, so it must not run inside a loop over live_.
void Runtime::Compact() {
  if (deadLive_ == 0) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < live_.size(); ++r) {
    Component* c = live_[r];
    if (!c) continue;
    c->liveSlot_ = static_cast<std::int32_t>(w);
    live_[w++] = c;
  }
  live_.resize(w);
  deadLive_ = 0;
}

void Runtime::FlushDestroys() {
  // Destroying may queue more (OnDestroy handlers): drain until empty.
  for (int round = 0; round < 64 && !pendingDestroy_.empty(); ++round) {
    std::vector<Ref<Object>> batch;
    // The swap lets handlers queue more without growing the vector being walked. Whatever is left
    // after 64 rounds stays queued for the next flush.
    batch.swap(pendingDestroy_);
    for (auto& ref : batch) {
      Object* o = ref.Get();
      if (!o) continue;
      if (auto* g = dynamic_cast<GameObject*>(o))
        Lifecycle::DestroyObjectNow(g);
      else if (auto* c = dynamic_cast<Component*>(o))
        Lifecycle::DestroyComponentNow(c);
    }
  }
}

void Runtime::Step() {
  if (!realTime_) {
    Frame(virtualFrame_);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  // The first real-time step has no earlier time to measure from, so it counts from now.
  if (lastReal_ == std::chrono::steady_clock::time_point{}) lastReal_ = now;
  if (targetFrameRate_ > 0) {
    auto frame = std::chrono::duration<double>(1.0 / targetFrameRate_);
    // At 60 fps the next frame is due 16.7 ms after the last. If 20 ms have already gone by there
    // is no sleep and dt is 0.02.
    auto next = lastReal_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame);
    if (next > now) {
      std::this_thread::sleep_until(next);
      now = std::chrono::steady_clock::now();
    }
  }
  double dt = std::chrono::duration<double>(now - lastReal_).count();
  lastReal_ = now;
  Frame(dt);
}

void Runtime::Step(double unscaledDt) { Frame(unscaledDt); }

void Runtime::Frame(double dt) {
  inFrame_ = true;
  int fixedSteps = clock_.BeginFrame(dt);
  serviceHooks_.Invoke();
  frameHooks_.Invoke();

  for (int s = 0; s < fixedSteps; ++s) {
    // Callbacks may append to live_ and reallocate it, hence the index and the count taken
    // beforehand; newcomers wait for a later pass.
    std::size_t n = live_.size();
    for (std::size_t i = 0; i < n; ++i) {
      Component* c = live_[i];
      if (c && c->started_) Lifecycle::FixedUpdate(c);
    }
    physics_->Step(clock_.fixedDeltaTime());
  }

  // Start runs before a component's first Update; Start may create more components.
  for (int round = 0; round < 16 && !pendingStart_.empty(); ++round) {
    std::vector<Ref<Component>> batch;
    batch.swap(pendingStart_);
    for (auto& ref : batch) {
      Component* c = ref.Get();
      if (!c || c->started_ || !c->live_) continue;
      // Set before Start runs, so a second queue entry for the same component is skipped.
      c->started_ = true;
      Lifecycle::Start(c);
    }
  }

  std::size_t n = live_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->started_) Lifecycle::Update(c);
  }

  scheduler_.Step();

  n = live_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->started_) Lifecycle::LateUpdate(c);
  }
  RenderPipelineManager::RenderFrame();

  FlushDestroys();
  scenes_->ProcessPending();
  // Scene operations can queue destroys of their own, so a second flush follows them.
  FlushDestroys();
  graveyard_.clear();
  Compact();
  inFrame_ = false;
}

void Runtime::RunFrames(std::int64_t frames) {
  for (std::int64_t i = 0; i < frames && !quit_; ++i) Step();
}

bool Runtime::RunUntil(const std::function<bool()>& condition, std::int64_t maxFrames) {
  for (std::int64_t i = 0; i < maxFrames; ++i) {
    if (condition()) return true;
    // Tested after the condition, so a condition met in the frame that asked to quit still returns
    // true.
    if (quit_) return false;
    Step();
  }
  return condition();
}

void Runtime::RunSeconds(double seconds) {
  // The 1e-9 in the loop absorbs rounding: sixty frames of 1/60 may add up to just under 1 and
  // would otherwise cost an extra frame.
  double end = clock_.unscaledTime() + seconds;
  while (clock_.unscaledTime() + 1e-9 < end && !quit_) Step();
}

void Runtime::Quit(int exitCode) {
  // Only sets a flag: the current frame runs to its end, and the Run loops test the flag before
  // the next.
  quit_ = true;
  exitCode_ = exitCode;
}

}  // namespace engine
