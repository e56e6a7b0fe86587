// The scene root: its start sequence, its pools, the destroy queue and the three ways scripts
// run a function later.
#include "core/asset_source.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "tests/support/memory_asset_source.h"
#include "tests/world/world_fixture.h"
#include "world/actor.h"
#include "world/fabrik.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moxa::test {
namespace {

// Kept at file level because the scene creates the root, and because entries written while a root
// is destroyed must still be readable once it is gone. SetUp empties it for each test.
std::vector<std::string> calls;

// Writes down the virtual operations the pump calls, in `calls`.
class RecordingRoot : public Fabrik {
  ENGINE_COMPONENT(RecordingRoot)
 public:
  void StartLoad() { BeginAsyncRequest(); }
  void EndLoad() {
    // The callback writes its own entry, so the log shows whether it runs before or after the
    // counter's change is reported.
    EndAsyncRequest([this] { calls.push_back("loaded"); });
  }

 protected:
  // The base goes first, so "start" is written only once the base's own start has returned.
  void OnStart() override {
    Fabrik::OnStart();
    calls.push_back("start");
  }
  void OnAsyncStateChanged(int n) override { calls.push_back("async " + std::to_string(n)); }
  void OnDestroy() override {
    Fabrik::OnDestroy();
    calls.push_back("destroyed");
  }
};

class FabrikTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // The sandbox is reached through a global instance, so it is cleared before and after each
    // test to keep one test's state out of the next.
    Sandbox::Instance()->ClearForTests();
    calls.clear();
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    WorldTest::TearDown();
  }
  // Steps until the script global `fired` is set; the frame it was set in, or -1.
  int FrameFired(int limit) {
    // Frames are counted from 1, starting at this call. The script has to set `fired` to false
    // before it schedules anything, or a value left from an earlier check would end the loop in
    // the first frame.
    for (int f = 1; f <= limit; ++f) {
      Frames(1);
      if (env().GetGlobal("fired").Truthy()) return f;
    }
    return -1;
  }
};

TEST_F(FabrikTest, AGameplaySceneOpenedFirstGoesThroughTheBootSceneAndMakesNoPools) {
  // Registering only names the builder; the scene is made by the load below. LoadLaunch is left
  // out on purpose, since the missing boot scene is what sends the root there.
  rt().scenes().Register("GameStart", [](engine::Scene& s) { AddRoot<RecordingRoot>(s, "GameStart"); });
  rt().scenes().LoadScene("GameStart");
  Frames(2);  // loads, then starts: the archives are not ready and "Launch" is not loaded
  EXPECT_EQ(calls, (std::vector<std::string>{"destroyed"}));  // never started
  EXPECT_EQ(engine::ObjectPools::Find(Fabrik::kFxPool), nullptr);
  EXPECT_EQ(rt().scenes().GetActiveScene()->name(), Fabrik::kLaunchScene);
  EXPECT_EQ(rt().scenes().GetSceneByName("GameStart"), nullptr);
}

TEST_F(FabrikTest, EachStartingRootTakesThePoolsAndTheLastOneLeftKeepsThem) {
  LoadLaunch();
  Fabrik* lobby = LoadRootScene("Lobby");
  Frames(1);
  ASSERT_TRUE(lobby->HasStartedPumping());
  // Gives the path of the object that holds both pools, or "none" if one is missing or they sit on
  // different objects. One comparison thus checks that the pools exist, are together and have the
  // right owner.
  auto owner = [] {
    engine::ObjectPool* fx = engine::ObjectPools::Find(Fabrik::kFxPool);
    engine::ObjectPool* drone = engine::ObjectPools::Find(Fabrik::kDronePool);
    if (!fx || !drone || fx->gameObject() != drone->gameObject()) return std::string("none");
    return fx->gameObject()->GetPath();
  };
  EXPECT_EQ(owner(), "Lobby/FX");
  LoadRootScene("GameStart");
  Frames(1);
  EXPECT_EQ(owner(), "GameStart/FX");
  // The battle goes; the lobby makes the pools again under its own FX.
  rt().scenes().UnloadScene("GameStart");
  Frames(1);
  EXPECT_EQ(owner(), "Lobby/FX");
  // Unloading a root that does not own them changes nothing.
  LoadRootScene("Other");
  Frames(1);
  // The pointer is kept because the path alone could not tell pools left untouched from pools made
  // again under the same object.
  engine::ObjectPool* pool = engine::ObjectPools::Find(Fabrik::kFxPool);
  rt().scenes().UnloadScene("Lobby");
  Frames(1);
  EXPECT_EQ(engine::ObjectPools::Find(Fabrik::kFxPool), pool);
  EXPECT_EQ(owner(), "Other/FX");
}

TEST_F(FabrikTest, StartCallsOnStartOnceAndTheAsyncCounterReportsEachChange) {
  LoadLaunch();
  rt().scenes().Register("Battle", [](engine::Scene& s) { AddRoot<RecordingRoot>(s, "Battle"); });
  rt().scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
  Frames(3);
  auto* root = rt().scenes().GetSceneByName("Battle")->Find("Battle")->GetComponent<RecordingRoot>();
  root->StartLoad();
  root->StartLoad();
  root->EndLoad();
  // The counter goes 1, 2, 1. The end callback comes before the report of the lower count, and one
  // request is still open afterwards.
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "async 1", "async 2", "loaded", "async 1"}));
  EXPECT_EQ(root->AsyncRequestCount(), 1);
}

TEST_F(FabrikTest, FunctionsRunLaterOnTheRootsOwnClock) {
  LoadLaunch();
  Fabrik* root = LoadRootScene("Battle");
  Frames(1);
  env().SetGlobal("root", root);
  // No delay (or less): at once, before the call returns.
  EXPECT_EQ(Eval("local order = {}; root:ScheduleFunction(function() order[#order + 1] = 'ran' end, 0);"
                 " order[#order + 1] = 'returned'; root:ScheduleFunction(function() order[#order + 1] = 'ran' end, -1);"
                 " return table.concat(order, ' ')"),
            "ran returned ran");
  // One second of 1/60 s frames.
  env().DoString("fired = false; root:ScheduleFunction(function() fired = true end, 1)");
  // One second at 1/60 s is 60 frames; one frame either way allows for rounding in the summed
  // time.
  int frame = FrameFired(120);
  EXPECT_GE(frame, 59);
  EXPECT_LE(frame, 61);
  // A time scale of 0 holds it.
  env().DoString("fired = false; root:ScheduleFunction(function() fired = true end, 0.1)");
  engine::Time::SetTimeScale(0);
  // Thirty frames are half a second, five times the delay, so only the stopped clock can hold the
  // function back. It is delayed and not dropped: it fires once the scale is 1 again.
  EXPECT_EQ(FrameFired(30), -1);
  engine::Time::SetTimeScale(1);
  EXPECT_GT(FrameFired(30), 0);
  // The next frame; the next fixed step.
  env().DoString("fired = false; root:WaitForNextFrame(function() fired = true end)");
  EXPECT_EQ(FrameFired(5), 1);
  env().DoString("fired = false; root:WaitForFixedUpdate(function() fired = true end)");
  // Frames and fixed steps do not line up, so a frame may pass without a fixed step and the second
  // frame is allowed too.
  frame = FrameFired(5);
  EXPECT_GE(frame, 1);
  EXPECT_LE(frame, 2);
  // A failing function is logged; the root goes on.
  engine::LogCapture log;
  env().DoString("root:WaitForNextFrame(function() error('late failure') end)");
  Frames(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "late failure"));
}

TEST_F(FabrikTest, AFunctionScheduledOnAnUnloadedRootNeverRuns) {
  LoadLaunch();
  Fabrik* battle = LoadRootScene("Battle");
  Frames(1);
  env().SetGlobal("battle", battle);
  env().DoString("fired = false; battle:ScheduleFunction(function() fired = true end, 5)");
  // The function is due at 5 s, so it is still waiting when the scene goes at 2 s. The run then
  // continues to 7 s, well past the time it would have fired.
  rt().RunSeconds(2);
  rt().scenes().UnloadScene("Battle");
  rt().RunSeconds(5);
  EXPECT_FALSE(env().GetGlobal("fired").Truthy());
}

TEST_F(FabrikTest, TheDestroyQueueDestroysEachQueuedActorOnceAtTheEndOfTheFrame) {
  LoadLaunch();
  Fabrik* root = LoadRootScene("Battle");
  Frames(1);
  auto actor = [&](const char* name) {
    return engine::GameObject::Create(name, root->Actors.Get())->AddComponent<Actor>();
  };
  Actor* twice = actor("Twice");
  Actor* gone = actor("Gone");
  Actor* other = actor("Other");
  std::vector<std::string> destroyed;
  // Each actor adds its name as it is destroyed, which records the order and would show a second
  // destruction as a repeated name.
  for (Actor* a : {twice, gone, other})
    a->OnDestroyed.Subscribe([&destroyed](Actor* x) { destroyed.push_back(x->gameObject()->name); });
  env().SetGlobal("root", root);
  env().SetGlobal("twice", twice);
  env().DoString("root:DestroyActor(twice); root:DestroyActor(twice)");
  root->DestroyActor(gone);
  root->DestroyActor(other);
  // This actor dies while its entry is still queued, so the queue has to cope with an entry whose
  // object is gone.
  engine::DestroyImmediate(gone->gameObject());
  EXPECT_EQ(destroyed, (std::vector<std::string>{"Gone"}));
  // Queuing filters nothing: Twice, Twice, Gone and Other make four entries. At the end of the
  // frame the first Twice and Other are destroyed, while the repeat and the entry for Gone have no
  // effect.
  EXPECT_EQ(root->ActorDestroyQueue().size(), 4u);
  Frames(1);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"Gone", "Twice", "Other"}));
  EXPECT_TRUE(root->ActorDestroyQueue().empty());
  EXPECT_EQ(root->Actors->childCount(), 0);
}

TEST_F(FabrikTest, ALightingContextIsAppliedByName) {
  LoadLaunch();
  Fabrik* root = LoadRootScene("Battle");
  Frames(1);
  MemoryAssetSource source;
  // Only "Dusk" is stored, so "Midnight" takes the path that returns false and logs the error.
  source.Put("assets", "Dusk", "lighting", R"({"Type": "Trait", "Properties": {"AmbientIntensity": 0.5}})");
  AssetSource::SetCurrent(&source);
  engine::LogCapture log;
  EXPECT_TRUE(root->LoadLightingContext("Dusk"));
  EXPECT_FALSE(root->LoadLightingContext("Midnight"));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Fabrik.LoadLightingContext> Unable to load asset Midnight."));
  // The current source points at a local object, so it is cleared before that object goes out of
  // scope.
  AssetSource::SetCurrent(nullptr);
}

}  // namespace
}  // namespace moxa::test
