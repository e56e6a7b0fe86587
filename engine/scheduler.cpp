/*
 * Runs coroutines and delayed calls on behalf of their owners, once per frame. Each task holds a
 * stack of coroutine handles; Run resumes the top one, and the awaitable it stops at reaches back
 * through the current scheduler to record a wait or push a nested routine. Step asks Due which
 * tasks may go on, then fires the timers. Stopping or cancelling only marks an entry, which stays
 * in its vector until a sweep in Step or a Clear, so callbacks can do either while the vectors are
 * being walked.
 */
#include "engine/scheduler.h"

#include "engine/clock.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"

#include <algorithm>

namespace engine {

namespace {
// Set by Run around each resume, because await_suspend has no other way to find its scheduler;
// null when no routine is running on this thread.
thread_local Scheduler* g_current = nullptr;
// Summed frame times can fall just short of a deadline, such as 0.4999999 for 0.5. The slack saves
// waiting another frame for it.
constexpr double kTimeSlack = 1e-6;
}  // namespace

bool OwnerIsLive(Object* owner) {
  // Null counts as not live, so callers must first rule out entries that never had an owner.
  if (!owner || owner->IsDestroying()) return false;
  if (auto* c = dynamic_cast<Component*>(owner)) return c->isActiveAndEnabled();
  if (auto* g = dynamic_cast<GameObject*>(owner)) return g->activeInHierarchy();
  return true;
}

Scheduler::~Scheduler() { Clear(); }

Scheduler* Scheduler::Current() { return g_current; }

void Scheduler::SetWait(Wait wait) {
  if (!current_) return;
  // Stamped here for every kind of wait, which is why the awaitables pass 0 as the frame.
  wait.frame = clock_.frameCount();
  current_->wait = std::move(wait);
}

void Scheduler::PushChild(Routine::Handle child) {
  if (!current_ || !child) return;
  current_->stack.push_back(child);
  // Tells Run that this suspension came from a nested routine, so it goes on with the child
  // instead of ending the step.
  current_->pushed = true;
}

void Scheduler::DestroyStack(Task& t) {
  // Goes from the innermost routine outwards, as a child may refer to locals in its parent's
  // frame. The coroutines must be suspended, hence the running checks in the callers.
  while (!t.stack.empty()) {
    t.stack.back().destroy();
    t.stack.pop_back();
  }
}

RoutineId Scheduler::Start(Object* owner, Routine routine, std::string tag) {
  auto h = routine.Release();
  if (!h) return 0;
  if (owner && !OwnerIsLive(owner)) {
    Log::Warningf("<Routine.Start> '{}' is inactive: the routine does not start", owner->GetName());
    h.destroy();
    return 0;
  }
  auto task = std::make_unique<Task>();
  task->id = ++nextRoutine_;
  task->owner = Ref<Object>(owner);
  // A Ref to a destroyed owner reads as null, so this flag is what tells such a task from one
  // started without an owner.
  task->hasOwner = owner != nullptr;
  task->tag = std::move(tag);
  task->stack.push_back(h);
  Task* raw = task.get();
  tasks_.push_back(std::move(task));
  // The routine may start others and grow tasks_, but the Task is allocated on its own, so raw
  // stays valid.
  Run(*raw);
  return raw->id;
}

void Scheduler::Run(Task& t) {
  // A routine can start another from its own body, which nests Run; the outer scheduler and task
  // are put back at the end.
  Scheduler* prevScheduler = g_current;
  Task* prevTask = current_;
  g_current = this;
  current_ = &t;
  t.running = true;
  // When P awaits C, the stack goes from [P] to [P, C]. If C finishes without waiting it is popped
  // and P resumes, all within this loop.
  while (!t.stack.empty() && !t.stopped) {
    auto h = t.stack.back();
    // Cleared before each resume, so a suspension that sets no wait is of kind None and is due in
    // the next frame.
    t.wait = Wait{};
    t.pushed = false;
    h.resume();
    if (auto ex = h.promise().exception) {
      try {
        std::rethrow_exception(ex);
      } catch (const std::exception& e) {
        Log::Errorf("<Routine> on '{}' failed: {}", t.hasOwner && t.owner ? t.owner->GetName() : "", e.what());
      } catch (...) {
        Log::Errorf("<Routine> on '{}' failed", t.hasOwner && t.owner ? t.owner->GetName() : "");
      }
      // A failure in a nested routine ends the whole task; the exception is logged and not passed
      // on to the parent.
      t.stopped = true;
      break;
    }
    if (h.done()) {
      // final_suspend leaves a finished coroutine suspended, so its frame has to be destroyed by
      // hand.
      h.destroy();
      t.stack.pop_back();
      continue;  // the parent resumes in the same step
    }
    if (t.pushed) continue;  // a nested routine starts at once
    break;
  }
  t.running = false;
  if (t.stack.empty()) t.stopped = true;
  // Also frees a task that was stopped from inside its own routine, where Stop could only mark it.
  if (t.stopped) DestroyStack(t);
  current_ = prevTask;
  g_current = prevScheduler;
}

bool Scheduler::Due(const Task& t) const {
  const Wait& w = t.wait;
  // A wait set in frame 10 is due from frame 11 at the earliest, so even Seconds(0) takes a frame.
  // Until and While ignore this and can resume in the frame they were set.
  bool laterFrame = clock_.frameCount() > w.frame;
  switch (w.kind) {
    case WaitKind::None:
    case WaitKind::Frame: return laterFrame;
    case WaitKind::Scaled: return laterFrame && clock_.time() + kTimeSlack >= w.until;
    case WaitKind::Real: return laterFrame && clock_.unscaledTime() + kTimeSlack >= w.until;
    case WaitKind::Until: return !w.condition || w.condition();
    case WaitKind::While: return !w.condition || !w.condition();
  }
  return true;
}

bool Scheduler::Stop(RoutineId id) {
  for (auto& t : tasks_) {
    if (t->id != id || t->stopped) continue;
    t->stopped = true;
    // Destroying a coroutine that is not suspended is undefined behaviour, so a running task is
    // left for Run to free.
    if (!t->running) DestroyStack(*t);
    return true;
  }
  return false;
}

void Scheduler::StopOwned(Object* owner, const std::string* tag) {
  Ref<Object> ref(owner);
  for (auto& t : tasks_) {
    // Tasks without an owner are skipped outright, so a null owner stops none of them.
    if (t->stopped || !t->hasOwner || !(t->owner == ref)) continue;
    if (tag && t->tag != *tag) continue;
    t->stopped = true;
    if (!t->running) DestroyStack(*t);
  }
}

bool Scheduler::IsRunning(RoutineId id) const {
  for (auto& t : tasks_)
    if (t->id == id) return !t->stopped;
  return false;
}

std::size_t Scheduler::RoutineCount() const {
  std::size_t n = 0;
  for (auto& t : tasks_)
    if (!t->stopped) ++n;
  return n;
}

TimerId Scheduler::AddTimer(Object* owner, float delay, float interval, std::function<void()> fn, bool realTime) {
  // Ids count up from 1, which leaves 0 free to mean that no timer was made.
  if (!fn) return 0;
  auto timer = std::make_unique<Timer>();
  timer->id = ++nextTimer_;
  timer->owner = Ref<Object>(owner);
  timer->hasOwner = owner != nullptr;
  double now = realTime ? clock_.unscaledTime() : clock_.time();
  // A negative delay counts as zero: the timer is due at the next Step.
  timer->due = now + std::max(0.0f, delay);
  timer->interval = interval;
  timer->realTime = realTime;
  timer->fn = std::move(fn);
  TimerId id = timer->id;
  timers_.push_back(std::move(timer));
  return id;
}

bool Scheduler::Cancel(TimerId id) {
  for (auto& t : timers_)
    if (t->id == id && !t->cancelled) {
      t->cancelled = true;
      return true;
    }
  return false;
}

void Scheduler::CancelOwned(Object* owner) {
  Ref<Object> ref(owner);
  for (auto& t : timers_)
    if (t->hasOwner && t->owner == ref) t->cancelled = true;
}

void Scheduler::Step() {
  // Routines first; the ones started during this step wait for the next.
  std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The reference survives growth of tasks_, since the vector holds pointers to the tasks.
    Task& t = *tasks_[i];
    if (t.stopped) continue;
    // An owner found inactive ends the routine for good; enabling the owner again does not resume
    // it.
    if (t.hasOwner && !OwnerIsLive(t.owner.Get())) {
      t.stopped = true;
      DestroyStack(t);
      continue;
    }
    if (Due(t)) Run(t);
  }
  // A task still inside Run further up the stack is kept, because that call goes on using it.
  std::erase_if(tasks_, [](const std::unique_ptr<Task>& t) { return t->stopped && !t->running; });

  n = timers_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Timer* t = timers_[i].get();
    if (t->cancelled) continue;
    if (t->hasOwner && !OwnerIsLive(t->owner.Get())) {
      t->cancelled = true;
      continue;
    }
    double now = t->realTime ? clock_.unscaledTime() : clock_.time();
    if (now + kTimeSlack < t->due) continue;
    if (t->interval > 0) {
      // Counts from the due time, not from now, to hold the rhythm: with interval 0.1, a call due
      // at 1.0 but made at 1.016 is next due at 1.1.
      t->due += t->interval;
      // After a long frame the missed calls are skipped, not made in a burst: due 1.0, interval
      // 0.1 and now 1.35 give 1.45 as the next time.
      if (t->due + kTimeSlack <= now) t->due = now + t->interval;
    } else {
      // Marked before the call, so a one-shot timer that tries to cancel itself gets false.
      t->cancelled = true;
    }
    // The callback may add timers (the vector may grow): keep a copy of the function.
    auto fn = t->fn;
    try {
      // An exception is logged and a repeating timer stays scheduled.
      fn();
    } catch (const std::exception& e) {
      Log::Errorf("<Invoke> delayed call failed: {}", e.what());
    } catch (...) {
      Log::Error("<Invoke> delayed call failed");
    }
  }
  std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return t->cancelled; });
}

void Scheduler::Clear() {
  for (auto& t : tasks_) {
    t->stopped = true;
    if (!t->running) DestroyStack(*t);
  }
  tasks_.clear();
  timers_.clear();
}

// ---- free functions ----

void Routine::await_suspend(std::coroutine_handle<>) {
  // Release hands the child's frame to the task's stack, so this Routine's destructor no longer
  // destroys it.
  if (auto* s = Scheduler::Current()) s->PushChild(Release());
}

void Seconds::await_suspend(std::coroutine_handle<>) const {
  // The deadline is fixed when the routine suspends: Seconds(0.5) at time 2.0 waits for 2.5.
  if (auto* s = Scheduler::Current()) s->SetWait({WaitKind::Scaled, s->clock().time() + seconds, 0, nullptr});
}

void RealSeconds::await_suspend(std::coroutine_handle<>) const {
  if (auto* s = Scheduler::Current()) s->SetWait({WaitKind::Real, s->clock().unscaledTime() + seconds, 0, nullptr});
}

void NextFrame::await_suspend(std::coroutine_handle<>) const {
  if (auto* s = Scheduler::Current()) s->SetWait({WaitKind::Frame, 0, 0, nullptr});
}

void Until::await_suspend(std::coroutine_handle<>) {
  if (auto* s = Scheduler::Current()) s->SetWait({WaitKind::Until, 0, 0, condition});
}

void While::await_suspend(std::coroutine_handle<>) {
  if (auto* s = Scheduler::Current()) s->SetWait({WaitKind::While, 0, 0, condition});
}

RoutineId StartRoutine(Object* owner, Routine routine, std::string tag) {
  return Runtime::Get().scheduler().Start(owner, std::move(routine), std::move(tag));
}
bool StopRoutine(RoutineId id) { return Runtime::Get().scheduler().Stop(id); }
void StopRoutines(Object* owner) { Runtime::Get().scheduler().StopOwned(owner, nullptr); }
void StopRoutines(Object* owner, std::string_view tag) {
  // StopOwned takes a null tag as "any tag", so an empty tag here matches only routines started
  // without one.
  std::string t(tag);
  Runtime::Get().scheduler().StopOwned(owner, &t);
}
bool IsRoutineRunning(RoutineId id) { return Runtime::Get().scheduler().IsRunning(id); }

TimerId Invoke(Object* owner, float delay, std::function<void()> fn, bool realTime) {
  // Interval 0 marks a one-shot timer, which Step cancels as it fires.
  return Runtime::Get().scheduler().AddTimer(owner, delay, 0, std::move(fn), realTime);
}
TimerId InvokeRepeating(Object* owner, float delay, float interval, std::function<void()> fn, bool realTime) {
  // Step would treat such an interval as a one-shot, so it is refused here.
  if (interval <= 0) {
    Log::Error("<InvokeRepeating> the interval must be positive");
    return 0;
  }
  return Runtime::Get().scheduler().AddTimer(owner, delay, interval, std::move(fn), realTime);
}
bool CancelInvoke(TimerId id) { return Runtime::Get().scheduler().Cancel(id); }
void CancelInvokes(Object* owner) { Runtime::Get().scheduler().CancelOwned(owner); }

}  // namespace engine
