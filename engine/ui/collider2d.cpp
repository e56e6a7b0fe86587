/*
 * Turns box colliders on UI elements into enter and exit calls. Enabled colliders put themselves
 * in a shared list. SyncOverlaps brings the layout up to date, takes the world bounds of each,
 * tests them pair by pair and compares the result with the pairs kept from its last run. Notify
 * then calls the handlers. Kept pairs and handler lists hold Refs, because a handler may destroy
 * objects while calls are still going out.
 */
#include "engine/ui/collider2d.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <exception>

namespace engine::ui {

namespace {

std::vector<BoxCollider2D*>& EnabledColliders() {
  static std::vector<BoxCollider2D*> list;
  return list;
}

struct Pair {
  Ref<BoxCollider2D> a, b;
  // Compares in order. SyncOverlaps pairs each collider with later ones in the list, so `a` is the
  // one that was enabled earlier.
  bool Same(const Pair& o) const { return a == o.a && b == o.b; }
};
std::vector<Pair>& CurrentPairs() {
  static std::vector<Pair> pairs;
  return pairs;
}

// Handlers are gathered first, because a call may change the object's components, and each is
// checked again just before its turn. A null `self` ends the call, while a null `other` is passed
// on.
void Notify(BoxCollider2D* self, BoxCollider2D* other, bool enter) {
  if (!self || !self->gameObject()) return;
  GameObject* g = self->gameObject();
  Ref<GameObject> gref(g);
  std::vector<Ref<Component>> handlers;
  for (auto& c : g->components())
    if (dynamic_cast<ICollisionHandler2D*>(c.get()) && c->isActiveAndEnabled()) handlers.emplace_back(c.get());
  for (auto& ref : handlers) {
    Component* c = ref.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    auto* h = dynamic_cast<ICollisionHandler2D*>(c);
    // Taken before the call, since a handler may destroy its own component and then throw.
    std::string type = c->TypeName();
    try {
      if (enter)
        h->OnCollisionEnter2D(other);
      else
        h->OnCollisionExit2D(other);
    } catch (const std::exception& e) {
      Log::Errorf("<Physics2D.SyncOverlaps> {} on '{}' failed: {}", type, gref ? gref->GetPath() : "?", e.what());
    }
  }
}

bool Overlap(const Vector2& amin, const Vector2& amax, const Vector2& bmin, const Vector2& bmax) {
  // Strict comparisons, so boxes that only touch do not overlap: 0 to 10 and 10 to 20 fail on 10 <
  // 10.
  return amin.x < bmax.x && bmin.x < amax.x && amin.y < bmax.y && bmin.y < amax.y;
}

}  // namespace

void BoxCollider2D::WorldBounds(Vector2& min, Vector2& max) const {
  Vector2 lo, hi;
  RectTransform* r = RectOf(gameObject());
  if (r && size == Vector2(0)) {
    Rect rect = r->rect();
    lo = rect.min() + offset;
    hi = rect.max() + offset;
  } else {
    lo = offset - size / 2.0f;
    hi = offset + size / 2.0f;
  }
  glm::mat4 m = transform()->localToWorldMatrix();
  // Rotation can make any corner the outermost, so all four are transformed. A 2 by 2 box turned
  // by 45 degrees gets bounds about 2.83 wide.
  const Vector2 corners[4] = {lo, {lo.x, hi.y}, hi, {hi.x, lo.y}};
  for (int i = 0; i < 4; ++i) {
    Vector3 w(m * glm::vec4(corners[i], 0, 1));
    Vector2 p(w.x, w.y);
    min = i == 0 ? p : glm::min(min, p);
    max = i == 0 ? p : glm::max(max, p);
  }
}

bool BoxCollider2D::OverlapPoint(Vector2 world) const {
  Vector2 lo, hi;
  WorldBounds(lo, hi);
  return world.x >= lo.x && world.x <= hi.x && world.y >= lo.y && world.y <= hi.y;
}

void BoxCollider2D::OnEnable() { EnabledColliders().push_back(this); }

void BoxCollider2D::OnDisable() {
  auto& list = EnabledColliders();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

namespace Physics2D {

void SyncOverlaps() {
  UpdateLayout();
  auto colliders = EnabledColliders();
  std::vector<Vector2> lo(colliders.size()), hi(colliders.size());
  for (std::size_t i = 0; i < colliders.size(); ++i) colliders[i]->WorldBounds(lo[i], hi[i]);
  std::vector<Pair> now;
  for (std::size_t i = 0; i < colliders.size(); ++i)
    for (std::size_t j = i + 1; j < colliders.size(); ++j)
      if (Overlap(lo[i], hi[i], lo[j], hi[j])) now.push_back({colliders[i], colliders[j]});

  auto& before = CurrentPairs();
  std::vector<Pair> ended, started;
  for (auto& p : before)
    if (std::none_of(now.begin(), now.end(), [&](const Pair& q) { return q.Same(p); })) ended.push_back(p);
  for (auto& p : now)
    if (std::none_of(before.begin(), before.end(), [&](const Pair& q) { return q.Same(p); })) started.push_back(p);
  // Stored before any handler runs, so a SyncOverlaps call made from inside one does not report
  // the same changes again.
  before = now;
  // Exits first: moving from one box onto another in one step ends on the new one.
  for (auto& p : ended) {
    Notify(p.a.Get(), p.b.Get(), false);
    Notify(p.b.Get(), p.a.Get(), false);
  }
  for (auto& p : started) {
    // An exit handler or the first enter handler may have destroyed either side, so both are
    // checked before each call and enter gets no null collider.
    if (!p.a || !p.b) continue;
    Notify(p.a.Get(), p.b.Get(), true);
    if (p.a && p.b) Notify(p.b.Get(), p.a.Get(), true);
  }
}

std::vector<BoxCollider2D*> OverlapPointAll(Vector2 world) {
  UpdateLayout();
  std::vector<BoxCollider2D*> out;
  for (auto* c : EnabledColliders())
    if (c->OverlapPoint(world)) out.push_back(c);
  return out;
}

}  // namespace Physics2D

}  // namespace engine::ui
