#pragma once
// A weighted random choice among whole-number keys: each key comes with the probability of
// its weight in the sum of all weights. The picker keeps its own copy of the keys and
// weights, in the order given.
//
//   ProbabilityBasedRandom level({{1, 700}, {2, 200}, {3, 75}, {4, 15}, {5, 9}, {6, 1}});
//   int drawn = level.GetRandomNumber();   // 1 seven times in ten
#include <utility>
#include <vector>

class ProbabilityBasedRandom {
 public:
  using Weights = std::vector<std::pair<int, int>>;

  explicit ProbabilityBasedRandom(Weights probabilityMap);

  // A key drawn with the engine's random numbers; -1 when no key has weight (or none is given).
  int GetRandomNumber() const;
  // The key a draw of r (0 to total - 1) gives: the first whose running sum of weights exceeds r.
  int KeyFor(int r) const;

  const Weights& probabilityMap() const { return probabilityMap_; }
  int total() const { return total_; }

 private:
  Weights probabilityMap_;
  int total_ = 0;
};
