#pragma once
// The runtime's routine and timer scheduler (use the free functions of routine.h).
#include "engine/routine.h"

#include <memory>
#include <vector>

namespace engine {

class Clock;

class Scheduler {
 public:
  explicit Scheduler(Clock& clock) : clock_(clock) {}
  ~Scheduler();

  RoutineId Start(Object* owner, Routine routine, std::string tag);
  bool Stop(RoutineId id);
  void StopOwned(Object* owner, const std::string* tag);
  bool IsRunning(RoutineId id) const;
  std::size_t RoutineCount() const;

  TimerId AddTimer(Object* owner, float delay, float interval, std::function<void()> fn, bool realTime);
  bool Cancel(TimerId id);
  void CancelOwned(Object* owner);
  std::size_t TimerCount() const { return timers_.size(); }

  // One step: resumes due routines, then fires due timers.
  void Step();
  void Clear();

  // Awaiters record what the running routine waits for.
  struct Wait {
    WaitKind kind = WaitKind::None;
    double until = 0;
    std::int64_t frame = 0;
    std::function<bool()> condition;
  };
  static Scheduler* Current();
  void SetWait(Wait wait);
  void PushChild(Routine::Handle child);
  const Clock& clock() const { return clock_; }

 private:
  struct Task {
    RoutineId id;
    Ref<Object> owner;
    bool hasOwner;
    std::string tag;
    std::vector<Routine::Handle> stack;
    Wait wait;
    bool pushed = false;
    bool stopped = false;
    bool running = false;
  };
  struct Timer {
    TimerId id;
    Ref<Object> owner;
    bool hasOwner;
    double due;
    float interval;  // <= 0: once
    bool realTime;
    std::function<void()> fn;
    bool cancelled = false;
  };
  bool Due(const Task& t) const;
  void Run(Task& t);
  static void DestroyStack(Task& t);
  Clock& clock_;
  std::vector<std::unique_ptr<Task>> tasks_;
  std::vector<std::unique_ptr<Timer>> timers_;
  Task* current_ = nullptr;
  RoutineId nextRoutine_ = 0;
  TimerId nextTimer_ = 0;
};

// True when the owner exists and is enabled and active in its hierarchy.
bool OwnerIsLive(Object* owner);

}  // namespace engine
