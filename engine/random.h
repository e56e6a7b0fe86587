#pragma once
// The engine's random numbers: one process-wide generator, seeded from the device at first
// use and reseeded by InitState, so a test or a replay gets the same draws again. Main thread
// only.
#include <cstdint>

namespace engine {

class Random {
 public:
  static void InitState(std::uint64_t seed);
  // A whole number from minInclusive up to, not including, maxExclusive; minInclusive when
  // the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // A number from min to max, both included.
  static float Range(float min, float max);
  // A number from 0 to 1, both included.
  static float value();
};

}  // namespace engine
