/*
 * Finds what lies under a screen point and turns down, move and up calls into pointer events.
 * RaycastAll walks the root canvases and sorts the graphics it hits, topmost first. Pointer takes
 * the first hit to choose the object to press and the one to drag. A single static state keeps
 * both from Down to Up, as Refs, together with the one event object that the pointer handlers
 * share. A move without a press only records the position, and Up without a press does nothing.
 */
#include "engine/ui/event_system.h"

#include "engine/input.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/collider2d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"

#include <algorithm>
#include <map>

namespace engine::ui {

// ---- hit-testing ----

namespace {

// Where an object stands in the hierarchy: scene, then sibling indices from the root down.
std::vector<int> HierarchyKey(const GameObject* g, const std::vector<Scene*>& scenes) {
  // An object at sibling index 2 under a root at index 1 in the first scene gets {0, 1, 2}.
  // Vectors compare element by element, so parents sort before their children. A scene that is not
  // in the list gets an index past the end and sorts last.
  std::vector<int> key;
  const GameObject* top = g;
  for (const GameObject* p = g; p; p = p->parent()) {
    key.insert(key.begin(), p->GetSiblingIndex());
    top = p;
  }
  Scene* s = top->scene();
  int sceneIndex = static_cast<int>(std::find(scenes.begin(), scenes.end(), s) - scenes.begin());
  key.insert(key.begin(), sceneIndex);
  return key;
}

// Visits parents before children and siblings in order, so within one sorting canvas a later
// graphic has a higher depth and lies on top.
struct Walk {
  Vector2 screen;
  std::map<const Canvas*, int> depth;
  std::map<const Canvas*, int> sequence;  // order sorting canvases were met in
  std::vector<std::pair<RaycastResult, int>> hits;

  void Visit(GameObject* g, const Canvas* sorting) {
    if (!g->activeSelf() || g->IsDestroying()) return;
    // An overriding canvas takes over for this object and everything below it. Other nested
    // canvases leave their graphics with the sorting canvas passed in.
    for (auto& c : g->components()) {
      auto* canvas = dynamic_cast<Canvas*>(c.get());
      if (canvas && canvas->enabled() && canvas->overrideSorting) {
        sorting = canvas;
        break;
      }
    }
    // The right side is evaluated before the subscript adds the entry, as C++17 requires, so the
    // first canvas gets 0 and the next 1.
    if (!sequence.count(sorting)) sequence[sorting] = static_cast<int>(sequence.size());
    for (auto& c : g->components()) {
      auto* graphic = dynamic_cast<Graphic*>(c.get());
      if (!graphic || !graphic->enabled()) continue;
      // Counted before the ray test, so graphics that miss or take no rays still use up a number
      // and depth stays the place in the walk.
      int d = depth[sorting]++;
      if (!graphic->raycastTarget || !graphic->Raycast(screen)) continue;
      RaycastResult r;
      r.gameObject = g;
      r.graphic = graphic;
      r.canvas = sorting;
      r.sortingOrder = sorting->sortingOrder;
      r.depth = d;
      r.screenPosition = screen;
      hits.emplace_back(r, sequence[sorting]);
    }
    for (std::size_t i = 0; i < g->children().size(); ++i) Visit(g->children()[i].get(), sorting);
  }
};

}  // namespace

std::vector<RaycastResult> RaycastAll(Vector2 screen) {
  UpdateLayout();
  Vector2 size = ScreenSize();
  if (screen.x < 0 || screen.y < 0 || screen.x > size.x || screen.y > size.y) return {};
  auto scenes = Runtime::Get().scenes().LoadedScenes();
  std::vector<std::pair<std::vector<int>, Canvas*>> roots;
  // Nested canvases are reached from their root's walk. Starting one here too would report its
  // graphics twice.
  for (Canvas* c : Canvas::Enabled())
    if (c->isRootCanvas() && c->gameObject()->activeInHierarchy())
      roots.emplace_back(HierarchyKey(c->gameObject(), scenes), c);
  std::sort(roots.begin(), roots.end(), [](auto& a, auto& b) { return a.first < b.first; });
  Walk walk;
  walk.screen = screen;
  for (auto& [key, canvas] : roots) walk.Visit(canvas->gameObject(), canvas);
  // Sorting order decides first, then the canvas met later, then depth. A hit at order 5 beats any
  // at order 0, however deep that one is.
  std::stable_sort(walk.hits.begin(), walk.hits.end(), [](auto& a, auto& b) {
    if (a.first.sortingOrder != b.first.sortingOrder) return a.first.sortingOrder > b.first.sortingOrder;
    if (a.second != b.second) return a.second > b.second;
    return a.first.depth > b.first.depth;
  });
  std::vector<RaycastResult> out;
  out.reserve(walk.hits.size());
  for (auto& h : walk.hits) out.push_back(h.first);
  return out;
}

// ---- event system ----

namespace {
std::vector<EventSystem*>& EventSystems() {
  static std::vector<EventSystem*> list;
  return list;
}
}  // namespace

// The one enabled earliest among those still enabled.
EventSystem* EventSystem::current() { return EventSystems().empty() ? nullptr : EventSystems().front(); }

void EventSystem::OnEnable() { EventSystems().push_back(this); }

void EventSystem::OnDisable() {
  auto& list = EventSystems();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// ---- the pointer ----

namespace {

struct PointerState {
  bool pressed = false;
  Vector2 position{0};
  Ref<GameObject> press, rawPress, drag;
  PointerEventData data;  // handlers may keep its address
};

PointerState& State() {
  static PointerState s;
  return s;
}

int DragThreshold() {
  EventSystem* es = EventSystem::current();
  return es ? es->pixelDragThreshold : 10;
}

// Refreshes the event's object fields from the refs, so no handler sees a destroyed object.
PointerEventData& Event(Vector2 position, const RaycastResult& current) {
  // Leaves `delta`, `dragging`, `eligibleForClick` and the press position alone. They last from
  // one call to the next, so callers set them where they change.
  auto& s = State();
  s.data.position = position;
  s.data.pointerCurrentRaycast = current;
  s.data.pointerEnter = current.gameObject;
  s.data.pointerPress = s.press.Get();
  s.data.rawPointerPress = s.rawPress.Get();
  s.data.pointerDrag = s.drag.Get();
  s.data.used = false;
  return s.data;
}

RaycastResult TopHit(Vector2 screen) {
  auto hits = RaycastAll(screen);
  return hits.empty() ? RaycastResult{} : hits.front();
}

}  // namespace

namespace Pointer {

void Down(Vector2 screen) {
  auto& s = State();
  // A second press without a release first ends the old one where it was, so its objects still get
  // their up and end-drag calls.
  if (s.pressed) Up(s.position);
  Input::ReportDown(screen);
  RaycastResult current = TopHit(screen);
  // Cleared before Event copies them, so down handlers do not see the previous press.
  s.press.Reset();
  s.rawPress.Reset();
  s.drag.Reset();
  PointerEventData& e = Event(screen, current);
  e.delta = Vector2(0);
  e.pressPosition = screen;
  e.pointerPressRaycast = current;
  e.eligibleForClick = true;
  e.dragging = false;
  e.clickCount = 1;
  s.pressed = true;
  s.position = screen;
  GameObject* over = current.gameObject;
  GameObject* pressed =
      ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(over, e, &IPointerDownHandler::OnPointerDown);
  // Without a down handler the nearest click handler counts as pressed, so a control that only
  // takes clicks still gets its click in Up.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
  s.press = pressed;
  s.rawPress = over;
  s.drag = ExecuteEvents::GetEventHandler<IDragHandler>(over);
  Physics2D::SyncOverlaps();
}

void Move(Vector2 screen) {
  auto& s = State();
  Input::ReportMove(screen);
  if (!s.pressed) {
    s.position = screen;
    return;
  }
  Vector2 delta = screen - s.position;
  if (delta == Vector2(0)) return;
  s.position = screen;
  PointerEventData& e = Event(screen, TopHit(screen));
  e.delta = delta;
  if (s.drag && !e.dragging) {
    // Measured from the press point, not from the last move. With a threshold of 10, two moves of
    // 6 along one line give 36, then 144 against 100, so the drag begins on the second.
    Vector2 moved = screen - e.pressPosition;
    float threshold = static_cast<float>(DragThreshold());
    if (glm::dot(moved, moved) >= threshold * threshold) {
      ExecuteEvents::Execute<IBeginDragHandler>(s.drag.Get(), e, &IBeginDragHandler::OnBeginDrag);
      e.dragging = true;
    }
  }
  // The drag object is tested again because its begin handler may have destroyed it.
  if (e.dragging && s.drag) {
    // An object that takes both press and drag keeps its press, and can still be clicked when the
    // drag is released over it.
    if (s.press.Get() != s.drag.Get()) {
      // The drag takes over: the press ends without a click.
      ExecuteEvents::Execute<IPointerUpHandler>(s.press.Get(), e, &IPointerUpHandler::OnPointerUp);
      e.eligibleForClick = false;
      s.press.Reset();
      s.rawPress.Reset();
      e.pointerPress = e.rawPointerPress = nullptr;
    }
    e.pointerDrag = s.drag.Get();
    ExecuteEvents::Execute<IDragHandler>(s.drag.Get(), e, &IDragHandler::OnDrag);
  }
  Physics2D::SyncOverlaps();
}

void Up(Vector2 screen) {
  auto& s = State();
  if (!s.pressed) return;
  // A release somewhere else first plays as a move. The drag gets its last position, and may even
  // begin here.
  if (screen != s.position) Move(screen);
  Input::ReportUp(screen);
  RaycastResult current = TopHit(screen);
  PointerEventData& e = Event(screen, current);
  e.delta = Vector2(0);
  GameObject* press = s.press.Get();
  ExecuteEvents::Execute<IPointerUpHandler>(press, e, &IPointerUpHandler::OnPointerUp);
  // A click needs the handler under the release point to be the pressed object, so sliding off a
  // control before letting go gives none.
  GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current.gameObject);
  press = s.press.Get();  // the up handler may have destroyed it
  if (press && press == clickHandler && e.eligibleForClick)
    ExecuteEvents::Execute<IPointerClickHandler>(press, e, &IPointerClickHandler::OnPointerClick);
  e.eligibleForClick = false;
  s.press.Reset();
  s.rawPress.Reset();
  e.pointerPress = e.rawPointerPress = nullptr;
  // Only a drag that began gets an end, and it comes after the click.
  if (s.drag && e.dragging) {
    e.pointerDrag = s.drag.Get();
    ExecuteEvents::Execute<IEndDragHandler>(s.drag.Get(), e, &IEndDragHandler::OnEndDrag);
  }
  e.dragging = false;
  s.drag.Reset();
  e.pointerDrag = nullptr;
  // Cleared after the handlers above, so they still see a held pointer, while overlap handlers
  // called below see it released.
  s.pressed = false;
  Physics2D::SyncOverlaps();
}

bool IsPressed() { return State().pressed; }

// Drops the press without calling up, click or end-drag handlers. A later Up then returns at once.
void Cancel() {
  auto& s = State();
  s.pressed = false;
  s.press.Reset();
  s.rawPress.Reset();
  s.drag.Reset();
  s.data.dragging = false;
  s.data.eligibleForClick = false;
}

}  // namespace Pointer

}  // namespace engine::ui
