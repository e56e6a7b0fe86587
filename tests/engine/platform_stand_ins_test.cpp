// The analytics and rewarded-advert stand-ins: what they record and when they answer; the keys
// as per-frame input; the video player stand-in.
#include "engine/application.h"
#include "engine/clock.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/platform/video_player.h"
#include "engine/platform/adverts.h"
#include "engine/platform/analytics.h"
#include "engine/platform/main_thread.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace moxa::test {
namespace {

using engine::platform::LocalAnalytics;
using engine::platform::LocalRewardedAds;

// Adds nothing to the runtime fixture and only gives these tests a suite name of their own.
class StandInsTest : public RuntimeTest {};

TEST_F(StandInsTest, AnalyticsRecordsEveryCallAndLogsItInTheDataFolder) {
  for (bool available : {true, false}) {
    SCOPED_TRACE(available);
    LocalAnalytics analytics;
    analytics.SetDependenciesAvailable(available);
    // Empty until the callback runs, which keeps "not answered yet" apart from an answer of false.
    std::optional<bool> answer;
    analytics.CheckAndFixDependencies([&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer);  // in a later frame
    Frames(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, available);
  }
  // The file's whole text is compared below, so anything left from an earlier run has to go first.
  std::filesystem::remove(engine::Application::persistentDataPath() / LocalAnalytics::kLogFileName);
  LocalAnalytics analytics;
  analytics.SetUserId("abc");
  analytics.LogEvent(LocalAnalytics::kEventLogin);
  EXPECT_EQ(analytics.Calls(), (std::vector<std::string>{"SetUserId abc", "LogEvent login"}));
  // analytics is still alive at this point, so both lines must have reached the file by the time
  // its calls returned.
  std::ifstream in(engine::Application::persistentDataPath() / LocalAnalytics::kLogFileName);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "SetUserId abc\nLogEvent login\n");
}

TEST_F(StandInsTest, AnAdvertEndsAfterItsDurationInRealTime) {
  struct Case {
    bool initialised, available, completes;
    bool result;
    // True where the answer waits for the advert to end, false where Show is refused and the
    // answer comes within two frames.
    bool afterDuration;
  } cases[] = {
      {true, true, true, true, true},
      {true, true, false, false, true},
      {true, false, true, false, false},
      {false, true, true, false, false},
  };
  for (const auto& c : cases) {
    LocalRewardedAds ads;
    if (c.initialised) ads.Initialize();
    ads.SetAvailable(c.available);
    ads.SetCompletes(c.completes);
    ads.SetDuration(0.5f);
    // Both are needed: Initialize alone does not make an advert available, nor does SetAvailable.
    EXPECT_EQ(ads.IsAvailable(), c.initialised && c.available);
    engine::Time::SetTimeScale(0);  // adverts run while the game is paused
    std::optional<bool> ended;
    ads.Show([&](bool completed) { ended = completed; });
    Frames(2);
    // Two frames are far short of the 0.5 s duration, so only a refused advert can have answered
    // by now.
    EXPECT_EQ(ended.has_value(), !c.afterDuration);
    // Passes the 0.5 s mark although the time scale is 0, so the duration cannot be counted in
    // scaled time.
    rt().RunSeconds(0.6);
    ASSERT_TRUE(ended);
    EXPECT_EQ(*ended, c.result);
    // An advert broken off before completion still counts as shown; a refused one does not.
    EXPECT_EQ(ads.ShownCount(), c.afterDuration ? 1 : 0);
    // Puts normal speed back, so the pause does not carry over into the next round.
    engine::Time::SetTimeScale(1);
  }
}

TEST_F(StandInsTest, AKeyGoesDownOnceInTheFrameAfterItsPressAndIsHeldUntilItsRelease) {
  using engine::Input, engine::KeyCode;
  Input::ReportKeyDown(KeyCode::Escape);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));  // between frames: the next frame's
  Frames(1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Return));
  // Escape has not been released, so this second report must leave GetKeyDown false while GetKey
  // stays true.
  Input::ReportKeyDown(KeyCode::Escape);  // a held key repeats no press
  Frames(1);
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
  EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
  Input::ReportKeyUp(KeyCode::Escape);
  Frames(1);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
  EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
  // Like the press, the release is visible for one frame only.
  Frames(1);
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::Escape));
}

TEST_F(StandInsTest, AVideoPlayerRecordsPlayAndStop) {
  auto* obj = engine::GameObject::Create("Video");
  auto* video = obj->AddComponent<engine::VideoPlayer>();
  EXPECT_FALSE(video->isPlaying());
  video->Play();
  EXPECT_TRUE(video->isPlaying());
  video->Stop();
  // Stopping a player that is already stopped is harmless but still recorded, hence the stop count
  // of 2 below.
  video->Stop();
  EXPECT_FALSE(video->isPlaying());
  EXPECT_EQ(video->playCount(), 1);
  EXPECT_EQ(video->stopCount(), 2);
}

}  // namespace
}  // namespace moxa::test
