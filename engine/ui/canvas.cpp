/*
 * Keeps the list of enabled canvases, answers which canvas is the root of another or sorts it, and
 * combines the canvas groups above an object. OnEnable and OnDisable maintain the list and mark
 * the layout dirty, and LateUpdate runs the pending layout before it compares 2D overlaps. The
 * walks up the parents count enabled canvases only, so disabling one can change the answers for
 * those nested under it.
 */
#include "engine/ui/canvas.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/collider2d.h"
#include "engine/ui/layout.h"

#include <algorithm>

namespace engine::ui {

namespace {
std::vector<Canvas*>& EnabledList() {
  static std::vector<Canvas*> list;
  return list;
}

Canvas* EnabledCanvasOn(const GameObject* g) {
  for (auto& c : g->components())
    if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas && canvas->enabled()) return canvas;
  return nullptr;
}
}  // namespace

RectTransform* Canvas::rectTransform() const { return RectOf(gameObject()); }

bool Canvas::isRootCanvas() const {
  if (!gameObject()) return true;
  for (GameObject* p = gameObject()->parent(); p; p = p->parent())
    if (EnabledCanvasOn(p)) return false;
  return true;
}

Canvas* Canvas::rootCanvas() const {
  Canvas* top = const_cast<Canvas*>(this);
  if (!gameObject()) return top;
  for (GameObject* p = gameObject()->parent(); p; p = p->parent())
    if (Canvas* c = EnabledCanvasOn(p)) top = c;
  return top;
}

// A nested canvas that does not override takes the first ancestor that overrides or is a root.
// With three nested canvases of which the middle one overrides, the innermost gets the middle one,
// otherwise the outermost.
const Canvas* Canvas::sortingCanvas() const {
  if (overrideSorting || !gameObject()) return this;
  for (GameObject* p = gameObject()->parent(); p; p = p->parent())
    if (Canvas* c = EnabledCanvasOn(p)) {
      if (c->overrideSorting) return c;
      if (c->isRootCanvas()) return c;
    }
  return this;
}

Canvas* Canvas::Find(std::string_view name) {
  for (Canvas* c : EnabledList())
    if (c->gameObject()->name == name && c->gameObject()->activeInHierarchy()) return c;
  return nullptr;
}

const std::vector<Canvas*>& Canvas::Enabled() { return EnabledList(); }

void Canvas::ForceUpdateCanvases() {
  MarkLayoutDirty();
  UpdateLayout();
}

void Canvas::Awake() {
  if (!rectTransform()) Log::Errorf("<Canvas.Awake> '{}' has a canvas but no rect transform", gameObject()->GetPath());
}

void Canvas::OnEnable() {
  EnabledList().push_back(this);
  if (auto* r = rectTransform()) {
    r->hasCanvas_ = true;
    r->SyncLocalPosition();
  }
  MarkLayoutDirty();
}

void Canvas::OnDisable() {
  auto& list = EnabledList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  // Looked up again instead of cleared, since a second enabled canvas on the same object still
  // needs the flag.
  if (auto* r = rectTransform()) r->hasCanvas_ = EnabledCanvasOn(gameObject()) != nullptr;
  MarkLayoutDirty();
}

void Canvas::LateUpdate() {
  // Cheap when nothing changed, so every canvas may ask.
  UpdateLayout();
  Physics2D::SyncOverlaps();
}

// Alphas multiply, so two groups at 0.5 give 0.25, and a single false switches a flag off for
// good. Without groups, or for null, the defaults stand.
GroupState GroupStateOf(const GameObject* obj) {
  GroupState s;
  for (const GameObject* g = obj; g; g = g->parent()) {
    bool stop = false;
    for (auto& c : g->components()) {
      auto* group = dynamic_cast<CanvasGroup*>(c.get());
      if (!group || !group->enabled()) continue;
      s.alpha *= group->alpha;
      s.interactable = s.interactable && group->interactable;
      s.blocksRaycasts = s.blocksRaycasts && group->blocksRaycasts;
      if (group->ignoreParentGroups) stop = true;
    }
    // Checked after the whole component list, so the group that ignores its parents still counts
    // itself.
    if (stop) break;
  }
  return s;
}

}  // namespace engine::ui
