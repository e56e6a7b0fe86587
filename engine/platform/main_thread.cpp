/*
 * Collects functions posted from any thread in one locked list and runs them from the frame loop,
 * in posting order, through a service hook on the runtime.
 */
#include "engine/platform/main_thread.h"

#include "engine/log.h"
#include "engine/runtime.h"

#include <mutex>
#include <vector>

namespace engine::platform {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
  bool installed = false;  // main thread only
};

Queue& TheQueue() {
  static Queue* queue = new Queue;  // lives for the whole process, like the runtime's service hooks
  return *queue;
}

}  // namespace

void MainThread::Install() {
  Queue& q = TheQueue();
  if (q.installed) return;
  q.installed = true;
  Runtime::Get().AddServiceHook([] { Drain(); });
}

void MainThread::Post(std::function<void()> fn) {
  if (!fn) return;
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.items.push_back(std::move(fn));
}

void MainThread::Drain() {
  Queue& q = TheQueue();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    // Taking the whole batch and releasing the lock first lets a running function call Post
    // without a deadlock; what it posts waits for the next Drain.
    batch.swap(q.items);
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Errorf("<MainThread.Drain> posted work failed: {}", e.what());
    } catch (...) {
      Log::Error("<MainThread.Drain> posted work failed");
    }
  }
}

}  // namespace engine::platform
