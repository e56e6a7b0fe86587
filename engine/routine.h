#pragma once
// Routines: C++20 coroutines stepped by the runtime after Update. A routine belongs to an
// owner (a component or a game object) and stops when the owner is disabled or destroyed.
//
//   engine::Routine Blink(Image* img) {
//     for (;;) { img->SetAlpha(0); co_await engine::Seconds(0.5f); img->SetAlpha(1); co_await engine::NextFrame(); }
//   }
//   engine::StartRoutine(this, Blink(img));
#include "engine/object.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace engine {

class Routine {
 public:
  struct promise_type {
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }
    std::exception_ptr exception;
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, nullptr)) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, nullptr);
    }
    return *this;
  }
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

  bool valid() const { return static_cast<bool>(handle_); }
  Handle Release() { return std::exchange(handle_, nullptr); }

  // `co_await otherRoutine()` runs it to completion as a step of this one.
  bool await_ready() const noexcept { return !handle_; }
  void await_suspend(std::coroutine_handle<>);
  void await_resume() const noexcept {}

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

enum class WaitKind { None, Frame, Scaled, Real, Until, While };

struct Seconds {
  float seconds;
  explicit Seconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};
// Waits in real time, unaffected by the time scale.
struct RealSeconds {
  float seconds;
  explicit RealSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};
// Resumes in the first routine step in which the condition holds (checked once per frame).
struct Until {
  std::function<bool()> condition;
  explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const { return condition && condition(); }
  void await_suspend(std::coroutine_handle<>);
  void await_resume() const noexcept {}
};
struct While {
  std::function<bool()> condition;
  explicit While(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const { return !condition || !condition(); }
  void await_suspend(std::coroutine_handle<>);
  void await_resume() const noexcept {}
};

using RoutineId = std::uint64_t;
using TimerId = std::uint64_t;

// Runs the routine at once until its first wait; it then steps once per frame. A null owner
// means the routine runs until it ends or is stopped. Returns 0 for an invalid routine.
RoutineId StartRoutine(Object* owner, Routine routine, std::string tag = {});
bool StopRoutine(RoutineId id);
void StopRoutines(Object* owner);
// Stops the owner's routines started with this tag.
void StopRoutines(Object* owner, std::string_view tag);
bool IsRoutineRunning(RoutineId id);

// Calls fn once after `delay` seconds (scaled time unless realTime).
TimerId Invoke(Object* owner, float delay, std::function<void()> fn, bool realTime = false);
// Calls fn after `delay` and then every `interval` seconds until cancelled or the owner goes.
TimerId InvokeRepeating(Object* owner, float delay, float interval, std::function<void()> fn, bool realTime = false);
bool CancelInvoke(TimerId id);
void CancelInvokes(Object* owner);

}  // namespace engine
