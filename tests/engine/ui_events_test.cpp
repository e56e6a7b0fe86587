/*
 * Drives the UI with pointer input and checks which objects react, in what order and with what
 * result. The trees hang under a 1080 x 1920 root canvas, with y growing upwards and (540, 960) as
 * the centre. RaycastAll gives the stack of hits under a point, while Pointer, Tap and the drag
 * helpers send presses whose effects come back through listeners and handlers that write to
 * counters and vectors. Several helpers find objects by hierarchy path, so names and parents
 * matter to the result. The pointer is shared between tests, and the fixture cancels it before and
 * after each one.
 */
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/ui/collider2d.h"
#include "engine/ui/driver.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "tests/engine/ui_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Vector2;
using namespace engine::ui;

// Adds nothing to UiTest; it names the suite and serves as the base of ScrollTest.
class UiEventsTest : public moxa::test::UiTest {};

// Keeps the order RaycastAll gives, so one comparison checks both which objects were hit and which
// lies on top.
std::vector<std::string> HitPaths(Vector2 p) {
  std::vector<std::string> out;
  for (auto& h : RaycastAll(p)) out.push_back(h.gameObject->GetPath());
  return out;
}

TEST_F(UiEventsTest, HitsComeTopmostFirstThroughMasksGroupsAndCanvasOrder) {
  Panel("Bg", canvas_, {1080, 1920});
  auto* btn = Panel("Btn", canvas_, {200, 100});
  btn->AddComponent<Button>();
  // The label covers the whole button, so with rays on it would stand above Canvas/Btn in the hits
  // at (540, 960).
  Box("Label", btn, {200, 100})->AddComponent<Text>()->raycastTarget = false;

  // A clipped list: the item reaches beyond the viewport, which has no graphic of its own.
  auto* view = Box("View", canvas_, {400, 200}, {0, -560});  // centre (540, 400)
  // The view spans y 300 to 500 and the item y 100 to 700, so (540, 650) is inside the item but
  // cut off by the view.
  view->AddComponent<RectMask2D>();
  Panel("Item", view, {400, 600});

  auto* masked = Panel("Masked", canvas_, {100, 100}, {-340, -560});  // centre (200, 400)
  // Unlike the view, this object has an image, so it takes a hit itself, below its child. It spans
  // x 150 to 250 and Spill x 50 to 350, which leaves (320, 400) within Spill but outside the mask.
  masked->AddComponent<Mask>();
  Panel("Spill", masked, {300, 300});

  auto* group = Box("Group", canvas_, {400, 200}, {-340, 540});  // centre (200, 1500)
  group->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  Panel("Ghost", group, {100, 100});
  auto* solid = Box("Solid", group, {100, 100}, {150, 0});  // centre (350, 1500)
  auto* own = solid->AddComponent<CanvasGroup>();
  // Solid now answers to its own group alone, whose blocksRaycasts is left at its default. Without
  // this it would let rays through as Ghost does.
  own->ignoreParentGroups = true;
  solid->AddComponent<Image>();

  auto* high = engine::ui::CreateUIObject("High");
  high->AddComponent<Canvas>()->sortingOrder = 5;
  Panel("Popup", high, {100, 50});

  // Same order as the first canvas but later in the scene: on top of it.
  auto* same = engine::ui::CreateUIObject("Same");
  same->AddComponent<Canvas>();
  Panel("Badge", same, {100, 100}, {360, 840});  // centre (900, 1800)

  struct Case {
    const char* name;
    Vector2 point;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"higher canvas first, text without rays skipped", {540, 960}, {"High/Popup", "Canvas/Btn", "Canvas/Bg"}},
      {"beside the popup", {620, 960}, {"Canvas/Btn", "Canvas/Bg"}},
      {"item inside its viewport", {540, 400}, {"Canvas/View/Item", "Canvas/Bg"}},
      {"item clipped by the viewport", {540, 650}, {"Canvas/Bg"}},
      {"mask and its child", {200, 400}, {"Canvas/Masked/Spill", "Canvas/Masked", "Canvas/Bg"}},
      {"child outside its mask", {320, 400}, {"Canvas/Bg"}},
      {"group that blocks no rays", {200, 1500}, {"Canvas/Bg"}},
      {"group that ignores its parents", {350, 1500}, {"Canvas/Group/Solid", "Canvas/Bg"}},
      {"later canvas of the same order", {900, 1800}, {"Same/Badge", "Canvas/Bg"}},
      {"off screen", {-5, 10}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HitPaths(c.point), c.hits);
  }

  // Raising the first canvas above the other puts all of it on top.
  canvas_->GetComponent<Canvas>()->sortingOrder = 9;
  EXPECT_EQ(HitPaths({540, 960}), (std::vector<std::string>{"Canvas/Btn", "Canvas/Bg", "High/Popup"}));
  // Sibling order is drawing order.
  btn->transform()->SetAsFirstSibling();
  // Btn is now drawn before Bg and lies under it, yet both stay above Popup, since canvas order
  // outranks sibling order.
  EXPECT_EQ(HitPaths({540, 960}), (std::vector<std::string>{"Canvas/Bg", "Canvas/Btn", "High/Popup"}));
}

// Tells two results of a tap apart. Tap returns whether the touch reached the button, and clicks
// counts what the button made of it: a disabled or non-interactable button still takes the tap,
// which gives true with 0 clicks. An inactive or covered button is not reached, which gives false
// and one warning.
TEST_F(UiEventsTest, TapsReachOnlyUncoveredInteractableButtons) {
  struct Case {
    const char* name;
    // Runs on the finished tree just before the tap. The cases pass generic lambdas, whose auto*
    // parameters are dependent types, hence the template keyword in their member calls.
    std::function<void(engine::GameObject* root, engine::GameObject* button, engine::GameObject* cover)> setup;
    bool landed;
    int clicks;
  };
  const Case cases[] = {
      {"plain", [](auto*, auto*, auto*) {}, true, 1},
      {"not interactable", [](auto*, auto* b, auto*) { b->template GetComponent<Button>()->SetInteractable(false); },
       true, 0},
      {"button component disabled",
       [](auto*, auto* b, auto*) { b->template GetComponent<Button>()->SetEnabled(false); }, true, 0},
      {"group forbids interaction",
       [](auto* r, auto*, auto*) { r->template AddComponent<CanvasGroup>()->interactable = false; }, true, 0},
      {"inactive", [](auto*, auto* b, auto*) { b->SetActive(false); }, false, 0},
      {"covered", [](auto*, auto*, auto* c) { c->SetActive(true); }, false, 0},
      {"covered by a transparent image",
       [](auto*, auto*, auto* c) {
         // Alpha plays no part in hit testing: a cover with a clear colour still stops the tap,
         // whereas turning raycastTarget off in the next case lets it through.
         c->SetActive(true);
         c->template GetComponent<Image>()->color = engine::Color::Clear();
       },
       false, 0},
      {"cover takes no rays",
       [](auto*, auto*, auto* c) {
         c->SetActive(true);
         c->template GetComponent<Image>()->raycastTarget = false;
       },
       true, 1},
      {"cover in a group that blocks no rays",
       [](auto*, auto*, auto* c) {
         c->SetActive(true);
         c->template AddComponent<CanvasGroup>()->blocksRaycasts = false;
       },
       true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* root = Box("Screen", canvas_, {1080, 1920});
    auto* button = Panel("Ok", root, {200, 80});
    auto* label = Box("Label", button, {200, 80});
    label->AddComponent<Text>()->SetText("OK");
    int clicks = 0;
    button->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    // A later sibling is drawn on top, and 300 x 300 hides all of the 200 x 80 button. It starts
    // inactive, and the cases that need it switch it on.
    auto* cover = Panel("Cover", root, {300, 300});
    cover->SetActive(false);
    c.setup(root, button, cover);
    // Opened after setup, so that the count holds just the warnings of the tap.
    engine::LogCapture log;
    EXPECT_EQ(Tap("Canvas/Screen/Ok"), c.landed);
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), c.landed ? 0u : 1u);
    // Destroyed at once so that Canvas/Screen/Ok names a single object in the next round, and
    // before clicks, which the listener holds by reference, goes out of scope.
    engine::DestroyImmediate(root);
  }
}

// A row whose handler removes it at once, as a list that rebuilds itself does.
class Vanish : public engine::Component {
  ENGINE_COMPONENT(Vanish)
 public:
  // This component goes down with its game object, so no member may be used after the call.
  void Now() { engine::DestroyImmediate(gameObject()); }
};

TEST_F(UiEventsTest, HandlerThatDestroysItsOwnButtonAtOnce) {
  // The button's stored call names its method by string, so the type and the method have to be
  // registered before the tap.
  engine::TypeRegistry::Get().Register<Vanish>().Method("Now", &Vanish::Now);
  auto* row = Panel("Row", canvas_, {200, 100});
  row->AddComponent<Vanish>();
  auto* button = row->AddComponent<Button>();
  // A stored call holds a target, a method name and an argument. The target is the row's game
  // object although Now belongs to Vanish, so the call has to find its way to the component.
  button->onClick.calls.push_back({engine::Ref<engine::Object>(row), "Now", engine::Json()});
  int listened = 0;
  // Stored calls run ahead of listeners; the other way round, listened would be 1.
  button->onClick.AddListener([&] { ++listened; });
  // Taken before the tap because row dangles afterwards, while the Ref turns false once its object
  // is destroyed.
  engine::Ref<engine::GameObject> ref(row);
  EXPECT_TRUE(Tap("Canvas/Row"));
  EXPECT_FALSE(ref);
  EXPECT_EQ(listened, 0);  // its listeners went with it
  EXPECT_TRUE(RaycastAll({540, 960}).empty());
}

TEST_F(UiEventsTest, PressSequenceClicksOnlyWhenReleasedOnThePressedControl) {
  auto* a = Panel("A", canvas_, {200, 100}, {0, 200});  // centre (540, 1160)
  auto* b = Panel("B", canvas_, {200, 100});            // centre (540, 960)
  int clicksA = 0, clicksB = 0;
  a->AddComponent<Button>()->onClick.AddListener([&] { ++clicksA; });
  b->AddComponent<Button>()->onClick.AddListener([&] { ++clicksB; });

  Pointer::Down({540, 1160});
  EXPECT_TRUE(a->GetComponent<Button>()->isPressed());
  Pointer::Move({545, 1165});  // within the drag threshold: still a tap
  Pointer::Up({545, 1165});
  EXPECT_EQ(clicksA, 1);
  EXPECT_FALSE(a->GetComponent<Button>()->isPressed());

  Pointer::Down({540, 1160});
  // The release meets B, which was not pressed, and A, which was, is no longer under the pointer,
  // so neither clicks.
  Pointer::Up({540, 960});  // released on another button
  EXPECT_EQ(clicksA, 1);
  EXPECT_EQ(clicksB, 0);
  // A path that matches nothing gives an empty string and a tap that did not land.
  EXPECT_EQ(GetText("Canvas/Nothing"), "");
  EXPECT_FALSE(Tap("Canvas/Nothing"));
}

TEST_F(UiEventsTest, ToggleGroupKeepsOneOn) {
  auto* groupObject = Box("Tabs", canvas_, {600, 100});
  auto* group = groupObject->AddComponent<ToggleGroup>();
  std::vector<std::string> changes;
  std::vector<Toggle*> toggles;
  for (int i = 0; i < 3; ++i) {
    std::string name = "T" + std::to_string(i);
    auto* t = Panel(name, groupObject, {200, 100}, {-200.0f + 200 * i, 0});
    auto* toggle = t->AddComponent<Toggle>();
    toggle->graphic = Panel("Check", t, {50, 50})->GetComponent<Image>();
    // Done before the group and the listener are attached, so changes starts empty and the group
    // finds no toggle on when it starts.
    toggle->SetIsOnWithoutNotify(false);
    toggle->SetGroup(group);
    // name is copied because it ends with this pass of the loop; changes outlives the taps and can
    // be held by reference.
    toggle->onValueChanged.AddListener([&changes, name](bool on) { changes.push_back(name + (on ? ":on" : ":off")); });
    toggles.push_back(toggle);
  }
  auto states = [&] {
    std::string s;
    for (auto* t : toggles) s += t->isOn() ? '1' : '0';
    return s;
  };
  Frames(1);  // the group starts: without switching off, the first one comes on
  EXPECT_EQ(states(), "100");
  EXPECT_TRUE(Tap("Canvas/Tabs/T1"));
  EXPECT_EQ(states(), "010");
  // T0:on comes from the group's start, which does notify. On the tap the old toggle reports off
  // before the new one reports on.
  EXPECT_EQ(changes, (std::vector<std::string>{"T0:on", "T0:off", "T1:on"}));
  EXPECT_EQ(toggles[0]->graphic->canvasAlpha, 0);
  EXPECT_TRUE(toggles[1]->graphic->IsVisible());
  EXPECT_EQ(IsOn("Canvas/Tabs/T1"), std::optional<bool>(true));

  Tap("Canvas/Tabs/T1");  // the last one on stays on
  EXPECT_EQ(states(), "010");
  group->allowSwitchOff = true;
  Tap("Canvas/Tabs/T1");
  EXPECT_EQ(states(), "000");
  EXPECT_FALSE(group->AnyTogglesOn());

  // Two came on while the group was off: when it comes back it keeps the first.
  group->allowSwitchOff = false;
  group->SetEnabled(false);
  // T2 comes on before T1, yet T1 is the one kept below: first means first in the group's order,
  // not first to be switched on.
  toggles[2]->SetIsOnWithoutNotify(true);
  toggles[1]->SetIsOnWithoutNotify(true);
  EXPECT_EQ(states(), "011");
  group->SetEnabled(true);
  EXPECT_EQ(states(), "010");
}

// Holds content 1000 high in a view 200 high, which leaves 800 to scroll. The content hangs from
// the view's top edge by its own top, so its anchored y is the distance scrolled: (1 - normalized
// position) * 800.
class ScrollTest : public UiEventsTest {
 protected:
  void SetUp() override {
    UiEventsTest::SetUp();
    // The panel's image lets a drag begin where there is no row, as the content has no graphic of
    // its own.
    view_ = Panel("View", canvas_, {400, 200});  // (340, 860) to (740, 1060)
    view_->AddComponent<RectMask2D>();
    content_ = Box("Content", view_, {0, 1000});
    Rect(content_)->SetAnchorMin({0, 1});
    Rect(content_)->SetAnchorMax({1, 1});
    Rect(content_)->SetPivot({0.5f, 1});
    scroll_ = view_->AddComponent<ScrollRect>();
    scroll_->content = Rect(content_);
    scroll_->horizontal = false;
    scroll_->onValueChanged.AddListener([this](Vector2 v) { seen_.push_back(v.y); });
  }
  float contentY() { return Rect(content_)->anchoredPosition().y; }
  engine::GameObject* view_ = nullptr;
  engine::GameObject* content_ = nullptr;
  ScrollRect* scroll_ = nullptr;
  std::vector<float> seen_;
};

TEST_F(ScrollTest, NormalizedPositionMovesTheContent) {
  EXPECT_NEAR(scroll_->verticalNormalizedPosition(), 1, 1e-4);  // top of the content in view
  // For 0.25 the content sits at 0.75 * 800 = 600. Each value differs from the one before it and
  // notifies once, hence the 4 calls counted below.
  const std::pair<float, float> cases[] = {{0, 800}, {0.25f, 600}, {0.5f, 400}, {1, 0}};
  for (auto [value, y] : cases) {
    SCOPED_TRACE(value);
    scroll_->SetVerticalNormalizedPosition(value);
    EXPECT_NEAR(contentY(), y, 1e-3);
    EXPECT_NEAR(scroll_->verticalNormalizedPosition(), value, 1e-4);
  }
  EXPECT_EQ(seen_.size(), 4u);

  // Content shorter than the view: nothing to scroll.
  Rect(content_)->SetSizeDelta({0, 100});
  // Content 100 high in a view of 200 leaves no range, so the 0.3 has no effect and the content
  // stays at the top.
  scroll_->SetVerticalNormalizedPosition(0.3f);
  EXPECT_NEAR(contentY(), 0, 1e-3);
}

TEST_F(ScrollTest, DraggingScrollsWithinTheContentAndSwallowsTheClick) {
  auto* row = Panel("Row", content_, {0, 100});
  Rect(row)->SetAnchorMin({0, 1});
  Rect(row)->SetAnchorMax({1, 1});
  Rect(row)->SetPivot({0.5f, 1});
  int clicks = 0;
  row->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });

  // Dragging up by 300 raises the content by the full 300, with nothing lost to the drag
  // threshold; 1 - 300 / 800 = 0.625.
  EXPECT_TRUE(Drag("Canvas/View/Content/Row", {540, 1000}, {540, 1300}));
  EXPECT_NEAR(contentY(), 300, 1e-3);
  EXPECT_NEAR(scroll_->verticalNormalizedPosition(), 0.625f, 1e-4);
  EXPECT_EQ(clicks, 0);  // the drag took the press over
  EXPECT_FALSE(seen_.empty());

  // The row now lies at y 1260 to 1360, outside the view, so this drag begins on the view's own
  // image. 300 + 900 = 1200 is cut to 800.
  DragAt({540, 1000}, {540, 1900});
  EXPECT_NEAR(contentY(), 800, 1e-3);  // held at the end of the content
  scroll_->movementType = ScrollRect::MovementType::Unrestricted;
  DragAt({540, 1000}, {540, 1100});
  EXPECT_NEAR(contentY(), 900, 1e-3);

  // Brings the row back into view at y 960 to 1060; clipped, it could not take the tap.
  scroll_->SetVerticalNormalizedPosition(1);
  EXPECT_TRUE(Tap("Canvas/View/Content/Row"));
  EXPECT_EQ(clicks, 1);
}

TEST_F(UiEventsTest, SliderFollowsThePointer) {
  auto* s = Panel("Volume", canvas_, {400, 40});  // x from 340 to 740
  auto* area = Box("Fill Area", s, {0, 0});
  // The area stretches over the slider, so the fill's anchorMax.x reads as a share of the 400
  // width: x 640 gives 300 / 400 = 0.75.
  Rect(area)->SetAnchorMin({0, 0});
  Rect(area)->SetAnchorMax({1, 1});
  auto* fill = Box("Fill", area, {0, 0});
  auto* slider = s->AddComponent<Slider>();
  slider->fillRect = Rect(fill);
  std::vector<float> values;
  slider->onValueChanged.AddListener([&](float v) { values.push_back(v); });

  TapAt({640, 960});
  EXPECT_NEAR(slider->value(), 0.75f, 1e-4);
  EXPECT_NEAR(Rect(fill)->anchorMax().x, 0.75f, 1e-4);
  // 900 lies 160 past the right end and clamps to the maximum.
  DragAt({640, 960}, {900, 960});
  EXPECT_NEAR(slider->value(), 1, 1e-4);

  slider->SetMaxValue(4);
  slider->SetWholeNumbers(true);
  TapAt({340 + 0.6f * 400, 960});
  EXPECT_EQ(slider->value(), 2);  // 2.4 rounded
  slider->SetInteractable(false);
  // The right end would give 4 if the slider still took input.
  TapAt({740, 960});
  EXPECT_EQ(slider->value(), 2);
  EXPECT_EQ(values.front(), 0.75f);
}

// Like a board cell of the merge battle: dragged around, it remembers the cell it is over.
class Cell : public engine::Component,
             public IBeginDragHandler,
             public IDragHandler,
             public IEndDragHandler,
             public ICollisionHandler2D {
  ENGINE_COMPONENT(Cell)
 public:
  std::string target;
  // Holds a dash until a drag ends, which tells "no drag yet" from "dropped on nothing", an empty
  // string.
  std::string droppedOn = "-";
  std::vector<std::string> log;

  void OnBeginDrag(PointerEventData&) override { start_ = rect()->anchoredPosition(); }
  void OnDrag(PointerEventData& e) override { rect()->SetAnchoredPosition(rect()->anchoredPosition() + e.delta); }
  void OnEndDrag(PointerEventData&) override {
    // Read before the cell moves back, because going back ends the overlap and so clears target.
    droppedOn = target;
    rect()->SetAnchoredPosition(start_);
  }
  void OnCollisionEnter2D(BoxCollider2D* other) override {
    target = other->GetName();
    log.push_back("+" + target);
  }
  void OnCollisionExit2D(BoxCollider2D* other) override {
    target.clear();
    // other is null when its object was destroyed while touched.
    log.push_back("-" + (other ? other->GetName() : std::string("?")));
  }

 private:
  engine::RectTransform* rect() { return engine::ui::RectOf(gameObject()); }
  Vector2 start_{0};
};

TEST_F(UiEventsTest, DraggedCellTracksOverlapsAndDropsOnTheLastCellEntered) {
  auto* board = Box("Board", canvas_, {1080, 200});
  // Cells 100 wide centred at x 300, 540, 640 (touching 2) and 900.
  const float xs[] = {300, 540, 640, 900};
  std::vector<Cell*> cells;
  for (int i = 0; i < 4; ++i) {
    auto* g = Panel(std::to_string(i + 1), board, {100, 100}, {xs[i] - 540, 0});
    g->AddComponent<BoxCollider2D>();
    cells.push_back(g->AddComponent<Cell>());
  }
  Cell* one = cells[0];

  Pointer::Down({300, 960});
  // Cell 1 now spans x 430 to 530 and cuts into cell 2, which begins at 490.
  Pointer::Move({480, 960});
  EXPECT_EQ(one->target, "2");
  Pointer::Move({600, 960});
  EXPECT_EQ(one->target, "3");  // on 2 and 3 at once: the last one entered
  Pointer::Move({660, 960});
  EXPECT_EQ(one->target, "");  // leaving 2 clears it although 3 is still touched
  // One jump leaves 3 and enters 4. Exits are reported first; in the reverse order, leaving 3
  // would wipe the 4 just stored.
  Pointer::Move({900, 960});
  EXPECT_EQ(one->target, "4");
  Pointer::Up({900, 960});
  EXPECT_EQ(one->droppedOn, "4");
  // The final -4 comes from OnEndDrag putting the cell back, after droppedOn was saved.
  EXPECT_EQ(one->log, (std::vector<std::string>{"+2", "+3", "-2", "-3", "+4", "-4"}));
  EXPECT_EQ(cells[3]->log, (std::vector<std::string>{"+1", "-1"}));        // both sides hear it
  EXPECT_NEAR(Rect(one->gameObject())->anchoredPosition().x, -240, 1e-3);  // back in its place

  EXPECT_TRUE(DragOnto("Canvas/Board/1", "Canvas/Board/2"));
  EXPECT_EQ(one->droppedOn, "2");
  DragAt({300, 960}, {300, 700});  // dropped beside every cell
  EXPECT_EQ(one->droppedOn, "");

  // A cell destroyed while touched ends the overlap on the side still alive.
  Pointer::Down({300, 960});
  Pointer::Move({540, 960});
  EXPECT_EQ(one->target, "2");
  engine::DestroyImmediate(cells[1]->gameObject());
  // No pointer move follows the destruction, so the overlaps are brought up to date by hand.
  // cells[1] dangles from here on.
  Physics2D::SyncOverlaps();
  EXPECT_EQ(one->target, "");
  EXPECT_EQ(one->log.back(), "-?");
  Pointer::Up({540, 960});
}

}  // namespace
