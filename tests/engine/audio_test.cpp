/*
 * Plays sounds through the headless audio backend, which keeps a record of starts, stops, ends and
 * volume changes instead of needing a sound device. The fixture loads a small set of clips and
 * groups, and tests then play through a source component or through a sound group, step frames and
 * compare the voices and records. Sound runs in real time, so several tests set the time scale to
 * zero or change it and expect no effect. Clips, groups and the clip loader are static, which is
 * why the fixture clears the first two before loading.
 */
#include "engine/audio.h"
#include "engine/audio_groups.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using engine::Audio;
using engine::AudioRecord;
using engine::AudioSource;
using engine::SoundGroups;
using engine::SoundHandle;

// Click goes through its variations in order; Hit names no pick mode and draws at random. A
// variation without a name takes that of its clip. Broken refers to a clip that does not exist,
// yet the document loads, because clips are looked up when a group is played.
const char* kSounds = R"({
  "clips": [ {"name": "click_a", "length": 0.2}, {"name": "click_b", "length": 0.2},
             {"name": "click_c", "length": 0.2}, {"name": "bgm_lobby", "length": 30},
             {"name": "bgm_battle", "length": 20} ],
  "groups": [
    {"name": "Click", "pick": "sequential", "variations": [
      {"clip": "click_a"}, {"clip": "click_b", "name": "b", "volume": 0.5}, {"clip": "click_c"}]},
    {"name": "Hit", "variations": [{"clip": "click_a"}, {"clip": "click_b"}, {"clip": "click_c"}]},
    {"name": "Lobby", "loop": true, "volume": 0.8, "variations": [{"clip": "bgm_lobby"}]},
    {"name": "Broken", "variations": [{"clip": "missing_clip"}]}
  ]
})";

class AudioTest : public moxa::test::RuntimeTest {
 protected:
  // Clearing comes first because clips and groups from an earlier test would still be registered.
  // The fixed seed makes random picks the same on each run.
  void SetUp() override {
    RuntimeTest::SetUp();
    SoundGroups::Clear();
    engine::AudioClips::Clear();
    std::string error;
    ASSERT_TRUE(SoundGroups::Load(kSounds, error)) << error;
    SoundGroups::Seed(7);
  }
  engine::HeadlessAudio& rec() { return *Audio::Recorder(); }
  std::vector<AudioRecord::Kind> Kinds() const {
    std::vector<AudioRecord::Kind> out;
    for (auto& r : Audio::Recorder()->records()) out.push_back(r.kind);
    return out;
  }
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
  // Returns a source that has already started, with its Start record written under the given
  // object name.
  AudioSource* Source(const char* clip, bool loop = false, const char* name = "Music") {
    auto* go = engine::GameObject::Create(name);
    // Kept inactive while it is set up, so the component wakes with its clip and loop flag in
    // place.
    go->SetActive(false);
    auto* src = go->AddComponent<AudioSource>();
    src->SetClipName(clip);
    src->loop = loop;
    go->SetActive(true);
    Frames(1);  // plays at its first update
    return src;
  }
};

TEST_F(AudioTest, SourcePlaysInRealTimeAndEndsOrLoops) {
  struct Case {
    bool loop;
    float timeScale;
  };
  // The second case stops scaled time and must still end on time, as sound does not follow the
  // time scale.
  for (Case c : {Case{false, 1}, Case{false, 0}, Case{true, 1}}) {
    engine::Runtime::Reset();
    auto* src = Source("click_a", c.loop);
    rt().clock().SetTimeScale(c.timeScale);
    ASSERT_TRUE(src->isPlaying());
    ASSERT_EQ(rec().records().size(), 1u);
    EXPECT_EQ(rec().records()[0].voice.source, "Music");
    EXPECT_EQ(rec().records()[0].voice.clip, "click_a");
    Seconds(0.1);
    EXPECT_NEAR(src->time(), 0.1f, 0.01) << "sound ignores the time scale";
    // The total is now 0.25 s of a 0.2 s clip. A single play has ended; a looping one has wrapped
    // to about 0.05 s.
    Seconds(0.15);
    EXPECT_EQ(src->isPlaying(), c.loop);
    if (c.loop) {
      EXPECT_NEAR(src->time(), 0.05f, 0.02);
      // Wrapping around is part of the same voice, so it adds neither an End nor a second Start.
      EXPECT_EQ(Kinds(), std::vector<AudioRecord::Kind>{AudioRecord::Kind::Start});
    } else {
      EXPECT_EQ(Kinds(), (std::vector<AudioRecord::Kind>{AudioRecord::Kind::Start, AudioRecord::Kind::End}));
    }
  }
}

TEST_F(AudioTest, DelayedPlayStopAndOwnerLoss) {
  auto* src = Source("bgm_lobby");
  src->Stop();
  src->PlayDelayed(0.5f);
  EXPECT_TRUE(src->isPlaying());  // waiting counts as playing
  // At 0.4 s the delay of 0.5 s is not over. At 0.6 s the sound has started and been running for
  // about 0.1 s.
  Seconds(0.4);
  EXPECT_EQ(rec().StartCount("bgm_lobby"), 1);  // only the first, stopped play
  Seconds(0.2);
  EXPECT_EQ(rec().StartCount("bgm_lobby"), 2);
  EXPECT_NEAR(src->time(), 0.1f, 0.02);
  src->Pause();
  EXPECT_FALSE(src->isPlaying());
  // The position does not move during the pause, so it is still about 0.1 s after resuming.
  Seconds(0.5);
  src->UnPause();
  EXPECT_NEAR(src->time(), 0.1f, 0.02);

  src->gameObject()->SetActive(false);  // a disabled source falls silent
  EXPECT_TRUE(Audio::Playing().empty());
  // Enabling the source again starts it anew at its next update, hence the frame before the check.
  src->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(Audio::Playing().size(), 1u);
  engine::Destroy(src->gameObject());
  Frames(2);
  EXPECT_TRUE(Audio::Playing().empty());
  // Losing the owner counts as a Stop; End is for a clip that ran out by itself.
  EXPECT_EQ(rec().records().back().kind, AudioRecord::Kind::Stop);
}

TEST_F(AudioTest, OneShotsPlayOverTheSourcesClip) {
  auto* src = Source("bgm_lobby");
  // The extra sound gets a voice of its own. After 0.3 s the 0.2 s click is over, while the music
  // below it goes on undisturbed.
  src->PlayOneShot(engine::AudioClips::Find("click_b"), 0.5f);
  EXPECT_EQ(Audio::Playing().size(), 2u);
  Seconds(0.3);
  EXPECT_EQ(Audio::Playing().size(), 1u);
  EXPECT_TRUE(src->isPlaying());
  EXPECT_EQ(rec().StartedClips(), (std::vector<std::string>{"bgm_lobby", "click_b"}));
  EXPECT_FLOAT_EQ(rec().records()[1].voice.volume, 0.5f);
}

TEST_F(AudioTest, MasterVolumeMuteAndSourceVolume) {
  auto* src = Source("bgm_lobby");
  // A plain field, which reaches the playing voice at the next update, so a frame must run. The
  // master volume and master mute below act at once.
  src->volume = 0.5f;
  Frames(1);
  Audio::SetMasterVolume(0.5f);
  ASSERT_EQ(Audio::Playing().size(), 1u);
  // Source and master volume are multiplied: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(Audio::Playing()[0].volume, 0.25f);
  Audio::SetMute(true);
  EXPECT_FLOAT_EQ(Audio::Playing()[0].volume, 0.0f);
  EXPECT_TRUE(src->isPlaying());  // muted sound still runs
  Audio::SetMute(false);
  src->mute = true;
  Frames(1);
  EXPECT_FLOAT_EQ(Audio::Playing()[0].volume, 0.0f);
  // The latest record is from lifting the master mute. It still carries the volume of 0.5, so
  // muting did not overwrite it, and muting the source afterwards added no record.
  const auto& last = rec().records().back();
  EXPECT_EQ(last.kind, AudioRecord::Kind::Master);
  EXPECT_FLOAT_EQ(last.toVolume, 0.5f);
  EXPECT_FALSE(last.muted);
}

TEST_F(AudioTest, VariationsArePickedInTurnOrAtRandomRepeatably) {
  std::vector<std::string> turn;
  // The fourth play wraps around to the first variation. The second is reported as "b", its own
  // name, and not by its clip.
  for (int i = 0; i < 4; ++i) turn.push_back(SoundGroups::Play("Click").variation.variation());
  EXPECT_EQ(turn, (std::vector<std::string>{"click_a", "b", "click_c", "click_a"}));
  EXPECT_FLOAT_EQ(rec().records()[1].voice.volume, 0.5f);  // the variation's own volume

  auto draw = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 12; ++i) out.push_back(SoundGroups::Play("Hit").variation.variation());
    return out;
  };
  SoundGroups::Seed(42);
  auto first = draw();
  SoundGroups::Seed(42);
  EXPECT_EQ(draw(), first);
  // Guards against a pick that repeats only because it returns the same variation each time.
  EXPECT_GT(std::set<std::string>(first.begin(), first.end()).size(), 1u);
  // Two draws of 12 plays, and no frame has run in between, so none of the 24 has ended.
  EXPECT_EQ(SoundGroups::PlayingCount("Hit"), 24);
  SoundGroups::Stop("Hit");
  EXPECT_FALSE(SoundGroups::IsPlaying("Hit"));
}

TEST_F(AudioTest, UnknownGroupsAndClipsPlayNothing) {
  engine::LogCapture log;
  EXPECT_FALSE(SoundGroups::Play("Nope").played);
  EXPECT_FALSE(SoundGroups::Play("Broken").played);
  EXPECT_TRUE(log.Contains("<SoundGroups.Play> Unknown sound group \"Nope\"."));
  EXPECT_TRUE(log.Contains("Group \"Broken\" names unknown clip \"missing_clip\"."));
  EXPECT_TRUE(rec().records().empty());
  // A handle that was never given a voice can be asked and simply says no.
  EXPECT_FALSE(SoundHandle().IsPlaying());
}

TEST_F(AudioTest, FadesRunInRealTimeAndAFadeOutStops) {
  auto music = SoundGroups::Play("Lobby").variation;
  ASSERT_TRUE(music.IsPlaying());
  EXPECT_FLOAT_EQ(Audio::Info(music.voice())->volume, 0.8f);  // the group's volume
  rt().clock().SetTimeScale(0);
  music.FadeOut(1);
  // The same group plays twice at once, and each voice fades on its own. After 0.25 s the first is
  // at 0.8 * 0.75 = 0.6 and the second, halfway through its fade, at 0.8 * 0.5 = 0.4.
  auto battle = SoundGroups::Play("Lobby", 1, 1, 0, 0.5f);  // fades in over 0.5 s
  Seconds(0.25);
  EXPECT_NEAR(Audio::Info(music.voice())->volume, 0.6f, 0.02);
  EXPECT_NEAR(Audio::Info(battle.variation.voice())->volume, 0.4f, 0.02);
  Seconds(0.8);
  EXPECT_FALSE(music.IsPlaying());
  EXPECT_TRUE(battle.variation.IsPlaying());
  EXPECT_NEAR(Audio::Info(battle.variation.voice())->volume, 0.8f, 1e-4);
  std::vector<AudioRecord::Kind> kinds = Kinds();
  // The fade-out has a record of its own, while the fade-in belongs to the Start of the second
  // voice. The Stop comes from the first voice reaching silence.
  EXPECT_EQ(kinds, (std::vector<AudioRecord::Kind>{AudioRecord::Kind::Start, AudioRecord::Kind::Fade,
                                                   AudioRecord::Kind::Start, AudioRecord::Kind::Stop}));
  // Reaches voices that are already playing, without waiting for a frame: 0.5 takes the place of
  // the group's 0.8.
  SoundGroups::SetGroupVolume("Lobby", 0.5f);
  EXPECT_NEAR(Audio::Info(battle.variation.voice())->volume, 0.5f, 1e-4);
}

TEST_F(AudioTest, PositionalPlaysAreRecordedWhere) {
  auto* go = engine::GameObject::Create("Hero");
  go->transform()->SetPosition({1, 2, 3});
  auto play = SoundGroups::PlayAt("Lobby", *go->transform());
  ASSERT_TRUE(play.played);
  const auto& r = rec().records().back();
  EXPECT_TRUE(r.voice.positional);
  EXPECT_EQ(r.voice.position, engine::Vector3(1, 2, 3));
  // Lobby is a looping group, but playing at a point overrides that.
  EXPECT_FALSE(r.voice.loop) << "a sound at a point plays once";
}

// The last document has a valid clip ahead of a faulty group. It must fail as a whole, so the clip
// is not registered either.
TEST_F(AudioTest, MalformedSoundDocumentsAddNothing) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {"[1]", "not a JSON object"},
      {R"({"group": []})", "unknown key \"group\""},
      {R"({"clips": [{"name": "x", "length": 0}]})", "clips[0].length"},
      {R"({"groups": [{"name": "G", "variations": []}]})", "groups[0].variations"},
      {R"({"groups": [{"name": "G", "pick": "shuffle", "variations": [{"clip": "a"}]}]})", "groups[0].pick"},
      {R"({"groups": [{"name": "G", "variations": [{"clip": "a", "gain": 2}]}]})",
       "groups[0].variations[0]: unknown key \"gain\""},
      {R"({"clips": [{"name": "new_clip", "length": 1}], "groups": [{"variations": [{"clip": "a"}]}]})",
       "groups[0]: missing \"name\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(SoundGroups::Load(c.json, error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error;
  }
  EXPECT_FALSE(engine::AudioClips::Find("new_clip")) << "a failed document registers no clips";
}

TEST_F(AudioTest, ClipsComeFromTheLoaderWhenNotRegistered) {
  engine::LogCapture log;
  int asked = 0;
  engine::AudioClips::SetLoader([&](std::string_view name) -> std::shared_ptr<const engine::AudioClip> {
    ++asked;
    if (name != "voice_01") return nullptr;
    return std::make_shared<engine::AudioClip>(engine::AudioClip{"voice_01", 2});
  });
  auto* src = Source("voice_01", false, "Npc");
  EXPECT_TRUE(src->isPlaying());
  EXPECT_TRUE(engine::AudioClips::Find("voice_01"));
  // Setting the source's clip asked the loader once, and the Find above was answered from the
  // registry.
  EXPECT_EQ(asked, 1);  // kept once loaded
  // An unknown name clears the clip that was set before, rather than keeping it.
  src->SetClipName("nothing");
  EXPECT_FALSE(src->clip);
  EXPECT_TRUE(log.Contains("<AudioSource.clip> Unknown audio clip \"nothing\"."));
  // The loader refers to the local counter, so it is removed before the test returns.
  engine::AudioClips::SetLoader(nullptr);
}

// Holds its sibling source back when it wakes, then plays it later itself.
class DelayPlayer : public engine::Component {
  ENGINE_COMPONENT(DelayPlayer)
 protected:
  // Comes in time because a source with playOnAwake begins at its first update, after the
  // components of the object have woken. Without a sibling source it does nothing.
  void Awake() override {
    if (auto* s = GetComponent<AudioSource>()) s->playOnAwake = false;
  }
};

TEST_F(AudioTest, ASiblingThatWakesAfterTheSourceCanStillHoldItBack) {
  auto* go = engine::GameObject::Create("Cue");
  go->SetActive(false);
  // The source is added first and so wakes first, which is the harder order. The object is
  // inactive until both are present, so that they wake together.
  go->AddComponent<AudioSource>()->SetClipName("click_a");
  go->AddComponent<DelayPlayer>();
  go->SetActive(true);
  Frames(2);
  EXPECT_TRUE(rec().records().empty());
}

TEST_F(AudioTest, TemplateFieldsNameTheClip) {
  auto* go = engine::GameObject::Create("Click");
  go->SetActive(false);
  auto* src = go->AddComponent<AudioSource>();
  const auto* type = engine::TypeRegistry::Get().Of(*src);
  std::string error;
  // A clip field takes a reference with an asset name and a type, not a bare string, and reads
  // back in the same form.
  ASSERT_TRUE(type->FindField("clip")->SetJson(*src, engine::Json{{"asset", "click_c"}, {"type", "audio"}}, &error))
      << error;
  ASSERT_TRUE(type->FindField("volume")->SetJson(*src, 0.25, &error)) << error;
  go->SetActive(true);
  Frames(1);
  EXPECT_EQ(rec().StartedClips(), std::vector<std::string>{"click_c"});
  EXPECT_FLOAT_EQ(rec().records()[0].voice.volume, 0.25f);
  EXPECT_EQ(type->FindField("clip")->GetJson(*src), (engine::Json{{"asset", "click_c"}, {"type", "audio"}}));
  // Methods can be called by name through the type as well; an empty JSON value stands for no
  // arguments.
  ASSERT_TRUE(type->FindMethod("Stop")->Invoke(*src, engine::Json()));
  EXPECT_FALSE(src->isPlaying());
}

}  // namespace
