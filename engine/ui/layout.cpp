/*
 * Sizes and places the objects under each root canvas. A pass gathers the active objects of a tree
 * into flat lists, then for the horizontal and after it the vertical axis lets elements compute
 * their sizes from children to parents and controllers place things from parents to children.
 * Groups collect their children in the horizontal size step and reuse that list and the stored
 * totals in the later steps, so the order of calls matters. While a pass runs, size queries and
 * child lookups read the gathered data through a shared pointer; outside one they scan components.
 */
#include "engine/ui/layout.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeindex>
#include <unordered_map>

namespace engine::ui {

namespace {

// Starts true so that the first UpdateLayout does its work.
bool g_dirty = true;
// The structure version as of the last full update; a difference means the hierarchy has changed
// since.
std::uint64_t g_seenVersion = 0;
// Turns UpdateLayout and RebuildLayout into no-ops when they are called from inside a running
// pass.
bool g_inPass = false;

// What one object does in layout, gathered once per pass so the phases need no casts.
struct Node {
  // The ranges below are indices, not pointers, because the vectors they refer to still grow while
  // later objects are gathered.
  GameObject* object;
  std::uint32_t elements[2];  // [begin, end) in PassData::elements
  std::uint32_t self[2];
  std::uint32_t others[2];
  bool ignored;
};

// Which layout roles a component type has; most (transforms, images) have none.
struct Roles {
  bool element, controller, self, ignorer;
};

// The casts run once per concrete type and the answer is kept. The returned reference stays good
// as the cache grows, since rehashing an unordered_map does not move its elements.
const Roles& RolesOf(Component* c) {
  static std::unordered_map<std::type_index, Roles> cache;
  std::type_index type(typeid(*c));
  auto it = cache.find(type);
  if (it != cache.end()) return it->second;
  Roles r{dynamic_cast<ILayoutElement*>(c) != nullptr, dynamic_cast<ILayoutController*>(c) != nullptr,
          dynamic_cast<ILayoutSelfController*>(c) != nullptr, dynamic_cast<ILayoutIgnorer*>(c) != nullptr};
  return cache.emplace(type, r).first->second;
}

// Holds raw pointers, so the gathered objects and components have to outlive the pass.
struct PassData {
  std::vector<Node> nodes;  // pre-order: parents before children
  std::vector<ILayoutElement*> elements;
  std::vector<ILayoutController*> selfControllers, controllers;
  std::unordered_map<const GameObject*, std::uint32_t> index;

  void Gather(GameObject* g) {
    // Returning here leaves out the whole subtree, not just this object.
    if (!g->activeSelf() || g->IsDestroying()) return;
    // Range starts are taken before the components are added and the ends after. Children are
    // gathered only once the ends are set, so an object's entries stay contiguous.
    Node n{g, {Size(elements), 0}, {Size(selfControllers), 0}, {Size(controllers), 0}, false};
    for (auto& c : g->components()) {
      if (!c->enabled() || c->IsDestroying()) continue;
      Component* raw = c.get();
      const Roles& roles = RolesOf(raw);
      if (roles.element) elements.push_back(dynamic_cast<ILayoutElement*>(raw));
      if (roles.controller)
        (roles.self ? selfControllers : controllers).push_back(dynamic_cast<ILayoutController*>(raw));
      // The object still becomes a node and lays out its own content; the flag only makes a parent
      // group leave it out in Children().
      if (roles.ignorer && dynamic_cast<ILayoutIgnorer*>(raw)->ignoreLayout()) n.ignored = true;
    }
    n.elements[1] = Size(elements);
    n.self[1] = Size(selfControllers);
    n.others[1] = Size(controllers);
    index.emplace(g, Size(nodes));
    nodes.push_back(n);
    for (std::size_t i = 0; i < g->children().size(); ++i) Gather(g->children()[i].get());
  }

  // Null for an object outside this pass, such as an inactive one; callers then fall back to
  // scanning components.
  const Node* Find(const GameObject* g) const {
    auto it = index.find(g);
    return it == index.end() ? nullptr : &nodes[it->second];
  }

  template <typename T>
  static std::uint32_t Size(const std::vector<T>& v) {
    return static_cast<std::uint32_t>(v.size());
  }
};

PassData* g_pass = nullptr;

void Pass(GameObject* root) {
  PassData data;
  data.index.reserve(256);
  data.Gather(root);
  // The old pointer is put back at the end because data lives only as long as this call.
  PassData* outer = g_pass;
  g_pass = &data;
  auto& nodes = data.nodes;
  // Sizes bottom-up (reverse pre-order puts children before their parents), placement
  // top-down, self controllers before the others on each object.
  for (int axis = 0; axis < 2; ++axis) {
    // Horizontal placement is complete before vertical sizes are asked for, so a wrapped text can
    // work out its height from its final width.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
      for (auto i = it->elements[0]; i < it->elements[1]; ++i) {
        if (axis == 0)
          data.elements[i]->CalculateLayoutInputHorizontal();
        else
          data.elements[i]->CalculateLayoutInputVertical();
      }
    // Parents come first here, so a child's own controller divides a rectangle its parent has
    // already set.
    for (auto& n : nodes) {
      for (auto i = n.self[0]; i < n.self[1]; ++i) {
        if (axis == 0)
          data.selfControllers[i]->SetLayoutHorizontal();
        else
          data.selfControllers[i]->SetLayoutVertical();
      }
      for (auto i = n.others[0]; i < n.others[1]; ++i) {
        if (axis == 0)
          data.controllers[i]->SetLayoutHorizontal();
        else
          data.controllers[i]->SetLayoutVertical();
      }
    }
  }
  // Done once after both axes, when anchors, sizes and positions have their final values for this
  // pass.
  for (auto& n : nodes)
    if (auto* r = RectOf(n.object)) r->SyncLocalPosition();
  g_pass = outer;
}

// Each root canvas once, in enabling order.
void PassOverCanvases() {
  // Collected before the first pass starts, so the list of enabled canvases is not being walked
  // while layout code runs.
  std::vector<GameObject*> roots;
  for (Canvas* c : Canvas::Enabled())
    if (c->isRootCanvas() && c->gameObject()->activeInHierarchy()) roots.push_back(c->gameObject());
  for (GameObject* g : roots) Pass(g);
}

// The value with the highest priority wins, and equal priorities take the larger one. With 50 at
// priority 0 and 20 at priority 1 the result is 20; if the second reports -1 instead, it stays 50.
float LayoutProperty(const RectTransform* rect, float (ILayoutElement::*property)() const, float fallback) {
  if (!rect || !rect->gameObject()) return fallback;
  float value = fallback;
  int best = INT_MIN;
  auto consider = [&](ILayoutElement* e) {
    int priority = e->layoutPriority();
    if (priority < best) return;
    float v = (e->*property)();
    // A negative value means no opinion. Returning before best is raised lets an element of lower
    // priority still count.
    if (v < 0) return;
    if (priority > best) {
      value = v;
      best = priority;
    } else if (v > value) {
      value = v;
    }
  };
  if (const Node* n = g_pass ? g_pass->Find(rect->gameObject()) : nullptr) {
    for (auto i = n->elements[0]; i < n->elements[1]; ++i) consider(g_pass->elements[i]);
    return value;
  }
  for (auto& c : rect->gameObject()->components()) {
    if (!c->enabled()) continue;
    if (auto* e = dynamic_cast<ILayoutElement*>(c.get())) consider(e);
  }
  return value;
}

}  // namespace

void MarkLayoutDirty() { g_dirty = true; }

// Compared for inequality, so structural changes trigger a layout without a call to
// MarkLayoutDirty.
bool IsLayoutDirty() { return g_dirty || g_seenVersion != GameObject::StructureVersion(); }

void UpdateLayout() {
  if (g_inPass || !IsLayoutDirty()) return;
  g_inPass = true;
  PassOverCanvases();
  g_inPass = false;
  // Cleared after the pass, so marks set by the layout's own changes do not cause another pass on
  // the next call. The version is read afterwards for the same reason.
  g_dirty = false;
  g_seenVersion = GameObject::StructureVersion();
}

// Runs whether or not the layout is dirty, and leaves the dirty state alone, so a pending full
// update still happens later.
void RebuildLayout(RectTransform* root) {
  if (!root || !root->gameObject() || g_inPass) return;
  g_inPass = true;
  Pass(root->gameObject());
  g_inPass = false;
}

namespace LayoutUtility {

float GetMinSize(const RectTransform* rect, int axis) {
  return LayoutProperty(rect, axis == 0 ? &ILayoutElement::minWidth : &ILayoutElement::minHeight, 0);
}

float GetPreferredSize(const RectTransform* rect, int axis) {
  // The preferred size never falls below the minimum: a minimum of 80 with a preferred 50 gives
  // 80.
  return std::max(
      GetMinSize(rect, axis),
      LayoutProperty(rect, axis == 0 ? &ILayoutElement::preferredWidth : &ILayoutElement::preferredHeight, 0));
}

float GetFlexibleSize(const RectTransform* rect, int axis) {
  return LayoutProperty(rect, axis == 0 ? &ILayoutElement::flexibleWidth : &ILayoutElement::flexibleHeight, 0);
}

}  // namespace LayoutUtility

// ---- LayoutGroup ----

RectTransform* LayoutGroup::rectTransform() const { return RectOf(gameObject()); }

// Children without a RectTransform, inactive ones and those that opt out are left out; the order
// follows the hierarchy.
std::vector<RectTransform*> LayoutGroup::Children() const {
  std::vector<RectTransform*> out;
  GameObject* g = gameObject();
  if (!g) return out;
  for (auto& child : g->children()) {
    if (!child->activeSelf() || child->IsDestroying()) continue;
    RectTransform* r = RectOf(child.get());
    if (!r) continue;
    bool ignored = false;
    // During a pass the flag gathered earlier saves the casts; a child that is not in the pass has
    // its components examined.
    if (const Node* n = g_pass ? g_pass->Find(child.get()) : nullptr) {
      ignored = n->ignored;
    } else {
      for (auto& c : child->components()) {
        auto* ig = dynamic_cast<ILayoutIgnorer*>(c.get());
        if (ig && c->enabled() && ig->ignoreLayout()) ignored = true;
      }
    }
    if (!ignored) out.push_back(r);
  }
  return out;
}

// The stored list lasts until the next horizontal size step, and the vertical and placement steps
// work from it.
void LayoutGroup::CollectChildren() { children_ = Children(); }

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  // The enum value is read as row * 3 + column: 5 gives 1 (right) horizontally and 0.5 (middle)
  // vertically. Unlike a text's share, the vertical one counts from the top.
  int a = static_cast<int>(childAlignment());
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// With a width of 200, padding of 10 on each side and content of 100, the surplus is 80, and
// centring starts at 10 + 40 = 50. Content that is too large makes the surplus negative, so
// centred content sticks out on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  float required =
      requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical());
  float available = rectTransform()->rect().size()[axis];
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding().left : padding().top) + surplus * GetAlignmentOnAxis(axis);
}

// Children are anchored at the parent's top left; `pos` runs right and down from it.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos) {
  SetChildAlongAxisWithScale(rect, axis, pos, rect->sizeDelta()[axis], 1.0f);
}

void LayoutGroup::SetChildAlongAxisWithScale(RectTransform* rect, int axis, float pos, float size, float scale) {
  // With both anchors on one point the size delta is the size itself, which is what the code below
  // relies on. Both axes are re-anchored even though a single one is being placed.
  rect->SetAnchorMin(Vector2(0, 1));
  rect->SetAnchorMax(Vector2(0, 1));
  Vector2 sd = rect->sizeDelta();
  sd[axis] = size;
  rect->SetSizeDelta(sd);
  Vector2 ap = rect->anchoredPosition();
  // Turns an edge position into a pivot position. With pos 10 and a centred pivot, a width of 100
  // gives x = 60 and a height of 40 gives y = -30, negative because y points up while pos runs
  // down.
  ap[axis] = axis == 0 ? pos + size * rect->pivot()[axis] * scale : -pos - size * (1 - rect->pivot()[axis]) * scale;
  rect->SetAnchoredPosition(ap);
}

// ---- horizontal and vertical groups ----

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
  // A child whose size is not controlled keeps its present size as both minimum and preferred, so
  // it is not stretched or squeezed.
  if (!controlSize) {
    min = child->sizeDelta()[axis];
    preferred = min;
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // Forced expansion gives the child a flexible weight of at least 1, so it takes a share of spare
  // space even if it asked for none.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical());
  bool controlSize = axis == 0 ? childControlWidth() : childControlHeight();
  bool useScale = axis == 0 ? childScaleWidth() : childScaleHeight();
  bool forceExpand = axis == 0 ? childForceExpandWidth() : childForceExpandHeight();
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True when the axis runs across the group's direction: the width of a vertical group or the
  // height of a horizontal one.
  bool alongOtherAxis = isVertical != (axis == 1);
  for (RectTransform* child : children_) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    float scale = useScale ? child->localScale[axis] : 1.0f;
    if (alongOtherAxis) {
      // Across the direction the children lie side by side with the same padding, so the largest
      // one decides the total.
      totalMin = std::max(min * scale + combinedPadding, totalMin);
      totalPreferred = std::max(preferred * scale + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible * scale, totalFlexible);
    } else {
      totalMin += min * scale + spacing();
      totalPreferred += preferred * scale + spacing();
      totalFlexible += flexible * scale;
    }
  }
  // The loop added a gap after each child, one too many. Children of 50 and 30 with spacing 5 and
  // padding 20 come to 110, less 5, so 105. Without children there is no gap to take back.
  if (!alongOtherAxis && !children_.empty()) {
    totalMin -= spacing();
    totalPreferred -= spacing();
  }
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  float size = rectTransform()->rect().size()[axis];
  bool controlSize = axis == 0 ? childControlWidth() : childControlHeight();
  bool useScale = axis == 0 ? childScaleWidth() : childScaleHeight();
  bool forceExpand = axis == 0 ? childForceExpandWidth() : childForceExpandHeight();
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical != (axis == 1);
  float innerSize = size - static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical());
  // Reversal works on a copy, so children_ keeps the hierarchy order for later steps.
  std::vector<RectTransform*> order = children_;
  if (reverseArrangement()) std::reverse(order.begin(), order.end());

  if (alongOtherAxis) {
    for (RectTransform* child : order) {
      float min, preferred, flexible;
      GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
      float scale = useScale ? child->localScale[axis] : 1.0f;
      float required = std::clamp(innerSize, min, flexible > 0 ? size : preferred);
      float start = GetStartOffset(axis, required * scale);
      if (controlSize) {
        SetChildAlongAxisWithScale(child, axis, start, required, scale);
      } else {
        // The cell can be larger than a child whose size is left alone. With an inner size of 180,
        // forced expansion and a child of 60, centring moves it by 60 within its cell.
        float offsetInCell = (required - child->sizeDelta()[axis]) * alignment;
        SetChildAlongAxisWithScale(child, axis, start + offsetInCell, child->sizeDelta()[axis], scale);
      }
    }
    return;
  }

  float pos = static_cast<float>(axis == 0 ? padding().left : padding().top);
  float itemFlexibleMultiplier = 0;
  // These totals come from CalcAlongAxis, which therefore has to run first for the same axis and
  // children.
  float totalPreferred = totalPreferred_[axis], totalMin = totalMin_[axis], totalFlexible = totalFlexible_[axis];
  float surplus = size - totalPreferred;
  if (surplus > 0) {
    // Spare space either moves the whole row according to the alignment, when no child is
    // flexible, or is shared out by weight. With 300 available, 200 preferred and a total weight
    // of 2, each unit of weight is worth 50.
    if (totalFlexible == 0)
      pos = GetStartOffset(
          axis, totalPreferred - static_cast<float>(axis == 0 ? padding().horizontal() : padding().vertical()));
    else
      itemFlexibleMultiplier = surplus / totalFlexible;
  }
  float minMaxLerp = 0;
  // Between the minimum and preferred totals the children grow in step. With totals of 100 and 200
  // and a size of 150 the factor is 0.5, so a child with minimum 20 and preferred 60 gets 40.
  // Equal totals skip the division by zero.
  if (totalMin != totalPreferred) minMaxLerp = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
  for (RectTransform* child : order) {
    float min, preferred, flexible;
    GetChildSizes(child, axis, controlSize, forceExpand, min, preferred, flexible);
    float scale = useScale ? child->localScale[axis] : 1.0f;
    float childSize = min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxisWithScale(child, axis, pos, childSize, scale);
    } else {
      float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
      SetChildAlongAxisWithScale(child, axis, pos + offsetInCell, child->sizeDelta()[axis], scale);
    }
    // Advances by the cell, not by the child's own size, so a child left at its size does not pull
    // the next one closer.
    pos += childSize * scale + spacing();
  }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  // Has to come first: the vertical size step and both placement steps reuse this list.
  CollectChildren();
  CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  CollectChildren();
  CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }

// ---- grid ----

namespace {
// Rounds up, so 7 cells in rows of 3 need 3 rows.
int CeilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }
int FitCount(float space, float cell, float spacing) {
  if (cell + spacing <= 0) return INT_MAX;
  // The last cell needs no gap after it, so one spacing is added to the space: 320 with cells of
  // 100 and spacing 10 gives 330 / 110 = 3. The 0.001 absorbs rounding, and at least one cell is
  // counted even where none fits.
  return std::max(1, static_cast<int>(std::floor((space + spacing + 0.001f) / (cell + spacing))));
}
}  // namespace

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  CollectChildren();
  int count = static_cast<int>(children_.size());
  int minColumns, preferredColumns;
  if (constraint() == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = constraintCount();
  } else if (constraint() == Constraint::FixedRowCount) {
    minColumns = preferredColumns = CeilDiv(count, constraintCount());
  } else {
    minColumns = 1;
    // Without a constraint the preferred shape is close to a square: 10 children ask for 4
    // columns.
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
  }
  float pad = static_cast<float>(padding().horizontal());
  // Three columns of 100 with spacing 10 and padding 20 need 20 + 330 - 10 = 340. The -1 states no
  // flexible size.
  SetLayoutInputForAxis(pad + (cellSize().x + spacing().x) * minColumns - spacing().x,
                        pad + (cellSize().x + spacing().x) * preferredColumns - spacing().x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int count = static_cast<int>(children_.size());
  int minRows;
  if (constraint() == Constraint::FixedColumnCount) {
    minRows = CeilDiv(count, constraintCount());
  } else if (constraint() == Constraint::FixedRowCount) {
    minRows = constraintCount();
  } else {
    // The width is already final here, because the horizontal placement ran before this vertical
    // size step.
    float width = rectTransform()->rect().width;
    int cellCountX = FitCount(width - static_cast<float>(padding().horizontal()), cellSize().x, spacing().x);
    minRows = CeilDiv(count, cellCountX);
  }
  float minSpace = static_cast<float>(padding().vertical()) + (cellSize().y + spacing().y) * minRows - spacing().y;
  // Minimum and preferred are the same, since the number of rows follows from the columns.
  SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  int count = static_cast<int>(children_.size());
  if (axis == 0) {
    // Sizes first; positions follow in the vertical step, once both sizes are known.
    for (RectTransform* child : children_) {
      child->SetAnchorMin(Vector2(0, 1));
      child->SetAnchorMax(Vector2(0, 1));
      child->SetSizeDelta(cellSize());
    }
    return;
  }
  // The clamps below need an upper bound of at least 1, and the divisions a row length other than
  // 0.
  if (count == 0) return;
  Rect r = rectTransform()->rect();
  int cellCountX = 1, cellCountY = 1;
  if (constraint() == Constraint::FixedColumnCount) {
    cellCountX = std::max(1, constraintCount());
    if (count > cellCountX) cellCountY = CeilDiv(count, cellCountX);
  } else if (constraint() == Constraint::FixedRowCount) {
    cellCountY = std::max(1, constraintCount());
    if (count > cellCountY) cellCountX = CeilDiv(count, cellCountY);
  } else {
    cellCountX = FitCount(r.width - static_cast<float>(padding().horizontal()), cellSize().x, spacing().x);
    cellCountY = FitCount(r.height - static_cast<float>(padding().vertical()), cellSize().y, spacing().y);
  }
  // The corner value holds two flags: the remainder picks the right side, the quotient the bottom.
  // 3 therefore means bottom right and 2 bottom left.
  int cornerX = static_cast<int>(startCorner()) % 2;
  int cornerY = static_cast<int>(startCorner()) / 2;
  int cellsPerMainAxis, actualX, actualY;
  if (startAxis() == StartAxis::Horizontal) {
    // Limited to the number of children, so a short single row is aligned by the cells it really
    // holds.
    cellsPerMainAxis = std::min(cellCountX, count);
    actualX = std::clamp(cellCountX, 1, count);
    actualY = std::clamp(cellCountY, 1, CeilDiv(count, cellsPerMainAxis));
  } else {
    cellsPerMainAxis = std::min(cellCountY, count);
    actualY = std::clamp(cellCountY, 1, count);
    actualX = std::clamp(cellCountX, 1, CeilDiv(count, cellsPerMainAxis));
  }
  // The size of the block of cells without padding, which GetStartOffset adds itself: three
  // columns of 100 with spacing 10 take 320.
  Vector2 required(actualX * cellSize().x + (actualX - 1) * spacing().x,
                   actualY * cellSize().y + (actualY - 1) * spacing().y);
  Vector2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
  for (int i = 0; i < count; ++i) {
    int posX, posY;
    if (startAxis() == StartAxis::Horizontal) {
      // With three cells per row, child 5 goes to column 2 of row 1, counting from 0.
      posX = i % cellsPerMainAxis;
      posY = i / cellsPerMainAxis;
    } else {
      posX = i / cellsPerMainAxis;
      posY = i % cellsPerMainAxis;
    }
    // Mirrors the index for a far corner: with 3 columns, column 0 becomes 2. The block stays
    // where it was and only the filling order changes.
    if (cornerX == 1) posX = actualX - 1 - posX;
    if (cornerY == 1) posY = actualY - 1 - posY;
    // From a start of 10, column 2 lies at 10 + 110 * 2 = 230.
    SetChildAlongAxisWithScale(children_[i], 0, start.x + (cellSize().x + spacing().x) * posX, cellSize().x, 1);
    SetChildAlongAxisWithScale(children_[i], 1, start.y + (cellSize().y + spacing().y) * posY, cellSize().y, 1);
  }
}

// ---- fitter ----

void ContentSizeFitter::Fit(int axis) {
  // Takes the size from the layout elements on this same object, such as a text or a group, so
  // their size step for the axis has to have run. An unconstrained axis keeps its size.
  FitMode mode = axis == 0 ? horizontalFit() : verticalFit();
  RectTransform* r = RectOf(gameObject());
  if (mode == FitMode::Unconstrained || !r) return;
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(r, axis) : LayoutUtility::GetPreferredSize(r, axis);
  r->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
}

}  // namespace engine::ui
