/*
 * Draws keys in proportion to their weights. The constructor sums the weights once,
 * GetRandomNumber draws a number below that total, and KeyFor walks the running sum until it
 * passes the draw: with weights 700 and 200, 699 gives the first key and 700 the second.
 */
#include "gamedata/probability_random.h"

#include "engine/random.h"

#include <algorithm>
#include <cstdint>
#include <limits>

ProbabilityBasedRandom::ProbabilityBasedRandom(Weights probabilityMap) : probabilityMap_(std::move(probabilityMap)) {
  std::int64_t sum = 0;
  for (const auto& [key, weight] : probabilityMap_) sum += weight;
  total_ = static_cast<int>(std::clamp<std::int64_t>(sum, 0, std::numeric_limits<int>::max()));
}

int ProbabilityBasedRandom::GetRandomNumber() const {
  return KeyFor(total_ > 0 ? engine::Random::Range(0, total_) : 0);
}

int ProbabilityBasedRandom::KeyFor(int r) const {
  std::int64_t sum = 0;
  for (const auto& [key, weight] : probabilityMap_) {
    sum += weight;
    if (r < sum) return key;
  }
  return -1;
}
