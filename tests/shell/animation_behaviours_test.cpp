// The animation and sound aids: the flip-book, elements shown and hidden by animation events,
// sounds that wait or vary, bones that carry objects until the death state, and states that
// start at a random point.
#include "engine/animator.h"
#include "engine/animator_controller.h"
#include "engine/audio.h"
#include "engine/particles.h"
#include "engine/random.h"
#include "engine/ui/selectable.h"
#include "shell/behaviours/scene_behaviours.h"
#include "tests/shell/widgets_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;

// Exercises the scene components that tie pictures, sounds and objects to animation. Each test
// builds a small tree of objects, fills in a component's fields, mostly in the callback given to
// Make, then moves the engine on by frames or seconds and looks at the state that results.
// Captured log lines serve as results too, since several components report bad input only there.
// Tests that depend on random draws set the seed first, so they repeat exactly.
class AnimationBehavioursTest : public WidgetTest {
 protected:
  // The particle system sits on a child, not on the returned object, so a component has to search
  // below the object to find it.
  static GameObject* WithParticles(const std::string& name, GameObject* parent) {
    GameObject* g = GameObject::Create(name, parent);
    GameObject::Create("Sparks", g)->AddComponent<engine::ParticleSystem>();
    return g;
  }
  void Seconds(double s) { rt().RunSeconds(s); }
};

struct FlipCase {
  const char* mode;
  bool loop, destroyOnEnd;
};

TEST_F(AnimationBehavioursTest, UISpriteAnimationAdvancesOnceEveryFpsFramesAndCompletesAfterTheLast) {
  // The three modes behave alike up to frame 24 and differ only in what completing does: hide the
  // image, start over, or destroy the object.
  for (const FlipCase& c :
       {FlipCase{"once", false, false}, FlipCase{"loop", true, false}, FlipCase{"destroy", false, true}}) {
    SCOPED_TRACE(c.mode);
    GameObject* g = Box("Flip", canvas_);
    auto* image = g->AddComponent<engine::ui::Image>();
    image->SetSprite("s0");
    auto* flip = Make<UISpriteAnimation>(g, [&](UISpriteAnimation& f) {
      // Each of the four sprites lasts six frames, so the changes fall on frames 6, 12 and 18, and
      // the pass completes on 4 x 6 = 24.
      f.sprites = {{"s0", "sprite"}, {"s1", "sprite"}, {"s2", "sprite"}, {"s3", "sprite"}};
      f.loop = c.loop;
      f.destroyOnEnd = c.destroyOnEnd;
    });
    // The reference turns false once the object is destroyed, whereas the plain pointer g would
    // dangle and could not be tested.
    engine::Ref<GameObject> ref(g);
    int completions = 0;
    flip->onAnimationComplete.AddListener([&] { ++completions; });
    EXPECT_TRUE(image->enabled());
    struct Step {
      int frames;  // since the start
      const char* sprite;
    };
    // The steps count frames from the start, while Frames runs further ones. Going from 12 to 18
    // therefore runs 6.
    int at = 0;
    for (Step s : {Step{5, "s0"}, Step{6, "s1"}, Step{12, "s2"}, Step{18, "s3"}, Step{23, "s3"}}) {
      Frames(s.frames - at);
      at = s.frames;
      EXPECT_EQ(image->spriteName(), s.sprite) << "frame " << s.frames;
    }
    EXPECT_EQ(completions, 0);
    Frames(1);  // frame 24: past the last sprite
    EXPECT_EQ(completions, 1);
    if (c.destroyOnEnd) {
      EXPECT_FALSE(ref) << "destroyed with its object";
      // The image and its object no longer exist in this mode, so the checks below must not touch
      // them.
      continue;
    }
    // Without looping the image is hidden on completion but keeps its last sprite, as the check at
    // frame 30 shows.
    EXPECT_EQ(image->enabled(), c.loop);
    Frames(6);  // frame 30
    EXPECT_EQ(image->spriteName(), c.loop ? "s0" : "s3");
    // By frame 60 the loop has completed a second pass but not a third. The run that doesn't loop
    // must not report completion again.
    Frames(30);
    EXPECT_EQ(completions, c.loop ? 2 : 1);
    // Clears the canvas for the next mode.
    engine::DestroyImmediate(g);
  }
}

TEST_F(AnimationBehavioursTest, UISpriteAnimationStopsAndPlaysAgainAndWithoutSpritesLogsOnce) {
  GameObject* g = Box("Flip", canvas_);
  auto* image = g->AddComponent<engine::ui::Image>();
  // With playOnAwake off the image starts hidden, and the sprite list is left empty for Play to
  // run into.
  auto* flip = Make<UISpriteAnimation>(g, [](UISpriteAnimation& f) { f.playOnAwake = false; });
  EXPECT_FALSE(image->enabled());
  LogCapture log;
  flip->Play();
  EXPECT_TRUE(image->enabled());
  // Thirty frames would cover several sprite changes, so a single error shows that it isn't logged
  // again at each one.
  Frames(30);
  EXPECT_EQ(log.Count(LogLevel::Error), 1u);
  EXPECT_TRUE(log.Contains(UISpriteAnimation::kNoSprites));
  flip->Stop();
  EXPECT_FALSE(image->enabled());
  EXPECT_EQ(flip->m_Index, 0);
}

TEST_F(AnimationBehavioursTest, ShowObjShowsAndHidesByIndexAndRefusesWhatItCannotRead) {
  GameObject* owner = GameObject::Create("Anim");
  GameObject* fire = WithParticles("Fire", owner);
  GameObject* label = GameObject::Create("Label", owner);
  // The place in Pos is the index that ShowObj takes: 0 for fire, 1 for label. Starting the
  // component hides both and notes which of them have particles.
  auto* events = Make<AnimatorEvents>(owner, [&](AnimatorEvents& e) { e.Pos = {fire, label}; });
  EXPECT_FALSE(fire->activeSelf());
  EXPECT_FALSE(label->activeSelf());
  EXPECT_EQ(events->hasParticles, (std::vector<bool>{true, false}));

  LogCapture log;
  events->ShowObj("0,show");
  events->ShowObj("1,show");
  EXPECT_TRUE(fire->activeSelf() && label->activeSelf());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "顯示物件 ShowObj: 0,show"));
  events->ShowObj("1,hide");
  EXPECT_FALSE(label->activeSelf()) << "no particles: at once";
  events->ShowObj("0,hide");
  // Hiding an object with particles takes two steps: emission stops at once, and the object is
  // switched off about a second later. It is still active after 0.9 seconds and gone by 1.1.
  auto* sparks = fire->GetComponentInChildren<engine::ParticleSystem>();
  EXPECT_TRUE(fire->activeSelf());
  EXPECT_FALSE(sparks->isEmitting()) << "the live particles finish";
  Seconds(0.9);
  EXPECT_TRUE(fire->activeSelf());
  Seconds(0.2);
  EXPECT_FALSE(fire->activeSelf());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "關閉物件：Fire"));

  events->ShowObj("1,blink");
  EXPECT_EQ(log.Count(LogLevel::Error), 0u) << "another word does nothing";
  // In turn: no comma, nothing at all, an index that isn't a number, one past the two objects, a
  // negative one and a fraction.
  for (const char* bad : {"show", "", "x,show", "2,show", "-1,show", "1.5,show"}) {
    SCOPED_TRACE(bad);
    // Clearing the log makes each bad text produce its own error rather than pass on the one
    // before.
    log.Clear();
    events->ShowObj(bad);
    EXPECT_TRUE(log.Contains(LogLevel::Error, AnimatorEvents::kBadAction));
    // Both objects are hidden beforehand, so a text read too loosely would show up here. Taking
    // "1.5" as 1, for instance, would switch on the label.
    EXPECT_FALSE(fire->activeSelf() || label->activeSelf());
  }
}

TEST_F(AnimationBehavioursTest, AudioDelayPlayerWaitsItsDelayOnGameTime) {
  engine::AudioClips::Register("chime", 2);
  GameObject* g = GameObject::Create("Chime");
  // The object stays inactive until the source, clip and delay are set, so that activating it
  // starts the wait with all of them in place.
  g->SetActive(false);
  auto* source = g->AddComponent<engine::AudioSource>();
  source->SetClipName("chime");
  source->loop = true;
  g->AddComponent<AudioDelayPlayer>()->audioSource = source;
  g->GetComponent<AudioDelayPlayer>()->Delay = 0.5f;
  g->SetActive(true);
  // Starting the component turns off both flags, including the loop set above. The sound then
  // waits for the delay instead of playing at activation, and doesn't repeat.
  EXPECT_FALSE(source->playOnAwake);
  EXPECT_FALSE(source->loop);
  // The two checks fall at 0.4 and 0.6 seconds, on either side of the 0.5 second delay.
  Seconds(0.4);
  EXPECT_FALSE(source->isPlaying());
  Seconds(0.2);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AnimationBehavioursTest, AudioRandomVolumePitchDrawsBetweenItsBoundsInEitherOrder) {
  struct Case {
    float volume;
    float low, high;  // of the drawn volume
  };
  // One end of the range is 0.2 in all three cases. The other depends on the starting volume and
  // lies above it at 0.4, below it at 0.1, or on it, where the draw can only give 0.2.
  for (const Case& c : {Case{0.9f, 0.2f, 0.4f}, Case{0.5f, 0.1f, 0.2f}, Case{0.7f, 0.2f, 0.2f}}) {
    // Twenty fixed seeds try different draws and still give the same result on each run.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
      engine::Random::InitState(seed);
      GameObject* g = GameObject::Create("Hit");
      auto* source = g->AddComponent<engine::AudioSource>();
      source->volume = c.volume;
      source->pitch = 1;
      // Volume and pitch must be set before this line: the draw happens as the component is added,
      // and no frame is run before the checks.
      g->AddComponent<AudioRandomVolumePitch>();
      EXPECT_GE(source->volume, c.low - 1e-6f) << c.volume;
      EXPECT_LE(source->volume, c.high + 1e-6f) << c.volume;
      EXPECT_GE(source->pitch, 0.7f - 1e-6f);
      EXPECT_LE(source->pitch, 1.3f + 1e-6f);
      engine::DestroyImmediate(g);
    }
  }
  GameObject* g = GameObject::Create("Loop");
  auto* source = g->AddComponent<engine::AudioSource>();
  // The loop flag has to be on before the component is added, since that is when it decides
  // whether to draw. The values are then compared exactly because nothing may have touched them.
  source->loop = true;
  source->volume = 0.9f;
  g->AddComponent<AudioRandomVolumePitch>();
  EXPECT_EQ(source->volume, 0.9f) << "a looping source keeps its values";
  EXPECT_EQ(source->pitch, 1);
}

// Idle is the default state and loops. The Die trigger leads to death_begin, which has no
// transition back, so the hero stays there.
const char* kDeathController = R"({
  "name": "Hero",
  "parameters": [{"name": "Die", "type": "trigger"}],
  "clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "death_begin", "length": 1}],
  "layers": [{"name": "Base", "default": "idle", "states": [
    {"name": "idle", "clip": "idle",
     "transitions": [{"to": "death_begin", "conditions": [{"parameter": "Die", "mode": "if"}]}]},
    {"name": "death_begin", "clip": "death_begin"}]}]
})";

TEST_F(AnimationBehavioursTest, BoneAttachToCarriesObjectsOnBonesUntilTheDeathState) {
  std::string error;
  auto controller = engine::AnimatorController::Parse(kDeathController, error);
  ASSERT_TRUE(controller) << error;
  GameObject* holder = GameObject::Create("Holder");
  GameObject* weapon = GameObject::Create("Weapon", holder);
  GameObject* hero = GameObject::Create("Hero");
  // Moving the hero off the origin makes world and local positions differ, which the last position
  // check depends on.
  hero->transform()->localPosition = {5, 0, 0};
  GameObject* hand = GameObject::Create("Hand", hero);
  auto* animator = hero->AddComponent<engine::Animator>();
  animator->SetController(controller);
  auto* bones = Make<BoneAttachTo>(hero, [&](BoneAttachTo& b) {
    b.gameobjectFrom1 = weapon;
    b.gameobjectTo1 = hand;
    b.Offset1 = {0, 1, 0};
    b.gameobjectFrom2 = holder;  // a group without its To stays as it is
  });
  // The weapon hangs on the hand as soon as the component is made, before any frame, and its
  // offset has become its local position.
  EXPECT_EQ(weapon->parent(), hand);
  EXPECT_EQ(weapon->transform()->localPosition, engine::Vector3(0, 1, 0));
  EXPECT_EQ(holder->parent(), nullptr);
  EXPECT_TRUE(animator->isInitialized()) << "the controller is given back";
  Frames(3);
  EXPECT_EQ(bones->current_animation, "idle");
  EXPECT_EQ(weapon->parent(), hand);

  animator->SetTrigger("Die");
  Frames(3);
  EXPECT_TRUE(bones->StopUpdate);
  // Entering the death state ends the updates and returns the weapon to the parent it had at
  // first.
  EXPECT_EQ(weapon->parent(), holder);
  // The world position is the hero's 5 in x plus the offset's 1 in y. Keeping the local position
  // instead would put the weapon at (0, 1, 0), because the holder stands at the origin.
  EXPECT_EQ(weapon->transform()->position(), engine::Vector3(5, 1, 0)) << "where the bone left it";
  EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(0).name, "death_begin");
}

TEST_F(AnimationBehavioursTest, PlayRandomAnimationStartFrameStartsTheStateAnywhereAndLogsWhatIsMissing) {
  std::string error;
  auto controller = engine::AnimatorController::Parse(kDeathController, error);
  LogCapture log;
  Make<PlayRandomAnimationStartFrame>(GameObject::Create("NoAnimator"),
                                      [](PlayRandomAnimationStartFrame& p) { p.AnimName = "idle"; });
  EXPECT_TRUE(log.Contains(LogLevel::Error, PlayRandomAnimationStartFrame::kNoAnimator));
  GameObject* g = GameObject::Create("Bare");
  // An animator without a controller gets the same message as one whose controller lacks the
  // state, so the text names both causes.
  g->AddComponent<engine::Animator>();
  Make<PlayRandomAnimationStartFrame>(g, [](PlayRandomAnimationStartFrame& p) { p.AnimName = "idle"; });
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Animator is not initialized or the state idle does not exist!"));
  GameObject* h = GameObject::Create("Hero");
  h->AddComponent<engine::Animator>()->SetController(controller);
  Make<PlayRandomAnimationStartFrame>(h, [](PlayRandomAnimationStartFrame& p) { p.AnimName = "run"; });
  EXPECT_TRUE(log.Contains(LogLevel::Error, "the state run does not exist!"));

  log.Clear();
  // The fixed seed makes both draws, and so the comparison of the two copies, the same on each
  // run.
  engine::Random::InitState(7);
  float first = -1;
  for (int copy = 0; copy < 2; ++copy) {
    GameObject* c = GameObject::Create("Copy");
    auto* animator = c->AddComponent<engine::Animator>();
    animator->SetController(controller);
    Make<PlayRandomAnimationStartFrame>(c, [](PlayRandomAnimationStartFrame& p) { p.AnimName = "idle"; });
    Frames(1);
    // Each copy is read one frame after its own start, so the time passed is equal and a
    // difference can come only from the random start.
    float t = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
    EXPECT_GE(t, 0);
    // The bound lies a little above 1 because the state has already advanced by a frame from a
    // start that may be near the clip's end.
    EXPECT_LE(t, 1.1f);
    if (copy == 0) first = t;
    if (copy == 1) {
      EXPECT_NE(t, first) << "copies don't move in step";
    }
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 0u);
}

TEST_F(AnimationBehavioursTest, ClickEventSoundsForTouchesOnTheInterfaceButTheViewport) {
  engine::AudioClips::Register("click", 0.5f);
  GameObject* g = GameObject::Create("Clicker");
  auto* source = g->AddComponent<engine::AudioSource>();
  // With playOnAwake off, isPlaying can turn true only through a click.
  source->playOnAwake = false;
  source->SetClipName("click");
  source->spatialBlend = 1;
  g->AddComponent<ClickEvent>()->ClickAudioSource = source;
  // The boxes lie 400 above and 400 below the canvas centre, which is at (540, 960) on the screen.
  // The pointer positions below are their middles.
  Box("Viewport", canvas_, {200, 200}, {0, 400})->AddComponent<engine::ui::Image>();
  Box("Panel", canvas_, {200, 200}, {0, -400})->AddComponent<engine::ui::Image>();
  Frames(1);
  EXPECT_EQ(source->spatialBlend, 0) << "2D sound";
  LogCapture log;
  engine::ui::Pointer::Down({540, 960 + 400});
  // Press and release both come before the frame runs, and the press is still noticed. The
  // viewport is logged like any other element but makes no sound.
  engine::ui::Pointer::Up({540, 960 + 400});
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Clicked on: Viewport"));
  EXPECT_FALSE(source->isPlaying());
  // The pointer is still down when the sound is checked, so it is the press that starts it, not
  // the release.
  engine::ui::Pointer::Down({540, 960 - 400});
  Frames(1);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Clicked on: Panel"));
  EXPECT_TRUE(source->isPlaying());
  engine::ui::Pointer::Up({540, 960 - 400});
  // Stopping the sound by hand lets the next frame show whether the release starts it again.
  source->Stop();
  Frames(1);
  EXPECT_FALSE(source->isPlaying()) << "only the frame of the press counts";
}

}  // namespace
}  // namespace moxa::test
