// The director's scene stack and wait overlay, and the audio tracks and cues, on the headless
// runtime and the recording audio back end.
#include "core/audible.h"
#include "core/component_types.h"
#include "core/director.h"
#include "engine/audio.h"
#include "engine/audio_groups.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/canvas.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::LoadSceneMode;

// Runs the director against five stub scenes on the headless runtime. The director's state is
// static, so it is reset on both sides of each test, and a test starts with Lobby loaded as the
// base scene.
class DirectorTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    RegisterComponentTypes();
    Director::Reset();
    auto& sm = rt().scenes();
    for (const char* name : {"Lobby", "Shop", "Transition", "GameStart", "Sky"}) {
      // Each stub scene gets one root named after it, such as "ShopRoot". Only Lobby carries
      // canvases, and their names matter because the director looks them up by name.
      sm.Register(name, [name](engine::Scene& s) {
        auto* root = s.CreateRoot(std::string(name) + "Root");
        if (std::string(name) == "Lobby") {
          for (const char* canvas : {"Default Canvas", "Popup Canvas", "Overlay Canvas"}) {
            auto* c = engine::GameObject::Create(canvas, root);
            c->AddComponent<engine::ui::Canvas>();
          }
        }
      });
    }
    // The load is given a frame to finish, so a test body can use Lobby's root and canvases
    // straight away.
    sm.LoadScene("Lobby", LoadSceneMode::Single);
    Frames(1);
  }
  void TearDown() override {
    Director::Reset();
    RuntimeTest::TearDown();
  }
  // Gives null when the scene is not loaded. The tests dereference the result directly, so they
  // call it only for scenes that should be present.
  engine::GameObject* Root(const char* scene) {
    auto* s = rt().scenes().GetSceneByName(scene);
    return s ? s->GetRootGameObjects().front() : nullptr;
  }
  // Flattens the stack to scene names so that a whole stack can be compared in one expectation.
  std::vector<std::string> Stack() {
    std::vector<std::string> out;
    for (auto* s : Director::SceneStack()) out.push_back(s->name());
    return out;
  }
};

TEST_F(DirectorTest, SceneStackThroughATransitionIgnoringAnUnrelatedLoad) {
  // A battle reload that finishes while the director waits is not taken for its scene.
  rt().scenes().LoadScene("GameStart", LoadSceneMode::Additive);
  // Both loads are pending at once here: GameStart from the scene manager and Transition from the
  // director. One frame completes both, and only Transition may be taken as the director's own.
  Director::Start(std::string("Transition"), "Shop");
  Frames(1);
  ASSERT_NE(rt().scenes().GetSceneByName("Transition"), nullptr);
  EXPECT_EQ(Director::TransitionScene()->name(), "Transition");
  EXPECT_FALSE(Root("Lobby")->activeSelf());
  EXPECT_TRUE(Root("GameStart")->activeSelf());  // not the base scene
  Frames(2);
  // The transition scene has unloaded itself from the picture by now, and Lobby stays the base
  // scene without being listed on the stack.
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Shop"}));
  EXPECT_EQ(rt().scenes().GetSceneByName("Transition"), nullptr);
  EXPECT_EQ(Director::TransitionScene(), nullptr);
  EXPECT_EQ(Director::BaseScene()->name(), "Lobby");

  // Listening has to start before Sky loads. The scene is then held apart from the stack, which is
  // why the single Pop below empties the stack and also clears the lighting scene.
  Director::ListenForLightingScene();
  rt().scenes().LoadScene("Sky", LoadSceneMode::Additive);
  Frames(2);
  ASSERT_NE(Director::LightingScene(), nullptr);

  Director::Pop();
  Frames(2);
  EXPECT_TRUE(Stack().empty());
  EXPECT_EQ(rt().scenes().GetSceneByName("Shop"), nullptr);
  EXPECT_TRUE(Root("Lobby")->activeSelf());
  EXPECT_EQ(Director::LightingScene(), nullptr);
  // Popping an empty stack only drops the lighting scene.
  Director::Pop();
  Frames(1);
  EXPECT_TRUE(Root("Lobby")->activeSelf());
}

// Requests are counted, while at most one overlay object exists however many are open.
TEST_F(DirectorTest, WaitOverlayCountsRequestsAndCanvasesAreFoundByName) {
  engine::LogCapture log;
  // No overlay template is set yet, so the request is refused with an error and must not leave the
  // director waiting.
  Director::BeginWait("a");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Director.BeginWait> Nonexistent overlay."));
  EXPECT_FALSE(Director::IsWaiting());
  Director::EndWait("a");  // nothing open: ignored

  // The local holds the detached object that the template refers to, so it must stay in scope
  // while overlays are made from it.
  auto proto = engine::GameObject::CreateDetached("WaitingOverlay");
  Director::WaitingOverlayTemplate = engine::Ref<engine::GameObject>(proto.get());
  auto* overlayCanvas = Director::GetCanvas(Director::CanvasTypes::Overlay);
  ASSERT_NE(overlayCanvas, nullptr);
  EXPECT_TRUE(Director::IsCanvasEmpty(Director::CanvasTypes::Overlay));

  Director::BeginWait("a");
  Director::BeginWait("a");
  Director::BeginWait("b");
  // Three requests are open, two for "a" and one for "b", yet there is one overlay child. Ending
  // "a" and "b" once each leaves one "a", so the wait goes on until the last EndWait.
  EXPECT_EQ(overlayCanvas->gameObject()->childCount(), 1);
  EXPECT_FALSE(Director::IsCanvasEmpty(Director::CanvasTypes::Overlay));
  Director::EndWait("a");
  Director::EndWait("b");
  EXPECT_TRUE(Director::IsWaiting());
  Director::EndWait("a");
  EXPECT_FALSE(Director::IsWaiting());
  // IsWaiting turns false at once, but the overlay object is only gone from the canvas after a
  // frame has run.
  Frames(1);
  EXPECT_EQ(overlayCanvas->gameObject()->childCount(), 0);

  // A canvas whose children are inactive is empty even with active grandchildren.
  auto* popup = Director::GetCanvas(Director::CanvasTypes::Popup)->gameObject();
  auto* child = engine::GameObject::Create("Panel", popup);
  engine::GameObject::Create("Inner", child);
  // Inner keeps its own active flag, so this fails if the check looks below the direct children.
  child->SetActive(false);
  EXPECT_TRUE(Director::IsCanvasEmpty(Director::CanvasTypes::Popup));
  // 7 matches no canvas type, and the lookup answers null, as does an unknown UI template name.
  EXPECT_EQ(Director::GetCanvas(static_cast<Director::CanvasTypes>(7)), nullptr);
  EXPECT_EQ(Director::InstantiateUI("NoSuchTemplate"), nullptr);
}

// Loads a small sound bank and checks playback through the records of the audio back end, not
// through audible output.
class AudibleTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    RegisterComponentTypes();
    engine::SoundGroups::Clear();
    engine::AudioClips::Clear();
    std::string error;
    // A failed load ends SetUp with the parser's message, and the test body is then not run.
    ASSERT_TRUE(engine::SoundGroups::Load(R"({
      "clips": [{"name": "bgm_lobby", "length": 60}, {"name": "bgm_battle", "length": 60},
                {"name": "amb_wind", "length": 60}, {"name": "sfx_pop", "length": 0.5}],
      "groups": [{"name": "Lobby", "loop": true, "variations": [{"clip": "bgm_lobby"}]},
                 {"name": "Battle", "loop": true, "variations": [{"clip": "bgm_battle"}]},
                 {"name": "Wind", "loop": true, "variations": [{"clip": "amb_wind"}]},
                 {"name": "Pop", "variations": [{"clip": "sfx_pop"}]}]})",
                                          error))
        << error;
    // Track state outlives a test, so both tracks are stopped first. The records are cleared last
    // so that fades from these stops do not enter the counts.
    Audible::Stop(Audible::Tracks::Music);
    Audible::Stop(Audible::Tracks::Ambience);
    rec().Clear();
  }
  engine::HeadlessAudio& rec() { return *engine::Audio::Recorder(); }
  // Counts events since the last clear, not voices still sounding: a clip started once and later
  // faded still has a Start count of 1.
  int Count(engine::AudioRecord::Kind kind, const std::string& clip) {
    int n = 0;
    for (auto& r : rec().records())
      if (r.kind == kind && r.voice.clip == clip) ++n;
    return n;
  }
  AudibleControl* Control(const char* name, std::vector<AudibleControl::AudibleAction> actions,
                          std::vector<AudibleControl::TrackSetting> tracks) {
    auto* g = engine::GameObject::Create(name);
    // The object is inactive before the component is added, so nothing plays until its actions and
    // tracks are filled in and the caller activates it.
    g->SetActive(false);
    auto* c = g->AddComponent<AudibleControl>();
    c->Actions = std::move(actions);
    c->Tracks = std::move(tracks);
    return c;
  }
};

TEST_F(AudibleTest, TrackSwitchesFadeTheOldGroupAndKeepTheSameOne) {
  using K = engine::AudioRecord::Kind;
  auto* a = Control("A", {}, {{Audible::Tracks::Music, "Lobby"}, {Audible::Tracks::Ambience, "Wind"}});
  auto* b = Control("B", {}, {{Audible::Tracks::Music, "Lobby"}});
  a->gameObject()->SetActive(true);
  b->gameObject()->SetActive(true);
  // Both controls ask for Lobby on the music track. The second request finds that group already
  // playing and leaves it alone.
  EXPECT_EQ(Count(K::Start, "bgm_lobby"), 1);  // no restart
  EXPECT_EQ(Count(K::Start, "amb_wind"), 1);

  EXPECT_TRUE(Audible::Play(Audible::Tracks::Music, "Battle"));
  EXPECT_EQ(Count(K::Start, "bgm_battle"), 1);
  // Stays false if no fade was recorded for the clip, so a hard stop fails too. The fade must take
  // 1 second and end at volume 0.
  bool faded = false;
  for (auto& r : rec().records())
    if (r.kind == K::Fade && r.voice.clip == "bgm_lobby") faded = r.seconds == 1 && r.toVolume == 0;
  EXPECT_TRUE(faded);

  // An empty name silences its track; an unknown group leaves the track silent.
  auto* c = Control("C", {}, {{Audible::Tracks::Ambience, ""}});
  c->gameObject()->SetActive(true);
  EXPECT_EQ(Count(K::Fade, "amb_wind"), 1);
  EXPECT_FALSE(Audible::GetTrack(Audible::Tracks::Ambience).ActingVariation);
  // The failed call still fades out Battle, so the track ends up silent rather than keeping its
  // old group.
  EXPECT_FALSE(Audible::Play(Audible::Tracks::Music, "NoSuchGroup"));
  EXPECT_FALSE(Audible::GetTrack(Audible::Tracks::Music).ActingVariation);
  EXPECT_EQ(Count(K::Fade, "bgm_battle"), 1);
}

TEST_F(AudibleTest, CuesPlayAfterTheirDelayInGameTimeAndDieWithTheirObject) {
  using K = engine::AudioRecord::Kind;
  // One cue is due at once and the other after 2 seconds of game time.
  auto* c = Control("Cues", {{0, "Pop"}, {2, "Pop"}}, {});
  c->gameObject()->SetActive(true);
  EXPECT_EQ(Count(K::Start, "sfx_pop"), 1);  // at once
  Frames(60);                                // 1 s
  EXPECT_EQ(Count(K::Start, "sfx_pop"), 1);
  engine::Time::SetTimeScale(0);
  // These 120 frames are 2 seconds of real time. Added to the first second they would pass the
  // cue's delay if it ignored the time scale.
  Frames(120);
  EXPECT_EQ(Count(K::Start, "sfx_pop"), 1);  // paused game time delays it
  engine::Time::SetTimeScale(1);
  // With the 60 frames before the pause this makes 122 running frames, just over the 120 that 2
  // seconds need.
  Frames(62);
  EXPECT_EQ(Count(K::Start, "sfx_pop"), 2);

  auto* d = Control("Gone", {{1, "Pop"}}, {});
  d->gameObject()->SetActive(true);
  // Destroyed before its 1 second delay is up. The 90 frames that follow last 1.5 seconds, so a
  // surviving cue would raise the count to 3.
  engine::Destroy(d->gameObject());
  Frames(90);
  EXPECT_EQ(Count(K::Start, "sfx_pop"), 2);
}

}  // namespace
}  // namespace moxa::test
