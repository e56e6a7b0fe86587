#pragma once
// Pointer events: hit-testing every canvas at a screen point, and the press, release, click
// and drag sequence delivered to the components that handle them.
//
// A press goes to the first object, from the top hit up through its parents, with a
// pointer-down handler (or else the first that handles clicks); the drag goes to the first
// with a drag handler. Moving beyond the drag threshold begins the drag; when the dragged
// object is not the pressed one, the press is released and no click follows. A release
// sends pointer-up to the pressed object and a click when the release lands on the object
// that was pressed, then ends the drag. Handlers are components that are active and enabled.
#include "engine/component.h"
#include "engine/math.h"
#include "engine/object.h"

#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace engine::ui {

class Graphic;
class Canvas;

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  const Canvas* canvas = nullptr;  // the canvas that sorts the hit
  int sortingOrder = 0;
  int depth = 0;  // drawing order inside that canvas; higher is on top
  Vector2 screenPosition{0};
  bool valid() const { return gameObject != nullptr; }
};

// Everything under a screen point, topmost first: by the sorting order of the canvases
// (higher first; equal orders by hierarchy, later on top), then by drawing order. Runs a
// pending layout first. Points off the screen hit nothing.
std::vector<RaycastResult> RaycastAll(Vector2 screen);

struct PointerEventData {
  int pointerId = 0;
  Vector2 position{0};
  Vector2 pressPosition{0};
  Vector2 delta{0};
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  GameObject* pointerPress = nullptr;     // got the press (or would get the click)
  GameObject* rawPointerPress = nullptr;  // the hit under the press
  GameObject* pointerDrag = nullptr;
  GameObject* pointerEnter = nullptr;
  bool eligibleForClick = false;
  bool dragging = false;
  int clickCount = 0;
  bool used = false;
  void Use() { used = true; }
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
 public:
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
 public:
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData& e) = 0;
};

namespace ExecuteEvents {
// Calls the handler on every active and enabled component of `target` implementing H;
// true when there was one.
template <typename H>
bool Execute(GameObject* target, PointerEventData& e, void (H::*fn)(PointerEventData&));
// The first object from `start` up through its parents that handles H, or null.
template <typename H>
GameObject* GetEventHandler(GameObject* start);
// Execute on GetEventHandler(start); returns the object that handled it.
template <typename H>
GameObject* ExecuteHierarchy(GameObject* start, PointerEventData& e, void (H::*fn)(PointerEventData&));
}  // namespace ExecuteEvents

// A scene's event system. The pointer works without one; scenes carry one for its settings.
class EventSystem : public Component {
  ENGINE_COMPONENT(EventSystem)
 public:
  // Pixels a pressed pointer moves before a drag begins.
  int pixelDragThreshold = 10;
  bool WantsUpdate() const override { return false; }
  // The first enabled event system, or null.
  static EventSystem* current();

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// The pointer (one touch or the mouse) as the input feeds it. Each call dispatches at once
// and then updates 2D overlaps.
namespace Pointer {
void Down(Vector2 screen);
void Move(Vector2 screen);
void Up(Vector2 screen);
bool IsPressed();
// Forgets a press in progress without sending anything.
void Cancel();
}  // namespace Pointer

}  // namespace engine::ui

// ---- templates ----

#include "engine/game_object.h"
#include "engine/log.h"

#include <exception>

namespace engine::ui::ExecuteEvents {

template <typename H>
bool Execute(GameObject* target, PointerEventData& e, void (H::*fn)(PointerEventData&)) {
  if (!target || target->IsDestroying()) return false;
  Ref<GameObject> targetRef(target);
  std::vector<Ref<Component>> handlers;
  for (auto& c : target->components())
    if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) handlers.emplace_back(c.get());
  for (auto& ref : handlers) {
    Component* c = ref.Get();
    if (!c || !c->isActiveAndEnabled()) continue;  // an earlier handler removed it
    std::string type = c->TypeName();
    try {
      (dynamic_cast<H*>(c)->*fn)(e);
    } catch (const std::exception& ex) {
      Log::Errorf("<EventSystem.Execute> {} on '{}' failed: {}", type, targetRef ? targetRef->GetPath() : "?",
                  ex.what());
    }
  }
  return !handlers.empty();
}

template <typename H>
GameObject* GetEventHandler(GameObject* start) {
  for (GameObject* g = start; g; g = g->parent())
    for (auto& c : g->components())
      if (dynamic_cast<H*>(c.get()) && c->isActiveAndEnabled()) return g;
  return nullptr;
}

template <typename H>
GameObject* ExecuteHierarchy(GameObject* start, PointerEventData& e, void (H::*fn)(PointerEventData&)) {
  GameObject* g = GetEventHandler<H>(start);
  if (g) Execute<H>(g, e, fn);
  return g;
}

}  // namespace engine::ui::ExecuteEvents
