// Serial numbers, Unix time, time spans, version codes and singleton objects from templates.
#include "core/platform_utils.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "tests/support/lua_fixture.h"
#include "tests/support/memory_asset_source.h"
#include "tests/support/version_codes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace {

using moxa::Platform;
using moxa::TimeSpan;

// Checks the number and time helpers by plain calls first, then the parts of Platform that need a
// running engine. For those, PlatformRuntimeTest combines the Lua fixture with an asset source in
// memory, so a test can fix the clock, supply a prefab and step frames by hand. Serial numbers
// come from a counter that outlives a single test, so they are compared with the first one drawn
// and not with fixed values.
TEST(PlatformTest, SerialNumbersRunOnByOne) {
  std::int32_t first = Platform::SerialNumber();
  EXPECT_EQ(Platform::SerialNumber(), first + 1);
  EXPECT_EQ(Platform::SerialNumber(), first + 2);
}

TEST(PlatformTest, TimeSpansBetweenUnixTimes) {
  TimeSpan minute = Platform::GetTimeSpan(100, 160);
  EXPECT_EQ(minute.Ticks, 60 * Platform::SecondsToTicks);
  EXPECT_DOUBLE_EQ(minute.TotalMinutes(), 1.0);
  EXPECT_EQ(minute.Minutes(), 1);
  EXPECT_EQ(minute.Seconds(), 0);
  TimeSpan back = Platform::GetTimeSpan(160, 100);
  EXPECT_DOUBLE_EQ(back.TotalMinutes(), -1.0);
  // The parts of a negative span carry the sign of the whole.
  EXPECT_EQ(back.Minutes(), -1);
  // Each part is what the larger units leave over: 183845 seconds are 2 days, 3 hours, 4 minutes
  // and 5 seconds.
  TimeSpan mixed = Platform::GetTimeSpan(0, 2 * 86400 + 3 * 3600 + 4 * 60 + 5);
  EXPECT_EQ(mixed.Days(), 2);
  EXPECT_EQ(mixed.Hours(), 3);
  EXPECT_EQ(mixed.Minutes(), 4);
  EXPECT_EQ(mixed.Seconds(), 5);
  // Far-apart times clamp instead of overflowing.
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // The difference still fits, but multiplying it by 10000000 ticks per second does not.
  EXPECT_EQ(Platform::GetTimeSpan(0, kMax).Ticks, kMax);
  // Here the subtraction itself leaves the 64-bit range, before any scaling to ticks.
  EXPECT_EQ(Platform::GetTimeSpan(kMax, -kMax).Ticks, std::numeric_limits<std::int64_t>::min());
}

TEST(PlatformTest, VersionCodesCompareLikeVersions) {
  for (const auto& c : moxa::test::VersionCases())
    EXPECT_EQ(Platform::VersionStringToVersionCode(c.text), c.code) << '"' << c.text << '"';
  // Each part has three digits, as in 1002003 for 1.2.3, so this compares 1010000 with 1009099.
  // Compared as text, 1.9.99 would come out higher.
  EXPECT_GT(*Platform::VersionStringToVersionCode("1.10.0"), *Platform::VersionStringToVersionCode("1.9.99"));
}

class PlatformRuntimeTest : public moxa::test::LuaTest {
 protected:
  // Declared before installed_, which holds its address: members are destroyed in reverse order,
  // so the source outlives its installation.
  moxa::test::MemoryAssetSource archives_;
  moxa::test::ScopedAssetSource installed_{&archives_};
};

TEST_F(PlatformRuntimeTest, UnixTimeFollowsTheEngineClock) {
  rt().clock().SetUtcSource([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); });
  EXPECT_EQ(Platform::UnixTimeSeconds(), 1700000000);
  EXPECT_EQ(Eval("return CS.MOXA.Platform.UnixTimeSeconds"), "1700000000");
}

TEST_F(PlatformRuntimeTest, SingletonAssetIsMadeInALaterFrameAndSurvivesSceneLoads) {
  archives_.Put("base", "Service", "prefab", R"({"root": {"name": "Service"}})");
  engine::GameObject* got = nullptr;
  int calls = 0;
  Platform::InstantiateSingletonAsset("Service", [&](engine::GameObject* o) {
    got = o;
    ++calls;
  });
  bool missingCalled = false;
  // A marker that is not null and is not dereferenced, so the null seen below can come just from
  // the callback.
  engine::GameObject* missing = reinterpret_cast<engine::GameObject*>(1);
  Platform::InstantiateSingletonAsset("Nothing", [&](engine::GameObject* o) {
    missing = o;
    missingCalled = true;
  });
  // A second request for the same template, without a callback: it must not crash, nor raise the
  // count of the first one.
  Platform::InstantiateSingletonAsset("Service", nullptr);
  // No callback runs inside the call itself, so a caller cannot use the object on the next line.
  EXPECT_EQ(calls, 0);
  Frames(2);
  ASSERT_EQ(calls, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->name, "Service");
  EXPECT_EQ(got->parent(), nullptr);
  EXPECT_EQ(got->scene(), &rt().scenes().DontDestroyScene());
  EXPECT_TRUE(missingCalled);
  EXPECT_EQ(missing, nullptr);
}

TEST_F(PlatformRuntimeTest, ScriptsReachTheUtilities) {
  ExpectSnippets({
      {"return CS.MOXA.Platform.VersionStringToVersionCode('1.2.3')", "1002003"},
      {"return CS.MOXA.Platform.VersionStringToVersionCode('1..2')", "nil"},
      {"return CS.MOXA.Platform.GetTimeSpan(100, 160).TotalMinutes", "1"},
      {"return CS.MOXA.Platform.SecondsToTicks", "10000000"},
      {"local a = CS.MOXA.Platform.SerialNumber return CS.MOXA.Platform.SerialNumber - a", "1"},
  });
}

}  // namespace
