/*
 * Pins down when routines and timers run, counted in frames. A routine runs at once to its first
 * wait inside StartRoutine, then goes on from the frame loop; the tests record its progress as
 * strings in a vector and compare the vector after a given number of frames. Waits follow either
 * scaled or real time, so the time scale is varied to separate the two. Routines and timers bound
 * to a component end with it.
 */
#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SchedulingTest : public moxa::test::RuntimeTest {};

class Host : public engine::Component {
  ENGINE_COMPONENT(Host)
};

// `log` is held by reference across the waits, so the caller's vector must live until the routine
// ends or is stopped.
engine::Routine Waiter(std::vector<std::string>& log, float scaled, float real) {
  log.push_back("start");
  co_await engine::Seconds(scaled);
  log.push_back("scaled");
  co_await engine::RealSeconds(real);
  log.push_back("real");
}

// Frames of 1/60 s: 60 frames are one second of unscaled time.
TEST_F(SchedulingTest, ScaledWaitsFollowTimeScaleRealWaitsDoNot) {
  struct Case {
    float scale;
    int framesToScaled;  // upper bound of frames until the scaled wait ends (-1: never)
  };
  for (Case c : {Case{1.0f, 61}, Case{2.0f, 31}, Case{0.0f, -1}}) {
    // Each case starts from a fresh runtime, so the routine and time scale of the case before have
    // no effect.
    engine::Runtime::Reset();
    auto* host = engine::GameObject::Create("H")->AddComponent<Host>();
    rt().clock().SetTimeScale(c.scale);
    std::vector<std::string> log;
    engine::StartRoutine(host, Waiter(log, 1.0f, 0.5f));
    EXPECT_EQ(log, std::vector<std::string>{"start"});  // runs at once to its first wait
    if (c.framesToScaled < 0) {
      Frames(600);
      EXPECT_EQ(log.size(), 1u) << "scale 0 must freeze scaled waits";
      continue;
    }
    // One frame of slack over the exact count: 60 frames at scale 1, or 30 at scale 2, make one
    // scaled second.
    Frames(c.framesToScaled);
    ASSERT_EQ(log.size(), 2u) << "scale " << c.scale;
    // Still short of the real wait: even if the scaled one ended a frame early, 29 frames are
    // 0.483 s. The 5 frames after it bring the total past 0.5 s.
    Frames(28);
    EXPECT_EQ(log.size(), 2u);
    Frames(5);  // half a second of real time, whatever the scale
    EXPECT_EQ(log.size(), 3u) << "scale " << c.scale;
  }
}

TEST_F(SchedulingTest, RealWaitsRunWhilePaused) {
  auto* host = engine::GameObject::Create("H")->AddComponent<Host>();
  rt().clock().SetTimeScale(0);
  std::vector<std::string> log;
  engine::StartRoutine(host, Waiter(log, 0.0f, 0.5f));
  Frames(2);  // a zero scaled wait still yields one frame
  EXPECT_EQ(log.size(), 2u);
  Frames(31);
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(SchedulingTest, RoutinesStopWithTheirOwner) {
  auto* go = engine::GameObject::Create("H");
  auto* host = go->AddComponent<Host>();
  std::vector<std::string> log;
  auto id = engine::StartRoutine(host, Waiter(log, 0.1f, 0.1f));
  EXPECT_TRUE(engine::IsRoutineRunning(id));
  go->SetActive(false);
  Frames(60);
  EXPECT_FALSE(engine::IsRoutineRunning(id));
  EXPECT_EQ(log.size(), 1u);
  go->SetActive(true);
  Frames(60);
  // 60 active frames would have been enough for both 0.1 s waits had the routine resumed.
  EXPECT_EQ(log.size(), 1u);  // stopped for good, not paused

  auto id2 = engine::StartRoutine(host, Waiter(log, 0.1f, 0.1f));
  engine::Destroy(go);
  Frames(60);
  EXPECT_FALSE(engine::IsRoutineRunning(id2));
  // The second entry is the new routine's "start", logged inside StartRoutine before the owner was
  // destroyed.
  EXPECT_EQ(log.size(), 2u);
}

engine::Routine Child(std::vector<std::string>& log) {
  log.push_back("child");
  co_await engine::NextFrame();
  log.push_back("child done");
}
engine::Routine Parent(std::vector<std::string>& log, bool& flag) {
  // The child runs inline up to its own wait, and the parent goes on in the same frame in which
  // the child ends.
  co_await Child(log);
  log.push_back("parent");
  // The condition is tested again as frames pass, so `flag` has to be a reference to the caller's
  // variable.
  co_await engine::Until([&] { return flag; });
  log.push_back("flag");
}

TEST_F(SchedulingTest, NestedRoutinesAndConditions) {
  std::vector<std::string> log;
  bool flag = false;
  // With no owner the routine is not tied to any component's life.
  engine::StartRoutine(nullptr, Parent(log, flag));
  EXPECT_EQ(log, std::vector<std::string>{"child"});
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"child", "child done", "parent"}));
  Frames(5);
  EXPECT_EQ(log.size(), 3u);
  flag = true;
  Frames(1);
  EXPECT_EQ(log.back(), "flag");
}

TEST_F(SchedulingTest, DelayedCallsAndTimersUnderTimeScale) {
  auto* host = engine::GameObject::Create("H")->AddComponent<Host>();
  int scaled = 0, real = 0, repeats = 0;
  engine::Invoke(host, 1.0f, [&] { ++scaled; });
  engine::Invoke(
      host, 1.0f, [&] { ++real; }, true);
  // The first delay and the interval are both 0.5 s, so calls fall at 0.5 and 1.0 s of scaled
  // time.
  auto rep = engine::InvokeRepeating(host, 0.5f, 0.5f, [&] { ++repeats; });
  rt().clock().SetTimeScale(0);
  Frames(61);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(repeats, 0);
  rt().clock().SetTimeScale(2);
  // At scale 2 this is 31/30 s, past both repeats and the one-second call but short of a third
  // repeat at 1.5 s.
  Frames(31);  // one second of scaled time
  EXPECT_EQ(scaled, 1);
  EXPECT_EQ(repeats, 2);
  engine::CancelInvoke(rep);
  Frames(60);
  EXPECT_EQ(repeats, 2);
  // A timer whose owner goes never fires.
  int never = 0;
  engine::Invoke(host, 0.1f, [&] { ++never; });
  engine::Destroy(host->gameObject());
  Frames(30);
  EXPECT_EQ(never, 0);
}

TEST_F(SchedulingTest, DelayedDestroyAndThrowingRoutine) {
  auto* go = engine::GameObject::Create("Temp");
  engine::Ref<engine::GameObject> ref(go);
  engine::Destroy(go, 0.5f);
  // 29 frames are 0.483 s, just before the delay ends; two more reach 0.517 s.
  Frames(29);
  EXPECT_TRUE(ref);
  Frames(2);
  EXPECT_FALSE(ref);

  engine::LogCapture log;
  // The lambda captures nothing: a coroutine reaches captures through the closure object, which
  // would have to outlive it.
  auto thrower = []() -> engine::Routine {
    co_await engine::NextFrame();
    throw std::runtime_error("routine broke");
  };
  auto id = engine::StartRoutine(nullptr, thrower());
  Frames(2);
  EXPECT_FALSE(engine::IsRoutineRunning(id));
  EXPECT_TRUE(log.Contains("routine broke"));
}

}  // namespace
