// The UI motion effects over frames of game time, the curves they build on, the held-button
// repeat in real time and the activation announcements, also as the scripts reach them.
#include "engine/runtime.h"
#include "engine/ui/driver.h"
#include "engine/ui/selectable.h"
#include "shell/widgets/bezier.h"
#include "shell/widgets/button_repeat.h"
#include "shell/widgets/image_widgets.h"
#include "shell/widgets/ui_fx.h"
#include "tests/shell/widgets_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::Vector2;

// Plays each effect on boxes under the fixture's canvas and samples position, scale, alpha and
// ghost count at chosen moments. Cue starts an effect and takes a completion callback, which the
// tests count or flag to see when it comes and that it does not come early. At steps frames up to
// an absolute game time, which works because every test gets a fresh runtime whose clock starts at
// zero. The held-button test counts frames instead, since its game time stands still.
class UiFxTest : public WidgetTest {
 protected:
  // Steps frames until `seconds` of game time have passed since the test began.
  void At(double seconds) {
    while (engine::Time::time() + 1e-6 < seconds) Frames(1);
  }
  // Copies of the target drawn under the canvas.
  int Ghosts(const std::string& name = "Target") const {
    int n = 0;
    // Looks only at direct children of the canvas, and leaves out ghosts already on their way out.
    for (auto& c : canvas_->children())
      if (c->name == name && !c->IsDestroying()) ++n;
    return n;
  }
  // The target hangs under a panel, not under the canvas itself, so Ghosts counts its copies
  // without counting the target, although they share its name.
  GameObject* Target() {
    GameObject* panel = Box("Panel", canvas_, {400, 400});
    return Box("Target", panel, {100, 100}, {10, 20});
  }
  float Scale(GameObject* g) const { return g->transform()->localScale.x; }
};

TEST_F(UiFxTest, QuadraticCurvesEvaluateTheFormulaAlsoOutsideZeroToOne) {
  QuadraticBezier2 c2({0, 0}, {1, 2}, {2, 0});
  QuadraticBezier3 c3({0, 0, 0}, {0, 4, 0}, {0, 0, 8});
  QuadraticBezier4 c4({1, 1, 1, 1}, {3, 3, 3, 3}, {5, 5, 5, 5});
  struct Case {
    float t;
    Vector2 v2;
    engine::Vector3 v3;
    float w4;
  };
  // The curve is (1-t)²·a + 2t(1-t)·b + t²·c with no clamping. At t = 1.5 the weights are 0.25,
  // -1.5 and 2.25, so c2 gives x = -1.5·1 + 2.25·2 = 3 and y = -1.5·2 = -3, and c4 gives 0.25 -
  // 4.5 + 11.25 = 7.
  for (const Case& c : {Case{0, {0, 0}, {0, 0, 0}, 1}, Case{0.5f, {1, 1}, {0, 2, 2}, 3}, Case{1, {2, 0}, {0, 0, 8}, 5},
                        Case{1.5f, {3, -3}, {0, -6, 18}, 7}}) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(c2.Evaluate(c.t), c.v2);
    EXPECT_EQ(c3.Evaluate(c.t), c.v3);
    EXPECT_FLOAT_EQ(c4.Evaluate(c.t).w, c.w4);
  }
  EXPECT_EQ(QuadraticBezier2().Evaluate(0.3f), Vector2(0)) << "all control points start at zero";
  ExpectSnippets({
      {"local V = CS.Engine.Vector2; local c = CS.MOXA.QuadraticBezier2(V(0, 0), V(1, 2), V(2, 0));"
       "local p = c:Evaluate(0.5); return p.x, p.y",
       "1 1"},
      {"local V = CS.Engine.Vector4; local c = CS.MOXA.QuadraticBezier4();"
       "c:SetControlPoints(V(1, 1, 1, 1), V(3, 3, 3, 3), V(5, 5, 5, 5)); return c:Evaluate(1.5).w",
       "7"},
      {"local V = CS.Engine.Vector3; local c = CS.MOXA.QuadraticBezier3(V(0, 0, 0), V(0, 4, 0), V(0, 0, 8));"
       "return c:Evaluate(0.5).y",
       "2"},
  });
}

TEST_F(UiFxTest, FlightStepsAlongTheCurveEachFrameAndCompletesOnce) {
  for (float deviation : {50.0f, -50.0f}) {
    SCOPED_TRACE(deviation);
    GameObject* t = Box("Flyer", canvas_);
    Frames(1);  // a frame time to step with
    int done = 0;
    MotionUIFX::Cue(t, {100, 0}, deviation, 0.5f, [&] { ++done; });
    // The middle control point is halfway along the path, pushed sideways by the deviation. Travel
    // is along +x, so +y is its left side.
    QuadraticBezier2 curve({0, 0}, Vector2(50, 0) + Vector2(0, 1) * deviation, {100, 0});
    // One frame covers 1/60 s of a 0.5 s flight, which is 1/30 of the curve, hence thirty steps.
    const float step = 1.0f / 60 / 0.5f;
    for (int k = 1; k <= 30; ++k) {
      // The first step is taken inside Cue, so k = 1 is checked before any frame runs. The clamp
      // keeps rounding in k * step from carrying the expected point past the end.
      Vector2 want = curve.Evaluate(std::min(k * step, 1.0f));
      EXPECT_NEAR(t->transform()->localPosition.x, want.x, 1e-3) << "step " << k;
      EXPECT_NEAR(t->transform()->localPosition.y, want.y, 1e-3) << "step " << k;
      if (k == 15) {
        // Halfway the curve has reached half the deviation, so y is 25 or -25 here.
        EXPECT_EQ(t->transform()->localPosition.y > 0, deviation > 0) << "left of travel when positive";
      }
      // Holds at step 30 too: the flyer already stands at its goal, but completion is reported one
      // frame later.
      EXPECT_EQ(done, 0);
      Frames(1);
    }
    EXPECT_EQ(done, 1);
    Frames(10);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Vector2(t->transform()->localPosition), Vector2(100, 0));
    engine::DestroyImmediate(t);
  }
}

TEST_F(UiFxTest, AFlightToWhereItStandsStaysThereForItsDuration) {
  GameObject* t = Box("Flyer", canvas_);
  t->transform()->localPosition = {30, 40, 0};
  Frames(1);
  bool done = false;
  // With start and goal equal there is no direction to turn the deviation from, so even 500 must
  // not move the box. The 0.25 s still pass in full, as 15 frames, before the completion.
  MotionUIFX::Cue(t, {30, 40}, 500, 0.25f, [&] { done = true; });
  for (int k = 0; k < 15; ++k) {
    EXPECT_FALSE(done);
    EXPECT_NEAR(t->transform()->localPosition.x, 30, 1e-4);
    EXPECT_NEAR(t->transform()->localPosition.y, 40, 1e-4);
    Frames(1);
  }
  EXPECT_TRUE(done);
}

TEST_F(UiFxTest, LiftDrawsFiveGhostsThenGrowsTheTargetAndCompletes) {
  GameObject* t = Target();
  int done = 0;
  GhostLiftUIFX::Cue(t, [&] { ++done; });
  EXPECT_EQ(Rect(t)->pivot(), Vector2(0.5f, 0.5f));
  EXPECT_EQ(t->GetSiblingIndex(), t->parent()->childCount() - 1);
  struct Sample {
    double at;
    int ghosts;
  };
  // These are the ghosts alive at each moment, not the number drawn so far: early ones vanish
  // while later ones appear, so the count holds at two and then falls to zero.
  for (Sample s : {Sample{0.1, 1}, Sample{0.4, 2}, Sample{0.7, 2}, Sample{1.0, 0}}) {
    At(s.at);
    EXPECT_EQ(Ghosts(), s.ghosts) << "at " << s.at;
  }
  At(1.5);
  EXPECT_NEAR(Scale(t), 1.5f, 1e-4);
  EXPECT_EQ(done, 0) << "half a second after the growth";
  // Completion falls between 1.5 s and 2.2 s, after the growth has finished. The target keeps its
  // larger scale; nothing shrinks it back.
  At(2.2);
  EXPECT_EQ(done, 1);
  EXPECT_NEAR(Scale(t), 1.5f, 1e-4);
  At(3);
  EXPECT_EQ(done, 1);
}

TEST_F(UiFxTest, SlamBouncesTheTargetDownWhileThreeGhostsSpread) {
  GameObject* t = Target();
  int done = 0;
  GhostSlamUIFX::Cue(t, [&] { ++done; });
  // The enlarged scale is set inside Cue, before any frame, so the target never shows at its
  // normal size first.
  EXPECT_FLOAT_EQ(Scale(t), 1.5f);
  struct Sample {
    double at;
    int ghosts;
  };
  for (Sample s : {Sample{0.2, 2}, Sample{0.5, 3}, Sample{1.25, 1}}) {
    At(s.at);
    EXPECT_EQ(Ghosts(), s.ghosts) << "at " << s.at;
  }
  // One ghost is still spreading at 1.25 s, so the effect is not over. By 1.4 s it has gone, the
  // completion has come and the scale is back at 1.
  EXPECT_EQ(done, 0);
  At(1.4);
  EXPECT_EQ(Ghosts(), 0);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(Scale(t), 1);
}

TEST_F(UiFxTest, WithoutACanvasNoGhostIsDrawnAndTheLastGhostsTurnCompletes) {
  for (bool lift : {true, false}) {
    SCOPED_TRACE(lift ? "lift" : "slam");
    GameObject* t = engine::ui::CreateUIObject("Loose");
    int done = 0;
    // The clock runs on from the lift pass into the slam pass, so times are taken relative to this
    // start.
    double start = engine::Time::time();
    if (lift)
      GhostLiftUIFX::Cue(t, [&] { ++done; });
    else
      GhostSlamUIFX::Cue(t, [&] { ++done; });
    // The moment the last ghost would have been drawn. The checks sit 0.05 s, three frames, to
    // either side of it.
    double last = lift ? 0.6 : 0.3;
    At(start + last - 0.05);
    EXPECT_EQ(done, 0);
    if (!lift) {
      EXPECT_GT(Scale(t), 1.0f) << "the slam's own bounce still plays";
    }
    At(start + last + 0.05);
    EXPECT_EQ(done, 1);
    At(start + 1.2);
    EXPECT_EQ(done, 1);
    // By now the slam's bounce has settled, and the lift has left the scale alone instead of
    // growing the target.
    EXPECT_FLOAT_EQ(Scale(t), 1);
    EXPECT_EQ(Ghosts("Loose"), 0);
    engine::DestroyImmediate(t);
  }
}

TEST_F(UiFxTest, FadesTweenTheCanvasGroupAndAnEffectDiesWithItsTarget) {
  GameObject* a = Box("A", canvas_);
  bool aDone = false;
  // The type of the third argument picks the overload: a float is the alpha to end at, a bool the
  // direction of a full fade.
  FadeUIFX::Cue(a, 0.5f, 0.25f, [&] { aDone = true; });
  auto* group = a->GetComponent<engine::ui::CanvasGroup>();
  ASSERT_NE(group, nullptr);
  GameObject* b = Box("B", canvas_);
  FadeUIFX::Cue(b, 0.5f, false, nullptr);  // fade in, no completion
  // A fade in sets alpha to 0 within the call, so the box does not flash up before the first
  // frame.
  EXPECT_EQ(b->GetComponent<engine::ui::CanvasGroup>()->alpha, 0);
  At(0.25);
  // Halfway through only the range is checked, not an exact value, so the test does not depend on
  // the easing.
  EXPECT_GT(group->alpha, 0.25f);
  EXPECT_LT(group->alpha, 1.0f);
  At(0.6);
  EXPECT_FLOAT_EQ(group->alpha, 0.25f);
  EXPECT_FLOAT_EQ(b->GetComponent<engine::ui::CanvasGroup>()->alpha, 1);
  EXPECT_TRUE(aDone);

  // The completion of an effect whose target went is lost.
  GameObject* gone = Target();
  bool lost = false;
  GhostLiftUIFX::Cue(gone, [&] { lost = true; });
  At(engine::Time::time() + 0.2);
  engine::Destroy(gone);
  // Three seconds outlast a whole lift, which completes by 2.2 s, so a completion that survived
  // its target would have been heard.
  At(engine::Time::time() + 3);
  EXPECT_FALSE(lost);
  EXPECT_EQ(Ghosts(), 0);
}

TEST_F(UiFxTest, EffectsAreReachableFromScripts) {
  GameObject* t = Box("Scripted", canvas_);
  env().SetGlobal("target", t);
  ExpectSnippets({{"done = false; CS.MOXA.FadeUIFX.Cue(target, 0.1, true, function() done = true end)", ""},
                  {"CS.MOXA.MotionUIFX.Cue(target, CS.Engine.Vector2(5, 0), 0, 0.1, nil)", ""}});
  At(0.5);
  // The callback writes a global, not a local, so a later snippet can read what it left.
  ExpectSnippets({{"return done", "true"}});
  EXPECT_EQ(t->transform()->localPosition.x, 5);

  auto* tier = Box("Tier", canvas_)->AddComponent<ReImage>();
  env().SetGlobal("tier", tier);
  ExpectSnippets({{"tier.Saturation = 0; return tier.Saturation", "0"}});
  // The saturation reaches the rendering material during a frame, not in the setter's own call as
  // far as this test relies on it.
  Frames(1);
  EXPECT_EQ(tier->materialForRendering()->GetFloat("_Saturation"), 0);
}

TEST_F(UiFxTest, AHeldButtonRepeatsInRealTimeAlsoWhileTheGameIsPaused) {
  // Frames and intervals that floats hold exactly: 1/32 s a frame, a repeat every 1/8 s.
  rt().SetVirtualFrame(1.0 / 32);
  GameObject* g = Box("Plus", canvas_);
  g->AddComponent<engine::ui::Image>();
  auto* button = g->AddComponent<engine::ui::Button>();
  g->AddComponent<ButtonRepeat>()->_repeatRetriggerInterval = 0.125f;
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  engine::Time::SetTimeScale(0);
  Frames(1);
  auto centre = *engine::ui::ScreenCenter("Canvas/Plus");
  engine::ui::Pointer::Down(centre);
  // 31 frames are 31/32 s, one short of the first repeat. After that a repeat is due every four
  // frames, so three add nothing, the fourth adds one and the next eight add two, making four.
  Frames(31);
  EXPECT_EQ(clicks, 0);
  Frames(1);  // 1 s of real time after the press
  EXPECT_EQ(clicks, 1);
  Frames(3);
  EXPECT_EQ(clicks, 1);
  Frames(1);
  EXPECT_EQ(clicks, 2);
  Frames(8);
  EXPECT_EQ(clicks, 4);
  engine::ui::Pointer::Up(centre);
  EXPECT_EQ(clicks, 5) << "the release clicks as usual";
  // Two seconds is longer than the initial hold, so a repeat not stopped by the release would show
  // up.
  Frames(64);
  EXPECT_EQ(clicks, 5);
  EXPECT_EQ(engine::Time::time(), 0) << "no game time passed";
}

TEST_F(UiFxTest, TheDispatcherAnnouncesEachEnablingAndOnlyItsDestruction) {
  std::vector<std::string> heard;
  auto& bus = Kortex::Instance();
  // Both handlers refer to the local list, so they must not be called once this body has returned;
  // the fixture's TearDown clears them from the shared bus.
  bus.Register(Kortex::kUIActivated,
               Kortex::Handler([&](const lua::Value& v) { heard.push_back("on " + v.AsString()); }));
  bus.Register(Kortex::kUIDeactivated,
               Kortex::Handler([&](const lua::Value& v) { heard.push_back("off " + v.AsString()); }));
  GameObject* screen = Box("Shop", canvas_);
  screen->AddComponent<UI::KortexDispatcher>()->Source = "Shop";
  EXPECT_TRUE(heard.empty()) << "announced at the next update";
  Frames(1);
  screen->SetActive(false);
  Frames(1);
  screen->SetActive(true);
  Frames(2);
  engine::DestroyImmediate(screen);
  // Switching the screen off adds nothing, the two frames after switching it on add one entry, not
  // two, and destroying it is what sends the off message.
  EXPECT_EQ(heard, (std::vector<std::string>{"on Shop", "on Shop", "off Shop"}));
}

}  // namespace
}  // namespace moxa::test
