#pragma once
#include <chrono>
#include <cstdint>
#include <functional>

namespace engine {

// Frame time: scaled and unscaled, with a settable time scale (0 pauses scaled time only)
// and a UTC wall clock that tests can replace.
class Clock {
 public:
  using UtcSource = std::function<std::chrono::system_clock::time_point()>;

  double time() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  float deltaTime() const { return static_cast<float>(deltaTime_); }
  float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
  double realtimeSinceStartup() const { return unscaledTime_; }
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  std::int64_t frameCount() const { return frameCount_; }
  // Scaled seconds since the last scene loaded as the only one (since start before any).
  double timeSinceLevelLoad() const { return time_ - levelLoadTime_; }
  void MarkLevelLoaded() { levelLoadTime_ = time_; }

  float fixedDeltaTime() const { return fixedDeltaTime_; }
  void SetFixedDeltaTime(float dt) { fixedDeltaTime_ = dt > 0 ? dt : fixedDeltaTime_; }
  double fixedTime() const { return fixedTime_; }
  // A single frame never advances scaled time by more than this.
  float maximumDeltaTime() const { return maxDelta_; }
  void SetMaximumDeltaTime(float dt) { maxDelta_ = dt > 0 ? dt : maxDelta_; }

  std::chrono::system_clock::time_point UtcNow() const;
  std::int64_t UnixSeconds() const;
  void SetUtcSource(UtcSource source) { utc_ = std::move(source); }
  // A fixed wall clock that moves with the frames: base + unscaled time since now.
  void SetVirtualUtc(std::chrono::system_clock::time_point base);

  // Starts a new frame that took `unscaledDt` seconds; returns how many fixed steps are due.
  int BeginFrame(double unscaledDt);
  void AdvanceFixed() { fixedTime_ += fixedDeltaTime_; }
  void Reset();

 private:
  double time_ = 0, unscaledTime_ = 0, deltaTime_ = 0, unscaledDeltaTime_ = 0;
  double fixedTime_ = 0;
  double levelLoadTime_ = 0;
  float timeScale_ = 1, fixedDeltaTime_ = 0.02f, maxDelta_ = 1.0f / 3.0f;
  std::int64_t frameCount_ = 0;
  UtcSource utc_;
};

}  // namespace engine
