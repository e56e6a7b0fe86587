#pragma once
// Hands work from other threads to the frame loop. Platform services that answer on threads of
// their own (the Google sign-in continuation) use it to get back to the main thread; the game's
// code itself never takes a lock.
//
//   engine::platform::MainThread::Install();            // once, on the main thread
//   ... on any thread:
//   engine::platform::MainThread::Post([] { /* runs at the start of the next frame */ });
#include <functional>

namespace engine::platform {

class MainThread {
 public:
  // Hooks the queue into the frame loop; further calls do nothing. Main thread only, before
  // anything is posted (the sign-in service does it when it is made).
  static void Install();
  // Any thread: `fn` runs on the main thread at the start of a later frame, in posting order.
  // A function that throws is logged and the rest still run.
  static void Post(std::function<void()> fn);
  // Main thread: runs what was posted so far (the frame loop calls it).
  static void Drain();
};

}  // namespace engine::platform
