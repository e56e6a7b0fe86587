/*
 * Adds up time over start and stop spans: finished ones sit in banked_, and the current one is
 * measured from started_ while running_ is set.
 */
#include "engine/stopwatch.h"

namespace engine {

namespace {
Stopwatch::Source& CurrentSource() {
  static Stopwatch::Source source;
  return source;
}
}  // namespace

void Stopwatch::SetSource(Source source) { CurrentSource() = std::move(source); }

std::chrono::nanoseconds Stopwatch::Now() {
  if (auto& source = CurrentSource()) return source();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void Stopwatch::Start() {
  // A second Start keeps the first start point, so no running time is lost.
  if (running_) return;
  running_ = true;
  started_ = Now();
}

void Stopwatch::Stop() {
  if (!running_) return;
  banked_ += Now() - started_;
  running_ = false;
}

void Stopwatch::Reset() {
  running_ = false;
  banked_ = std::chrono::nanoseconds(0);
}

void Stopwatch::Restart() {
  Reset();
  Start();
}

std::chrono::nanoseconds Stopwatch::Elapsed() const {
  // With 5 ms banked and 3 ms into the current span this gives 8 ms, changing no state.
  return banked_ + (running_ ? Now() - started_ : std::chrono::nanoseconds(0));
}

std::int64_t Stopwatch::ElapsedMilliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed()).count();
}

}  // namespace engine
