/*
 * Drives animators frame by frame through two JSON controllers, one a character with two layers
 * and one a flying effect, and checks states, parameters and callbacks after chosen numbers of
 * frames. Parsing is tested on its own first, without a runtime. The other tests use a fixture
 * that builds an object with an animator, sets parameters or asks for a state, then steps the
 * clock, because such requests show their result at the next step. State behaviours write into one
 * global list, so the order of enter and exit calls can be compared. Behaviour registrations, the
 * event handler and the controller loader are static and outlast a single test.
 */
#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Animator;
using engine::AnimatorController;

// Shared by the Recorder instances of the animators in a test, so calls from different animators
// and layers land here in the order they happened. Tests clear it before the part they want to
// compare.
std::vector<std::string> g_calls;

// Writes down every callback of the states it sits on.
class Recorder : public engine::StateMachineBehaviour {
 public:
  // The base layer gets no suffix and higher layers do: entering Idle on layer 0 gives "enter
  // Idle", entering Aim on layer 1 gives "enter Aim L1".
  void OnStateEnter(Animator&, const engine::AnimatorStateInfo& s, int layer) override {
    g_calls.push_back("enter " + s.name + (layer ? " L" + std::to_string(layer) : ""));
  }
  void OnStateExit(Animator&, const engine::AnimatorStateInfo& s, int layer) override {
    g_calls.push_back("exit " + s.name + (layer ? " L" + std::to_string(layer) : ""));
  }
};
// The pair effects use to report that they are over.
class RaiseFx : public engine::StateMachineBehaviour {
 public:
  void OnStateEnter(Animator& a, const engine::AnimatorStateInfo&, int) override { a.SetBool("FX Active", true); }
};
// Works on exit, not on enter, so the flag stays true while the closing state still runs and drops
// once that state is left.
class LowerFx : public engine::StateMachineBehaviour {
 public:
  void OnStateExit(Animator& a, const engine::AnimatorStateInfo&, int) override { a.SetBool("FX Active", false); }
};

// The order of the states matters, since a test reads them by index: Attack is 2 and Combo is 3.
// Combo has no clip, to cover the fallback length, and no Recorder, so entering it adds nothing to
// g_calls. Walk to Idle is the one transition with a duration; the others switch at once. The
// state Dead plays a clip of a different name, Die.
const char* kHero = R"({
  "name": "Hero",
  "parameters": [
    {"name": "Speed", "type": "float"}, {"name": "Dead", "type": "bool"},
    {"name": "Attack", "type": "trigger"}, {"name": "Multiplier", "type": "float", "default": 1},
    {"name": "Combo", "type": "int"}
  ],
  "clips": [
    {"name": "Idle", "length": 1, "loop": true}, {"name": "Walk", "length": 0.8, "loop": true},
    {"name": "Attack", "length": 1.5}, {"name": "Die", "length": 2}
  ],
  "layers": [{
    "name": "Base", "default": "Idle",
    "states": [
      {"name": "Idle", "clip": "Idle", "behaviours": ["Recorder"], "transitions": [
        {"to": "Walk", "conditions": [{"parameter": "Speed", "mode": "greater", "threshold": 0.1}]},
        {"to": "Attack", "conditions": [{"parameter": "Attack", "mode": "if"}]},
        {"to": "Combo", "conditions": [{"parameter": "Combo", "mode": "equals", "threshold": 2}]}]},
      {"name": "Walk", "clip": "Walk", "behaviours": ["Recorder"], "transitions": [
        {"to": "Idle", "duration": 0.2, "conditions": [{"parameter": "Speed", "mode": "less", "threshold": 0.1}]}]},
      {"name": "Attack", "clip": "Attack", "tag": "Busy", "speedParameter": "Multiplier", "behaviours": ["Recorder"],
       "transitions": [{"to": "Idle", "exitTime": 1}]},
      {"name": "Combo", "transitions": [{"to": "Idle", "exitTime": 0.5, "conditions": [
        {"parameter": "Attack", "mode": "if"}]}]},
      {"name": "Dead", "clip": "Die", "behaviours": ["Recorder"]}
    ],
    "anyState": [{"to": "Dead", "conditions": [{"parameter": "Dead", "mode": "if"}]}]
  }, {
    "name": "Upper", "weight": 0.5,
    "states": [{"name": "Aim", "behaviours": ["Recorder"]}]
  }]
})";

// The layer has neither a name nor a default, so it starts in its first state, Fly. Disappear
// lasts 0.5 s and leaves at exit time 1, which is when LowerFx runs. Gone has no clip and no way
// out.
const char* kDrone = R"({
  "name": "Drone",
  "parameters": [{"name": "FX Active", "type": "bool"}],
  "clips": [{"name": "Fly", "length": 1, "loop": true,
             "events": [{"time": 0.25, "function": "Puff", "string": "smoke", "int": 3}]},
            {"name": "Disappear", "length": 0.5}],
  "layers": [{"states": [
    {"name": "Fly", "clip": "Fly", "behaviours": ["RaiseFx"]},
    {"name": "Disappear", "clip": "Disappear", "behaviours": ["LowerFx"], "transitions": [{"to": "Gone", "exitTime": 1}]},
    {"name": "Gone"}
  ]}]
})";

// Uses EXPECT because the ASSERT macros need a function that returns void. On a parse error the
// test is marked as failed with the parser's message, and the caller receives null.
std::shared_ptr<const AnimatorController> Load(const char* text) {
  std::string error;
  auto c = AnimatorController::Parse(text, error);
  EXPECT_TRUE(c) << error;
  return c;
}

class AnimatorTest : public moxa::test::RuntimeTest {
 protected:
  // The behaviours are registered before a test attaches a controller, since that is when their
  // names are looked up. Clearing the event handler drops one left by an earlier test, which may
  // refer to that test's local variables, and lets clip events reach methods on the object
  // instead.
  void SetUp() override {
    RuntimeTest::SetUp();
    g_calls.clear();
    engine::StateMachineBehaviour::Register<Recorder>("Recorder");
    engine::StateMachineBehaviour::Register<RaiseFx>("RaiseFx");
    engine::StateMachineBehaviour::Register<LowerFx>("LowerFx");
    engine::Animator::SetEventHandler(nullptr);
  }
  // Parses the text anew on each call, so two animators made from the same text do not share a
  // controller object. Nothing is entered until the first frame runs.
  Animator* Make(const char* controller, const char* name = "Model") {
    auto* a = engine::GameObject::Create(name)->AddComponent<Animator>();
    a->SetController(Load(controller));
    return a;
  }
  static std::string State(const Animator* a, int layer = 0) { return a->GetCurrentAnimatorStateInfo(layer).name; }
  // Turns seconds into whole frames at 60 per second, rounding to the nearest: 0.2 s gives 12
  // frames and 0.75 s gives 45. Because of this, checks on times need a tolerance of about a
  // frame.
  void Seconds(double s) { Frames(static_cast<int>(s * 60 + 0.5)); }
};

// Each document has one mistake, and the message must say where it is as well as what it is. No
// runtime is needed, as parsing touches no scene objects.
TEST(AnimatorControllerTest, MalformedDocumentsNameThePlace) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The expected texts are fragments of the message. Some include the full path, such as
  // layers[0].states[0].transitions[0].to, and others just its last part, so wording around them
  // may change without breaking the test.
  const Case cases[] = {
      {"{", "not valid JSON"},
      {R"({"name": "x"})", "missing \"layers\""},
      {R"({"layers": []})", "layers: at least one layer"},
      {R"({"layers": [{"states": [{"name": "A", "clp": "A"}]}]})", "layers[0].states[0]: unknown key \"clp\""},
      {R"({"layers": [{"states": [{"name": "A", "clip": "Walk"}]}]})",
       "layers[0].states[0].clip: unknown clip \"Walk\""},
      {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "Run", "exitTime": 1}]}]}]})",
       "layers[0].states[0].transitions[0].to: unknown state \"Run\""},
      {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A",
           "conditions": [{"parameter": "Go", "mode": "if"}]}]}]}]})",
       "conditions[0]: unknown parameter \"Go\""},
      {R"({"parameters": [{"name": "Go", "type": "bool"}], "layers": [{"states": [{"name": "A", "transitions": [
           {"to": "A", "conditions": [{"parameter": "Go", "mode": "greater"}]}]}]}]})",
       "mode \"greater\" does not apply"},
      {R"({"layers": [{"states": [{"name": "A", "transitions": [{"to": "A"}]}]}]})",
       "needs an exit time or conditions"},
      {R"({"layers": [{"states": [{"name": "A"}, {"name": "A"}]}]})", "layers[0].states[1]: duplicate state \"A\""},
      {R"({"parameters": [{"name": "M", "type": "int"}], "layers": [{"states": [{"name": "A", "speedParameter": "M"}]}]})",
       "\"M\" is no float parameter"},
      {R"({"parameters": [{"name": "T", "type": "trigger", "default": true}], "layers": [{"states": [{"name": "A"}]}]})",
       "parameters[0].default: a trigger has no default"},
      {R"({"parameters": [{"name": "T", "type": "vector"}], "layers": [{"states": [{"name": "A"}]}]})",
       "unknown parameter type \"vector\""},
      {R"({"clips": [{"name": "Idle"}], "layers": [{"states": [{"name": "A"}]}]})",
       "clips[0].length: a clip needs a positive length"},
      {R"({"layers": [{"default": "B", "states": [{"name": "A"}]}]})", "layers[0].default: unknown state \"B\""},
      {R"({"layers": [{"states": [{"name": "A", "behaviours": [3]}]}]})", "behaviours[0]: expected a behaviour"},
  };
  // EXPECT keeps the loop going after a mismatch, so one run shows the failing documents together,
  // with the wanted and the actual text.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(AnimatorController::Parse(c.json, error)) << c.json;
    EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error << "\nwanted: " << c.error;
  }
}

TEST(AnimatorControllerTest, ReadsStatesClipsAndHashes) {
  auto c = Load(kHero);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->layers.size(), 2u);
  const auto& base = c->layers[0];
  // defaultState is an index into states, not a name or a hash.
  EXPECT_EQ(base.states[static_cast<std::size_t>(base.defaultState)].name, "Idle");
  // A state is found by the hash of its bare name or of its name with the layer in front. With
  // another layer's name in front it is not found, and the result is -1.
  EXPECT_EQ(base.FindState(engine::StringToHash("Attack")), 2);
  EXPECT_EQ(base.FindState(engine::StringToHash("Base.Attack")), 2);
  EXPECT_EQ(base.FindState(engine::StringToHash("Upper.Attack")), -1);
  ASSERT_TRUE(c->FindClip("Attack"));
  EXPECT_FLOAT_EQ(c->FindClip("Attack")->length, 1.5f);
  // Index 3 is Combo. A state without a clip counts as one second long, which gives its exit times
  // a meaning.
  EXPECT_FLOAT_EQ(c->StateLength(base.states[3]), 1.0f);  // no clip
  EXPECT_EQ(c->layers[1].defaultWeight, 0.5f);
  // Hashes depend on upper and lower case, so state names must be written exactly as in the
  // controller.
  EXPECT_NE(engine::StringToHash("Idle"), engine::StringToHash("idle"));
}

TEST_F(AnimatorTest, ParameterTransitionsAndCrossFades) {
  auto* a = Make(kHero);
  Frames(1);
  EXPECT_EQ(State(a), "Idle");
  EXPECT_EQ(State(a, 1), "Aim");
  // The first step enters the default state of both layers, the base layer first.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter Idle", "enter Aim L1"}));
  // 2 is above the threshold of 0.1 and this transition has no duration, so a single frame
  // completes it and no blend is seen.
  a->SetFloat("Speed", 2);
  Frames(1);
  EXPECT_EQ(State(a), "Walk");
  EXPECT_FALSE(a->IsInTransition(0));
  // The way back takes 0.2 s. Until it is over, the current state is still Walk and Idle is
  // reported as the next one.
  a->SetFloat("Speed", 0);
  Frames(1);
  EXPECT_TRUE(a->IsInTransition(0));
  EXPECT_EQ(State(a), "Walk");
  EXPECT_EQ(a->GetNextAnimatorStateInfo(0).name, "Idle");
  Seconds(0.2);
  EXPECT_FALSE(a->IsInTransition(0));
  EXPECT_EQ(State(a), "Idle");
  // The two kinds of switch call back in a different order. The instant one exits Idle before it
  // enters Walk; the blended one enters Idle at its start and exits Walk at its end, so both
  // states are live in between.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter Idle", "enter Aim L1", "exit Idle", "enter Walk", "enter Idle",
                                               "exit Walk"}));
  a->SetInteger("Combo", 2);
  Frames(1);
  EXPECT_EQ(State(a), "Combo");
}

TEST_F(AnimatorTest, TriggersAreConsumedAndExitTimeFollowsClipLengthAndSpeed) {
  struct Case {
    float multiplier;
    double attackSeconds;
  };
  // The clip is 1.5 s long and the Multiplier parameter sets the speed of the state: at 1 it takes
  // 1.5 s, at 3 it takes 1.5 / 3 = 0.5 s.
  for (Case c : {Case{1, 1.5}, Case{3, 0.5}}) {
    engine::Runtime::Reset();
    g_calls.clear();
    auto* a = Make(kHero);
    a->SetFloat("Multiplier", c.multiplier);
    // Set before the first step, which enters Idle and already takes the transition to Attack
    // within the same frame.
    a->SetTrigger("Attack");
    Frames(1);
    EXPECT_EQ(State(a), "Attack");
    EXPECT_TRUE(a->GetCurrentAnimatorStateInfo(0).IsTag("Busy"));
    EXPECT_FALSE(a->GetBool("Attack")) << "a trigger is used up by the transition it fires";
    // Stops two frames short of the end. At speed 1 that is 88 frames, or 1.467 / 1.5 = 0.98 of
    // the run; at speed 3 it is 28 frames, or 0.93. A frame covers three times as much of the run
    // at speed 3, hence the scaled tolerance below.
    Seconds(c.attackSeconds - 2.0 / 60);
    EXPECT_EQ(State(a), "Attack") << c.multiplier;
    EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0, 0.05 * c.multiplier);
    Frames(3);
    EXPECT_EQ(State(a), "Idle") << c.multiplier;
  }
}

TEST_F(AnimatorTest, AnyStateTransitionFiresOnceAndSkipsItsOwnDestination) {
  auto* a = Make(kHero);
  a->SetFloat("Speed", 2);
  Frames(2);
  ASSERT_EQ(State(a), "Walk");
  // The flag stays true for the three seconds, so the condition holds on each step. Without the
  // rule that the transition skips its own destination, Dead would be entered again and again.
  a->SetBool("Dead", true);
  Seconds(3);
  EXPECT_EQ(State(a), "Dead");
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "enter Dead"), 1);
  EXPECT_GT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.0f);  // keeps counting past the end
}

TEST_F(AnimatorTest, ExitTimeBelowOneWaitsForThatPointOfTheRun) {
  auto* a = Make(kHero);
  a->SetInteger("Combo", 2);
  Frames(1);
  ASSERT_EQ(State(a), "Combo");
  // Idle leads to Combo while this parameter is 2, so it has to be reset or the animator would go
  // straight back after returning to Idle.
  a->SetInteger("Combo", 0);
  a->SetTrigger("Attack");
  // The condition is met from the start, but the exit time is 0.5 of a one-second state. At 0.4 s
  // the transition waits; 0.55 s is past the point.
  Seconds(0.4);
  EXPECT_EQ(State(a), "Combo");
  Seconds(0.15);
  // Also shows that the trigger was used up by this transition: Idle would otherwise have left for
  // Attack in the frames since.
  EXPECT_EQ(State(a), "Idle");
}

TEST_F(AnimatorTest, PlayCrossFadeAndStateInfo) {
  engine::LogCapture log;
  auto* a = Make(kHero);
  Frames(1);
  EXPECT_TRUE(a->HasState(0, engine::StringToHash("Dead")));
  EXPECT_FALSE(a->HasState(1, engine::StringToHash("Dead")));
  // A layer index out of range gives false, not an error.
  EXPECT_FALSE(a->HasState(5, engine::StringToHash("Dead")));

  a->Play("Attack", 0, 0.0f);
  EXPECT_EQ(State(a), "Idle");  // takes effect at the next step
  // 45 frames are 0.75 s, half of the 1.5 s clip, hence the 0.5 below.
  Seconds(0.75);
  auto info = a->GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("Attack"));
  EXPECT_TRUE(info.IsName("Base.Attack"));
  EXPECT_FLOAT_EQ(info.length, 1.5f);
  EXPECT_NEAR(info.normalizedTime, 0.5f, 0.02);

  // Without a start time, a call for the current state does not restart it. One more frame adds
  // 1/60 / 1.5 = 0.011, so about 0.51 is expected.
  a->Play("Attack");  // already playing: keeps going
  Frames(1);
  EXPECT_NEAR(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.51f, 0.02);
  a->Play("Attack", 0, 0.0f);  // from its start
  Frames(1);
  EXPECT_LT(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.02f);

  // The length of the blend is given in seconds, not as a share of the clip. Speed is 0, so Walk's
  // own transition to Idle may begin next, but during its 0.2 s blend Walk still counts as the
  // current state.
  a->CrossFadeInFixedTime("Walk", 0.5f);
  Frames(1);
  EXPECT_TRUE(a->IsInTransition(0));
  Seconds(0.5);
  EXPECT_EQ(State(a), "Walk");

  a->Play("Nowhere");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "<Animator.Play> State \"Nowhere\" could not be found"));
  a->Play("Aim");  // found on the second layer
  Frames(1);
  EXPECT_EQ(State(a, 1), "Aim");
  EXPECT_EQ(a->GetLayerIndex("Upper"), 1);
  EXPECT_FLOAT_EQ(a->GetLayerWeight(1), 0.5f);
}

// A request made before the first step takes the place of the default state on its layer, so
// "enter Idle" must not appear. The second layer is not affected and enters Aim as usual.
TEST_F(AnimatorTest, PlayBeforeTheFirstStepNeverEntersTheDefault) {
  auto* a = Make(kHero);
  a->Play("Dead", 0, 0.0f);
  Frames(1);
  EXPECT_EQ(State(a), "Dead");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter Dead", "enter Aim L1"}));
}

TEST_F(AnimatorTest, UnknownParametersWarnOnceAndChangeNothing) {
  engine::LogCapture log;
  auto* a = Make(kHero);
  for (int i = 0; i < 3; ++i) a->SetBool("Toss", true);
  a->SetBool("Speed", true);  // a float
  // Four calls but two warnings: the three for Toss count once, and the wrong type for Speed is
  // the second.
  EXPECT_EQ(log.Count(engine::LogLevel::Warning), 2u);
  EXPECT_TRUE(log.Contains("<Animator.SetBool> Parameter \"Toss\" does not exist."));
  EXPECT_TRUE(log.Contains("Parameter \"Speed\" is a float, not a bool"));
  EXPECT_FALSE(a->GetBool("Toss"));
  EXPECT_EQ(a->GetFloat("Speed"), 0);
  EXPECT_FALSE(a->HasParameter("Toss"));
  EXPECT_TRUE(a->HasParameter("Combo"));
}

TEST_F(AnimatorTest, TimeScaleZeroHoldsNormalAnimatorsOnly) {
  auto* scaled = Make(kHero, "World");
  auto* ui = Make(kHero, "Ui");
  // Must be set per animator; the other one stays on scaled time and serves as the comparison.
  ui->updateMode = engine::AnimatorUpdateMode::UnscaledTime;
  rt().clock().SetTimeScale(0);
  // Half a second of real time passes. The scaled animator stays at 0, while the other one reaches
  // half of its one-second Idle clip.
  Seconds(0.5);
  EXPECT_EQ(scaled->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
  EXPECT_NEAR(ui->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 0.02);
  scaled->SetFloat("Speed", 1);
  Frames(1);
  EXPECT_EQ(State(scaled), "Walk");  // parameter transitions still fire while paused
}

TEST_F(AnimatorTest, EffectReportsItsEndThroughStateBehaviours) {
  auto* a = Make(kDrone);
  Frames(1);
  EXPECT_TRUE(a->GetBool("FX Active"));
  // Fly loops and has no transitions, so the effect has to be sent to its closing state by hand.
  // That state lasts 0.5 s: at 0.4 s the flag is still up, at 0.55 s it has been left and the flag
  // is down.
  a->Play("Disappear", 0, 0.0f);
  Seconds(0.4);
  EXPECT_TRUE(a->GetBool("FX Active"));
  Seconds(0.15);
  EXPECT_EQ(State(a), "Gone");
  EXPECT_FALSE(a->GetBool("FX Active"));
}

TEST_F(AnimatorTest, DisablingResetsUnlessToldToKeepState) {
  for (bool keep : {false, true}) {
    engine::Runtime::Reset();
    auto* a = Make(kHero);
    a->keepStateOnDisable = keep;
    a->SetFloat("Speed", 2);
    Frames(2);
    ASSERT_EQ(State(a), "Walk");
    // No frame runs between the two calls or before the checks, so the reset must come from the
    // disabling and enabling itself. Without keepStateOnDisable, the parameters go back to their
    // defaults along with the state.
    a->gameObject()->SetActive(false);
    a->gameObject()->SetActive(true);
    EXPECT_EQ(State(a), keep ? "Walk" : "Idle");
    EXPECT_EQ(a->GetFloat("Speed"), keep ? 2.0f : 0.0f);
  }
}

TEST_F(AnimatorTest, ClipEventsFireInEveryLoop) {
  std::vector<std::string> events;
  engine::Animator::SetEventHandler([&](Animator& a, const engine::AnimationEvent& e) {
    events.push_back(a.GetName() + ":" + e.function + ":" + e.stringParameter + ":" + std::to_string(e.intParameter));
  });
  Make(kDrone, "Bolt");
  // The event sits at 0.25 s of a one-second loop. At 0.2 s none has fired, at 0.3 s one has, and
  // at 1.3 s the second pass has added another at 1.25 s.
  Seconds(0.2);
  EXPECT_TRUE(events.empty());
  Seconds(0.1);
  EXPECT_EQ(events, std::vector<std::string>{"Bolt:Puff:smoke:3"});
  Seconds(1);
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(AnimatorTest, CopiesPlayOnTheirOwnWithTheirOwnBehaviours) {
  auto* a = Make(kHero, "Template");
  a->SetFloat("Speed", 2);
  Frames(2);
  // The controller is shared by pointer, but the playing state is not: the copy has Speed 0 and
  // starts at Idle although its source is in Walk.
  auto* copy = engine::Instantiate(*a->gameObject())->GetComponent<Animator>();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->runtimeAnimatorController(), a->runtimeAnimatorController());
  g_calls.clear();
  Frames(1);
  EXPECT_EQ(State(copy), "Idle");  // fresh state and parameters
  EXPECT_EQ(State(a), "Walk");
  // These entries come from the copy alone. The source stays in Walk for this frame and so adds
  // none.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enter Idle", "enter Aim L1"}));
}

TEST_F(AnimatorTest, UnknownBehaviourIsReportedAndTheRestStillRuns) {
  engine::LogCapture log;
  // Parsing accepts an unknown behaviour name. The error appears when the controller is attached,
  // before a frame has run, so the log capture must already be in place.
  auto* a = Make(R"({"name": "Fx", "layers": [{"states": [{"name": "A", "behaviours": ["Nope", "Recorder"]}]}]})");
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unknown state behaviour \"Nope\" on state \"A\" of \"Fx\""));
  Frames(1);
  EXPECT_EQ(State(a), "A");
  EXPECT_EQ(g_calls, std::vector<std::string>{"enter A"});
}

class Receiver : public engine::Component {
  ENGINE_COMPONENT(Receiver)
 public:
  std::vector<std::string> got;
  // Takes the string of the event; the clip's integer 3 is not passed to a method of this shape.
  void Puff(const std::string& s) { got.push_back(s); }
};

TEST_F(AnimatorTest, ClipEventsCallTheMethodOfTheirNameOnTheObject) {
  // The event finds its method by name through the type registry, so the method must be registered
  // before the event fires.
  engine::TypeRegistry::Get().Register<Receiver>().Method("Puff", &Receiver::Puff);
  auto* a = Make(kDrone, "Bolt");
  auto* r = a->gameObject()->AddComponent<Receiver>();
  Seconds(0.3);
  EXPECT_EQ(r->got, std::vector<std::string>{"smoke"});

  engine::LogCapture log;
  // This object has an animator but no component with a method Puff. The event is dropped with a
  // warning, and playing goes on.
  auto* lonely = Make(kDrone, "Lonely");
  Seconds(0.3);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "<Animator.Event> No receiver for \"Puff\" on \"Lonely\"."));
  (void)lonely;
}

TEST_F(AnimatorTest, ControllersByAssetNameFromTemplateFields) {
  int loads = 0;
  AnimatorController::SetLoader([&](std::string_view name) -> std::shared_ptr<const AnimatorController> {
    ++loads;
    return name == "Drone" ? Load(kDrone) : nullptr;
  });
  auto* a = engine::GameObject::Create("Bolt")->AddComponent<Animator>();
  const auto* field = engine::TypeRegistry::Get().Of(*a)->FindField("controller");
  ASSERT_TRUE(field);
  std::string error;
  // A controller field is written in JSON as a reference with an asset name and a type, and it
  // reads back in the same form. Setting it loads the controller at once, so its states can be
  // queried without running a frame.
  ASSERT_TRUE(field->SetJson(*a, engine::Json{{"asset", "Drone"}, {"type", "controller"}}, &error)) << error;
  EXPECT_TRUE(a->HasState(0, engine::StringToHash("Disappear")));
  EXPECT_EQ(field->GetJson(*a), (engine::Json{{"asset", "Drone"}, {"type", "controller"}}));
  auto* b = engine::GameObject::Create("Bolt2")->AddComponent<Animator>();
  b->SetControllerName("Drone");
  EXPECT_EQ(b->runtimeAnimatorController(), a->runtimeAnimatorController());
  // The second animator asked for the same name and got the cached controller, so the loader ran
  // just once.
  EXPECT_EQ(loads, 1);

  engine::LogCapture log;
  // A failed lookup also removes the controller the animator had before, leaving it uninitialized.
  b->SetControllerName("Ghost");
  EXPECT_FALSE(b->isInitialized());
  EXPECT_TRUE(log.Contains("<Animator.controller> Unknown animator controller \"Ghost\"."));
  // The loader refers to the local counter and must not outlive this test. The cache is emptied
  // too, so that later lookups do not find this Drone.
  AnimatorController::SetLoader(nullptr);
  AnimatorController::ClearCache();
}

}  // namespace
