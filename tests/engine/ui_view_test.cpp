// The animated view: its show and hide animations, their events, and reversals.
#include "engine/template.h"
#include "engine/ui/view.h"
#include "tests/engine/ui_fixture.h"

namespace moxa::test {
namespace {

using engine::ui::UIView;
using V = UIView::Visibility;

// Steps a UIView on a small panel through its animations and checks its state, pose and events
// against times worked out by hand. The fixture gives the panel a sliding show and a fading hide
// and counts both events, so a test can tell a finished animation from an interrupted one. The
// last test builds its views from JSON templates instead and only reads the resulting fields or
// errors.
class ViewTest : public UiTest {
 protected:
  // A panel at (0, 100) that slides in from 300 below and fades out, as a template sets it.
  UIView* MakeView(bool showOnStart = true) {
    auto* panel = Box("Panel", canvas_, {200, 100}, {0, 100});
    auto* view = panel->AddComponent<UIView>();
    // The offset is relative to the resting place: 100 - 300 starts the slide at y = -200.
    view->showAnimation.move = {{true, 0.5f, 0, engine::Ease::Linear}, {0, -300}};
    // A 0.2 s fade after a 0.1 s delay, so the full hide takes 0.3 s.
    view->hideAnimation.fade = {{true, 0.2f, 0.1f, engine::Ease::Linear}, 0};
    view->showOnStart = showOnStart;
    view->OnVisible.Subscribe([this] { ++visible_; });
    view->OnHidden.Subscribe([this] { ++hidden_; });
    return view;
  }
  static float Y(UIView* v) { return engine::ui::RectOf(v->gameObject())->anchoredPosition().y; }
  static float Alpha(UIView* v) { return v->gameObject()->GetComponent<engine::ui::CanvasGroup>()->alpha; }
  int visible_ = 0, hidden_ = 0;
};

TEST_F(ViewTest, AViewShowsItselfFromItsHiddenPoseAndSaysSoOnce) {
  UIView* view = MakeView();
  Frames(1);
  EXPECT_EQ(view->visibility(), V::Showing);
  EXPECT_NEAR(Y(view), -200, 1);  // starts 300 below its place
  rt().RunSeconds(0.25);
  // Half of the linear 0.5 s slide from -200 to 100 is -50; the tolerance leaves room for whole
  // frames.
  EXPECT_NEAR(Y(view), -50, 10);
  rt().RunSeconds(0.3);
  EXPECT_EQ(view->visibility(), V::Visible);
  EXPECT_FLOAT_EQ(Y(view), 100);
  EXPECT_EQ(visible_, 1);
  view->Show();  // already visible: nothing again
  Frames(3);
  EXPECT_EQ(visible_, 1);

  view->Hide();
  rt().RunSeconds(0.05);
  EXPECT_FLOAT_EQ(Alpha(view), 1);  // the fade waits for its delay
  rt().RunSeconds(0.3);
  EXPECT_EQ(view->visibility(), V::Hidden);
  EXPECT_FLOAT_EQ(Alpha(view), 0);
  EXPECT_FLOAT_EQ(Y(view), 100);  // the hide has no move
  EXPECT_EQ(hidden_, 1);
}

TEST_F(ViewTest, ReversalsStartWhereTheViewIsAndTimeScaleHoldsIt) {
  UIView* view = MakeView();
  Frames(1);
  rt().RunSeconds(0.25);
  view->Hide();  // half way in
  EXPECT_EQ(view->visibility(), V::Hiding);
  // The hide has no move, so the panel must stay at the height where the slide was cut off.
  float y = Y(view);
  rt().RunSeconds(0.4);
  EXPECT_EQ(view->visibility(), V::Hidden);
  EXPECT_FLOAT_EQ(Y(view), y);
  // A show that is cut short does not raise OnVisible.
  EXPECT_EQ(visible_, 0);
  EXPECT_EQ(hidden_, 1);

  rt().clock().SetTimeScale(0);
  view->Show();
  // With the time scale at 0 the show cannot finish, however long the run.
  rt().RunSeconds(5);
  EXPECT_EQ(view->visibility(), V::Showing);
  view->ignoreTimeScale = true;
  view->Hide(true);  // at once, even with the game stopped: told in the next frame
  EXPECT_EQ(hidden_, 1);
  Frames(1);
  EXPECT_EQ(hidden_, 2);
  EXPECT_FLOAT_EQ(Alpha(view), 0);
  rt().clock().SetTimeScale(1);
}

TEST_F(ViewTest, TheAnimationsReadFromADocument) {
  const char* doc = R"({"root": {"name": "P", "layer": 5, "components": [{"type": "UIView", "fields": {
      "show": {"scale": {"scale": [0.5, 0.5, 1], "duration": 0.2, "ease": "OutBack"}},
      "hide": {"move": {"offset": [0, -300], "duration": 0.2, "ease": "InExpo"}, "fade": {"enabled": false}},
      "showOnStart": false}}]}})";
  std::vector<engine::DocumentError> errors;
  auto proto = engine::Templates::Build("P", doc, &errors);
  ASSERT_TRUE(proto) << (errors.empty() ? "" : errors[0].ToString());
  auto* v = proto->GetComponent<UIView>();
  // Naming an animation switches it on without an "enabled" field; the show's move is not named
  // and stays off.
  EXPECT_TRUE(v->showAnimation.scale.enabled);
  EXPECT_EQ(v->showAnimation.scale.ease, engine::Ease::OutBack);
  EXPECT_FALSE(v->showAnimation.move.enabled);
  EXPECT_TRUE(v->hideAnimation.move.enabled);
  EXPECT_FLOAT_EQ(v->hideAnimation.move.offset.y, -300);
  EXPECT_FALSE(v->hideAnimation.fade.enabled);
  EXPECT_FLOAT_EQ(v->hideAnimation.Duration(), 0.2f);
  EXPECT_FALSE(v->showOnStart);

  errors.clear();
  // An unknown animation key fails the whole build, and the error names that key.
  EXPECT_FALSE(engine::Templates::Build(
      "Q", R"({"root": {"name": "Q", "components": [{"type": "UIView", "fields": {"show": {"spin": {}}}}]}})",
      &errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].message.find("spin"), std::string::npos) << errors[0].ToString();
}

}  // namespace
}  // namespace moxa::test
