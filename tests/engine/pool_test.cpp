/*
 * Drives object pools through a template whose Bolt component counts its lifecycle and pool calls,
 * so a fresh copy can be told from a reused one. The tests create pools on an owner object,
 * register the template with AddItem, then follow instances as Spawn activates them and Despawn
 * parks them inactive under that owner. Pools are looked up by name in a shared registry, which
 * must drop a name as soon as its pool is destroyed. Destruction of objects is checked after a
 * frame has run, because it takes effect there and not inside the call.
 */
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/pool.h"
#include "engine/runtime.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::GameObject;
using engine::ObjectPool;
using engine::ObjectPools;

// Counts its lifecycle and pool calls; `part` points inside its own template.
class Bolt : public engine::Component, public engine::PoolListener {
  ENGINE_COMPONENT(Bolt)
 public:
  int awakes = 0, enables = 0, spawns = 0, despawns = 0;
  int power = 1;
  engine::Ref<GameObject> part;
  bool throwOnSpawn = false;
  void OnSpawned() override {
    ++spawns;
    // The count goes up before the throw, so a failing call is still counted.
    if (throwOnSpawn) throw std::runtime_error("bad bolt");
  }
  void OnDespawned() override { ++despawns; }
  // Without the remap a copy's `part` would keep pointing at the template's Trail; the map swaps
  // it for the copy's own child.
  void OnCloned(const engine::CloneMap& map) override { engine::RemapRef(part, map); }

 protected:
  void Awake() override { ++awakes; }
  void OnEnable() override { ++enables; }
};

class PoolTest : public moxa::test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    original_ = GameObject::Create("Bolt");
    original_->SetActive(false);  // a template: never runs itself
    auto* bolt = original_->AddComponent<Bolt>();
    // Trail is parented to the template so that it is copied along with it and `part` has a
    // counterpart to be remapped to.
    bolt->part = GameObject::Create("Trail", original_);
    // Not 1, so that restoring the template's scale can be told from resetting to the default.
    original_->transform()->localScale = engine::Vector3(2);
    fx_ = GameObject::Create("FX");
  }
  GameObject* original_ = nullptr;
  GameObject* fx_ = nullptr;
};

TEST_F(PoolTest, SpawnReusesIdleInstancesAndMakesMoreWhenOut) {
  auto* pool = ObjectPools::Create("FX", fx_);
  ASSERT_TRUE(pool->AddItem("Bolt", *original_, 2));
  EXPECT_EQ(pool->IdleCount("Bolt"), 2);
  EXPECT_EQ(fx_->childCount(), 2);
  EXPECT_FALSE(fx_->GetChild(0)->activeSelf());
  EXPECT_EQ(fx_->GetChild(0)->GetComponent<Bolt>()->awakes, 0) << "idle copies don't run";

  auto* a = pool->Spawn("Bolt", {1, 2, 3}, engine::math::Identity());
  auto* b = pool->Spawn("Bolt", {0, 0, 0}, engine::math::Identity());
  // Two instances were made in advance, so this third spawn has to copy the template: the owner
  // goes from 2 children to 3.
  auto* c = pool->Spawn("Bolt", {0, 0, 0}, engine::math::Identity());
  EXPECT_EQ(fx_->childCount(), 3);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool->SpawnedCount("Bolt"), 3);
  EXPECT_EQ(a->transform()->position(), engine::Vector3(1, 2, 3));
  EXPECT_EQ(a->transform()->localScale, engine::Vector3(2));
  EXPECT_TRUE(a->activeInHierarchy());

  auto* bolt = a->GetComponent<Bolt>();
  bolt->power = 9;
  a->transform()->localScale = engine::Vector3(5);
  EXPECT_TRUE(pool->Despawn(a));
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->parent(), fx_);
  EXPECT_EQ(bolt->despawns, 1);
  auto* again = pool->Spawn("Bolt", {0, 0, 0}, engine::math::Identity());
  // b and c are still out, which leaves a as the one idle instance to hand back.
  EXPECT_EQ(again, a);
  EXPECT_EQ(bolt->spawns, 2);
  // Awake runs at the first activation only and OnEnable at both, so two spawns give 1 and 2.
  EXPECT_EQ(bolt->awakes, 1);
  EXPECT_EQ(bolt->enables, 2);
  EXPECT_EQ(bolt->power, 9) << "a reused instance keeps what it was given";
  EXPECT_EQ(again->transform()->localScale, engine::Vector3(2)) << "but starts at the template's scale";
  (void)c;
}

TEST_F(PoolTest, TheTemplateIsCopiedWithItsInnerRefs) {
  auto* pool = ObjectPools::Create("FX", fx_);
  // Even with 0 idle copies asked for, the pool takes its own copy of the template here; the spawn
  // below happens after the template is gone.
  pool->AddItem("Bolt", *original_, 0);
  original_->GetComponent<Bolt>()->power = 7;  // after the copy: not seen
  engine::Destroy(original_);
  Frames(1);
  auto* a = pool->Spawn("Bolt");
  ASSERT_TRUE(a);
  auto* bolt = a->GetComponent<Bolt>();
  EXPECT_EQ(bolt->power, 1);
  ASSERT_TRUE(bolt->part);
  EXPECT_EQ(bolt->part.Get(), a->Find("Trail"));
}

TEST_F(PoolTest, DespawnRefusesForeignAndReturnedObjects) {
  engine::LogCapture log;
  auto* pool = ObjectPools::Create("FX", fx_);
  pool->AddItem("Bolt", *original_);
  EXPECT_FALSE(pool->AddItem("Bolt", *original_));
  auto* a = pool->Spawn("Bolt");
  EXPECT_TRUE(pool->Despawn(a));
  EXPECT_FALSE(pool->Despawn(a));
  // The template was never handed out by Spawn, so it counts as foreign although the pool's copies
  // came from it.
  EXPECT_FALSE(pool->Despawn(original_));
  EXPECT_FALSE(pool->Spawn("Nothing"));
  EXPECT_TRUE(log.Contains("\"Bolt\" is already back in pool \"FX\"."));
  EXPECT_TRUE(log.Contains("\"Bolt\" does not come from pool \"FX\"."));
  EXPECT_TRUE(log.Contains("<ObjectPool.Spawn> Pool \"FX\" has no item \"Nothing\"."));
  EXPECT_TRUE(log.Contains("<ObjectPool.AddItem> Pool \"FX\" already has item \"Bolt\"."));
}

TEST_F(PoolTest, InstancesDestroyedElsewhereAreForgotten) {
  auto* pool = ObjectPools::Create("FX", fx_);
  pool->AddItem("Bolt", *original_, 1);
  auto* a = pool->Spawn("Bolt");
  engine::Destroy(a);
  Frames(1);
  EXPECT_EQ(pool->SpawnedCount("Bolt"), 0);
  // A destroyed instance leaves the spawned count without joining the idle ones, so the next spawn
  // has to make a new object.
  EXPECT_EQ(pool->IdleCount("Bolt"), 0);
  auto* b = pool->Spawn("Bolt");
  ASSERT_TRUE(b);
  EXPECT_TRUE(pool->IsSpawned(b));
}

TEST_F(PoolTest, DelayedDespawnAndDespawnAll) {
  auto* pool = ObjectPools::Create("FX", fx_);
  pool->AddItem("Bolt", *original_);
  auto* a = pool->Spawn("Bolt");
  auto* b = pool->Spawn("Bolt");
  pool->Despawn(a, 0.5f);
  rt().clock().SetTimeScale(0);
  Frames(60);
  EXPECT_TRUE(pool->IsSpawned(a)) << "scaled time";
  rt().clock().SetTimeScale(1);
  // 31 frames of 1/60 s are about 0.517 s, just past the 0.5 s delay; the 60 frames at scale 0
  // added nothing to it.
  Frames(31);
  EXPECT_FALSE(pool->IsSpawned(a));
  pool->DespawnAll();
  EXPECT_FALSE(pool->IsSpawned(b));
  // a came back through its delay and b through DespawnAll.
  EXPECT_EQ(pool->IdleCount("Bolt"), 2);
  pool->Clear();
  Frames(1);
  EXPECT_EQ(fx_->childCount(), 0);
  // Clear empties the item but leaves it registered, so it can be spawned from again.
  EXPECT_TRUE(pool->HasItem("Bolt"));
}

TEST_F(PoolTest, RegistryByNameAndDestroyAll) {
  auto* drones = GameObject::Create("Drones");
  auto* fx = ObjectPools::Create("FX", fx_);
  auto* drone = ObjectPools::Create("Drone", fx_);
  EXPECT_EQ(ObjectPools::Find("FX"), fx);
  EXPECT_EQ(ObjectPools::Find("Drone"), drone);
  EXPECT_FALSE(ObjectPools::Find("Nope"));
  drone->AddItem("Bolt", *original_, 1);
  // An explicit parent takes the place of the pool's owner, which keeps this instance out of the
  // owner's children counted below.
  auto* flying = drone->Spawn("Bolt", drones);
  EXPECT_EQ(flying->parent(), drones);

  ObjectPools::DestroyAll();
  EXPECT_FALSE(ObjectPools::Find("FX"));
  EXPECT_FALSE(ObjectPools::Find("Drone"));
  auto* fresh = ObjectPools::Create("FX", fx_);  // a new pool at once, on the same owner
  EXPECT_EQ(ObjectPools::Find("FX"), fresh);
  Frames(1);
  EXPECT_TRUE(engine::Ref<GameObject>(flying)) << "a spawned instance outlives its pool";
  EXPECT_EQ(fx_->childCount(), 0) << "idle instances go with it";
  // The old pool's cleanup ran in the frame above; it must not take the new pool of the same name
  // out of the registry.
  EXPECT_EQ(ObjectPools::Find("FX"), fresh);
  engine::Destroy(fx_);
  Frames(1);
  EXPECT_FALSE(ObjectPools::Find("FX"));
}

TEST_F(PoolTest, AThrowingListenerIsLoggedAndTheSpawnStands) {
  engine::LogCapture log;
  // Set before AddItem, because the pool copies the template there and later changes to it are not
  // seen.
  original_->GetComponent<Bolt>()->throwOnSpawn = true;
  auto* pool = ObjectPools::Create("FX", fx_);
  pool->AddItem("Bolt", *original_);
  auto* a = pool->Spawn("Bolt");
  ASSERT_TRUE(a);
  EXPECT_TRUE(pool->IsSpawned(a));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"Bolt\" of pool \"FX\": bad bolt"));
}

}  // namespace
