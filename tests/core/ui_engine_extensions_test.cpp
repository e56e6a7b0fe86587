// Placement and focus tables of the UI extensions, the engine extensions, the layout,
// tutorial and billboard behaviours and the lighting context, headless.
#include "core/behaviours.h"
#include "core/component_types.h"
#include "core/engine_extensions.h"
#include "core/kernel.h"
#include "core/lighting_context.h"
#include "core/lua_exports.h"
#include "core/trait.h"
#include "core/ui_extensions.h"
#include "engine/animator.h"
#include "engine/animator_controller.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/routine.h"
#include "engine/ui/driver.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "tests/engine/ui_fixture.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/memory_asset_source.h"

#include <gtest/gtest.h>

#include <cmath>

namespace moxa::test {
namespace {

using engine::Vector2;
using engine::Vector3;
using R = RectTransformExtension;

// Checks helper functions on small scenes built without a window, mostly by calling one helper and
// comparing positions, state or logged text. The fixtures stack: the UI tests share a canvas and
// registered component types, the scroll and help panel tests add their own builders, and the
// lighting and script tests start from other bases. Components that act over time are driven by
// stepping frames, so a check often depends on how many frames ran before it. Render settings,
// time scale and shader registrations are global, so tests that touch them reset or clear them.
// This tolerance absorbs float rounding; values that are set rather than computed are compared
// exactly.
constexpr float kEps = 1e-3f;

class ExtensionsTest : public UiTest {
 protected:
  // The base set-up runs first, then the component types are registered, before any test body adds
  // a component.
  void SetUp() override {
    UiTest::SetUp();
    RegisterComponentTypes();
  }
};

// Each row runs one placement call on a fresh box in a 300 x 200 parent, so no anchors or sizes
// carry over from the row before.
TEST_F(ExtensionsTest, PlacementAgainstTheParent) {
  auto* parent = Box("Parent", canvas_, {300, 200});
  struct Case {
    const char* name;
    std::function<float(engine::RectTransform&)> call;
    Vector2 size;  // own size before
    // State expected after the call. Where the anchors are apart on an axis, sizeDelta is the
    // difference from the anchored span, so 0 means exactly as large as the parent there.
    Vector2 pivot, anchorMin, anchorMax, position, sizeDelta;
    // Expected return value: the offset plus the element's extent on that axis, which is where a
    // following element can start.
    float result;
  };
  // Worked numbers: AlignBottom gives 10 + 40 = 50. AlignLeftWithAspectRatio takes half the
  // parent's height, 200 * 0.5 = 100, and returns 4 + 100. The horizontal aspect fill stretches
  // 200 x 100 to 300 wide, so its height becomes 150; the vertical one stretches 100 x 50 to 200
  // high, so its width becomes 400.
  std::vector<Case> cases = {
      {"AlignBottom",
       [](auto& t) { return R::AlignBottom(t, 10); },
       {80, 40},
       {0.5f, 0},
       {0.5f, 0},
       {0.5f, 0},
       {0, 10},
       {80, 40},
       50},
      {"AlignTop",
       [](auto& t) { return R::AlignTop(t, 5); },
       {80, 40},
       {0.5f, 1},
       {0.5f, 1},
       {0.5f, 1},
       {0, -5},
       {80, 40},
       45},
      {"AlignLeft",
       [](auto& t) { return R::AlignLeft(t, 3); },
       {80, 40},
       {0, 0.5f},
       {0, 0.5f},
       {0, 0.5f},
       {3, 0},
       {80, 40},
       83},
      {"AlignLeftCentered",
       [](auto& t) { return R::AlignLeftCentered(t, 3); },
       {80, 40},
       {0.5f, 0.5f},
       {0, 0.5f},
       {0, 0.5f},
       {3, 0},
       {80, 40},
       83},
      {"AlignLeftWithAspectRatio",
       [](auto& t) { return R::AlignLeftWithAspectRatio(t, 4, 0.5f); },
       {80, 40},
       {0, 0},
       {0, 0},
       {0, 1},
       {4, 0},
       {100, 0},
       104},
      {"CenteredHorizontalFill",
       [](auto& t) {
         // The lambda supplies its own 0, so the result column says nothing about this call. The
         // sizeDelta of -20 is the margin of 10 taken off both sides, leaving a width of 280.
         R::CenteredHorizontalFill(t, 10);
         return 0.0f;
       },
       {80, 40},
       {0.5f, 0.5f},
       {0, 0.5f},
       {1, 0.5f},
       {0, 0},
       {-20, 40},
       0},
      {"FillHorizontalWithOffset",
       [](auto& t) { return R::FillHorizontalWithOffset(t, 7); },
       {80, 40},
       {0.5f, 1},
       {0, 1},
       {1, 1},
       {0, -7},
       {0, 40},
       47},
      {"FillHorizontalPreserveAspectRatio",
       [](auto& t) { return R::FillHorizontalPreserveAspectRatio(t, 0); },
       {200, 100},
       {0.5f, 1},
       {0, 1},
       {1, 1},
       {0, 0},
       {0, 150},
       150},
      {"FillVerticalWithOffset",
       [](auto& t) { return R::FillVerticalWithOffset(t, 2); },
       {80, 40},
       {0, 0},
       {0, 0},
       {0, 1},
       {2, 0},
       {80, 0},
       82},
      {"FillVerticalPreserveAspectRatio",
       [](auto& t) { return R::FillVerticalPreserveAspectRatio(t, 0); },
       {100, 50},
       {0, 0},
       {0, 0},
       {0, 1},
       {0, 0},
       {400, 0},
       400},
      // A zero-sized element gives size 0 instead of dividing by zero.
      {"zero-wide aspect fill",
       [](auto& t) { return R::FillHorizontalPreserveAspectRatio(t, 1); },
       {0, 100},
       {0.5f, 1},
       {0, 1},
       {1, 1},
       {0, -1},
       {0, 0},
       1},
      {"zero-high aspect fill",
       [](auto& t) { return R::FillVerticalPreserveAspectRatio(t, 1); },
       {100, 0},
       {0, 0},
       {0, 0},
       {0, 1},
       {1, 0},
       {0, 0},
       1},
  };
  for (auto& c : cases) {
    auto* g = Box(c.name, parent, c.size);
    auto& t = *Rect(g);
    float result = c.call(t);
    // The row name is streamed into every check, because all rows share these lines and a failure
    // would not show which one broke.
    EXPECT_NEAR(result, c.result, kEps) << c.name;
    EXPECT_EQ(t.pivot(), c.pivot) << c.name;
    EXPECT_EQ(t.anchorMin(), c.anchorMin) << c.name;
    EXPECT_EQ(t.anchorMax(), c.anchorMax) << c.name;
    EXPECT_NEAR(glm::distance(t.anchoredPosition(), c.position), 0, kEps) << c.name;
    EXPECT_NEAR(glm::distance(t.sizeDelta(), c.sizeDelta), 0, kEps) << c.name;
  }
  // Stacking: the next element starts where the first ends.
  auto* a = Box("A", parent, {50, 40});
  auto* b = Box("B", parent, {50, 40});
  float next = R::AlignBottom(*Rect(a), 10);
  R::AlignBottom(*Rect(b), next);
  // A spans 10 to 50 above the parent's bottom, so B's lower edge must sit at 50, the value the
  // first call returned.
  EXPECT_NEAR(Corners(b).first.y, Corners(a).second.y, kEps);
  // Grid spacing over five elements in a 300 wide parent; fewer than two give spacing 0.
  R::AlignLeftWithCenteredGridSpacing(*Rect(a), 4, 5);
  // Index 4, the last of five, lands at the parent's full width: four steps of 300 / (5 - 1) = 75.
  EXPECT_NEAR(Rect(a)->anchoredPosition().x, 300, kEps);
  R::AlignLeftWithCenteredGridSpacing(*Rect(a), 1, 1);
  // With a count of 1 the divisor would be 0. The zero spacing makes x exactly 0 even for index 1,
  // and replaces the 300 left by the call before.
  EXPECT_EQ(Rect(a)->anchoredPosition().x, 0);
}

// The order matters here: the corners and local position are read before the pivot moves, and the
// later world checks use the corners read after it.
TEST_F(ExtensionsTest, SetPivotKeepsTheElementAndWorldCenterFollowsIt) {
  auto* g = Box("E", canvas_, {100, 50}, {30, 20});
  auto before = Corners(g);
  Vector3 local = Rect(g)->localPosition;
  R::SetPivot(*Rect(g), {0, 0});
  // The pivot goes from the centre to the lower left of a 100 x 50 box, so the local position must
  // move by half the size, -50 and -25, for the corners to stay put.
  EXPECT_NEAR(Rect(g)->localPosition.x - local.x, -50, kEps);
  EXPECT_NEAR(Rect(g)->localPosition.y - local.y, -25, kEps);
  auto after = Corners(g);
  EXPECT_NEAR(glm::distance(before.first, after.first), 0, kEps);
  EXPECT_NEAR(glm::distance(before.second, after.second), 0, kEps);
  Vector3 centre = R::GetWorldCenter(*Rect(g));
  EXPECT_NEAR(centre.x, (after.first.x + after.second.x) / 2, kEps);
  // The scale widens the rectangle, 100 * 2 = 200, but leaves its origin on the element's left
  // edge.
  auto rect = R::GetWorldRect(*Rect(g), {2, 1});
  EXPECT_NEAR(rect.x, after.first.x, kEps);
  EXPECT_NEAR(rect.width, 200, kEps);

  // Sliding in from a displacement ends on the place it gave.
  bool done = false;
  // The call returns the resting place and displaces the element at once, so the offset of -300 is
  // visible before any frame has run.
  Vector2 end = R::TweenInDisplacement(*Rect(g), {0, -300}, [&] { done = true; });
  EXPECT_NEAR(Rect(g)->anchoredPosition().y, end.y - 300, kEps);
  // The callback and the final position both depend on the tween having run out; 25 frames cover
  // its whole length.
  Frames(25);
  EXPECT_TRUE(done);
  EXPECT_NEAR(glm::distance(Rect(g)->anchoredPosition(), end), 0, kEps);
}

class ScrollTest : public ExtensionsTest {
 protected:
  // A 400 x 400 view over content of `size`, pivot at the lower left.
  engine::ui::ScrollRect* View(Vector2 size) {
    auto* view = Box("View", canvas_, {400, 400});
    auto* content = Box("Content", view, size);
    auto* c = Rect(content);
    // With anchors and pivot at the lower left and position 0, content coordinates start at the
    // view's lower left corner. The focus points in the tests are measured from there.
    c->SetAnchorMin({0, 0});
    c->SetAnchorMax({0, 0});
    c->SetPivot({0, 0});
    c->SetAnchoredPosition({0, 0});
    auto* s = view->AddComponent<engine::ui::ScrollRect>();
    s->content = engine::Ref<engine::RectTransform>(c);
    s->movementType = engine::ui::ScrollRect::MovementType::Clamped;
    return s;
  }
};

TEST_F(ScrollTest, FocusedPositionsAsATable) {
  using S = ScrollRectExtension;
  struct Case {
    const char* name;
    Vector2 content;
    Vector2 focus;
    // Scroll position before the call. It differs from the expected one where a clamped result
    // could otherwise be mistaken for an untouched view, as in the row that starts at 1 and must
    // reach 0.
    Vector2 start;
    Vector2 expect;
  };
  std::vector<Case> cases = {
      {"centre of a long list", {400, 1400}, {200, 700}, {0, 0}, {0, 0.5f}},
      {"near the end clamps to 1", {400, 1400}, {200, 1390}, {0, 0}, {0, 1}},
      {"before the start clamps to 0", {400, 1400}, {200, -50}, {0, 1}, {0, 0}},
      {"both axes", {1400, 1400}, {350, 1050}, {0, 0}, {0.15f, 0.85f}},
      {"content smaller than the view keeps the axis", {1400, 300}, {800, 100}, {0, 0.3f}, {0.6f, 0.3f}},
  };
  for (auto& c : cases) {
    auto* view = View(c.content);
    view->SetNormalizedPosition(c.start);
    Vector2 got = S::CalculateFocusedScrollPosition(*view, c.focus);
    // The current value is what the view reports for an axis that can't scroll.
    Vector2 expect = c.expect;
    // Content no taller than the view leaves nothing to divide by, so the table's y is replaced by
    // what the view itself reports. Rows with content exactly 400 wide need no such step for x,
    // since both their start and expected x are 0.
    if (c.content.y <= 400) expect.y = view->normalizedPosition().y;
    EXPECT_NEAR(got.x, expect.x, kEps) << c.name;
    EXPECT_NEAR(got.y, expect.y, kEps) << c.name;
    // No frame runs inside the loop, so the view is removed immediately rather than left beside
    // the next row's view of the same name.
    engine::DestroyImmediate(view->gameObject());
  }

  // An item: its centre in content units.
  auto* view = View({400, 1400});
  auto* item = Box("Item", view->content->gameObject(), {400, 100});
  Rect(item)->SetAnchorMin({0, 0});
  Rect(item)->SetAnchorMax({0, 0});
  Rect(item)->SetPivot({0, 0});
  Rect(item)->SetAnchoredPosition({0, 1000});
  // The item spans 1000 to 1100, so its centre is 1050 and the result 0.85. Its pivot is at the
  // lower left, so using the bare position would give 0.8 and fail.
  EXPECT_NEAR(S::CalculateFocusedScrollPosition(*view, *Rect(item)).y, (1050 - 200) / 1000.0f, kEps);
  S::FocusOnItem(*view, *Rect(item));
  EXPECT_NEAR(view->normalizedPosition().y, 0.85f, kEps);

  // The eased scroll at speed 2 takes half a second of real time, even with time paused.
  view->SetNormalizedPosition({0, 0});
  // The time scale is global. It is set back to 1 below, or later tests would run with time
  // stopped.
  engine::Time::SetTimeScale(0);
  engine::StartRoutine(view, S::LerpToScrollPositionRoutine(*view, {0, 1}, 2));
  // Fifteen frames are a quarter of a second, half of the scroll's duration. A linear scroll would
  // be at 0.5 here, so a larger value shows the easing.
  Frames(15);
  float mid = view->normalizedPosition().y;
  EXPECT_GT(mid, 0.5f);  // fast at first
  EXPECT_LT(mid, 1);
  // This makes 32 frames in all, just past the 30 that half a second takes. The end is compared
  // exactly because the scroll must finish on its target and not merely near it.
  Frames(17);
  EXPECT_EQ(view->normalizedPosition().y, 1);
  engine::Time::SetTimeScale(1);

  S::InsertHorizontalEdgeSpacer(*view);
  // The spacer is added as the last child of the content. Its width of 200 is half the 400 wide
  // view.
  auto* spacer = view->content->gameObject()->children().back().get();
  EXPECT_NEAR(Rect(spacer)->rect().width, 200, kEps);
}

// Covers the small helpers that need no canvas: layer moves, rotations, tree searches, basis
// matrices and shader lookup.
TEST_F(ExtensionsTest, LayersLevelsRotationsAndSearches) {
  using T = TransformExtension;
  struct Level {
    int layer, level, expect;
  };
  // The result depends on the starting layer as well as the level: at level 2, layer 10 becomes 13
  // while 7 becomes 14. Some layers must come back unchanged, such as 25 at level 2 and 31 at
  // level 0.
  for (auto c : std::vector<Level>{{14, 2, 14},
                                   {10, 2, 13},
                                   {7, 2, 14},
                                   {12, 1, 12},
                                   {17, 0, 0},
                                   {16, 0, 5},
                                   {18, 0, 5},
                                   {3, 3, 16},
                                   {25, 2, 25},
                                   {31, 0, 31}}) {
    auto* g = engine::GameObject::Create("L");
    // The child starts on the same layer as its parent, so the check below shows that the move
    // reaches down the hierarchy.
    auto* child = engine::GameObject::Create("C", g);
    g->SetLayer(c.layer);
    child->SetLayer(c.layer);
    T::MoveToLevel(*g->transform(), c.level);
    EXPECT_EQ(g->layer(), c.expect) << c.layer << " level " << c.level;
    EXPECT_EQ(child->layer(), c.expect) << c.layer << " level " << c.level;
  }

  // The third argument is the axis to turn about. A positive quarter turn about y carries +z to
  // +x, so carrying +x to +z takes the negative one, and the axis comes out as -y.
  auto q = QuaternionExtension::FromToRotation({1, 0, 0}, {0, 0, 1}, {0, 1, 0});
  EXPECT_NEAR(glm::distance(q * Vector3(1, 0, 0), Vector3(0, 0, 1)), 0, kEps);
  EXPECT_NEAR(glm::degrees(glm::angle(q)), 90, 0.01);
  EXPECT_NEAR(glm::axis(q).y, -1, kEps);  // -90 degrees about y
  // Opposite vectors have a zero cross product and define no axis of their own, so the half turn
  // relies on the axis passed in.
  auto half = QuaternionExtension::FromToRotation({1, 0, 0}, {-1, 0, 0}, {0, 1, 0});
  EXPECT_NEAR(glm::degrees(glm::angle(half)), 180, 0.01);
  // The start vector lies along the axis, so no turn about that axis can move it. The caller gets
  // a quaternion that IsZero recognises and must test for it before using the result.
  EXPECT_TRUE(QuaternionExtension::IsZero(QuaternionExtension::FromToRotation({0, 1, 0}, {1, 0, 0}, {0, 1, 0})));
  auto towards = QuaternionExtension::RotateTowards({0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0});
  EXPECT_NEAR(glm::distance(towards * Vector3(0, 0, 1), Vector3(1, 0, 0)), 0, kEps);

  // The angle is in degrees and counter-clockwise: (1, 0) turned by 90 becomes (0, 1).
  Vector2 r = Vector2Extension::Rotate({1, 0}, 90);
  EXPECT_NEAR(r.x, 0, kEps);
  EXPECT_NEAR(r.y, 1, kEps);

  // Depth first: a grandchild under an earlier child before a later child of that name.
  auto* root = engine::GameObject::Create("Root");
  auto* first = engine::GameObject::Create("First", root);
  auto* deep = engine::GameObject::Create("Hit", first);
  engine::GameObject::Create("Hit", root);
  EXPECT_EQ(T::FindChildByRecursion(root->transform(), "Hit"), deep->transform());
  // A null root is accepted and finds nothing.
  EXPECT_EQ(T::FindChildByRecursion(nullptr, "Hit"), nullptr);
  // An object counts as its own descendant; callers that want strict descendants must exclude it
  // themselves.
  EXPECT_TRUE(GameObjectExtension::IsDescendantOf(root, root));
  EXPECT_TRUE(GameObjectExtension::IsDescendantOf(deep, root));
  EXPECT_FALSE(GameObjectExtension::IsDescendantOf(root, deep));
  EXPECT_FALSE(GameObjectExtension::IsDescendantOf(nullptr, root));
  // The tree is taken apart only now, because the searches and ancestry checks above need the
  // parent links.
  T::DisableChildren(*root->transform());
  EXPECT_FALSE(first->activeSelf());
  // Detaching clears the links but does not destroy the children: first is still read afterwards
  // and has no parent.
  T::DetachChildren(*root->transform());
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_EQ(first->parent(), nullptr);

  glm::mat4 m;
  Matrix4x4Extension::SetToInverseBasis(m, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  glm::mat4 b;
  Matrix4x4Extension::SetToBasis(b, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
  // Going through the inverse and then the basis must return the starting point. With the three
  // vectors as columns, (1, 2, 3) becomes (2, -1, 3) in the basis, and 2 * (0, 1, 0) - 1 * (-1, 0,
  // 0) + 3 * (0, 0, 1) is (1, 2, 3) again.
  EXPECT_NEAR(glm::distance(glm::vec4(b * m * glm::vec4(1, 2, 3, 1)), glm::vec4(1, 2, 3, 1)), 0, kEps);

  // Shaders re-bound by name; an unknown one is kept and warned about.
  engine::Shader::Clear();
  auto fresh = engine::Shader::Register("Toon");
  auto* rendered = engine::GameObject::Create("Model");
  auto* renderer = rendered->AddComponent<engine::Renderer>();
  // Both materials get shader objects of their own that share at most a name with the registered
  // one. The pointer comparison below therefore proves that the shader was replaced.
  renderer->materials = {std::make_shared<engine::Material>(
                             engine::Material{"skin", std::make_shared<engine::Shader>(engine::Shader{"Toon"})}),
                         std::make_shared<engine::Material>(
                             engine::Material{"eye", std::make_shared<engine::Shader>(engine::Shader{"Gone"})})};
  engine::LogCapture log;
  GameObjectExtension::ReconnectShaders(*rendered);
  EXPECT_EQ(renderer->materials[0]->shader, fresh);
  EXPECT_EQ(renderer->materials[1]->shader->name, "Gone");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "unable to refresh shader: Gone in material eye"));
}

// The flag must rise while Play is current and fall once the animator moves to Idle. Idle carries
// no behaviours, and the few frames stepped are far shorter than the one second clip, so it is the
// transition and not the clip's end that clears it.
TEST_F(ExtensionsTest, FxActiveRisesAndFallsWithTheMarkedState) {
  std::string error;
  auto controller = engine::AnimatorController::Parse(R"({
    "parameters": [{"name": "FX Active", "type": "bool"}, {"name": "Go", "type": "trigger"}],
    "clips": [{"name": "fx", "length": 1}],
    "layers": [{"name": "Base", "default": "Play", "states": [
      {"name": "Play", "clip": "fx", "behaviours": ["AnimBehavior_Start", "AnimBehavior_Terminate"],
       "transitions": [{"to": "Idle", "duration": 0, "conditions": [{"parameter": "Go", "mode": "if"}]}]},
      {"name": "Idle", "clip": "fx"}]}]})",
                                                      error);
  // Parsing reports failure through an empty result and the error text, so the test stops here
  // before the controller is used.
  ASSERT_TRUE(controller) << error;
  auto* g = engine::GameObject::Create("Fx");
  auto* anim = g->AddComponent<engine::Animator>();
  anim->SetController(controller);
  // The behaviours act only as the animator is stepped, so the default state needs frames before
  // the flag can be read.
  Frames(2);
  EXPECT_TRUE(anim->GetBool("FX Active"));
  EXPECT_TRUE(AnimatorExtension::HasState(*anim, 0, "Idle"));
  EXPECT_FALSE(AnimatorExtension::HasState(*anim, 0, "Missing"));
  anim->SetTrigger("Go");
  Frames(3);
  EXPECT_FALSE(anim->GetBool("FX Active"));
}

// Three separate parts: the fitted height of a flow element, the cue-in of a depiction, and the
// orientation of the two billboards.
TEST_F(ExtensionsTest, AutoFitDepictionAndBillboards) {
  struct Fit {
    float bottom, height;
  };
  // The child's pivot is on its bottom edge, so its anchored y is its bottom. A bottom at -120
  // asks for a height of 120, while one at -35 gives 80 rather than 35: shallow content is raised
  // to that height.
  for (auto c : std::vector<Fit>{{-35, 80}, {-120, 120}}) {
    auto* flow = Box("Flow", canvas_, {300, 10});
    // The flow is stretched along its parent's top edge. The fit depends on such anchoring, as the
    // loose element below shows.
    Rect(flow)->SetAnchorMin({0, 1});
    Rect(flow)->SetAnchorMax({1, 1});
    auto* fit = flow->AddComponent<AutoFitElement>();
    auto* child = Box("Child", flow, {100, 20});
    Rect(child)->SetPivot({0.5f, 0});
    Rect(child)->SetAnchoredPosition({0, c.bottom});
    // The preferred height is worked out in this pass, so it has to run before the value is read.
    fit->CalculateLayoutInputVertical();
    EXPECT_NEAR(fit->preferredHeight(), c.height, kEps);
    EXPECT_EQ(GameObjectExtension::GetPreferredSize(flow).y, fit->preferredHeight());
  }
  engine::LogCapture log;
  auto* loose = Box("Loose", canvas_, {10, 10});
  // This box keeps the anchors Box gave it, which the fit answers with an error in the log.
  loose->AddComponent<AutoFitElement>()->CalculateLayoutInputVertical();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Flow control must be anchored to edges of parent"));

  auto* holder = Box("Card", canvas_, {10, 10});
  auto* box = Box("Box", holder, {10, 10});
  auto* d = holder->AddComponent<Depiction>();
  // The container is what gets scaled, so it has to be set before the cue starts.
  d->Container = engine::Ref<engine::RectTransform>(Rect(box));
  d->CueIn(0);
  // The scale drops to 0.01 within the call itself, before a frame runs, so the box is not shown
  // at full size first.
  EXPECT_NEAR(Rect(box)->localScale.x, 0.01f, kEps);
  Frames(20);
  EXPECT_NEAR(Rect(box)->localScale.x, 1, kEps);
  EXPECT_NEAR(Rect(box)->localScale.y, 1, kEps);

  auto* cam = engine::GameObject::Create("Camera");
  // Neither billboard is handed this camera, so they have to find it themselves.
  cam->tag = "MainCamera";
  cam->AddComponent<engine::Camera>();
  cam->transform()->SetRotation(engine::math::Euler(0, 30, 0));
  auto* board = engine::GameObject::Create("Board");
  board->AddComponent<Billboard>();
  auto* axial = engine::GameObject::Create("Axial");
  axial->AddComponent<AxialBillboard>();
  axial->transform()->SetRotation(engine::math::Euler(90, 0, 0));  // up along the camera's view
  Frames(2);
  // The board copies the camera's orientation, turned to face back along its view. Nothing here
  // sets a position, so a direction taken from camera to board would be a zero vector.
  EXPECT_NEAR(glm::distance(board->transform()->forward(), -cam->transform()->forward()), 0, kEps);
  EXPECT_NEAR(glm::distance(board->transform()->up(), cam->transform()->up()), 0, kEps);
  // NaN compares unequal to everything, zero included, so the zero check below would not be enough
  // to catch a failed normalisation.
  for (float v : {axial->transform()->localRotation.x, axial->transform()->localRotation.w})
    EXPECT_FALSE(std::isnan(v));
  EXPECT_FALSE(QuaternionExtension::IsZero(axial->transform()->localRotation));
}

// Builds a full-size help panel over ordinary buttons and counts what gets through. Both counters
// are shared by all the controls of a test, so the checks rely on the order of the taps.
class HelpPanelTest : public ExtensionsTest {
 protected:
  HelpPanel* Panel(const std::string& focus) {
    // The qualifier is required: the Panel method declared here hides the base class's method of
    // the same name, whatever its parameters.
    auto* g = UiTest::Panel("Help", canvas_, {1080, 1920});
    auto* p = g->AddComponent<HelpPanel>();
    // An empty name leaves SetFocus uncalled, which gives a panel with no focus at all rather than
    // one searching for an empty name.
    if (!focus.empty()) p->SetFocus(focus);
    p->SetNext([this] { ++nexts_; });
    return p;
  }
  engine::ui::Button* Button(const char* name, Vector2 at) {
    auto* g = UiTest::Panel(name, canvas_, {200, 100}, at);
    auto* b = g->AddComponent<engine::ui::Button>();
    b->onClick.AddListener([this] { ++clicks_; });
    return b;
  }
  int nexts_ = 0, clicks_ = 0;
};

TEST_F(HelpPanelTest, OnlyTheFocusedControlTakesAClickThenThePanelCloses) {
  // The buttons are made before the panel, so the panel is the later sibling and lies over them.
  Button("Go", {0, -400});
  Button("Other", {0, 400});
  // The detached indicator is owned by this local and the panel only gets a reference to it. It
  // must stay alive while the panel makes its own instance from it.
  auto indicator = engine::GameObject::CreateDetached("Indicator");
  auto* p = Panel("Go");
  p->FocusIndicator = engine::Ref<engine::GameObject>(indicator.get());
  // The panel looks for its control as frames run, so the focus and the indicator can be checked
  // only after one.
  Frames(1);
  ASSERT_TRUE(p->_focused);
  ASSERT_TRUE(p->_foucusIndicatorInst);
  EXPECT_NEAR(p->_foucusIndicatorInst->transform()->position().y,
              R::GetWorldCenter(*Rect(engine::ui::Find("Canvas/Go"))).y, kEps);
  // Other lies under the panel and is not the focus: the tap must neither reach it nor close the
  // panel.
  engine::ui::TapAt(*engine::ui::ScreenCenter("Canvas/Other"));
  Frames(1);
  EXPECT_EQ(clicks_, 0);
  EXPECT_TRUE(engine::ui::Find("Canvas/Help"));
  engine::ui::TapAt(*engine::ui::ScreenCenter("Canvas/Go"));
  Frames(1);
  // One tap on the focused control does three things: the button gets its click, the next action
  // runs once, and the panel is gone a frame later.
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(nexts_, 1);
  EXPECT_FALSE(engine::ui::Find("Canvas/Help"));

  // Non-blocking, or without a focus: any click closes without passing it on.
  auto* open = Panel("Go");
  open->SetNonblocking(true);
  Frames(1);
  engine::ui::TapAt(*engine::ui::ScreenCenter("Canvas/Go"));
  Frames(1);
  // Still 1 from the first part: the tap landed on Go, but the non-blocking panel used it up to
  // close itself.
  EXPECT_EQ(clicks_, 1);
  EXPECT_EQ(nexts_, 2);
  Panel("");
  Frames(1);
  engine::ui::TapAt({10, 10});
  Frames(1);
  EXPECT_EQ(nexts_, 3);
}

TEST_F(HelpPanelTest, AControlThatNeverAppearsTimesOutInsteadOfLockingThePlayerOut) {
  Button("Other", {0, 400});
  engine::LogCapture log;
  Panel("Missing");
  // One second is enough for the warning but shorter than the timeout, so the panel is still up
  // and still blocking.
  Frames(60);
  EXPECT_TRUE(log.Contains("<HelpPanel> Unable to find focus control Missing"));
  engine::ui::TapAt(*engine::ui::ScreenCenter("Canvas/Other"));
  Frames(1);
  EXPECT_EQ(clicks_, 0);  // swallowed meanwhile
  EXPECT_TRUE(engine::ui::Find("Canvas/Help"));
  // The timeout is in seconds and the frames run at 60 a second. The frames already stepped come
  // on top, so the limit is certainly passed.
  Frames(static_cast<int>(HelpPanel::kFocusTimeout * 60));
  EXPECT_FALSE(engine::ui::Find("Canvas/Help"));
  // Timing out runs the next action as well, so whatever waits for the panel can go on.
  EXPECT_EQ(nexts_, 1);
  engine::ui::TapAt(*engine::ui::ScreenCenter("Canvas/Other"));
  Frames(1);
  EXPECT_EQ(clicks_, 1);
}

class LightingTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Render settings are static and outlive the runtime, so they are reset on both sides of each
    // test.
    engine::RenderSettings::Reset();
    rt().scenes().Register("Map", [](engine::Scene& s) {
      // Sun is created before Moon, which makes it the first directional light, the one that
      // capturing and applying work on.
      for (const char* name : {"Sun", "Moon"}) {
        auto* g = s.CreateRoot(name);
        g->AddComponent<engine::Light>()->type = engine::LightType::Directional;
      }
    });
    rt().scenes().LoadScene("Map");
    // The load is given a frame to finish before LightOf looks into the scene.
    Frames(1);
  }
  void TearDown() override {
    engine::RenderSettings::Reset();
    RuntimeTest::TearDown();
  }
  // Nothing is checked for null on the way, so this works only for lights the Map scene holds.
  engine::Light* LightOf(const char* name) {
    return rt().scenes().GetSceneByName("Map")->Find(name)->GetComponent<engine::Light>();
  }
};

// Sets known lighting, captures it, overwrites everything with defaults and expects Apply to bring
// the values back from the stored text.
TEST_F(LightingTest, CapturedLightingIsAppliedBack) {
  using RS = engine::RenderSettings;
  auto sky = std::make_shared<engine::Material>(engine::Material{"sky_day", nullptr});
  RS::skybox = sky;
  RS::fog = true;
  RS::fogDensity = 0.25f;
  RS::ambientLight = {0.1f, 0.2f, 0.3f, 1};
  RS::reflectionBounces = 3;
  auto* sun = LightOf("Sun");
  sun->color = {1, 0.5f, 0.25f, 1};
  sun->intensity = 2;
  sun->transform()->SetEulerAngles({50, -30, 0});
  LightingContext ctx;
  ctx.Capture();

  // The asset holds a plain trait without identifier or parent; asset names only when set.
  auto form = JSONNode::parse(ctx.data);
  EXPECT_TRUE(form["Identifier"].is_null());
  EXPECT_FALSE(form.contains("Parent"));
  auto captured = std::dynamic_pointer_cast<Trait>(Kernel::Create(form));
  ASSERT_TRUE(captured);
  // The cast above would also accept a class derived from Trait; comparing the type ids demands
  // exactly Trait.
  EXPECT_EQ(typeid(*captured), typeid(Trait));
  EXPECT_EQ(captured->GetProperty<std::string>("Skybox"), "sky_day");
  EXPECT_FALSE(captured->HasOwnProperty("ReflectionTexture"));
  // The sun was set to -30 degrees about y, stored as -30 + 360 = 330.
  EXPECT_NEAR(captured->GetProperty<double>("MainLightRot_Y"), 330, 1e-3);  // made positive

  // Without this reset the checks after Apply would pass on the values set at the start, even if
  // nothing were applied.
  RS::Reset();
  sun->color = engine::Color::White();
  sun->intensity = 1;
  sun->transform()->SetEulerAngles({0, 0, 0});
  auto* moon = LightOf("Moon");
  moon->intensity = 0.3f;
  ASSERT_TRUE(ctx.Apply());
  EXPECT_EQ(RS::skybox, nullptr);  // the archives hold no such material: the current one stays
  EXPECT_TRUE(RS::fog);
  EXPECT_NEAR(RS::fogDensity, 0.25f, kEps);
  EXPECT_EQ(RS::ambientLight, engine::Color(0.1f, 0.2f, 0.3f, 1));
  EXPECT_EQ(RS::reflectionBounces, 3);
  EXPECT_EQ(sun->color, engine::Color(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(sun->intensity, 2);
  // Directions are compared instead of angles, since different Euler angles can describe the same
  // rotation.
  EXPECT_NEAR(glm::distance(sun->transform()->forward(), engine::math::Euler(50, 330, 0) * Vector3(0, 0, 1)), 0, kEps);
  EXPECT_EQ(moon->intensity, 0.3f);  // only the first directional light
  EXPECT_EQ(RS::environmentUpdates, 1);

  // A missing setting applies as 0.
  captured->DeleteProperty("FogDensity");
  // The context reads its stored text on every Apply, so editing the trait has no effect until it
  // is serialised back into data.
  ctx.data = captured->Serialize().dump();
  ASSERT_TRUE(ctx.Apply());
  EXPECT_EQ(RS::fogDensity, 0);
}

TEST_F(LightingTest, StoredSettingsAreReadAsTraitProperties) {
  using RS = engine::RenderSettings;
  // The source is declared before the scope that installs it, so it is destroyed after that scope
  // has ended.
  MemoryAssetSource archives;
  archives.Put("env", "sky_night", asset_type::kMaterial, R"({"shader": "Skybox/Cubemap"})");
  ScopedAssetSource installed(&archives);
  LightingContext ctx;
  // Any trait kind carries lighting; counts are truncated, not rounded.
  ctx.data = R"({"Type": "Unit", "Identifier": "u", "Properties":
                 {"Skybox": "sky_night", "ReflectionTexture": "missing", "ReflectionBounces": 2.7, "Fog": true}})";
  ASSERT_TRUE(ctx.Apply());
  ASSERT_NE(RS::skybox, nullptr);
  EXPECT_EQ(RS::skybox->name, "sky_night");
  EXPECT_EQ(RS::customReflection, nullptr);
  // 2.7 would round to 3, so 2 shows the truncation.
  EXPECT_EQ(RS::reflectionBounces, 2);
  EXPECT_TRUE(RS::fog);
  // The stored form has no light intensity, and the missing value is written to the light as 0
  // rather than skipped.
  EXPECT_EQ(LightOf("Sun")->intensity, 0);

  engine::LogCapture log;
  // All three parse as JSON but hold no trait: one has no type, one is a plain Kernel, and one is
  // an array.
  for (const char* bad : {R"({"Properties": {}})", R"({"Type": "Kernel", "Identifier": "x"})", R"([1, 2])"}) {
    SCOPED_TRACE(bad);
    ctx.data = bad;
    // A form applied without a fog density would set this to 0, so an unchanged 0.5 shows that a
    // refused context touches nothing.
    RS::fogDensity = 0.5f;
    EXPECT_FALSE(ctx.Apply());
    EXPECT_EQ(RS::fogDensity, 0.5f);
  }
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Lighting context does not contain valid render settings trait."));
  // Text that does not parse takes a different path from a form of the wrong kind, with its own
  // message.
  ctx.data = "not json";
  EXPECT_FALSE(ctx.Apply());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Lighting context does not contain valid data."));
}

// A specialised depiction: what it shows goes through the base class's slots.
class CardDepiction : public Depiction {
  ENGINE_COMPONENT(CardDepiction)
 public:
  std::shared_ptr<Trait> shown;
  lua::Table payload;
  // Not 0, which is what the base class returns, so the script test can tell the override from the
  // default.
  int Mask() const override { return 3; }
  std::shared_ptr<Trait> Object() const override { return shown; }
  lua::Table Payload() const override { return payload; }
};

class ExportsTest : public LuaTest {
 protected:
  // The exports go into the Lua environment, so the base class has to set that up first.
  void SetUp() override {
    LuaTest::SetUp();
    RegisterCoreLuaExports();
  }
};

TEST_F(ExportsTest, ScriptsReachTheExtensionsAndServices) {
  // Each pair is a chunk and its results joined by spaces. Rotate's y is rounded in the script so
  // float noise cannot show. The last snippet takes 16 characters, exactly the opening brace and
  // the Type entry, so Type must be written first.
  ExpectSnippets({
      {"return type(CS.ScrollRectExtension.FocusOnItemRoutine), type(CS.ScrollRectExtension.FocusOnItemCoroutine)",
       "function function"},
      {"local v = CS.Vector2Extension.Rotate(CS.Engine.Vector2(1, 0), 90) return math.floor(v.y + 0.5)", "1"},
      {"return CS.Vector2Extension.Is(CS.Engine.Vector2(1, 0), 'Vector2')", "true"},
      {"return CS.ObjectExtension.IsNull(nil)", "true"},
      {"return CS.MOXA.Director.CanvasTypes.Overlay, CS.MOXA.Audible.Tracks.Music", "2 1"},
      {"local c = CS.LightingContext() c:Capture() return c.data:sub(1, 16)", "{\"Type\":\"Trait\","},
  });
}

TEST_F(ExportsTest, DepictionsShowTheirTraitAndPayloadToScripts) {
  auto* plain = engine::GameObject::Create("Plain")->AddComponent<Depiction>();
  auto* card = engine::GameObject::Create("Card")->AddComponent<CardDepiction>();
  // Held through a Trait pointer though the object is a Unit; the last snippet checks that scripts
  // still see the real kind.
  card->shown = std::make_shared<Unit>();
  card->shown->SetIdentifier("unit-1");
  card->shown->SetProperty("Level", 7);
  // The table is made in the same environment that later reads it.
  card->payload = env().DoString("return {kind = 'unit'}", "test").at(0).AsTable();
  // Both are passed as the base type, so scripts reach the card's values through the virtual
  // methods without the subclass being exported.
  env().SetGlobal("plain", static_cast<Depiction*>(plain));
  env().SetGlobal("card", static_cast<Depiction*>(card));
  ExpectSnippets({
      {"return plain.Mask, plain.Object, plain.Payload", "0 nil nil"},
      {"return card.Mask, card.Object.Identifier, card.Object:GetValue('Level'), card.Payload.kind", "3 unit-1 7 unit"},
      {"return card.Object:Is(CS.MOXA.Unit)", "true"},
  });
}

}  // namespace
}  // namespace moxa::test
