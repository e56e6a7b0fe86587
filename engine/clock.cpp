/*
 * Advances scaled, unscaled and fixed time once per frame through BeginFrame, and supplies UTC
 * from the system or a replaceable source.
 */
#include "engine/clock.h"

#include <algorithm>

namespace engine {

std::chrono::system_clock::time_point Clock::UtcNow() const { return utc_ ? utc_() : std::chrono::system_clock::now(); }

std::int64_t Clock::UnixSeconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(UtcNow().time_since_epoch()).count();
}

void Clock::SetVirtualUtc(std::chrono::system_clock::time_point base) {
  double start = unscaledTime_;
  utc_ = [this, base, start] {
    auto offset = std::chrono::duration<double>(unscaledTime_ - start);
    return base + std::chrono::duration_cast<std::chrono::system_clock::duration>(offset);
  };
}

int Clock::BeginFrame(double unscaledDt) {
  if (unscaledDt < 0) unscaledDt = 0;
  ++frameCount_;
  unscaledDeltaTime_ = unscaledDt;
  unscaledTime_ += unscaledDt;
  // The cap comes before the scale: by default, a 1 s frame at scale 0.5 adds about 0.167 s here,
  // but the full second to unscaledTime_.
  double scaled = std::min<double>(unscaledDt, maxDelta_) * timeScale_;
  deltaTime_ = scaled;
  time_ += scaled;
  int steps = 0;
  // Fixed steps catch scaled time up, never more than the frame's share.
  while (fixedTime_ + fixedDeltaTime_ <= time_ + 1e-9 && steps < 16) {
    ++steps;
    fixedTime_ += fixedDeltaTime_;
  }
  // At the limit the backlog is dropped, so a long frame doesn't burden the next ones.
  if (steps == 16) fixedTime_ = time_;
  return steps;
}

void Clock::Reset() { *this = Clock(); }

}  // namespace engine
