/*
 * Draws its numbers from one lazily created generator; an empty range returns early without
 * advancing it.
 */
#include "engine/random.h"

#include <random>

namespace engine {

namespace {
std::mt19937_64& Generator() {
  static std::mt19937_64 g{std::random_device{}()};
  return g;
}
}  // namespace

void Random::InitState(std::uint64_t seed) { Generator().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  // Past this test, maxExclusive - 1 cannot overflow.
  if (maxExclusive <= minInclusive) return minInclusive;
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(Generator());
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  // Both ends included: the draw is over [0, 1] and scaled.
  return min + (max - min) * value();
}

float Random::value() {
  // The remainder runs from 0 to 16777216, values a float holds exactly; 8388608 gives 0.5 and
  // 16777216 gives 1.
  constexpr std::uint64_t kSteps = 1u << 24;
  return static_cast<float>(Generator()() % (kSteps + 1)) / static_cast<float>(kSteps);
}

}  // namespace engine
