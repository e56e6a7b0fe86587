/*
 * Turns anchors, pivot, size delta and anchored position into a rectangle and a localPosition, and
 * folds outside writes to localPosition back into the anchored position. Setters first absorb such
 * a write, then change their field, recompute localPosition and mark the layout dirty. Sizes are
 * not cached: rect() climbs through the parents on each call, ending at a screen root, which takes
 * the shared screen size, or at a parent without a rectangle, which counts as zero.
 */
#include "engine/ui/rect_transform.h"

#include "engine/game_object.h"
#include "engine/ui/layout.h"

#include <cmath>

namespace engine {

namespace {
Vector2 g_screen{1080, 1920};

RectTransform* ParentRect(const Transform& t) {
  Transform* p = t.parent();
  return p ? p->AsRect() : nullptr;
}
}  // namespace

namespace ui {

Vector2 ScreenSize() { return g_screen; }

void SetScreenSize(Vector2 size) {
  // A size that is not positive on both axes is ignored, so the stored screen size stays positive.
  if (size.x <= 0 || size.y <= 0) return;
  g_screen = size;
  MarkLayoutDirty();
}

GameObject* CreateUIObject(std::string name, GameObject* parent) {
  GameObject* g = GameObject::Create(std::move(name), parent, std::make_unique<RectTransform>());
  static_cast<RectTransform*>(g->transform())->SyncLocalPosition();
  return g;
}

RectTransform* RectOf(const GameObject* obj) { return obj && obj->transform() ? obj->transform()->AsRect() : nullptr; }

}  // namespace ui

// The difference from the last synced value is added as an offset: synced x 10, now 15, moves the
// anchored x by 5. A second call then finds no difference and adds nothing.
void RectTransform::Absorb() const {
  Vector2 local(localPosition.x, localPosition.y);
  if (local != syncedLocal_) {
    anchoredPosition_ += local - syncedLocal_;
    syncedLocal_ = local;
  }
}

Vector2 RectTransform::anchoredPosition() const {
  Absorb();
  return anchoredPosition_;
}

bool RectTransform::IsScreenRoot() const {
  if (!hasCanvas_) return false;
  // Ancestors without a rect transform are stepped over, so a canvas above them still counts.
  for (Transform* p = parent(); p; p = p->parent())
    if (auto* r = p->AsRect(); r && r->hasCanvas_) return false;
  return true;
}

Vector2 RectTransform::ParentSize() const {
  RectTransform* p = ParentRect(*this);
  return p ? p->rect().size() : Vector2(0);
}

Rect RectTransform::rect() const {
  // With anchors 0 to 1, a size delta of -20 and a parent 200 wide, the width is 180; pivot 0.5
  // then puts xMin at -90.
  Vector2 size = IsScreenRoot() ? ui::ScreenSize() : sizeDelta_ + (anchorMax_ - anchorMin_) * ParentSize();
  return Rect(-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y);
}

Vector2 RectTransform::AnchorReference() const {
  RectTransform* p = ParentRect(*this);
  if (!p) return Vector2(0);
  Rect pr = p->rect();
  // Stretched anchors are interpolated by the pivot: anchors 0.2 and 0.6 with pivot 0.5 give 0.4
  // of the parent's size from its lower-left corner.
  return pr.min() + (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_) * pr.size();
}

void RectTransform::SyncLocalPosition() {
  Absorb();
  Vector2 local;
  if (IsScreenRoot()) {
    Vector2 world = ui::ScreenSize() * pivot_;
    Transform* p = parent();
    if (p) {
      Vector3 w = p->TransformPoint(localPosition);
      // Keeps the current world depth, so centring on the screen moves the object in x and y only.
      Vector3 l = p->InverseTransformPoint(Vector3(world, w.z));
      local = Vector2(l.x, l.y);
    } else {
      local = world;
    }
  } else {
    local = AnchorReference() + anchoredPosition_;
  }
  localPosition.x = local.x;
  localPosition.y = local.y;
  // Without this, the next Absorb would take our own write for an outside move.
  syncedLocal_ = local;
}

void RectTransform::Changed() { ui::MarkLayoutDirty(); }

void RectTransform::SetAnchorMin(Vector2 v) {
  Absorb();
  anchorMin_ = v;
  SyncLocalPosition();
  Changed();
}

void RectTransform::SetAnchorMax(Vector2 v) {
  Absorb();
  anchorMax_ = v;
  SyncLocalPosition();
  Changed();
}

void RectTransform::SetPivot(Vector2 v) {
  Absorb();
  pivot_ = v;
  SyncLocalPosition();
  Changed();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  // A pending outside move must be absorbed before the assignment; otherwise SyncLocalPosition
  // would add it on top of v.
  Absorb();
  anchoredPosition_ = v;
  SyncLocalPosition();
  Changed();
}

void RectTransform::SetSizeDelta(Vector2 v) {
  Absorb();
  sizeDelta_ = v;
  SyncLocalPosition();
  Changed();
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - sizeDelta_ * pivot_; }
Vector2 RectTransform::offsetMax() const { return anchoredPosition() + sizeDelta_ * (Vector2(1) - pivot_); }

// Moves the lower-left corner while the upper-right stays. With pivot 0.5, size 100 and position
// 0, going from -50 to -70 gives size 120 and position -10, so the maximum remains 50.
void RectTransform::SetOffsetMin(Vector2 v) {
  Vector2 offset = v - offsetMin();
  Absorb();
  sizeDelta_ -= offset;
  anchoredPosition_ += offset * (Vector2(1) - pivot_);
  SyncLocalPosition();
  Changed();
}

void RectTransform::SetOffsetMax(Vector2 v) {
  Vector2 offset = v - offsetMax();
  Absorb();
  sizeDelta_ += offset;
  anchoredPosition_ += offset * pivot_;
  SyncLocalPosition();
  Changed();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  int a = static_cast<int>(axis);
  Vector2 sd = sizeDelta_;
  // Removes the part the anchors already span: size 150 with anchors 0 to 0.5 in a parent 200 wide
  // needs a delta of 50.
  sd[a] = size - ParentSize()[a] * (anchorMax_[a] - anchorMin_[a]);
  SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  bool end = edge == Edge::Top || edge == Edge::Right;
  Absorb();
  float anchor = end ? 1.0f : 0.0f;
  anchorMin_[axis] = anchor;
  anchorMax_[axis] = anchor;
  sizeDelta_[axis] = size;
  // The position refers to the pivot, so the inset is extended by the pivot's distance from that
  // edge: Right, inset 10, size 40, pivot 0.5 gives -30.
  anchoredPosition_[axis] = end ? -inset - size * (1 - pivot_[axis]) : inset + size * pivot_[axis];
  SyncLocalPosition();
  Changed();
}

void RectTransform::GetLocalCorners(Vector3 c[4]) const {
  Rect r = rect();
  c[0] = Vector3(r.xMin(), r.yMin(), 0);
  c[1] = Vector3(r.xMin(), r.yMax(), 0);
  c[2] = Vector3(r.xMax(), r.yMax(), 0);
  c[3] = Vector3(r.xMax(), r.yMin(), 0);
}

void RectTransform::GetWorldCorners(Vector3 c[4]) const {
  ui::UpdateLayout();
  GetLocalCorners(c);
  glm::mat4 m = localToWorldMatrix();
  for (int i = 0; i < 4; ++i) c[i] = Vector3(m * glm::vec4(c[i], 1));
}

Vector3 RectTransform::WorldCenter() const {
  Vector3 c[4];
  GetWorldCorners(c);
  return (c[0] + c[1] + c[2] + c[3]) / 4.0f;
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screen, Vector2& local) const {
  // Screens look along +z: solve origin + u * xAxis + v * yAxis = screen in x and y, which
  // also works for a flat (zero z scale) element.
  glm::mat4 m = localToWorldMatrix();
  Vector3 origin(m * glm::vec4(0, 0, 0, 1));
  Vector3 ax(m * glm::vec4(1, 0, 0, 0));
  Vector3 ay(m * glm::vec4(0, 1, 0, 0));
  float det = ax.x * ay.y - ay.x * ax.y;
  // The determinant also vanishes when the x or y scale is zero; `local` is then left unwritten.
  if (std::fabs(det) < 1e-9f) return false;
  Vector2 d = screen - Vector2(origin.x, origin.y);
  // Cramer's rule for the two unknowns u and v.
  local = Vector2((d.x * ay.y - ay.x * d.y) / det, (ax.x * d.y - d.x * ax.y) / det);
  return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
  Vector2 local;
  return ScreenPointToLocalPoint(screen, local) && rect().Contains(local);
}

}  // namespace engine
