#pragma once
// The frame loop: frame hooks (input, network polling), fixed steps (components' FixedUpdate,
// then the collision world's step), Start of new components, Update, routines and timers,
// LateUpdate, end-of-frame destroys, scene loads.
#include "engine/clock.h"
#include "engine/event.h"
#include "engine/scene.h"
#include "engine/scheduler.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {

namespace physics {
class PhysicsWorld;
}

class Runtime {
 public:
  static Runtime& Get();
  // Destroys every scene, routine, timer and hook and restarts the clock (tests, restarts).
  static void Reset();
  // Runs after every Reset so process-wide services (tweens, audio, pools) drop their state
  // and re-register their frame hooks; these hooks themselves survive Reset.
  static EventToken AddResetHook(std::function<void()> hook);

  Clock& clock() { return clock_; }
  SceneManager& scenes() { return *scenes_; }
  Scheduler& scheduler() { return scheduler_; }
  // The collision world of every loaded scene (engine/physics/physics_world.h); Reset gives a
  // new one with the default layer settings.
  physics::PhysicsWorld& physics() { return *physics_; }

  // Headless runs step a fixed virtual frame; a real-time run paces to the wall clock.
  void SetRealTime(bool realTime) { realTime_ = realTime; }
  bool realTime() const { return realTime_; }
  void SetVirtualFrame(double seconds) { virtualFrame_ = seconds > 0 ? seconds : virtualFrame_; }
  double virtualFrame() const { return virtualFrame_; }
  int targetFrameRate() const { return targetFrameRate_; }
  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  void Step();
  void Step(double unscaledDt);
  void RunFrames(std::int64_t frames);
  // Steps until the condition holds or maxFrames pass; true when it held.
  bool RunUntil(const std::function<bool()>& condition, std::int64_t maxFrames);
  void RunSeconds(double seconds);

  // Called at the start of every frame, in order of adding; returns a handle to remove it.
  EventToken AddFrameHook(std::function<void()> hook) { return frameHooks_.Subscribe(std::move(hook)); }
  void RemoveFrameHook(EventToken token) { frameHooks_.Unsubscribe(token); }
  // Like a frame hook, but kept across Reset: process-wide services (the HTTP client).
  EventToken AddServiceHook(std::function<void()> hook) { return serviceHooks_.Subscribe(std::move(hook)); }

  void Quit(int exitCode = 0);
  bool quitRequested() const { return quit_; }
  int exitCode() const { return exitCode_; }

  // Bookkeeping used by the lifecycle (not for game code).
  void RegisterLive(Component* c);
  void UnregisterLive(Component* c);
  void QueueStart(Component* c);
  void QueueDestroy(Object* obj);
  void Bury(std::unique_ptr<Object> obj);
  std::size_t LiveCount() const { return live_.size() - deadLive_; }
  bool InFrame() const { return inFrame_; }

 private:
  Runtime();
  void Frame(double dt);
  void FlushDestroys();
  void Compact();
  Clock clock_;
  Scheduler scheduler_{clock_};
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<physics::PhysicsWorld> physics_;
  Event<> serviceHooks_{"Runtime.serviceHook"};
  Event<> frameHooks_{"Runtime.frameHook"};
  Event<> resetHooks_{"Runtime.resetHook"};
  std::vector<Component*> live_;
  std::size_t deadLive_ = 0;
  std::vector<Ref<Component>> pendingStart_;
  std::vector<Ref<Object>> pendingDestroy_;
  std::vector<std::unique_ptr<Object>> graveyard_;
  bool realTime_ = false;
  double virtualFrame_ = 1.0 / 60.0;
  int targetFrameRate_ = 60;
  bool quit_ = false;
  int exitCode_ = 0;
  bool inFrame_ = false;
  std::chrono::steady_clock::time_point lastReal_{};
};

// Static access in the engine's vocabulary.
namespace Time {
inline float deltaTime() { return Runtime::Get().clock().deltaTime(); }
inline float unscaledDeltaTime() { return Runtime::Get().clock().unscaledDeltaTime(); }
inline double time() { return Runtime::Get().clock().time(); }
inline double unscaledTime() { return Runtime::Get().clock().unscaledTime(); }
inline double realtimeSinceStartup() { return Runtime::Get().clock().realtimeSinceStartup(); }
inline float timeScale() { return Runtime::Get().clock().timeScale(); }
inline void SetTimeScale(float s) { Runtime::Get().clock().SetTimeScale(s); }
inline std::int64_t frameCount() { return Runtime::Get().clock().frameCount(); }
inline double timeSinceLevelLoad() { return Runtime::Get().clock().timeSinceLevelLoad(); }
inline float fixedDeltaTime() { return Runtime::Get().clock().fixedDeltaTime(); }
}  // namespace Time

}  // namespace engine
