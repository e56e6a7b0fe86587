/*
 * Runs particle systems through the fixture's frame loop and checks what they report after known
 * stretches of simulated time. A system starts playing as soon as its component is added, so the
 * tests change its fields afterwards, before the first frame, and the new values still count.
 * Expected counts follow from emission rate, bursts, duration and lifetime, with check times
 * chosen clear of the moments when something changes. Stop, Play and Pause are also tried on a
 * parent with a child system.
 */
#include "engine/game_object.h"
#include "engine/particles.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

namespace {

using engine::ParticleSystem;

class ParticlesTest : public moxa::test::RuntimeTest {
 protected:
  // Counts 60 frames to the second. Adding 0.5 rounds instead of truncating, so a product such as
  // 0.55 * 60 gives 33 frames even if it falls just under 33.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
  // A one-shot effect: `duration` seconds of emission, particles living `lifetime` seconds.
  static ParticleSystem* OneShot(engine::GameObject* go, float duration, float lifetime) {
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->loop = false;
    ps->duration = duration;
    ps->startLifetime = lifetime;
    return ps;
  }
};

TEST_F(ParticlesTest, OneShotLivesItsDurationPlusTheLastParticlesLifetime) {
  auto* ps = OneShot(engine::GameObject::Create("Hit"), 1, 0.5f);
  EXPECT_TRUE(ps->isPlaying());  // plays when enabled
  Seconds(0.5);
  EXPECT_TRUE(ps->isEmitting());
  EXPECT_NEAR(ps->particleCount(), 5, 1);  // 10 per second, each living 0.5 s
  EXPECT_NEAR(ps->time(), 0.5f, 0.02);
  // Now at 1.05 s, just past the duration of 1, while particles born near the end live on to about
  // 1.5 s.
  Seconds(0.55);
  EXPECT_FALSE(ps->isEmitting());
  EXPECT_TRUE(ps->isPlaying());  // until the last particles die
  EXPECT_TRUE(ps->IsAlive());
  Seconds(0.5);
  EXPECT_FALSE(ps->IsAlive());
  EXPECT_TRUE(ps->isStopped());
  EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(ParticlesTest, StopKindsAndLooping) {
  struct Case {
    engine::ParticleStopBehavior behavior;
    bool aliveRightAfter;
  };
  for (Case c : {Case{engine::ParticleStopBehavior::StopEmitting, true},
                 Case{engine::ParticleStopBehavior::StopEmittingAndClear, false}}) {
    engine::Runtime::Reset();
    auto* ps = engine::GameObject::Create("Aura")->AddComponent<ParticleSystem>();
    ps->duration = 1;
    ps->startLifetime = 0.5f;
    // loop keeps its default here, so 5 s covers five cycles of 1 s.
    Seconds(5);
    EXPECT_TRUE(ps->isEmitting()) << "a looping system never ends by itself";
    ps->Stop(true, c.behavior);
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_EQ(ps->IsAlive(), c.aliveRightAfter);
    // Longer than the 0.5 s lifetime, so whatever StopEmitting left alive has died in both cases.
    Seconds(0.55);
    EXPECT_FALSE(ps->IsAlive());
    ps->Play();
    EXPECT_TRUE(ps->isPlaying());
    Seconds(0.25);
    EXPECT_GT(ps->particleCount(), 0);
  }
}

TEST_F(ParticlesTest, StartDelayAndBursts) {
  auto* ps = OneShot(engine::GameObject::Create("Blast"), 1, 0.5f);
  ps->rateOverTime = 0;
  ps->startDelay = 0.5f;
  ps->bursts = {{0, 8}, {0.5f, 4}};
  // The system has been playing since AddComponent, before the delay and bursts were set. Clearing
  // it and playing again starts a fresh run that waits out the delay.
  ps->Stop(true, engine::ParticleStopBehavior::StopEmittingAndClear);
  ps->Play();
  Seconds(0.4);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_TRUE(ps->IsAlive());  // waiting out its delay counts as alive
  Seconds(0.2);
  EXPECT_EQ(ps->particleCount(), 8);
  // At 1.1 s. Burst times count from the end of the delay, so the 8 came at 0.5 s and died at 1.0
  // s, just as the 4 appeared.
  Seconds(0.5);
  EXPECT_EQ(ps->particleCount(), 4);
  Seconds(0.5);
  EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticlesTest, LoopingBurstRepeatsEachCycle) {
  auto* ps = engine::GameObject::Create("Pulse")->AddComponent<ParticleSystem>();
  ps->rateOverTime = 0;
  ps->duration = 0.5f;
  // Outlasts the test, so no particle dies and the bursts add up: 3 cycles of 3 make 9.
  ps->startLifetime = 10;
  ps->bursts = {{0, 3}};
  Seconds(1.2);  // cycles start at 0, 0.5, 1.0
  EXPECT_EQ(ps->particleCount(), 9);
}

TEST_F(ParticlesTest, ChildSystemsFollowTheParent) {
  auto* root = engine::GameObject::Create("Fx");
  auto* parent = OneShot(root, 1, 0.2f);
  auto* child = OneShot(engine::GameObject::Create("Sparks", root), 2.5f, 0.2f);
  Seconds(1.5);
  // Passing false asks about this system alone: its 1 s of emission and 0.2 s of lifetime were
  // over by 1.2 s.
  EXPECT_FALSE(parent->IsAlive(false));
  EXPECT_TRUE(parent->IsAlive());  // the child still emits
  parent->Stop(true, engine::ParticleStopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(child->IsAlive());
  parent->Play(false);
  EXPECT_FALSE(child->isPlaying());
  parent->Play();
  EXPECT_TRUE(child->isPlaying());
  parent->Pause();
  Seconds(1);
  EXPECT_TRUE(child->isPaused());
  EXPECT_NEAR(child->time(), 0, 1e-6);
}

TEST_F(ParticlesTest, TimeScaleUnscaledTimeAndSimulationSpeed) {
  struct Case {
    float timeScale;
    bool unscaled;
    float speed;
    bool alive;
  };
  // The effect lasts up to 0.5 + 0.3 = 0.8 s of its own time. After 0.7 s it is alive at speed 1
  // but over at speed 2, which makes 1.4 s. Time scale 0 holds it still unless it uses unscaled
  // time.
  for (Case c : {Case{1, false, 1, true}, Case{1, false, 2, false}, Case{0, false, 1, true}, Case{0, true, 2, false}}) {
    engine::Runtime::Reset();
    auto* ps = OneShot(engine::GameObject::Create("Fx"), 0.5f, 0.3f);
    ps->useUnscaledTime = c.unscaled;
    ps->simulationSpeed = c.speed;
    rt().clock().SetTimeScale(c.timeScale);
    Seconds(0.7);
    EXPECT_EQ(ps->IsAlive(), c.alive) << "scale " << c.timeScale << " unscaled " << c.unscaled << " speed " << c.speed;
  }
}

TEST_F(ParticlesTest, DisablingStopsAndClearsEnablingReplays) {
  auto* go = engine::GameObject::Create("Fx");
  auto* ps = OneShot(go, 1, 1);
  Seconds(0.5);
  go->SetActive(false);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
  go->SetActive(true);
  EXPECT_TRUE(ps->isPlaying());
  // Enabling starts the run over; it does not resume at 0.5 s.
  EXPECT_EQ(ps->time(), 0);
  ps->playOnAwake = false;
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_FALSE(ps->isPlaying());
  // Emit works on a system that is not playing, and its particles alone make the system alive.
  ps->Emit(3);
  EXPECT_EQ(ps->particleCount(), 3);
  EXPECT_TRUE(ps->IsAlive());
}

}  // namespace
