// Sites with real scripts: the content's field block stands its entrances, portal and spawner;
// actors walk in and out of their triggers through the collision world's steps.
#include "engine/physics/collider.h"
#include "engine/transform.h"
#include "tests/world/map_fixture.h"
#include "world/actor.h"
#include "world/sites.h"

#include <gtest/gtest.h>

namespace moxa::test {
namespace {

using engine::Vector3;
using engine::physics::SphereCollider;

const Vector3 kGate(30, 1, 25);    // the field's portal
const Vector3 kAmbush(5, 1, 25);   // and its spawner
const Vector3 kOutside(20, 1, 5);  // near neither

class SitesTest : public MapTest {
 protected:
  void SetUp() override {
    MapTest::SetUp();
    root_->LoadMap("test");
    Frames(1);
  }
  // An actor with two colliders (or one), at `at`, known to the scripts as `name`.
  Actor* Walker(const std::string& name, const Vector3& at, bool twoColliders = true) {
    auto* obj = engine::GameObject::Create(name);
    obj->transform()->localPosition = at;
    obj->AddComponent<SphereCollider>();
    if (twoColliders) obj->AddComponent<SphereCollider>()->SetCenter(Vector3(0, 0.5f, 0));
    Actor* actor = obj->AddComponent<Actor>();
    env().SetGlobal(name, actor);
    return actor;
  }
  void MoveTo(Actor* a, const Vector3& at) {
    a->transform()->localPosition = at;
    Frames(1);
  }
};

TEST_F(SitesTest, APortalTeleportsEachActorOncePerVisit) {
  Actor* hero = Walker("hero", kOutside);
  env().DoString(R"(
    teleports, disposed, refreshed = 0, 0, 0
    gate = root:EnumeratePortals(CS.Engine.Vector3(30, 1, 25), 1)[1]
    gate.OnTeleport = function(a) if a == hero then teleports = teleports + 1 end end
    gate.OnDispose = function() disposed = disposed + 1 end
    gate.OnRefresh = function() refreshed = refreshed + 1 end
    gate.Destinations = {"East"}
    gate:Refresh())");
  EXPECT_EQ(Eval("return gate.Label, gate.Destinations[1], refreshed"), "Gate East 1");
  Frames(1);
  MoveTo(hero, kGate);
  MoveTo(hero, kGate + Vector3(0.5f, 0, 0));  // still inside: no second call
  EXPECT_EQ(Eval("return teleports"), "1");
  MoveTo(hero, kOutside);
  MoveTo(hero, kGate);
  EXPECT_EQ(Eval("return teleports"), "2");

  // Deactivated inside, it has left: back inside, it teleports again.
  hero->gameObject()->SetActive(false);
  Frames(1);
  hero->gameObject()->SetActive(true);
  Frames(1);
  EXPECT_EQ(Eval("return teleports"), "3");
  // Destroyed inside, it leaves no trace in the seen set.
  auto* portal = root_->EnumeratePortals(kGate, 1).at(0);
  engine::Destroy(hero->gameObject());
  Frames(1);
  EXPECT_EQ(portal->TriggeredCount(), 0u);
  Actor* second = Walker("hero", kGate);
  Frames(1);
  EXPECT_EQ(Eval("return teleports"), "4");
  (void)second;

  // An object without an actor is tracked and calls nothing.
  auto* rock = engine::GameObject::Create("rock");
  rock->SetLayer(static_cast<int>(Layer::Actor));
  rock->transform()->localPosition = kGate;
  rock->AddComponent<SphereCollider>();
  Frames(1);
  EXPECT_EQ(portal->TriggeredCount(), 2u);
  EXPECT_EQ(Eval("return teleports"), "4");

  root_->LoadMap("test");  // the block goes, and the portal with it
  Frames(1);
  EXPECT_EQ(Eval("return disposed"), "1");
}

TEST_F(SitesTest, ASpawnerTriggersOnlyInStandbyAndTicksEveryFrame) {
  Actor* hero = Walker("hero", kOutside, false);  // the spawner hears each collider that enters
  env().DoString(R"(
    triggered, ticks = {}, 0
    ambush = root:EnumerateSpawners(CS.Engine.Vector3(5, 1, 25), 1)[1]
    ambush.OnTriggered = function(s, a) triggered[#triggered + 1] = tostring(s == ambush and a == hero) end
    ambush.OnUpdate = function(s) ticks = ticks + 1 end)");
  EXPECT_EQ(Eval("return ambush.Label, ambush.Phase == CS.MOXA.Spawner.Phases.Standby"), "Ambush true");
  Frames(3);
  EXPECT_EQ(Eval("return ticks"), "3");
  struct Case {
    const char* phase;
    int calls;
  };
  int calls = 0;
  for (const Case& c : {Case{"Active", 0}, Case{"Engaged", 0}, Case{"Expired", 0}, Case{"Standby", 1}}) {
    SCOPED_TRACE(c.phase);
    env().DoString(std::string("ambush.Phase = CS.MOXA.Spawner.Phases.") + c.phase);
    MoveTo(hero, kAmbush);
    MoveTo(hero, kOutside);
    calls += c.calls;
    EXPECT_EQ(Eval("return #triggered"), std::to_string(calls));
  }
  EXPECT_EQ(Eval("return triggered[1]"), "true");
  EXPECT_EQ(Eval("return ambush.Phase == CS.MOXA.Spawner.Phases.Standby"), "true");  // the scripts change it
}

TEST_F(SitesTest, EntrancesAreFoundInHierarchyOrder) {
  EXPECT_EQ(Eval("local e = root:EnumerateEntrances() return #e, e[1].gameObject.name, e[2].gameObject.name"),
            "2 West East");
  // A second map block brings a second "West": the first in hierarchy order wins.
  engine::GameObject* again = root_->CreateStatic("maps.Field", Vector3(0, 0, 80), engine::Quaternion(1, 0, 0, 0));
  ASSERT_NE(again, nullptr);
  Entrance* first = root_->FindEntrance("West");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->transform()->position(), Vector3(2, 0, 5));
  EXPECT_EQ(root_->EnumerateEntrances().size(), 4u);
  root_->Blocks().front()->SetActive(false);
  EXPECT_EQ(root_->FindEntrance("West")->transform()->position(), Vector3(2, 0, 85));
  EXPECT_EQ(root_->FindEntrance("Nowhere"), nullptr);
}

TEST_F(SitesTest, SitesAreListedOncePerColliderInRange) {
  EXPECT_TRUE(root_->EnumeratePortals(kOutside, 1).empty());
  EXPECT_TRUE(root_->EnumerateSpawners(kGate, 1).empty());
  Portal* gate = root_->EnumeratePortals(kGate, 1).at(0);
  auto* second = gate->gameObject()->AddComponent<engine::physics::BoxCollider>();
  second->SetTrigger(true);
  second->SetCenter(Vector3(0, 0.5f, 0));
  Frames(1);
  EXPECT_EQ(root_->EnumeratePortals(kGate, 1), (std::vector<Portal*>{gate, gate}));
  EXPECT_EQ(Eval("return #root:EnumeratePortals(CS.Engine.Vector3(30, 1, 25), 1)"), "2");
  EXPECT_EQ(root_->EnumerateSpawners(kAmbush, 1).size(), 1u);
}

}  // namespace
}  // namespace moxa::test
