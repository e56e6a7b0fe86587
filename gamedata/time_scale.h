#pragma once
// Time-scale holds: slow motion, hit stops and tutorial overlays each take a hold with the
// scale they need and release it when they end. The engine runs at the lowest held scale, or
// at Global's TimeScale when nothing is held, so a hold ending under another never undoes it.
#include <cstdint>
#include <optional>

class TimeScaleHolds {
 public:
  using Id = std::uint64_t;

  // Holds `scale` and applies the holds; the id releases it.
  static Id Take(float scale);
  // Ends the hold (nothing for an id that is not held, such as 0) and applies the holds.
  static void Release(Id id);
  // The engine's time scale = the lowest held scale, else Global's TimeScale.
  static void Apply();
  static std::optional<float> Lowest();
  // Drops every hold (a fresh runtime) and applies.
  static void Clear();
};
