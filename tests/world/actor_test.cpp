// MOXA.Actor with real scripts and a real animator: the tick, the deferred calculation, life
// states, animation and the script functions' errors.
#include "engine/animator.h"
#include "engine/animator_controller.h"
#include "engine/log.h"
#include "tests/world/world_fixture.h"
#include "world/actor.h"
#include "world/actor_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

const char* kController = R"({
  "name": "HeroActor",
  "parameters": [{"name": "Immobile", "type": "bool"}, {"name": "Dead", "type": "bool"},
                 {"name": "Multiplier", "type": "float", "default": 1}],
  "clips": [{"name": "Idle", "length": 1, "loop": true}, {"name": "Attack", "length": 1.5},
            {"name": "Cast", "length": 2}],
  "layers": [{"name": "Base", "default": "Idle", "states": [
    {"name": "Idle", "clip": "Idle"}, {"name": "Attack", "clip": "Attack"}, {"name": "Cast", "clip": "Cast"},
    {"name": "Spin"}]}]
})";

class ActorTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    std::string error;
    controller_ = engine::AnimatorController::Parse(kController, error);
    ASSERT_TRUE(controller_) << error;
    holder_ = engine::GameObject::Create("Hero");
    engine::GameObject* model = engine::GameObject::Create("Model", holder_);
    animator_ = model->AddComponent<engine::Animator>();
    animator_->SetController(controller_);
    actor_ = holder_->AddComponent<Actor>();
    env().SetGlobal("hero", actor_);
    env().DoString("ticks = {}");
  }
  // What the script functions noted on the ticks.
  std::string Ticks() { return Eval("return table.concat(ticks, ' ')"); }

  std::shared_ptr<const engine::AnimatorController> controller_;
  engine::GameObject* holder_ = nullptr;
  engine::Animator* animator_ = nullptr;
  Actor* actor_ = nullptr;
};

TEST_F(ActorTest, TheTickComesEveryPeriodAtMostOncePerFrameStartingInTheFirst) {
  // The frames in which a new actor ticks, with frames of `dt` seconds; each tick is handed
  // the period.
  auto tickFrames = [&](double dt, int frames, float period) {
    rt().SetVirtualFrame(dt);
    Actor* probe = engine::GameObject::Create("Probe")->AddComponent<Actor>();
    probe->SetUpdatePeriod(period);
    env().SetGlobal("probe", probe);
    env().DoString(R"(
      seen = {}
      probe.UpdateFn = function(a, p) seen[#seen + 1] = frame; assert(p == a.UpdatePeriod) end)");
    for (int f = 1; f <= frames; ++f) {
      env().SetGlobal("frame", f);
      rt().Step();
    }
    engine::DestroyImmediate(probe->gameObject());
    std::vector<int> out;
    lua::Table seen = env().GetGlobal("seen").AsTable();
    for (std::int64_t i = 1; i <= seen.Length(); ++i) out.push_back(static_cast<int>(seen.Get<std::int64_t>(i)));
    return out;
  };
  // Long frames: one tick each, never two.
  EXPECT_EQ(tickFrames(0.25, 4, 0.1f), (std::vector<int>{1, 2, 3, 4}));
  // Short frames: every sixth or seventh, 0.1 s apart on average: the first, then 16 in 1.6 s.
  std::vector<int> short_ = tickFrames(0.016, 100, 0.1f);
  ASSERT_EQ(short_.size(), 17u);
  EXPECT_EQ(short_.front(), 1);
  for (std::size_t i = 1; i < short_.size(); ++i) {
    int gap = short_[i] - short_[i - 1];
    EXPECT_TRUE(gap == 6 || gap == 7) << "gap " << gap << " before frame " << short_[i];
  }
  // Another period: 0.1 s frames, a tick every fifth from the first.
  EXPECT_EQ(tickFrames(0.1, 12, 0.5f), (std::vector<int>{1, 6, 11}));
}

TEST_F(ActorTest, ScriptFunctionsRunOnTheTickInOrderAndAnErrorEndsOnlyThatTick) {
  env().DoString(R"(
    failing = true
    hero.UpdateFn = function(a, dt)
      ticks[#ticks + 1] = "update"
      if failing then failing = false; error("broken update") end
    end
    hero.Behavior = function(a, dt) ticks[#ticks + 1] = "behave" end)");
  engine::LogCapture log;
  Frames(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "broken update"));
  EXPECT_EQ(Ticks(), "update");
  actor_->SetSuspended(true);  // ticks go on while suspended
  Frames(7);
  EXPECT_EQ(Ticks(), "update update behave");

  // A setter given nil raises and keeps the function it had.
  EXPECT_NE(Eval("hero.Behavior = nil").find("takes a function"), std::string::npos);
  EXPECT_NE(Eval("hero.CalculateFn = 5").find("function"), std::string::npos);
  Frames(6);
  EXPECT_EQ(Ticks(), "update update behave update behave");
}

TEST_F(ActorTest, CalculationsAskedForInAFrameRunOnceAtItsEnd) {
  env().DoString(R"(
    runs = 0
    hero.CalculateFn = function(a) runs = runs + 1 end)");
  EXPECT_EQ(Eval("hero:Calculate(false); hero:Calculate(false); hero:Calculate(false); return runs"), "0");
  EXPECT_TRUE(actor_->CalculatePending());
  // An immediate calculation runs now and leaves the pending one.
  EXPECT_EQ(Eval("hero:Calculate(true); return runs"), "1");
  Frames(1);
  EXPECT_EQ(Eval("return runs"), "2");
  EXPECT_FALSE(actor_->CalculatePending());
  Frames(1);
  EXPECT_EQ(Eval("return runs"), "2");

  // A failing calculation is logged and does not block the next one.
  env().DoString("hero.CalculateFn = function(a) runs = runs + 1; error('bad stats') end");
  engine::LogCapture log;
  actor_->Calculate(false);
  Frames(1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "bad stats"));
  actor_->Calculate(false);
  Frames(1);
  EXPECT_EQ(Eval("return runs"), "4");
  // Without a calculation function nothing is asked for.
  Actor* bare = engine::GameObject::Create("Bare")->AddComponent<Actor>();
  bare->Calculate(false);
  EXPECT_FALSE(bare->CalculatePending());
}

TEST_F(ActorTest, PlayFitsTheClipIntoTheDurationUnlessTheAnimatorIsBusy) {
  engine::LogCapture log;
  struct Case {
    const char* state;
    float duration;
    float multiplier;
  };
  for (const Case& c : std::vector<Case>{{"Attack", 0.5f, 3}, {"Cast", 1, 2}, {"Attack", 0, 1}, {"Cast", -1, 1}}) {
    animator_->SetFloat("Multiplier", 7);
    actor_->Play(c.state, c.duration);
    EXPECT_FLOAT_EQ(animator_->GetFloat("Multiplier"), c.multiplier) << c.state << " " << c.duration;
    Frames(1);
    EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo(0).name, c.state);
  }
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
  // A state without a clip of its name plays at 1, with an error.
  actor_->Play("Spin", 1);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "Playback duration is specified but unable to retrieve clip duration for Spin."));
  EXPECT_FLOAT_EQ(animator_->GetFloat("Multiplier"), 1);
  EXPECT_EQ(Eval("return hero:GetAnimLength('Cast')"), "true 2");
  EXPECT_EQ(Eval("return hero:GetAnimLength('Spin')"), "false 0");

  // Busy: nothing plays, and without a mobility test the actor is not mobile.
  Frames(1);
  animator_->SetBool("Immobile", true);
  EXPECT_EQ(Eval("return hero.IsAnimatorBusy, hero.IsMobile, hero.IsIncapacitated"), "true false false");
  actor_->Play("Attack", 0.5f);
  Frames(1);
  EXPECT_EQ(animator_->GetCurrentAnimatorStateInfo(0).name, "Spin");
  animator_->SetBool("Immobile", false);
  EXPECT_EQ(Eval("return hero.IsAnimatorBusy, hero.IsMobile"), "false true");
  // Script tests decide when set.
  EXPECT_EQ(
      Eval(
          "hero.MobilityCheckFn = function(a) return false end; hero.IncapacitatedFn = function(a) return a == hero end"
          " return hero.IsMobile, hero.IsIncapacitated"),
      "false true");
}

TEST_F(ActorTest, DeathMovesTheHolderToTheSuspendedLayerAndLayersApplyWhenLiving) {
  EXPECT_EQ(holder_->layer(), static_cast<int>(Layer::Actor));
  env().DoString("hero.State = CS.MOXA.Actor.States.Dead");
  EXPECT_TRUE(animator_->GetBool("Dead"));
  EXPECT_EQ(holder_->layer(), static_cast<int>(Layer::Suspended));
  env().DoString("hero.Layer = 6");
  EXPECT_EQ(holder_->layer(), static_cast<int>(Layer::Suspended));
  EXPECT_EQ(Eval("hero.State = CS.MOXA.Actor.States.Live; return hero.State, hero.Layer"), "1 6");
  EXPECT_EQ(holder_->layer(), 6);
  EXPECT_FALSE(animator_->GetBool("Dead"));
  env().DoString("hero.State = CS.MOXA.Actor.States.Suspended");
  EXPECT_EQ(holder_->layer(), 6);
  EXPECT_FALSE(animator_->GetBool("Dead"));
}

TEST_F(ActorTest, DestroyingTheHolderAnnouncesTheActorAndDropsItsEffectsQuietly) {
  env().DoString(R"(
    local t = CS.MOXA.Affix(); t.Identifier = "x"
    hero:CreateAffix(t, nil, nil)
    events = {}
    hero:OnAffixDestroyed("+", function() events[#events + 1] = "affix" end)
    hero:OnDestroyed("+", function(a) events[#events + 1] = tostring(a == hero) end)
    agents = hero.EventAgents
    agents.tag = 1)");
  EXPECT_EQ(Eval("return hero.EventAgents.tag, hero.EventAgents == agents"), "1 true");
  EXPECT_EQ(ActorSystem::Count(), 1u);
  engine::Destroy(holder_);
  Frames(1);
  EXPECT_EQ(Eval("return table.concat(events, ' ')"), "true");
  EXPECT_EQ(ActorSystem::Count(), 0u);
}

}  // namespace
}  // namespace moxa::test
