/*
 * Checks when the engine calls a component's methods and how objects live, copy, move and are
 * found. Recorder appends a line to the shared list g_calls at each callback; a test creates
 * objects, steps frames and compares the list, so both missing calls and wrong order show. The
 * list is cleared before each test, and again inside a test that looks at a later phase alone.
 * Small helper components create objects or load a scene from inside an Update, or hold references
 * that copying has to redirect.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Shared by all Recorders, copies included, so the order of calls between different objects can be
// compared as well.
std::vector<std::string> g_calls;

class Recorder : public engine::Component {
  ENGINE_COMPONENT(Recorder)
 public:
  // On an active object Awake and OnEnable run inside AddComponent, before the caller can set
  // this, so they are recorded under the default name.
  std::string label = "r";
  int value = 0;  // set by the creating code before Start
  bool throwInUpdate = false;
  int updates = 0;

 protected:
  void Awake() override { g_calls.push_back(label + ".Awake"); }
  void OnEnable() override { g_calls.push_back(label + ".OnEnable"); }
  void Start() override { g_calls.push_back(label + ".Start(" + std::to_string(value) + ")"); }
  void Update() override {
    // Counted and recorded before the throw, so a failing Update still shows as having run.
    ++updates;
    g_calls.push_back(label + ".Update");
    if (throwInUpdate) throw std::runtime_error("boom");
  }
  void LateUpdate() override { g_calls.push_back(label + ".LateUpdate"); }
  void OnDisable() override { g_calls.push_back(label + ".OnDisable"); }
  void OnDestroy() override { g_calls.push_back(label + ".OnDestroy"); }
};

struct Spawner : engine::Component {
  ENGINE_COMPONENT(Spawner)
 public:
  bool spawned = false;

 protected:
  void Update() override {
    // Spawns once only; otherwise each later frame would add another Recorder and its calls.
    if (spawned) return;
    spawned = true;
    engine::GameObject::Create("Late")->AddComponent<Recorder>()->label = "late";
  }
};

struct Linker : engine::Component {
  ENGINE_COMPONENT(Linker)
 public:
  engine::Ref<engine::GameObject> target;
  // Points target at the copy's own counterpart of the object. Without this step a copy would go
  // on referring to the template's child.
  void OnCloned(const engine::CloneMap& map) override { engine::RemapRef(target, map); }
};

class LifecycleTest : public moxa::test::RuntimeTest {
 protected:
  void SetUp() override {
    // The base sets up first, so anything recorded meanwhile is cleared too.
    RuntimeTest::SetUp();
    g_calls.clear();
  }
};

TEST_F(LifecycleTest, OrderFromCreationToDestroyAtEndOfFrame) {
  auto* go = engine::GameObject::Create("Hero");
  auto* r = go->AddComponent<Recorder>();
  r->value = 7;  // fields set after AddComponent are visible in Start
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  Frames(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start(7)", "r.Update", "r.LateUpdate"}));

  g_calls.clear();
  engine::Ref<Recorder> ref(r);
  // Destroy only marks the object. The next frame still gives it Update and LateUpdate, and only
  // then come OnDisable and OnDestroy.
  engine::Destroy(go);
  EXPECT_TRUE(ref);  // still alive until the end of the frame
  Frames(1);
  EXPECT_FALSE(ref);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(LifecycleTest, InactiveObjectsWaitForActivation) {
  auto templ = engine::GameObject::CreateDetached("T");
  auto* child = engine::GameObject::Create("C", templ.get());
  child->AddComponent<Recorder>()->label = "c";
  EXPECT_TRUE(g_calls.empty());  // detached trees get no callbacks

  // The copy takes over the inactive state, so Instantiate runs no callbacks. Its label is copied
  // as well, which is why the first Awake is already recorded as "c".
  templ->SetActive(false);
  auto* inst = engine::Instantiate(*templ);
  EXPECT_TRUE(g_calls.empty());
  inst->SetActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  // Switching off and on again repeats OnDisable and OnEnable but not Awake, which runs once in an
  // object's life.
  inst->SetActive(false);
  inst->SetActive(true);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Awake", "c.OnEnable", "c.OnDisable", "c.OnEnable"}));
}

TEST_F(LifecycleTest, RefsReadNullAfterDestroyAndSlotsAreNotConfused) {
  auto* a = engine::GameObject::Create("A");
  engine::Ref<engine::GameObject> ra(a);
  engine::DestroyImmediate(a);
  EXPECT_FALSE(ra);
  EXPECT_EQ(ra.Get(), nullptr);
  // A new object may reuse the slot; the old ref must not see it.
  auto* b = engine::GameObject::Create("B");
  EXPECT_FALSE(ra);
  EXPECT_TRUE(engine::Ref<engine::GameObject>(b));
  // Destroying a parent takes its children and components with it.
  auto* child = engine::GameObject::Create("Child", b);
  engine::Ref<Recorder> rc(child->AddComponent<Recorder>());
  // The reference is to a component on the child, two levels below what is destroyed.
  engine::Destroy(b);
  Frames(1);
  EXPECT_FALSE(rc);
}

TEST_F(LifecycleTest, ThrowingUpdateIsLoggedAndOthersStillRun) {
  engine::LogCapture log;
  // Created before Good, so that its exception comes while another component is waiting for its
  // turn.
  auto* bad = engine::GameObject::Create("Bad")->AddComponent<Recorder>();
  bad->throwInUpdate = true;
  auto* good = engine::GameObject::Create("Good")->AddComponent<Recorder>();
  Frames(3);
  EXPECT_EQ(good->updates, 3);
  // Three updates in three frames: throwing doesn't disable a component. The log must also carry
  // the object's name, so the culprit can be found.
  EXPECT_EQ(bad->updates, 3);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "boom"));
  EXPECT_TRUE(log.Contains("Bad"));
}

TEST_F(LifecycleTest, ComponentsCreatedDuringUpdateStartNextFrame) {
  engine::GameObject::Create("S")->AddComponent<Spawner>();
  Frames(1);
  // Awake and OnEnable ran inside AddComponent, before the label was set.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
  // In its first frame the new object got no Start, Update or even LateUpdate. All three come in
  // the second, by which time the label reads "late".
  Frames(1);
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"r.Awake", "r.OnEnable", "late.Start(0)", "late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentSkipsUpdateButKeepsItsState) {
  auto* r = engine::GameObject::Create("X")->AddComponent<Recorder>();
  Frames(1);
  r->SetEnabled(false);
  // The count stays at 1 through these two frames and reaches 2 after enabling. Start isn't
  // repeated, since it belongs to the component's life and not to each enabling.
  Frames(2);
  EXPECT_EQ(r->updates, 1);
  r->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(r->updates, 2);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.Start(0)"), 1);
}

TEST_F(LifecycleTest, InstantiateGivesIndependentCopiesWithRemappedRefs) {
  auto templ = engine::GameObject::CreateDetached("Panel");
  auto* yes = engine::GameObject::Create("Yes", templ.get());
  // The reference points inside the template, so each copy has to redirect it to its own "Yes".
  templ->AddComponent<Linker>()->target = yes;
  auto* a = engine::Instantiate(*templ);
  auto* b = engine::Instantiate(*templ);
  ASSERT_NE(a, b);
  EXPECT_EQ(a->GetComponent<Linker>()->target.Get(), a->Find("Yes"));
  EXPECT_EQ(b->GetComponent<Linker>()->target.Get(), b->Find("Yes"));
  // Renaming the child of one copy must leave the other's findable under the old name, which
  // proves they share no children.
  a->Find("Yes")->name = "Renamed";
  EXPECT_NE(b->Find("Yes"), nullptr);
}

TEST_F(LifecycleTest, FindsByPathNameAndTag) {
  auto* root = engine::GameObject::Create("Canvas");
  auto* panel = engine::GameObject::Create("Panel", root);
  auto* btn = engine::GameObject::Create("Button", panel);
  btn->tag = "Lobby";
  // Find starts below the object it is called on, so the path leaves out "Canvas"; FindActive
  // takes either a bare name or a path from the root.
  EXPECT_EQ(root->Find("Panel/Button"), btn);
  EXPECT_EQ(root->Find("Panel/Nope"), nullptr);
  EXPECT_EQ(engine::GameObject::FindActive("Button"), btn);
  EXPECT_EQ(engine::GameObject::FindActive("Canvas/Panel/Button"), btn);
  EXPECT_EQ(engine::GameObject::FindWithTag("Lobby"), btn);
  // Only the parent is switched off, yet the button no longer counts as active. Its path can still
  // be read.
  panel->SetActive(false);
  EXPECT_EQ(engine::GameObject::FindActive("Button"), nullptr);
  EXPECT_EQ(btn->GetPath(), "Canvas/Panel/Button");
  btn->SetLayer(40);  // refused
  EXPECT_EQ(btn->layer(), 0);
}

TEST_F(LifecycleTest, ReparentingKeepsWorldPoseAndRefusesCycles) {
  auto* a = engine::GameObject::Create("A");
  a->transform()->localPosition = {10, 0, 0};
  a->transform()->localRotation = engine::math::Euler(0, 90, 0);
  auto* b = engine::GameObject::Create("B");
  b->transform()->localPosition = {10, 0, 5};
  // With true the world position (10, 0, 5) is kept and the local one worked out anew as (-5, 0,
  // 0). Keeping the local numbers instead would put B at (15, 0, -10).
  b->SetParent(a, true);
  auto p = b->transform()->position();
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.z, 5, 1e-4);
  // In A's frame (turned 90 degrees right), world +z is local -x.
  EXPECT_NEAR(b->transform()->localPosition.x, -5, 1e-4);
  a->SetParent(b);  // a cycle: refused
  EXPECT_EQ(a->parent(), nullptr);
  // Forward of a 90-degree turn about y is +x.
  auto f = a->transform()->forward();
  EXPECT_NEAR(f.x, 1, 1e-5);
  EXPECT_NEAR(f.z, 0, 1e-5);
}

// A looker that remembers the first Recorder on its object.
struct Looker : engine::Component {
  ENGINE_COMPONENT(Looker)
 public:
  // Get is handed the component that asks, so the search is made on that component's own object.
  engine::CachedComponent<Recorder> recorder;
};

TEST_F(LifecycleTest, CachedComponentFollowsAddsRemovesAndCopies) {
  auto* obj = engine::GameObject::Create("Holder");
  auto* looker = obj->AddComponent<Looker>();
  EXPECT_EQ(looker->recorder.Get(*looker), nullptr);  // a miss is remembered too...
  auto* first = obj->AddComponent<Recorder>();
  EXPECT_EQ(looker->recorder.Get(*looker), first);  // ...until a component comes
  auto* second = obj->AddComponent<Recorder>();
  EXPECT_EQ(looker->recorder.Get(*looker), first);  // still the first one
  // Removing the remembered component must drop it from the cache; the next Get then finds the
  // second one.
  engine::DestroyImmediate(first);
  EXPECT_EQ(looker->recorder.Get(*looker), second);
  // A copy's cache looks on the copy, never on the original.
  auto* copy = engine::Instantiate(*obj);
  auto* copied = copy->GetComponent<Looker>();
  EXPECT_EQ(copied->recorder.Get(*copied), copy->GetComponent<Recorder>());
  EXPECT_NE(copied->recorder.Get(*copied), second);
}

}  // namespace

// A scene's components read in Start what others set up in Awake: every Awake of a newly
// loaded scene runs before any Start of it, whether the load is asked between frames or
// from an Update.
struct SceneLoader : engine::Component {
  ENGINE_COMPONENT(SceneLoader)
 public:
  bool asked = false;

 protected:
  void Update() override {
    // The loader stays alive after an additive load, so without this flag it would load the scene
    // again in each frame.
    if (asked) return;
    asked = true;
    engine::Runtime::Get().scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
  }
};

TEST_F(LifecycleTest, EveryAwakeOfALoadedSceneRunsBeforeAnyStart) {
  rt().scenes().Register("Empty", [](engine::Scene&) {});
  rt().scenes().Register("Battle", [](engine::Scene& s) {
    // The label is set after AddComponent, yet the expected Awake reads "a". While a scene is
    // being built, Awake is held back until its objects are complete, unlike on an object created
    // directly.
    s.CreateRoot("A")->AddComponent<Recorder>()->label = "a";
    engine::GameObject* b = s.CreateRoot("B");
    // Placed on a child, so the order is also checked for objects below a root.
    engine::GameObject::Create("Child", b)->AddComponent<Recorder>()->label = "b";
    s.CreateRoot("C")->AddComponent<Recorder>()->label = "c";
  });
  for (bool fromUpdate : {false, true}) {
    SCOPED_TRACE(fromUpdate ? "from an Update" : "between frames");
    // Replaces whatever the previous pass loaded. The frame lets that finish, so its OnDestroy
    // calls are recorded before the list is cleared.
    rt().scenes().LoadScene("Empty");
    Frames(1);
    g_calls.clear();
    if (fromUpdate)
      engine::GameObject::Create("Loader")->AddComponent<SceneLoader>();
    else
      rt().scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
    Frames(3);
    std::vector<std::string> lifecycle;
    // "Update" also matches LateUpdate. Dropping both makes the result independent of how many of
    // the three frames ran after the load.
    for (const auto& call : g_calls)
      if (call.find("Update") == std::string::npos) lifecycle.push_back(call);
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "c.Awake",
                                                   "c.OnEnable", "a.Start(0)", "b.Start(0)", "c.Start(0)"}));
  }
}
