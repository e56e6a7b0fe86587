/*
 * Checks the numbers that layout produces, from single anchored rectangles through list and grid
 * groups to content fitting and text measuring. The larger tests walk a table: they build an
 * object for each row, then compare its world corners or preferred size with fixed values. World
 * space matches the screen, with y growing upwards, while the group and grid tables count y down
 * from the top. Corners already reflects layout that is still pending, but rect() can return the
 * old size until ForceUpdateCanvases or a frame has run.
 */
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "tests/engine/ui_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Vector2;
using namespace engine::ui;

class UiLayoutTest : public moxa::test::UiTest {
 protected:
  // The base SetUp has to come first, since it makes canvas_ and sets the screen size on which the
  // parent's corners depend.
  void SetUp() override {
    UiTest::SetUp();
    // 400 x 200 at the screen centre: its corners are (340, 860) and (740, 1060).
    parent_ = Box("Parent", canvas_, {400, 200});
  }
  engine::GameObject* parent_ = nullptr;
};

// Allows 0.001 on each coordinate. The actual argument is evaluated twice, so it must have no side
// effects; the do-while makes both checks a single statement, usable under an if without braces.
#define EXPECT_VEC2(actual, ex, ey)      \
  do {                                   \
    EXPECT_NEAR((actual).x, (ex), 1e-3); \
    EXPECT_NEAR((actual).y, (ey), 1e-3); \
  } while (0)

// size is the local size without scale, while the two corners are in world space and include it:
// at scale 2, a size of 100 x 50 spans 200 x 100, from (440, 910) to (640, 1010).
struct AnchorCase {
  const char* name;
  Vector2 anchorMin, anchorMax, pivot, position, sizeDelta;
  float scale;
  Vector2 size, lowerLeft, upperRight;
};

// The size is the anchor span times the parent's size, plus sizeDelta: with insets, 400 - 20 =
// 380. The pivot lands on the anchor point plus the position: in the top left case (340, 1060) +
// (10, -20) = (350, 1040), and as pivot (0, 1) is the rectangle's own top left, its y runs from
// 1010 to 1040.
TEST_F(UiLayoutTest, AnchorsPivotPositionAndSizeGiveTheRectangle) {
  const AnchorCase cases[] = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, 1, {100, 50}, {490, 935}, {590, 985}},
      {"moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {30, -20}, {100, 50}, 1, {100, 50}, {520, 915}, {620, 965}},
      {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, 1, {400, 200}, {340, 860}, {740, 1060}},
      {"stretched with insets",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-20, -10},
       1,
       {380, 190},
       {350, 865},
       {730, 1055}},
      {"top left corner", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {50, 30}, 1, {50, 30}, {350, 1010}, {400, 1040}},
      {"bottom band", {0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 40}, 1, {400, 40}, {340, 865}, {740, 905}},
      {"right edge", {1, 0.5f}, {1, 0.5f}, {1, 0.5f}, {-10, 0}, {60, 20}, 1, {60, 20}, {670, 950}, {730, 970}},
      {"pivot off centre on stretched anchors",
       {0, 0},
       {1, 1},
       {0, 0},
       {0, 0},
       {0, 0},
       1,
       {400, 200},
       {340, 860},
       {740, 1060}},
      {"scaled about its pivot",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 50},
       2,
       {100, 50},
       {440, 910},
       {640, 1010}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases can share one parent, as it has no layout group and the siblings do not move each
    // other.
    auto* g = engine::ui::CreateUIObject(c.name, parent_);
    auto* r = Rect(g);
    r->SetAnchorMin(c.anchorMin);
    r->SetAnchorMax(c.anchorMax);
    r->SetPivot(c.pivot);
    r->SetAnchoredPosition(c.position);
    r->SetSizeDelta(c.sizeDelta);
    r->localScale = engine::Vector3(c.scale);
    EXPECT_VEC2(r->rect().size(), c.size.x, c.size.y);
    // Local coordinates have their origin at the pivot: pivot (0, 1) with a size of 50 x 30 puts
    // the minimum at (0, -30).
    EXPECT_VEC2(r->rect().min(), -c.pivot.x * c.size.x, -c.pivot.y * c.size.y);
    auto [lo, hi] = Corners(g);
    EXPECT_VEC2(lo, c.lowerLeft.x, c.lowerLeft.y);
    EXPECT_VEC2(hi, c.upperRight.x, c.upperRight.y);
  }
}

TEST_F(UiLayoutTest, RootCanvasCoversTheScreenAndFollowsItsSize) {
  Rect(canvas_)->SetSizeDelta({10, 10});  // ignored on a root canvas
  auto* fill = Box("Fill", canvas_, {0, 0});
  Rect(fill)->SetAnchorMin({0, 0});
  Rect(fill)->SetAnchorMax({1, 1});
  auto [lo, hi] = Corners(canvas_);
  EXPECT_VEC2(lo, 0, 0);
  EXPECT_VEC2(hi, 1080, 1920);

  // Takes effect without a frame. It does not carry over to other tests, because the fixture's
  // SetUp puts 1080 x 1920 back.
  engine::ui::SetScreenSize({720, 1280});
  // Measures the stretched child, so the new size has to pass through the canvas to what is
  // anchored in it.
  std::tie(lo, hi) = Corners(fill);
  EXPECT_VEC2(lo, 0, 0);
  EXPECT_VEC2(hi, 720, 1280);
  // A canvas under another canvas is an ordinary rectangle.
  auto* inner = Box("Inner", canvas_, {100, 100});
  inner->AddComponent<engine::ui::Canvas>();
  EXPECT_FALSE(inner->GetComponent<engine::ui::Canvas>()->isRootCanvas());
  EXPECT_VEC2(Rect(inner)->rect().size(), 100, 100);
}

TEST_F(UiLayoutTest, LocalPositionAndAnchoredPositionStayInStep) {
  auto* child = Box("Child", parent_, {40, 40});
  auto* r = Rect(child);
  r->SetAnchorMin({0, 0});
  r->SetAnchorMax({0, 0});
  r->SetAnchoredPosition({10, 10});
  // Anchored at the parent's lower left, which is (-200, -100) from the parent's pivot.
  EXPECT_VEC2(r->localPosition, -190, -90);
  // Code that moves the object directly moves its anchored position too.
  r->localPosition.x += 5;
  EXPECT_VEC2(r->anchoredPosition(), 15, 10);
  // World (600, 900) less the parent's lower left (340, 860) gives (260, 40).
  r->SetPosition({600, 900, 0});
  EXPECT_VEC2(r->anchoredPosition(), 260, 40);
  // A parent that grows carries the anchored child with it at the next layout pass.
  Rect(parent_)->SetSizeDelta({500, 300});
  auto [lo, hi] = Corners(child);
  // The grown parent has its lower left at (290, 810). Adding (260, 40) gives the child's centre,
  // and half its size of 40 comes off to reach the corner.
  EXPECT_VEC2(lo, 290 + 260 - 20, 810 + 40 - 20);
  EXPECT_VEC2(r->anchoredPosition(), 260, 40);
}

TEST_F(UiLayoutTest, EdgeAndOffsetHelpers) {
  auto* r = Rect(Box("Child", parent_, {40, 40}));
  // Each call settles one axis. From the top, 1060 - 10 = 1050 is the upper edge and 30 below it
  // is 1020; from the left, 340 + 20 = 360 and the right edge is at 410.
  r->SetInsetAndSizeFromParentEdge(engine::RectTransform::Edge::Top, 10, 30);
  r->SetInsetAndSizeFromParentEdge(engine::RectTransform::Edge::Left, 20, 50);
  auto [lo, hi] = Corners(r->gameObject());
  EXPECT_VEC2(lo, 360, 1020);
  EXPECT_VEC2(hi, 410, 1050);

  // Offsets count from the anchors, so these go to the parent's corners first: (340 + 5, 860 + 6)
  // and (740 - 7, 1060 - 8).
  r->SetAnchorMin({0, 0});
  r->SetAnchorMax({1, 1});
  r->SetOffsetMin({5, 6});
  r->SetOffsetMax({-7, -8});
  std::tie(lo, hi) = Corners(r->gameObject());
  EXPECT_VEC2(lo, 345, 866);
  EXPECT_VEC2(hi, 733, 1052);

  // The anchors still span 400, so a width of 100 means a sizeDelta.x of -300.
  r->SetSizeWithCurrentAnchors(engine::RectTransform::Axis::Horizontal, 100);
  EXPECT_NEAR(r->rect().width, 100, 1e-3);
}

// Children of a 300 x 400 group, each as (x from the group's left, y down from its top, w, h).
struct Placed {
  float x, y, w, h;
};
// The control flags let the group set a child's size on that axis from its preferred size. The
// expand flags share out spare room even among children that have no flexible weight.
struct GroupCase {
  const char* name;
  bool vertical;
  bool controlWidth, controlHeight, expandWidth, expandHeight;
  TextAnchor alignment;
  std::vector<Placed> expected;
};

TEST_F(UiLayoutTest, HorizontalAndVerticalGroupsPlaceTheirChildren) {
  // Three children, 100 x 40 as placed: preferred width 30 and heights 50, 60 and 70; the middle
  // one is flexible along the group's axis (weight 2 vertically, 1 horizontally).
  const GroupCase cases[] = {
      {"vertical, sizes controlled, widths expanded",
       true,
       true,
       true,
       true,
       false,
       TextAnchor::UpperLeft,
       {{10, 10, 280, 50}, {10, 65, 280, 250}, {10, 320, 280, 70}}},
      {"vertical, flexible child takes the space left",
       true,
       true,
       true,
       false,
       false,
       TextAnchor::UpperLeft,
       {{10, 10, 30, 50}, {10, 65, 30, 250}, {10, 320, 30, 70}}},
      {"vertical, all expand",
       true,
       true,
       true,
       true,
       true,
       TextAnchor::UpperLeft,
       // 190 left over, shared by weights 1, 2 and 1
       {{10, 10, 280, 97.5f}, {10, 112.5f, 280, 155}, {10, 272.5f, 280, 117.5f}}},
      {"vertical, sizes as placed, centred",
       true,
       false,
       false,
       false,
       false,
       TextAnchor::MiddleCenter,
       {{100, 135, 100, 40}, {100, 180, 100, 40}, {100, 225, 100, 40}}},
      {"horizontal, sizes controlled, bottom aligned",
       false,
       true,
       true,
       false,
       false,
       TextAnchor::LowerLeft,
       // 180 left over goes to the flexible child; heights are the preferred heights
       {{10, 340, 30, 50}, {45, 330, 210, 60}, {260, 320, 30, 70}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* group = Box(std::string("Group ") + c.name, canvas_, {300, 400});
    HorizontalOrVerticalLayoutGroup* g;
    if (c.vertical)
      g = group->AddComponent<VerticalLayoutGroup>();
    else
      g = group->AddComponent<HorizontalLayoutGroup>();
    // Padding leaves 280 x 380. Two gaps of 5 leave 370 for three stacked children that prefer 180
    // together; when heights do not expand, the middle one takes the whole 190 left over and
    // becomes 60 + 190 = 250 high.
    g->SetPadding({10, 10, 10, 10});
    g->SetSpacing(5);
    g->SetChildControlWidth(c.controlWidth);
    g->SetChildControlHeight(c.controlHeight);
    g->SetChildForceExpandWidth(c.expandWidth);
    g->SetChildForceExpandHeight(c.expandHeight);
    // Shows where the children do not fill the group: in the centred case three heights of 40 and
    // two gaps make 130, so the first begins at 10 + (380 - 130) / 2 = 135.
    g->SetChildAlignment(c.alignment);
    const float along[] = {50, 60, 70};
    for (int i = 0; i < 3; ++i) {
      // This size lasts only where the control flags are off.
      auto* child = Box("C" + std::to_string(i), group, {100, 40});
      auto* e = child->AddComponent<LayoutElement>();
      e->SetPreferredWidth(30);
      e->SetPreferredHeight(along[i]);
      // The weight lies along the group's axis, with 0 across it, so the middle child asks for no
      // extra room sideways.
      if (i == 1) {
        e->SetFlexibleWidth(c.vertical ? 0 : 1);
        e->SetFlexibleHeight(c.vertical ? 2 : 0);
      }
    }
    // No frame has run and no update was forced, so GetWorldCorners has to apply the pending
    // layout itself.
    auto [glo, ghi] = Corners(group);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      auto [lo, hi] = Corners(group->GetChild(i));
      EXPECT_NEAR(lo.x - glo.x, c.expected[i].x, 1e-2);
      // Measured from top edge to top edge, because the table's y grows downwards and world y
      // upwards.
      EXPECT_NEAR(ghi.y - hi.y, c.expected[i].y, 1e-2);
      EXPECT_NEAR(hi.x - lo.x, c.expected[i].w, 1e-2);
      EXPECT_NEAR(hi.y - lo.y, c.expected[i].h, 1e-2);
    }
  }
}

// count is the number of cells made, not the constraint count. The corner decides where the first
// cell goes, the axis which way the next one follows, and the alignment where the block of cells
// sits in the grid.
struct GridCase {
  const char* name;
  GridLayoutGroup::Constraint constraint;
  int count;
  GridLayoutGroup::Corner corner;
  GridLayoutGroup::StartAxis axis;
  TextAnchor alignment;
  std::vector<Vector2> cells;  // offsets of each cell's top left from the grid's top left
};

TEST_F(UiLayoutTest, GridFillsRowsOrColumnsFromItsCorner) {
  using C = GridLayoutGroup::Constraint;
  using K = GridLayoutGroup::Corner;
  using A = GridLayoutGroup::StartAxis;
  const GridCase cases[] = {
      {"flexible: three per row",
       C::Flexible,
       5,
       K::UpperLeft,
       A::Horizontal,
       TextAnchor::UpperLeft,
       {{0, 0}, {100, 0}, {200, 0}, {0, 100}, {100, 100}}},
      {"two columns from the upper right",
       C::FixedColumnCount,
       3,
       K::UpperRight,
       A::Horizontal,
       TextAnchor::UpperLeft,
       {{100, 0}, {0, 0}, {100, 100}}},
      {"two columns centred",
       C::FixedColumnCount,
       3,
       K::UpperLeft,
       A::Horizontal,
       TextAnchor::MiddleCenter,
       {{55, 55}, {155, 55}, {55, 155}}},
      {"columns first",
       C::FixedRowCount,
       3,
       K::UpperLeft,
       A::Vertical,
       TextAnchor::UpperLeft,
       {{0, 0}, {0, 100}, {100, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* grid = Box(std::string("Grid ") + c.name, canvas_, {300, 300});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->SetCellSize({90, 90});
    // Cells of 90 with gaps of 10 repeat every 100. Three need 290 of the 300, so a flexible row
    // holds three.
    g->SetSpacing({10, 10});
    g->SetConstraint(c.constraint);
    // Gives two columns or two rows in the fixed cases; the flexible case does not use it and
    // still gets three in a row.
    g->SetConstraintCount(2);
    g->SetStartCorner(c.corner);
    g->SetStartAxis(c.axis);
    // Two columns take 190, so centring starts them at (300 - 190) / 2 = 55. From the upper right
    // corner the first cell is at 100 and not 200, because the block itself stays aligned to the
    // left.
    g->SetChildAlignment(c.alignment);
    // The 10 x 10 given here is replaced by the cell size.
    for (int i = 0; i < c.count; ++i) Box("Cell" + std::to_string(i), grid, {10, 10});
    auto [glo, ghi] = Corners(grid);
    for (int i = 0; i < c.count; ++i) {
      SCOPED_TRACE(i);
      auto [lo, hi] = Corners(grid->GetChild(i));
      EXPECT_NEAR(lo.x - glo.x, c.cells[i].x, 1e-2);
      EXPECT_NEAR(ghi.y - hi.y, c.cells[i].y, 1e-2);
      EXPECT_NEAR(hi.x - lo.x, 90, 1e-2);
    }
  }
}

TEST_F(UiLayoutTest, ContentSizeFitterGrowsAListAndIgnoresIgnoredOrInactiveRows) {
  auto* list = Box("List", canvas_, {0, 0});
  Rect(list)->SetAnchorMin({0, 1});
  Rect(list)->SetAnchorMax({1, 1});
  // With anchors and pivot at the top, the list grows downwards as rows are added.
  Rect(list)->SetPivot({0.5f, 1});
  auto* group = list->AddComponent<VerticalLayoutGroup>();
  group->SetPadding({0, 0, 8, 8});
  group->SetSpacing(4);
  // The rows are made 0 high, so their height has to come from the preferred height of their
  // LayoutElement.
  group->SetChildControlHeight(true);
  group->SetChildForceExpandHeight(false);
  list->AddComponent<ContentSizeFitter>()->SetVerticalFit(ContentSizeFitter::FitMode::PreferredSize);
  for (int i = 0; i < 4; ++i)
    Box("Row" + std::to_string(i), list, {0, 0})->AddComponent<LayoutElement>()->SetPreferredHeight(30);
  EXPECT_NEAR(Rect(list)->rect().height, 0, 1e-3);  // nothing laid out yet
  // Needed because rect() does not run the pending layout by itself.
  Canvas::ForceUpdateCanvases();
  EXPECT_NEAR(Rect(list)->rect().height, 8 + 4 * 30 + 3 * 4 + 8, 1e-3);

  // An inactive row and an ignored one both drop out along with their gaps: two rows and one gap
  // remain, 80 in all with the padding.
  list->GetChild(3)->SetActive(false);
  list->GetChild(2)->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
  Canvas::ForceUpdateCanvases();
  EXPECT_NEAR(Rect(list)->rect().height, 8 + 2 * 30 + 4 + 8, 1e-3);
  // The layout runs by itself once a frame.
  Box("Row4", list, {0, 0})->AddComponent<LayoutElement>()->SetPreferredHeight(50);
  // Adding the row marked the layout dirty, with no explicit request.
  EXPECT_TRUE(IsLayoutDirty());
  Frames(1);
  EXPECT_FALSE(IsLayoutDirty());
  EXPECT_NEAR(Rect(list)->rect().height, 8 + 2 * 30 + 50 + 2 * 4 + 8, 1e-3);
}

// Wrapping changes height but not width. At 100 wide, the first two words of aaaa bbbb cccc take
// 90 and the third goes to a second line, so the height is 40, yet the width stays that of all 14
// glyphs, 140.
struct TextCase {
  const char* text;
  bool rich;
  float lineSpacing;
  float wrapWidth;  // 0: no wrapping
  float width, height;
};

// With rich text on, known tags measure nothing: the coloured sample counts as the 8 glyphs of "Hi
// there", 80 wide. With it off, the 9 characters of the bold sample all count. Line spacing scales
// even a single line: 20 * 1.5 = 30.
TEST_F(UiLayoutTest, TextPreferredSizeFromTheSimpleMeasure) {
  // Font size 20: narrow glyphs 10 wide, wide glyphs 20, lines 20 high.
  const TextCase cases[] = {
      {"Hello", true, 1, 0, 50, 20},
      {"<b>Hi</b> <color=#f00>there</color>", true, 1, 0, 80, 20},
      {"<b>Hi</b>", false, 1, 0, 90, 20},
      {"<x>y", true, 1, 0, 40, 20},  // not a tag: kept
      {"你好", true, 1, 0, 40, 20},
      {"a\nbcd", true, 1, 0, 30, 40},
      {"aaaa bbbb cccc", true, 1, 100, 140, 40},
      {"aaaaaaaaaaaaa", true, 1, 100, 130, 40},  // one long word breaks between glyphs
      {"你好你好你好", true, 1, 50, 120, 60},
      {"one", true, 1.5f, 0, 30, 30},
      {"", true, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The box is lower than a single line, which shows that the preferred height does not depend
    // on it.
    auto* g = Box("Label", canvas_, {c.wrapWidth, 10});
    auto* t = g->AddComponent<Text>();
    t->SetFontSize(20);
    t->SetText(c.text);
    t->SetRichText(c.rich);
    t->SetLineSpacing(c.lineSpacing);
    // These boxes are 0 wide, so wrapping would leave no room for a glyph on any line.
    if (c.wrapWidth == 0) t->SetHorizontalOverflow(Text::HorizontalWrapMode::Overflow);
    EXPECT_NEAR(t->preferredWidth(), c.width, 1e-3);
    EXPECT_NEAR(t->preferredHeight(), c.height, 1e-3);
    EXPECT_EQ(t->text(), c.text);  // rich text is kept as written
  }
}

// Axis 0 asks for the width. The component of higher priority decides once it has a value, even a
// smaller one: the element's 10 beats the text's 42.
TEST_F(UiLayoutTest, LayoutElementOutranksTheTextItSitsWith) {
  auto* g = Box("Label", canvas_, {0, 0});
  g->AddComponent<Text>()->SetText("abcdef");  // 6 x 7 = 42 wide at size 14
  EXPECT_NEAR(LayoutUtility::GetPreferredSize(Rect(g), 0), 42, 1e-3);
  auto* e = g->AddComponent<LayoutElement>();
  EXPECT_NEAR(LayoutUtility::GetPreferredSize(Rect(g), 0), 42, 1e-3);  // no opinion yet
  e->SetPreferredWidth(10);
  EXPECT_NEAR(LayoutUtility::GetPreferredSize(Rect(g), 0), 10, 1e-3);
  // The preferred width is still 10; the result is the larger of the two.
  e->SetMinWidth(25);
  EXPECT_NEAR(LayoutUtility::GetPreferredSize(Rect(g), 0), 25, 1e-3);  // never below the minimum
  e->SetLayoutPriority(0);                                             // same rank as the text: the larger wins
  EXPECT_NEAR(LayoutUtility::GetPreferredSize(Rect(g), 0), 42, 1e-3);
}

}  // namespace
