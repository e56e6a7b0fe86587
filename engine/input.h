#pragma once
// The pointer and the keys as per-frame input: whether the first mouse button (or first touch,
// button 0) or a key went down or up in the current frame, whether it is held, and where the
// pointer is. The UI pointer (engine/ui/event_system.h) and the platform (tests, the scripted
// player) report to it; a press or release between two frames belongs to the next frame, one
// inside a frame to that frame. A key held over many frames went down in one of them only.
#include "engine/math.h"

#include <cstdint>

namespace engine {

// The keys a phone has: Escape is the device's back key.
enum class KeyCode { Escape, Return, Space };

class Input {
 public:
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static bool GetMouseButton(int button);
  static Vector2 mousePosition();
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool GetKey(KeyCode key);

  // What the pointer reports.
  static void ReportDown(Vector2 screen);
  static void ReportUp(Vector2 screen);
  static void ReportMove(Vector2 screen);
  static void ReportKeyDown(KeyCode key);
  static void ReportKeyUp(KeyCode key);
  // Forgets everything (runtime reset).
  static void Reset();
};

}  // namespace engine
