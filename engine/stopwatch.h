#pragma once
// A stopwatch over the process's monotonic clock, which tests replace (SetSource) to make
// measured spans exact.
#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

class Stopwatch {
 public:
  using Source = std::function<std::chrono::nanoseconds()>;
  // Null goes back to the steady clock. Main thread only.
  static void SetSource(Source source);
  static std::chrono::nanoseconds Now();

  void Start();
  void Stop();
  void Reset();
  void Restart();
  bool IsRunning() const { return running_; }
  std::chrono::nanoseconds Elapsed() const;
  // Whole milliseconds, rounded down.
  std::int64_t ElapsedMilliseconds() const;

 private:
  bool running_ = false;
  std::chrono::nanoseconds started_{0};
  std::chrono::nanoseconds banked_{0};
};

}  // namespace engine
