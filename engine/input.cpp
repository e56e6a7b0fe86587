/*
 * Keeps a held flag and the frame numbers of the last press and release, which the report calls
 * write and the queries compare with the current frame count. Nothing is cleared at the end of a
 * frame: an edge stops reading true once the count moves on.
 */
#include "engine/input.h"

#include "engine/runtime.h"

namespace engine {

namespace {
struct PointerInput {
  bool held = false;
  std::int64_t downFrame = -1;
  std::int64_t upFrame = -1;
  Vector2 position{0};
};
PointerInput g_input;
constexpr int kKeys = 3;
PointerInput g_keys[kKeys];  // by KeyCode; the position is not used
// A value past the last key wraps onto an existing slot, 4 onto 1, instead of indexing beyond the
// array.
PointerInput& Key(KeyCode key) { return g_keys[static_cast<int>(key) % kKeys]; }

// The frame an event belongs to.
std::int64_t EventFrame() {
  // Between frames the count still names the finished frame: a press after frame 41 is stored as
  // 42, the same as one inside frame 42.
  Runtime& rt = Runtime::Get();
  return rt.clock().frameCount() + (rt.InFrame() ? 0 : 1);
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
  return button == 0 && g_input.downFrame == Runtime::Get().clock().frameCount();
}
bool Input::GetMouseButtonUp(int button) {
  return button == 0 && g_input.upFrame == Runtime::Get().clock().frameCount();
}
bool Input::GetMouseButton(int button) { return button == 0 && g_input.held; }
Vector2 Input::mousePosition() { return g_input.position; }

void Input::ReportDown(Vector2 screen) {
  g_input.held = true;
  g_input.downFrame = EventFrame();
  g_input.position = screen;
}

void Input::ReportUp(Vector2 screen) {
  g_input.held = false;
  g_input.upFrame = EventFrame();
  g_input.position = screen;
}

void Input::ReportMove(Vector2 screen) { g_input.position = screen; }

bool Input::GetKeyDown(KeyCode key) { return Key(key).downFrame == Runtime::Get().clock().frameCount(); }
bool Input::GetKeyUp(KeyCode key) { return Key(key).upFrame == Runtime::Get().clock().frameCount(); }
bool Input::GetKey(KeyCode key) { return Key(key).held; }

void Input::ReportKeyDown(KeyCode key) {
  PointerInput& k = Key(key);
  if (k.held) return;  // a held key repeats no press
  k.held = true;
  k.downFrame = EventFrame();
}

void Input::ReportKeyUp(KeyCode key) {
  PointerInput& k = Key(key);
  // A release without a press keeps the old upFrame, so GetKeyUp reports no edge for it.
  if (!k.held) return;
  k.held = false;
  k.upFrame = EventFrame();
}

void Input::Reset() {
  g_input = {};
  for (auto& k : g_keys) k = {};
}

}  // namespace engine
