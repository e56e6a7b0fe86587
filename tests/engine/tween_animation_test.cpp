/*
 * Checks fades on UI components and the TweenAnimation component, which plays a tween described by
 * its fields. Tests fill those fields through reflection or directly, step frames of 1/60 s and
 * compare the animated value with the one worked out for that time. The component builds its tween
 * when it starts, so fields must be set before the first frame. Restart, copying, destruction and
 * a missing fade target are covered as well.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "engine/tween/tween_animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

namespace {

using engine::Json;
using engine::TweenAnimation;

using Group = engine::ui::CanvasGroup;
using Picture = engine::ui::Image;

// Has an opacity but nothing called alpha or color, so a fade finds nothing to work on.
class Plain : public engine::Component {
  ENGINE_COMPONENT(Plain)
 public:
  float opacity = 1;
};

class TweenAnimationTest : public moxa::test::RuntimeTest {
 protected:
  static void SetUpTestSuite() { engine::TypeRegistry::Get().Register<Plain>().Field("opacity", &Plain::opacity); }
  // Adding 0.5 rounds to the nearest whole frame, so a product just under an integer does not lose
  // one: 0.4 s is 24 frames.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
  // Fields as a template document gives them.
  static void Apply(engine::Component& c, const Json& fields) {
    const auto* type = engine::TypeRegistry::Get().Of(c);
    ASSERT_TRUE(type);
    // A failed ASSERT only returns from Apply. The calling test carries on, with the remaining
    // fields unset.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
      const auto* f = type->FindField(it.key());
      ASSERT_TRUE(f) << it.key();
      std::string error;
      ASSERT_TRUE(f->SetJson(c, it.value(), &error)) << it.key() << ": " << error;
    }
  }
};

TEST_F(TweenAnimationTest, FadesOfCanvasGroupsAndImages) {
  auto* go = engine::ui::CreateUIObject("Panel");
  auto* group = go->AddComponent<Group>();
  auto* picture = go->AddComponent<Picture>();
  engine::Tweens::Fade(group, 0, 1).SetEase(engine::Ease::Linear);
  engine::Tweens::Fade(picture, 0.5f, 1).SetEase(engine::Ease::Linear);
  // The delay keeps this tween off the picture until the alpha fade has ended, so the two never
  // write the same colour in one frame.
  engine::Tweens::FadeColor(picture, {0, 0, 0, 0.5f}, 1).SetEase(engine::Ease::Linear).SetDelay(1);
  Seconds(0.5);
  EXPECT_NEAR(group->alpha, 0.5f, 0.01);
  EXPECT_NEAR(picture->color.a, 0.75f, 0.01);
  EXPECT_EQ(picture->color.r, 1);
  // 1.5 s in total: the delay took 1 s, and half of the colour fade brings red from 1 to 0.5.
  Seconds(1);
  EXPECT_NEAR(picture->color.r, 0.5f, 0.01);

  engine::LogCapture log;
  auto* plain = go->AddComponent<Plain>();
  // A fade with no usable target gives back an inactive tween and a log line, not a failure.
  EXPECT_FALSE(engine::Tweens::Fade(plain, 0, 1).IsActive());
  EXPECT_TRUE(log.Contains("<Tweens.Fade> \"Panel\" (Plain) has no alpha or color to fade."));
}

TEST_F(TweenAnimationTest, SetUpFromTemplateFieldsAndPlaysWhenStarted) {
  auto* go = engine::GameObject::Create("Arrow");
  auto* anim = go->AddComponent<TweenAnimation>();
  Apply(*anim, Json{{"type", "LocalMove"},
                    {"endValue", {0, 10, 0}},
                    {"duration", 0.5},
                    {"delay", 0.5},
                    {"ease", "Linear"},
                    {"loops", -1},
                    {"loopType", "Yoyo"}});
  // 0.5 s of delay and then half of the 0.5 s move, so y is about half of 10.
  Seconds(0.75);
  EXPECT_NEAR(go->transform()->localPosition.y, 5, 0.5);
  Seconds(0.4);  // 0.63 s into the loops: back down from 10
  EXPECT_NEAR(go->transform()->localPosition.y, 7.3f, 0.5) << "on its way back";
  EXPECT_TRUE(anim->IsPlaying());

  std::string error;
  const auto* type = engine::TypeRegistry::Get().Of(*anim);
  EXPECT_FALSE(type->FindField("ease")->SetJson(*anim, "Wobbly", &error));
  EXPECT_NE(error.find("not a value of Ease"), std::string::npos) << error;
}

TEST_F(TweenAnimationTest, RestartReplaysFromTheBeginningWithItsDelay) {
  auto* go = engine::ui::CreateUIObject("Highlight");
  go->AddComponent<Group>();
  auto* anim = go->AddComponent<TweenAnimation>();
  // Setting fields after AddComponent works because the tween is not built until a later frame.
  anim->type = engine::TweenAnimationType::Fade;
  anim->endAlpha = 0;
  anim->duration = 1;
  anim->delay = 0.5f;
  anim->ease = engine::Ease::Linear;
  auto* group = go->GetComponent<Group>();
  // The delay and the fade take 1.5 s together, so the animation is over by now.
  Seconds(2);
  EXPECT_EQ(group->alpha, 0);
  EXPECT_FALSE(anim->IsPlaying());

  const auto* restart = engine::TypeRegistry::Get().Of(*anim)->FindMethod("Restart");
  ASSERT_TRUE(restart);
  // An empty Json means no arguments. Restart puts alpha back to 1 at once, before a frame runs,
  // and then waits out the delay again.
  ASSERT_TRUE(restart->Invoke(*anim, Json()));  // as a bound button or event would
  EXPECT_EQ(group->alpha, 1);
  Seconds(0.5);
  EXPECT_NEAR(group->alpha, 1, 0.02);
  Seconds(0.5);
  EXPECT_NEAR(group->alpha, 0.5f, 0.02);
}

TEST_F(TweenAnimationTest, DiesWithItsObjectAndCopiesPlayOnTheirOwn) {
  auto* go = engine::GameObject::Create("Wobble");
  auto* anim = go->AddComponent<TweenAnimation>();
  anim->type = engine::TweenAnimationType::LocalRotate;
  anim->endValue = {0, 0, 5};
  anim->duration = 0.5f;
  anim->loops = -1;
  anim->loopType = engine::LoopType::Yoyo;
  // Lets the original start playing, so the copy is taken from a component that already has a
  // tween.
  Frames(1);
  auto* copy = engine::Instantiate(*go);
  Frames(1);
  auto* copied = copy->GetComponent<TweenAnimation>();
  EXPECT_TRUE(copied->IsPlaying());
  // A copy sharing the original's tween would stop when the original is destroyed.
  EXPECT_FALSE(copied->tween() == anim->tween());
  engine::Destroy(go);
  Frames(2);
  // Only the copy's endless tween is left, as the original's went with its object.
  EXPECT_EQ(engine::Tweens::ActiveCount(), 1);
  EXPECT_TRUE(copied->IsPlaying());
}

TEST_F(TweenAnimationTest, NothingToFadeIsReported) {
  engine::LogCapture log;
  auto* go = engine::GameObject::Create("Bare");
  auto* anim = go->AddComponent<TweenAnimation>();
  anim->type = engine::TweenAnimationType::Fade;
  // The missing target is found when the component plays, so a frame has to run first.
  Frames(1);
  EXPECT_FALSE(anim->IsPlaying());
  EXPECT_TRUE(log.Contains("<TweenAnimation.Play> \"Bare\" has nothing to fade."));
}

}  // namespace
