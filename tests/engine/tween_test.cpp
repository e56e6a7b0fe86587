/*
 * Checks the ease curves and the tween engine. The curve tests call Evaluate and ParseEase without
 * a runtime. The rest create tweens or sequences through Tweens, advance frames of 1/60 s, and
 * compare values and callback counts with those expected at that time. Most of them drive plain
 * floats with a linear ease, so progress is simply elapsed time over duration. They cover delays,
 * loops, time scale, sequences, killing and completing, and what happens when a target is
 * destroyed or a callback throws.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::Ease;
using engine::LoopType;
using engine::Tweens;

TEST(EaseTest, CurvesAtKnownPoints) {
  struct Case {
    Ease ease;
    float t;
    float expected;
  };
  // In and Out curves mirror each other: InBounce at 0.5 is 1 - 0.765625 = 0.234375. An InOut
  // curve is the In curve squeezed into the first half, so InOutBounce at 0.25 is half of that,
  // 0.1171875. Back and Elastic leave the range 0 to 1 on purpose.
  const Case cases[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},
      {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},
      {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InOutQuad, 0.75f, 0.875f},
      {Ease::InCubic, 0.5f, 0.125f},
      {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},
      {Ease::InQuart, 0.5f, 0.0625f},
      {Ease::OutQuart, 0.5f, 0.9375f},
      {Ease::InOutQuart, 0.25f, 0.03125f},
      {Ease::InQuint, 0.5f, 0.03125f},
      {Ease::OutQuint, 0.5f, 0.96875f},
      {Ease::InOutQuint, 0.25f, 0.015625f},
      {Ease::InExpo, 0.5f, 0.03125f},
      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InOutExpo, 0.25f, 0.015625f},
      {Ease::InCirc, 0.5f, 0.1339746f},
      {Ease::OutCirc, 0.5f, 0.8660254f},
      {Ease::InOutCirc, 0.25f, 0.0669873f},
      {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},
      {Ease::InElastic, 0.9f, -0.25f},
      {Ease::OutElastic, 0.1f, 1.25f},
      {Ease::InBounce, 0.5f, 0.234375f},
      {Ease::OutBounce, 0.5f, 0.765625f},
      {Ease::OutBounce, 0.2f, 0.3025f},
      {Ease::InOutBounce, 0.25f, 0.1171875f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(engine::Evaluate(c.ease, c.t), c.expected, 1e-5f) << engine::EaseName(c.ease) << " at " << c.t;
}

TEST(EaseTest, EveryCurveRunsFromZeroToOneAndParsesByName) {
  // Walks the enum by number, so it relies on the values having no gaps and on InOutBounce being
  // the last. A curve added after it would not be tested.
  for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
    auto e = static_cast<Ease>(i);
    std::string name(engine::EaseName(e));
    // Exact, not near. The usual InExpo formula gives 2^-10 at 0, so the ends have to be treated
    // apart for a tween to start and land on its true values.
    EXPECT_EQ(engine::Evaluate(e, 0), 0.0f) << name;
    EXPECT_EQ(engine::Evaluate(e, 1), 1.0f) << name;
    EXPECT_EQ(engine::Evaluate(e, -1), 0.0f) << name << " clamps below 0";
    // Both halves of an InOut curve meet at the midpoint.
    if (name.rfind("InOut", 0) == 0) {
      EXPECT_NEAR(engine::Evaluate(e, 0.5f), 0.5f, 1e-5f) << name;
    }
    // Must hold before the result is dereferenced on the next line.
    ASSERT_TRUE(engine::ParseEase(name)) << name;
    EXPECT_EQ(*engine::ParseEase(name), e);
  }
  // Names are matched without regard to case.
  EXPECT_EQ(engine::ParseEase("outback"), Ease::OutBack);
  EXPECT_EQ(engine::ParseEase("INOUTSINE"), Ease::InOutSine);
  EXPECT_FALSE(engine::ParseEase("Wobble"));
  EXPECT_FALSE(engine::ParseEase(""));
}

class TweenTest : public moxa::test::RuntimeTest {
 protected:
  // Frames of 1/60 s.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
  // Holds v by reference and has no target that could end the tween, so v must outlive every frame
  // run while the tween is active. The handle may be dropped, and the tween still runs.
  engine::Tween FloatTween(float& v, float end, float duration) {
    return Tweens::To(
               nullptr, [&v] { return v; }, [&v](const float& x) { v = x; }, end, duration)
        .SetEase(Ease::Linear);
  }
};

TEST_F(TweenTest, RunsOverItsDurationThenCompletesOnceAndIsKilled) {
  float v = 0;
  int completes = 0, kills = 0, updates = 0;
  auto t = FloatTween(v, 10, 1).OnComplete([&] { ++completes; }).OnKill([&] { ++kills; }).OnUpdate([&] { ++updates; });
  EXPECT_EQ(v, 0);  // nothing moves before the first frame
  Seconds(0.5);
  EXPECT_NEAR(v, 5, 0.01);
  EXPECT_TRUE(t.IsPlaying());
  Seconds(0.5);
  EXPECT_EQ(v, 10);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(kills, 1);
  EXPECT_FALSE(t.IsActive());
  // Remembers the count at the end, to show that a finished tween gets no further updates.
  int seen = updates;
  Seconds(1);
  EXPECT_EQ(updates, seen);
  EXPECT_EQ(completes, 1);
  t.Restart();  // a killed tween stays dead
  Seconds(1);
  EXPECT_EQ(v, 10);
}

TEST_F(TweenTest, DelayHoldsTheStartAndTheStartValueIsReadWhenTheDelayEnds) {
  float v = 0;
  int starts = 0;
  FloatTween(v, 10, 1).SetDelay(0.5f).OnStart([&] { ++starts; });
  Seconds(0.25);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(starts, 0);
  // From 6, half of the way to 10 is 8. A start value read at creation would give 5.
  v = 6;  // changed while the tween waits: it starts from here
  Seconds(0.25);
  Seconds(0.5);
  EXPECT_NEAR(v, 8, 0.01);
  EXPECT_EQ(starts, 1);
  Seconds(0.5);
  EXPECT_EQ(v, 10);
}

TEST_F(TweenTest, RelativeEndIsAnOffsetFromTheStart) {
  auto* go = engine::GameObject::Create("Label");
  go->transform()->localPosition = {1, 2, 3};
  // The offset is added to the start: y goes from 2 to 2.5, while x gets 0 and stays at 1.
  Tweens::LocalMove(go->transform(), {0, 0.5f, 0}, 0.5f).SetRelative().SetEase(Ease::Linear);
  Seconds(0.5);
  EXPECT_NEAR(go->transform()->localPosition.y, 2.5f, 1e-5);
  EXPECT_NEAR(go->transform()->localPosition.x, 1.0f, 1e-5);
}

TEST_F(TweenTest, LoopKinds) {
  struct Case {
    LoopType type;
    int loops;
    double at;
    float expected;
  };
  // At 1.25 s the second run is a quarter done: Restart is at 2.5, Yoyo comes back from 10 to 7.5,
  // and Incremental adds to the first run for 12.5. When finished, an even number of Yoyo loops
  // rests at the start value and an odd one at the end.
  const Case cases[] = {
      {LoopType::Restart, 2, 1.25, 2.5f}, {LoopType::Yoyo, 2, 1.25, 7.5f}, {LoopType::Incremental, 2, 1.25, 12.5f},
      {LoopType::Restart, 2, 3, 10},      {LoopType::Yoyo, 2, 3, 0},       {LoopType::Yoyo, 3, 5, 10},
      {LoopType::Incremental, 3, 5, 30},  {LoopType::Restart, -1, 7.5, 5}, {LoopType::Yoyo, -1, 7.5, 5},
      {LoopType::Yoyo, -1, 8.25, 2.5f},
  };
  for (const Case& c : cases) {
    // Endless tweens from an earlier case refer to a v that has gone out of scope, so they must
    // not be stepped again.
    engine::Runtime::Reset();
    float v = 0;
    int steps = 0, completes = 0;
    auto t = FloatTween(v, 10, 1).SetLoops(c.loops, c.type).OnStepComplete([&] { ++steps; }).OnComplete([&] {
      ++completes;
    });
    Seconds(c.at);
    std::string label = "type " + std::to_string(static_cast<int>(c.type)) + " loops " + std::to_string(c.loops) +
                        " at " + std::to_string(c.at);
    EXPECT_NEAR(v, c.expected, 0.02) << label;
    // One loop lasts 1 s, so whole seconds count finished loops, capped by the loop count: 3 loops
    // at 5 s give 3 steps, and endless ones at 7.5 s give 7.
    int finished = c.loops < 0 ? static_cast<int>(c.at) : std::min(c.loops, static_cast<int>(c.at));
    EXPECT_EQ(steps, finished) << label;
    EXPECT_EQ(completes, c.loops > 0 && c.at >= c.loops ? 1 : 0) << label;
    EXPECT_EQ(t.IsActive(), c.loops < 0 || c.at < c.loops) << label;
  }
}

TEST_F(TweenTest, TimeScaleZeroHoldsScaledTweensOnly) {
  float scaled = 0, real = 0;
  int delayedReal = 0, delayedScaled = 0;
  FloatTween(scaled, 1, 1);
  FloatTween(real, 1, 1).SetIgnoreTimeScale();
  Tweens::DelayedCall(nullptr, 0.5f, [&] { ++delayedReal; });  // real time unless told otherwise
  Tweens::DelayedCall(
      nullptr, 0.5f, [&] { ++delayedScaled; }, false);
  // Set after the tweens are created, so the scale has to be applied as frames run, not fixed at
  // creation.
  rt().clock().SetTimeScale(0);
  Seconds(1);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(delayedReal, 1);
  EXPECT_EQ(delayedScaled, 0);
  rt().clock().SetTimeScale(2);
  // At double speed 0.25 s counts as 0.5 s, which brings the scaled tween to its half and the
  // scaled delayed call to its moment.
  Seconds(0.25);
  EXPECT_NEAR(scaled, 0.5f, 0.01);
  EXPECT_EQ(delayedScaled, 1);
}

// The tween reaches alpha through the lambdas it is given, so this type is never registered.
class Holder : public engine::Component {
  ENGINE_COMPONENT(Holder)
 public:
  float alpha = 1;
};

TEST_F(TweenTest, KilledWithItsTargetAndNeverTouchesItAfterwards) {
  auto* go = engine::GameObject::Create("Dummy");
  auto* h = go->AddComponent<Holder>();
  int kills = 0, completes = 0;
  // The setter writes through a raw pointer: a step after the destroy would be a use after free.
  auto t = Tweens::To(
               h, [h] { return h->alpha; }, [h](const float& a) { h->alpha = a; }, 0.0f, 1)
               .OnKill([&] { ++kills; })
               .OnComplete([&] { ++completes; });
  // Tied to the object itself, while the tween above is tied to its component. Both must end when
  // the object does.
  auto seq = Tweens::NewSequence(go);
  seq.Append(Tweens::Scale(go->transform(), 2.0f, 0.5f)).AppendInterval(0.5f).SetLoops(-1);
  Seconds(0.25);
  EXPECT_LT(h->alpha, 1.0f);
  engine::Destroy(go);
  // The frames after the destroy are the real check, since a tween still alive would call its
  // setter here.
  Seconds(1);
  EXPECT_FALSE(t.IsActive());
  EXPECT_FALSE(seq.IsActive());
  // Destruction kills the tween without completing it, so OnKill runs once and OnComplete does not
  // run.
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(completes, 0);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, SequenceAppendJoinInsertIntervalsAndCallbacks) {
  auto* go = engine::GameObject::Create("Label");
  auto* tr = go->transform();
  std::vector<std::string> calls;
  auto seq = Tweens::NewSequence(go);
  // Join starts together with the scale before it, and InsertCallback takes a time from the start
  // of the sequence, so neither adds length: 1 + 1 + 0.5 makes 2.5 s.
  seq.Append(Tweens::Scale(tr, 2.0f, 1).SetEase(Ease::Linear))
      .Join(Tweens::LocalMove(tr, {4, 0, 0}, 0.5f).SetEase(Ease::Linear))
      .Append(Tweens::Scale(tr, 1.0f, 1).SetEase(Ease::Linear))  // starts from 2, read when it starts
      .AppendInterval(0.5f)
      .AppendCallback([&] { calls.push_back("end"); })
      .InsertCallback(0.25f, [&] { calls.push_back("quarter"); })
      .OnComplete([&] { calls.push_back("complete"); });
  EXPECT_FLOAT_EQ(seq.Duration(), 2.5f);

  Seconds(0.25);
  EXPECT_EQ(calls, std::vector<std::string>{"quarter"});
  EXPECT_NEAR(tr->localScale.x, 1.25f, 0.01);
  EXPECT_NEAR(tr->localPosition.x, 2.0f, 0.02);
  Seconds(0.75);
  EXPECT_NEAR(tr->localScale.x, 2.0f, 0.01);
  EXPECT_NEAR(tr->localPosition.x, 4.0f, 1e-5);
  // Now at 1.5 s, half of the second scale from 2 to 1. Had its start been read when the sequence
  // was built, the scale would not have passed through 1.5.
  Seconds(0.5);
  EXPECT_NEAR(tr->localScale.x, 1.5f, 0.01);
  Seconds(0.5);
  EXPECT_NEAR(tr->localScale.x, 1.0f, 1e-5);
  EXPECT_EQ(calls.size(), 1u);  // the interval still runs
  // The callback at the end of the interval and the completion fall in the same frame, and the
  // callback comes first.
  Seconds(0.5);
  EXPECT_EQ(calls, (std::vector<std::string>{"quarter", "end", "complete"}));
  EXPECT_FALSE(seq.IsActive());
}

TEST_F(TweenTest, LoopingSequencesRestartOrRunBackwards) {
  struct Case {
    LoopType type;
    double at;
    float expected;
  };
  // Alpha to 0 over 0.5 s, then back to 1 over 0.5 s, then held 0.5 s at 1 (a 1.5 s loop).
  const Case cases[] = {
      {LoopType::Restart, 1.75, 0.5f}, {LoopType::Restart, 0.25, 0.5f}, {LoopType::Yoyo, 1.75, 1.0f},
      {LoopType::Yoyo, 2.5, 0.0f},     {LoopType::Yoyo, 3.25, 0.5f},
  };
  for (const Case& c : cases) {
    engine::Runtime::Reset();
    float a = 1;
    int quarter = 0;
    auto seq = Tweens::NewSequence();
    seq.Append(FloatTween(a, 0, 0.5f)).Append(FloatTween(a, 1, 0.5f)).AppendInterval(0.5f);
    seq.InsertCallback(0.25f, [&] { ++quarter; }).SetLoops(-1, c.type);
    Seconds(c.at);
    EXPECT_NEAR(a, c.expected, 0.02) << "type " << static_cast<int>(c.type) << " at " << c.at;
    // The callback sits at 0.25 s, so by 1.75 s it has fired in both loops. The count is not
    // checked for Yoyo.
    if (c.type == LoopType::Restart) {
      EXPECT_EQ(quarter, c.at > 1.5 ? 2 : 1) << "callbacks fire again each loop";
    }
  }
}

TEST_F(TweenTest, SequenceRefusesTweensThatAlreadyRun) {
  engine::LogCapture log;
  float a = 0, b = 0;
  auto running = FloatTween(a, 1, 1);
  // Some frames must pass first, since only a tween that has begun to run is refused.
  Seconds(0.1);
  auto seq = Tweens::NewSequence();
  seq.Append(running).Append(FloatTween(b, 1, 1));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Sequence.Add>"));
  // Only the second tween was taken in, so the refused one adds no length.
  EXPECT_FLOAT_EQ(seq.Duration(), 1.0f);
  Seconds(1);
  EXPECT_EQ(a, 1);  // still stepped on its own
  EXPECT_EQ(b, 1);
}

TEST_F(TweenTest, KillAndCompleteByTargetAndId) {
  auto* go = engine::GameObject::Create("Tile");
  auto* other = engine::GameObject::Create("Other");
  float countdown = 10, x = 0;
  int completes = 0;
  // The id is set as a number and later looked up as the text "999", so both forms must name the
  // same tween.
  Tweens::Value(nullptr, 10, 0, 10, [&](float v) { countdown = v; }).SetId(999).SetEase(Ease::Linear).OnComplete([&] {
    ++completes;
  });
  auto wobble = Tweens::LocalRotate(go->transform(), {0, 0, 5}, 0.5f).SetLoops(-1, LoopType::Yoyo);
  auto move = Tweens::LocalMove(other->transform(), {1, 0, 0}, 1);
  FloatTween(x, 1, 1);
  Seconds(0.5);

  EXPECT_TRUE(Tweens::IsTweening(go));
  EXPECT_EQ(Tweens::Kill(go), 1);  // the object stands for its transform's tweens
  EXPECT_FALSE(wobble.IsActive());
  EXPECT_TRUE(move.IsActive());

  // Complete jumps to the end value and runs OnComplete, even with most of the 10 s left.
  EXPECT_EQ(Tweens::Complete("999"), 1);
  EXPECT_EQ(countdown, 0);
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(Tweens::Kill("999"), 0);  // completed and gone

  // Two tweens remain, the move and the plain float. Passing true completes them before they are
  // killed, so both land on their end values.
  EXPECT_EQ(Tweens::KillAll(true), 2);
  EXPECT_EQ(other->transform()->localPosition.x, 1.0f);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, CompleteTakesTheStartValueFirstAndSkipsTheDelay) {
  float v = 3;
  int completes = 0;
  auto t = FloatTween(v, 9, 1).SetDelay(5).OnComplete([&] { ++completes; });
  // No frame has run and the 5 s delay is still ahead, yet the tween goes straight to 9.
  t.Complete();
  EXPECT_EQ(v, 9);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t.IsActive());
  auto forever = FloatTween(v, 0, 1).SetLoops(-1);
  forever.Complete();  // no end to go to
  EXPECT_TRUE(forever.IsActive());
}

TEST_F(TweenTest, RestartReplaysFromTheStartWithItsDelay) {
  float v = 0;
  // Without SetAutoKill(false) the tween would be killed on completion, and Restart does nothing
  // to a killed tween.
  auto t = FloatTween(v, 1, 0.5f).SetDelay(0.5f).SetAutoKill(false);
  Seconds(1);
  EXPECT_EQ(v, 1);
  EXPECT_TRUE(t.IsActive());
  EXPECT_TRUE(t.IsComplete());
  t.Restart();
  // Restart puts the start value back at once, without waiting for a frame.
  EXPECT_EQ(v, 0);
  Seconds(0.5);
  EXPECT_NEAR(v, 0, 1e-4);
  Seconds(0.25);
  EXPECT_NEAR(v, 0.5f, 0.02);
  // Passing false skips the delay, so 0.25 s is already half of the 0.5 s run.
  t.Restart(false);
  Seconds(0.25);
  EXPECT_NEAR(v, 0.5f, 0.02);
}

TEST_F(TweenTest, RotationTakesTheShortWayUnlessToldOtherwise) {
  struct Case {
    engine::RotateMode mode;
    float end;
    double at;
    float expectedZ;
  };
  // Fast goes from 0 to 350 by turning back 10 degrees, so its half is -5, read as 355.
  // FastBeyond360 keeps the full angle: 720 degrees in 1 s is 120 after a sixth of a second, and
  // 350 is 175 at the half.
  const Case cases[] = {
      {engine::RotateMode::Fast, 350, 0.5, 355},
      {engine::RotateMode::Fast, 350, 1, 350},
      {engine::RotateMode::FastBeyond360, 720, 1.0 / 6, 120},
      {engine::RotateMode::FastBeyond360, 350, 0.5, 175},
  };
  for (const Case& c : cases) {
    engine::Runtime::Reset();
    auto* go = engine::GameObject::Create("Pointer");
    Tweens::LocalRotate(go->transform(), {0, 0, c.end}, 1, c.mode).SetEase(Ease::Linear);
    Seconds(c.at);
    EXPECT_NEAR(go->transform()->localEulerAngles().z, c.expectedZ, 0.1) << c.end << " at " << c.at;
  }
}

TEST_F(TweenTest, ColoursAndAlpha) {
  engine::Color c{1, 0, 0, 1};
  auto get = [&c] { return c; };
  auto set = [&c](const engine::Color& v) { c = v; };
  Tweens::To(nullptr, get, set, engine::Color{0, 0, 1, 1}, 1).SetEase(Ease::Linear);
  Seconds(0.5);
  EXPECT_NEAR(c.r, 0.5f, 0.01);
  EXPECT_NEAR(c.b, 0.5f, 0.01);
  // Finishes the first tween before the next one starts, as both write the same colour.
  Seconds(0.5);
  Tweens::ToAlpha(nullptr, get, set, 0, 1).SetEase(Ease::Linear);
  Seconds(0.5);
  EXPECT_NEAR(c.a, 0.5f, 0.01);
  EXPECT_EQ(c.b, 1);  // only the alpha moves
}

TEST_F(TweenTest, AThrowingCallbackKillsOnlyItsTween) {
  engine::LogCapture log;
  float a = 0, b = 0;
  // The id is set so that the log line can be recognised: the error message begins with it.
  auto bad = FloatTween(a, 1, 1).SetId("bad").OnUpdate([] { throw std::runtime_error("gone"); });
  auto good = FloatTween(b, 1, 1);
  // Frames must go on after the exception, as the good tween is stepped by the same runtime and
  // has to reach its end.
  Seconds(0.5);
  EXPECT_FALSE(bad.IsActive());
  EXPECT_TRUE(good.IsActive());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "bad failed: gone"));
  Seconds(0.5);
  EXPECT_EQ(b, 1);
}

TEST_F(TweenTest, TweensCreatedByCallbacksRunFromTheNextFrame) {
  float a = 0, b = 0;
  // The second tween is created while the engine is stepping the first, so adding to the running
  // tweens must not upset that step.
  FloatTween(a, 1, 0.5f).OnComplete([&] { FloatTween(b, 1, 0.5f); });
  Seconds(0.5);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  Seconds(0.25);
  // One frame is 1/30 of this 0.5 s tween, about 0.033, so the tolerance of 0.04 allows for a
  // start one frame later.
  EXPECT_NEAR(b, 0.5f, 0.04);
}

}  // namespace
