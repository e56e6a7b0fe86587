// Global's state and boot steps: start values, the resolution and language steps, the sign-in
// preferences, the clock and the clipboard, and the image cache against a loopback server.
#include "engine/application.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/platform/clipboard.h"
#include "engine/preferences.h"
#include "engine/texture.h"
#include "gamedata/context.h"
#include "gamedata/global.h"
#include "tests/gamedata/gamedata_fixture.h"
#include "tests/support/await.h"
#include "tests/support/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace moxa::test {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using P = WebAPI::SignInProvider;

// Screen size, full-screen flag and system language belong to the engine's Application and not to
// the game context, so TearDown puts them back by hand for the tests that follow.
class GlobalTest : public GameDataTest {
 protected:
  void TearDown() override {
    engine::Application::SetResolution(1080, 1920, true);
    engine::Application::SetSystemLanguage("English");
    GameDataTest::TearDown();
  }
};

// Changes several fields away from their start values, so that a Reset without effect would fail,
// then reads the start values of these and further fields.
TEST_F(GlobalTest, StartValuesComeBackWithReset) {
  auto& s = Global::State();
  s.Lang = "EN";
  s.LastMyRank = 12;
  s.RedDotList.push_back(RedDot::Mission);
  s.isLandingLoaded = true;
  s.ShowNotice = false;
  GameContext::Reset();
  // State is fetched again after Reset; s refers to the state from before it and is not read any
  // more.
  const auto& fresh = Global::State();
  EXPECT_EQ(fresh.Lang, "TW");
  EXPECT_EQ(fresh.LastMyRank, -1);
  EXPECT_TRUE(fresh.RedDotList.empty());
  EXPECT_FALSE(fresh.isLandingLoaded);
  EXPECT_TRUE(fresh.ShowNotice);
  EXPECT_EQ(fresh.LastSelectTeamNumber, 1);
  EXPECT_EQ(fresh.TimeScale, 1);
  EXPECT_EQ(fresh.CurrentGameMode, GameMode::Normal);
  EXPECT_EQ(fresh.CurrentSignInProvider, P::None);
  EXPECT_TRUE(fresh.LastOpponentTeamJson.is_object() && fresh.LastOpponentTeamJson.empty());
  // An unset time is the first moment of year 1, not the Unix epoch.
  EXPECT_EQ(gamedata::FormatDateTime(fresh.nextCycleTime), "0001-01-01 00:00:00");
  EXPECT_EQ(fresh._suffix.size(), 27u);
}

TEST_F(GlobalTest, ComponentStartKeepsTheNoticeFlag) {
  // Instance is set as soon as the component is added, while its start step waits for the first
  // frame.
  auto* g = engine::GameObject::Create("Global")->AddComponent<Global>();
  EXPECT_EQ(Global::State().Instance.Get(), g);
  // Written between adding the component and the first frame, so the return to Normal can be
  // traced to the start step. ShowNotice keeps its start value of true through that same step.
  Global::State().CurrentGameMode = GameMode::dungeon_dia;
  Frames(1);
  EXPECT_EQ(Global::State().CurrentGameMode, GameMode::Normal);
  EXPECT_TRUE(Global::State().ShowNotice);
}

// A width above 720 is lowered to 720 and the height follows in proportion: 3200 * 720 / 1440 =
// 1600, and 1920 * 720 / 1080 = 1280. A width of exactly 720 or below stays as it is and is not
// enlarged.
TEST_F(GlobalTest, ResolutionAndSleep) {
  struct Case {
    int w, h, wantW, wantH;
    bool lowered;
  };
  for (const Case& c : std::vector<Case>{{1440, 3200, 720, 1600, true},
                                         {1080, 1920, 720, 1280, true},
                                         {720, 1600, 720, 1600, false},
                                         {600, 800, 600, 800, false}}) {
    // Init marks the landing as loaded, so each round needs fresh state for the check before Init
    // to hold.
    GameContext::Reset();
    // Starts windowed: fullScreen then turns true just in the rounds where Init sets a new
    // resolution, and can be compared with the same flag as isSetResolution.
    engine::Application::SetResolution(c.w, c.h, false);
    // Set back each round, so that kNeverSleep afterwards comes from this round's Init, which sets
    // it whether or not the resolution was lowered.
    engine::Application::SetSleepTimeout(engine::Application::kSystemSetting);
    EXPECT_FALSE(Global::State().isLandingLoaded);
    Global::Init();
    EXPECT_TRUE(Global::State().isLandingLoaded);
    EXPECT_EQ(engine::Application::screenWidth(), c.wantW) << c.w;
    EXPECT_EQ(engine::Application::screenHeight(), c.wantH) << c.w;
    EXPECT_EQ(Global::State().isSetResolution, c.lowered) << c.w;
    EXPECT_EQ(engine::Application::fullScreen(), c.lowered) << c.w;
    EXPECT_EQ(engine::Application::sleepTimeout(), engine::Application::kNeverSleep) << c.w;
  }
}

TEST_F(GlobalTest, DeviceLanguage) {
  // Simplified and plain Chinese share TW with Traditional, and the other two languages give EN.
  // Lang also starts as TW, so the step from Chinese to Japanese shows that the value is really
  // written.
  for (auto [system, lang] : std::vector<std::pair<const char*, const char*>>{{"ChineseTraditional", "TW"},
                                                                              {"ChineseSimplified", "TW"},
                                                                              {"Chinese", "TW"},
                                                                              {"Japanese", "EN"},
                                                                              {"English", "EN"}}) {
    engine::Application::SetSystemLanguage(system);
    Global::InitDeviceLanguage();
    EXPECT_EQ(Global::State().Lang, lang) << system;
  }
}

// Saving a login has to reach two places, the running state and the stored preferences, and
// clearing it has to reach both as well.
TEST_F(GlobalTest, LoginPreferencesClockAndClipboard) {
  Global::SaveLoginInfo("g-4711", P::Google);
  EXPECT_EQ(Global::State().MyEmail, "g-4711");
  EXPECT_EQ(Global::State().CurrentSignInProvider, P::Google);
  EXPECT_EQ(engine::Preferences::GetString("MyEmail"), "g-4711");
  EXPECT_EQ(engine::Preferences::GetString("MyLoginApp"), "Google");
  // A second login replaces the first under the same keys.
  Global::SaveLoginInfo("a-1", P::Apple);
  EXPECT_EQ(engine::Preferences::GetString("MyLoginApp"), "Apple");
  Global::ClearLoginInfo();
  EXPECT_EQ(Global::State().MyEmail, "");
  EXPECT_EQ(Global::State().CurrentSignInProvider, P::None);
  // Clearing stores empty texts and does not delete the keys. The default "x" would come back for
  // a key that is gone, so reading "" proves the key is still there.
  EXPECT_TRUE(engine::Preferences::HasKey("MyEmail"));
  EXPECT_EQ(engine::Preferences::GetString("MyEmail", "x"), "");
  EXPECT_EQ(engine::Preferences::GetString("MyLoginApp", "x"), "");

  // An hour before midnight on a leap day: a shift to a zone ahead of UTC would show March 1.
  // Despite its name, GetTodayDate keeps the time of day.
  rt().clock().SetUtcSource(
      [] { return std::chrono::sys_days(std::chrono::year{2024} / 2 / 29) + std::chrono::hours(23); });
  EXPECT_EQ(gamedata::FormatDateTime(Global::GetTodayDate()), "2024-02-29 23:00:00");

  Global::CopyToClipboard("pid-123");
  EXPECT_EQ(engine::platform::Clipboard::Instance().GetText(), "pid-123");
}

// Serves images from a local server and counts the requests in hits_, while each test counts
// callbacks separately. Comparing the two tells an answer from the cache (callback, no hit) from a
// download (both) and from a failure (no callback).
class ImageCacheTest : public GlobalTest {
 protected:
  void SetUp() override {
    GlobalTest::SetUp();
    // Unequal sides would expose swapped width and height, and the one red pixel shows later that
    // the picture's content survived the cache.
    engine::Texture2D tex(3, 2);
    tex.SetPixel(0, 0, engine::Color(1, 0, 0, 1));
    png_ = tex.EncodeToPNG();
    // The handlers capture this and run on the server's threads, which is why hits_ is atomic;
    // png_ is filled before any request is made.
    server_.server().Get("/img/a.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content(png_, "image/png");
    });
    // Another address that ends in the same file name.
    server_.server().Get("/other/a.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content(png_, "image/png");
    });
    // Answers with success but no picture, so the failure has to come from decoding and not from
    // the status code.
    server_.server().Get("/img/text.png", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      res.set_content("not an image", "text/plain");
    });
  }
  // Fetches and waits a moment for the answer; the sprite handed over, or null.
  std::shared_ptr<engine::Sprite> Fetch(const std::string& path, int* calls) {
    std::shared_ptr<engine::Sprite> got;
    // The callback writes to got and calls by reference, so Fetch has to wait for the request
    // before it returns. Calls are counted apart from the sprite, because a callback with null
    // would otherwise look like no callback.
    Global::GetImageFromUrl(server_.Url(path), [&](std::shared_ptr<engine::Sprite> s) {
      ++*calls;
      got = std::move(s);
    });
    EXPECT_TRUE(DriveUntil([] { return engine::Http::Instance().ActiveCount() == 0; }));
    // The request being finished does not mean its answer was handed over; two more frames give
    // the callback its turn.
    rt().RunFrames(2);
    return got;
  }
  LoopbackServer server_;
  std::string png_;
  std::atomic<int> hits_{0};
};

TEST_F(ImageCacheTest, SecondRequestReadsTheCache) {
  int calls = 0;
  auto first = Fetch("/img/a.png", &calls);
  ASSERT_TRUE(first);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hits_, 1);
  EXPECT_EQ(first->texture()->width(), 3);
  EXPECT_EQ(first->texture()->height(), 2);
  EXPECT_EQ(first->pivot(), engine::Vector2(0, 0));
  EXPECT_TRUE(std::filesystem::exists(Global::ImageCachePath(server_.Url("/img/a.png"))));

  // A cached image still goes through the callback, so calls rises to 2 while the server stays at
  // one hit.
  auto again = Fetch("/img/a.png", &calls);
  ASSERT_TRUE(again);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(hits_, 1);
  EXPECT_EQ(again->texture()->GetPixel(0, 0), engine::Color(1, 0, 0, 1));

  // The same file name under another address is an image of its own.
  EXPECT_NE(Global::ImageCachePath(server_.Url("/other/a.png")), Global::ImageCachePath(server_.Url("/img/a.png")));
  // A cache keyed by file name alone would return the first image here and leave hits_ at 1.
  EXPECT_TRUE(Fetch("/other/a.png", &calls));
  EXPECT_EQ(hits_, 2);
}

// A missing address and an undecodable body each log an error and leave the callback uncalled, so
// a caller that waits for the callback gets no sign of the failure from it.
TEST_F(ImageCacheTest, FailuresCallNothingBack) {
  int calls = 0;
  LogCapture log;
  // No handler is registered for this path, so the server itself answers 404.
  EXPECT_FALSE(Fetch("/img/missing.png", &calls));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "404"));
  EXPECT_FALSE(Fetch("/img/text.png", &calls));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "only PNG"));
  EXPECT_EQ(calls, 0);
  // The bad body was received in full but did not become a cache file.
  EXPECT_FALSE(std::filesystem::exists(Global::ImageCachePath(server_.Url("/img/text.png"))));
}

}  // namespace
}  // namespace moxa::test
