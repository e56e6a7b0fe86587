/*
 * Finds UI objects by path, presses and drags them through Pointer, and reads their state back.
 * Tap and DragOnto first need Touchable to accept the object. Tap and Drag then ask LandsOn what
 * is on top at the press point, and send the events whatever the answer. Their result therefore
 * tells whether the press hit the target, not whether a press was made.
 */
#include "engine/ui/driver.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"

namespace engine::ui {

namespace {

bool OnScreen(Vector2 p) {
  Vector2 s = ScreenSize();
  // The edges count as on screen, the same range that RaycastAll accepts.
  return p.x >= 0 && p.y >= 0 && p.x <= s.x && p.y <= s.y;
}

bool LandsOn(GameObject* target, Vector2 screen, std::string& top) {
  auto hits = RaycastAll(screen);
  if (hits.empty()) {
    top.clear();
    return false;
  }
  // Only the topmost hit decides. Its path goes back through `top` so that Tap can name what
  // covers the target.
  top = hits.front().gameObject->GetPath();
  return hits.front().gameObject->IsDescendantOf(target);
}

// The object, checked to be touchable: found, active and on screen.
GameObject* Touchable(std::string_view op, std::string_view path, Vector2& center) {
  GameObject* g = Find(path);
  if (!g) {
    Log::Warningf("<ui.{}> No object at '{}'", op, path);
    return nullptr;
  }
  if (!g->activeInHierarchy()) {
    Log::Warningf("<ui.{}> '{}' is not active", op, path);
    return nullptr;
  }
  RectTransform* r = RectOf(g);
  if (!r) {
    Log::Warningf("<ui.{}> '{}' has no rect transform", op, path);
    return nullptr;
  }
  Vector3 c = r->WorldCenter();
  center = Vector2(c.x, c.y);
  if (!OnScreen(center)) {
    Log::Warningf("<ui.{}> '{}' is off screen at ({}, {})", op, path, center.x, center.y);
    return nullptr;
  }
  return g;
}

template <typename T>
T* OwnOrDescendant(GameObject* g) {
  if (!g) return nullptr;
  if (auto* t = g->GetComponent<T>()) return t;
  return g->GetComponentInChildren<T>(false);
}

}  // namespace

GameObject* Find(std::string_view path) {
  // The whole path is tried in each scene before its first part is read as a scene name, so a root
  // object wins over a scene of the same name. "Shop/Panel" looks for a root Shop first, then for
  // Panel in a scene called Shop. A path without a slash cannot name a scene.
  auto scenes = Runtime::Get().scenes().LoadedScenes();
  for (Scene* s : scenes)
    if (GameObject* g = s->Find(path)) return g;
  auto slash = path.find('/');
  if (slash == std::string_view::npos) return nullptr;
  std::string_view sceneName = path.substr(0, slash);
  for (Scene* s : scenes)
    if (s->name() == sceneName)
      if (GameObject* g = s->Find(path.substr(slash + 1))) return g;
  return nullptr;
}

std::optional<Vector2> ScreenCenter(std::string_view path) {
  RectTransform* r = RectOf(Find(path));
  if (!r) return std::nullopt;
  Vector3 c = r->WorldCenter();
  return Vector2(c.x, c.y);
}

bool Tap(std::string_view path) {
  Vector2 center;
  GameObject* g = Touchable("Tap", path, center);
  if (!g) return false;
  std::string top;
  // Must come before the tap: the handlers may close or destroy the object, and a later test would
  // report on the changed UI.
  bool landed = LandsOn(g, center, top);
  TapAt(center);
  if (!landed)
    Log::Warningf("<ui.Tap> '{}' is covered{}", path,
                  top.empty() ? " by nothing that takes touches" : " by '" + top + "'");
  return landed;
}

void TapAt(Vector2 screen) {
  Pointer::Down(screen);
  Pointer::Up(screen);
}

bool Drag(std::string_view path, Vector2 from, Vector2 to, int steps) {
  GameObject* g = Find(path);
  if (!g || !g->activeInHierarchy()) {
    Log::Warningf("<ui.Drag> No active object at '{}'", path);
    return false;
  }
  std::string top;
  bool landed = LandsOn(g, from, top);
  if (!landed) Log::Warningf("<ui.Drag> '{}' is not under the press at ({}, {})", path, from.x, from.y);
  DragAt(from, to, steps);
  return landed;
}

bool DragOnto(std::string_view path, std::string_view targetPath, int steps) {
  Vector2 from;
  if (!Touchable("DragOnto", path, from)) return false;
  // The target needs only a rectangle. Unlike the dragged object, it is not checked for being
  // active or on screen.
  auto to = ScreenCenter(targetPath);
  if (!to) {
    Log::Warningf("<ui.DragOnto> No target at '{}'", targetPath);
    return false;
  }
  return Drag(path, from, *to, steps);
}

void DragAt(Vector2 from, Vector2 to, int steps) {
  // Keeps the division below away from zero, and makes at least one move.
  if (steps < 1) steps = 1;
  Pointer::Down(from);
  // From (0, 0) to (80, 0) in 8 steps the moves go to 10, 20 and so on up to 80, so drag handlers
  // see the end point before the release. If rounding leaves the last move slightly off, Up makes
  // one more.
  for (int i = 1; i <= steps; ++i)
    Pointer::Move(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
  Pointer::Up(to);
}

std::string GetText(std::string_view path) {
  Text* t = OwnOrDescendant<Text>(Find(path));
  // An empty result can mean a missing object, no text component or an empty text.
  return t ? t->text() : std::string();
}

std::string GetSprite(std::string_view path) {
  Image* i = OwnOrDescendant<Image>(Find(path));
  return i ? i->spriteName() : std::string();
}

bool IsActive(std::string_view path) {
  GameObject* g = Find(path);
  return g && g->activeInHierarchy();
}

bool IsInteractable(std::string_view path) {
  GameObject* g = Find(path);
  if (!g) return false;
  // Reads the object's own control only. Descendants are not searched, as they are for texts and
  // sprites.
  auto* s = g->GetComponent<Selectable>();
  return s && s->isActiveAndEnabled() && s->IsInteractable();
}

std::optional<bool> IsOn(std::string_view path) {
  GameObject* g = Find(path);
  auto* t = g ? g->GetComponent<Toggle>() : nullptr;
  // No value keeps a missing toggle apart from one that is off.
  if (!t) return std::nullopt;
  return t->isOn();
}

std::string TopAt(Vector2 screen) {
  auto hits = RaycastAll(screen);
  return hits.empty() ? std::string() : hits.front().gameObject->GetPath();
}

}  // namespace engine::ui
