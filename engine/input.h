#pragma once
// The pointer as per-frame input: whether the first mouse button (or first touch, button 0)
// went down or up in the current frame, whether it is held, and where it is. The UI pointer
// (engine/ui/event_system.h) reports to it; a press or release between two frames belongs to
// the next frame, one inside a frame to that frame.
#include "engine/math.h"

#include <cstdint>

namespace engine {

class Input {
 public:
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static bool GetMouseButton(int button);
  static Vector2 mousePosition();

  // What the pointer reports.
  static void ReportDown(Vector2 screen);
  static void ReportUp(Vector2 screen);
  static void ReportMove(Vector2 screen);
  // Forgets everything (runtime reset).
  static void Reset();
};

}  // namespace engine
