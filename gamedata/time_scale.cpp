/*
 * Keeps the held scales by id and runs the engine at the lowest. Take, Release and Clear change
 * the map and then call Apply, which falls back to Global's TimeScale once the map is empty.
 */
#include "gamedata/time_scale.h"

#include "engine/runtime.h"
#include "gamedata/global.h"

#include <algorithm>
#include <map>

namespace {

struct Holds {
  std::map<TimeScaleHolds::Id, float> held;
  TimeScaleHolds::Id next = 0;
};

// The reset hook is added once, on first use. It leaves `next` alone, so an id from before a reset
// cannot release a later hold.
Holds& State() {
  static Holds holds;
  // A fresh runtime holds nothing.
  static const bool hooked = (engine::Runtime::AddResetHook([] { holds.held.clear(); }), true);
  (void)hooked;
  return holds;
}

}  // namespace

TimeScaleHolds::Id TimeScaleHolds::Take(float scale) {
  Holds& h = State();
  Id id = ++h.next;
  h.held[id] = scale;
  Apply();
  return id;
}

void TimeScaleHolds::Release(Id id) {
  State().held.erase(id);
  Apply();
}

std::optional<float> TimeScaleHolds::Lowest() {
  const Holds& h = State();
  if (h.held.empty()) return std::nullopt;
  return std::min_element(h.held.begin(), h.held.end(), [](auto& a, auto& b) { return a.second < b.second; })->second;
}

void TimeScaleHolds::Apply() {
  auto lowest = Lowest();
  engine::Time::SetTimeScale(lowest ? *lowest : Global::State().TimeScale);
}

void TimeScaleHolds::Clear() {
  State().held.clear();
  Apply();
}
