/*
 * Recycles scene objects through named pools found by a process-wide registry. AddItem stores an
 * inactive copy of a template, Make clones it into an instance list, and Spawn and Despawn flip a
 * flag on the entry while they move the object and switch it on or off. The pools hold instances
 * by Ref, so an object destroyed elsewhere leaves a dead entry, which the counts skip and Prune
 * removes before Spawn or Prewarm uses the list.
 */
#include "engine/pool.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/reflection.h"
#include "engine/routine.h"
#include "engine/type_registrations.h"

#include <algorithm>
#include <exception>
#include <map>

namespace engine {

namespace {

std::map<std::string, Ref<ObjectPool>, std::less<>>& Registry() {
  static std::map<std::string, Ref<ObjectPool>, std::less<>> pools;
  return pools;
}

// A copy of the tree whose refs point inside the copy, as Instantiate leaves them.
std::unique_ptr<GameObject> Snapshot(const GameObject& original) {
  // The whole tree is cloned before any ref is remapped, since a ref may point to an object
  // anywhere in it. Each component's refs are remapped before its OnCloned runs.
  CloneMap map;
  auto copy = original.CloneTree(map);
  std::vector<GameObject*> stack{copy.get()};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    for (auto& c : g->components()) {
      TypeRegistry::RemapRefs(*c, map);
      c->OnCloned(map);
    }
    for (auto& child : g->children()) stack.push_back(child.get());
  }
  return copy;
}

// A std::exception from one listener is logged and the rest are still told, so Spawn and Despawn
// go on.
void Notify(GameObject* g, bool spawned, const std::string& pool) {
  for (PoolListener* l : g->GetComponentsInChildren<PoolListener>(true)) {
    try {
      if (spawned)
        l->OnSpawned();
      else
        l->OnDespawned();
    } catch (const std::exception& e) {
      Log::Errorf("<ObjectPool.{}> \"{}\" of pool \"{}\": {}", spawned ? "Spawn" : "Despawn", g->name, pool, e.what());
    }
  }
}

}  // namespace

// Items sit behind unique_ptr, so an Item pointer from FindItem stays valid while items_ grows.
// Pointers into instances may not survive a push_back.
struct ObjectPool::Item {
  struct Instance {
    Ref<GameObject> object;
    bool spawned = false;
  };
  std::string name;
  std::unique_ptr<GameObject> prototype;  // detached and inactive: it never runs
  std::vector<Instance> instances;
};

ObjectPool::ObjectPool(const ObjectPool& o) : Component(o), poolName(o.poolName) {}

ObjectPool::ObjectPool() = default;
ObjectPool::~ObjectPool() = default;

void ObjectPool::Awake() {
  if (!poolName.empty()) Registry()[poolName] = Ref<ObjectPool>(this);
}

void ObjectPool::OnDestroy() {
  for (auto& item : items_)
    for (auto& inst : item->instances)
      if (GameObject* g = inst.object.Get(); g && !inst.spawned) Destroy(g);
  auto it = Registry().find(poolName);
  // Index and generation must both match: a newer pool of the same name may own the entry by now,
  // and it must stay findable.
  if (it != Registry().end() && it->second.RawIndex() == InstanceId() && it->second.RawGeneration() == Generation())
    Registry().erase(it);
}

ObjectPool::Item* ObjectPool::FindItem(std::string_view item) const {
  for (auto& i : items_)
    if (i->name == item) return i.get();
  return nullptr;
}

void ObjectPool::Prune(Item& item) const {
  item.instances.erase(std::remove_if(item.instances.begin(), item.instances.end(),
                                      [](const Item::Instance& i) { return !i.object.Get(); }),
                       item.instances.end());
}

bool ObjectPool::AddItem(const std::string& item, const GameObject& original, int preload) {
  if (item.empty()) {
    Log::Errorf("<ObjectPool.AddItem> Pool \"{}\": an item needs a name.", poolName);
    return false;
  }
  if (FindItem(item)) {
    Log::Warningf("<ObjectPool.AddItem> Pool \"{}\" already has item \"{}\".", poolName, item);
    return false;
  }
  auto entry = std::make_unique<Item>();
  entry->name = item;
  entry->prototype = Snapshot(original);
  entry->prototype->SetActive(false);
  items_.push_back(std::move(entry));
  Prewarm(item, preload);
  return true;
}

bool ObjectPool::HasItem(std::string_view item) const { return FindItem(item) != nullptr; }

GameObject* ObjectPool::Make(Item& item) {
  GameObject* g = Instantiate(*item.prototype, gameObject());
  if (g) item.instances.push_back({Ref<GameObject>(g), false});
  return g;
}

void ObjectPool::Prewarm(std::string_view item, int count) {
  Item* it = FindItem(item);
  if (!it) {
    Log::Warningf("<ObjectPool.Prewarm> Pool \"{}\" has no item \"{}\".", poolName, item);
    return;
  }
  Prune(*it);
  // Only idle instances count: with a count of 3, one idle and five spawned, two more are made. A
  // failed Make ends the loop, which could otherwise run forever.
  while (IdleCount(item) < count)
    if (!Make(*it)) break;
}

GameObject* ObjectPool::Spawn(std::string_view item, GameObject* parent) {
  Item* it = FindItem(item);
  if (!it) {
    Log::Warningf("<ObjectPool.Spawn> Pool \"{}\" has no item \"{}\".", poolName, item);
    return nullptr;
  }
  const Transform* proto = it->prototype->transform();
  GameObject* g = Spawn(item, proto->localPosition, proto->localRotation, parent);
  if (g) {
    // The call above took the template's local pose as a world pose; this makes it local to the
    // parent. Under an unrotated, unscaled parent at x = 10 with a template at x = 2, the object
    // goes from world 2 to world 12.
    g->transform()->localPosition = proto->localPosition;
    g->transform()->localRotation = proto->localRotation;
  }
  return g;
}

GameObject* ObjectPool::Spawn(std::string_view item, const Vector3& position, const Quaternion& rotation,
                              GameObject* parent) {
  Item* it = FindItem(item);
  if (!it) {
    Log::Warningf("<ObjectPool.Spawn> Pool \"{}\" has no item \"{}\".", poolName, item);
    return nullptr;
  }
  Prune(*it);
  Item::Instance* slot = nullptr;
  for (auto& inst : it->instances)
    if (!inst.spawned) {
      slot = &inst;
      break;
    }
  if (!slot) {
    if (!Make(*it)) return nullptr;
    slot = &it->instances.back();
  }
  GameObject* g = slot->object.Get();
  slot->spawned = true;
  // Parent first, as a later parent change could shift the world pose. The scale is reset because
  // an earlier use may have changed it, and activation waits until the pose is set.
  g->SetParent(parent ? parent : gameObject(), false);
  g->transform()->localScale = it->prototype->transform()->localScale;
  g->transform()->SetPosition(position);
  g->transform()->SetRotation(rotation);
  g->SetActive(true);
  Notify(g, true, poolName);
  return g;
}

bool ObjectPool::Despawn(GameObject* instance) {
  if (!instance) return false;
  for (auto& item : items_)
    for (auto& inst : item->instances) {
      if (inst.object.Get() != instance) continue;
      if (!inst.spawned) {
        Log::Warningf("<ObjectPool.Despawn> \"{}\" is already back in pool \"{}\".", instance->name, poolName);
        return false;
      }
      // Cleared before the listeners run, so a Despawn of the same object from OnDespawned ends in
      // the warning above instead of recursing.
      inst.spawned = false;
      Notify(instance, false, poolName);
      instance->SetActive(false);
      instance->SetParent(gameObject(), false);
      return true;
    }
  Log::Warningf("<ObjectPool.Despawn> \"{}\" does not come from pool \"{}\".", instance->name, poolName);
  return false;
}

void ObjectPool::Despawn(GameObject* instance, float delay) {
  if (delay <= 0) {
    Despawn(instance);
    return;
  }
  Ref<GameObject> target(instance);
  // Both checks are made when the time is up: the object may have been destroyed or already
  // returned, and the latter would only log a warning.
  Invoke(this, delay, [this, target] {
    if (GameObject* g = target.Get(); g && IsSpawned(g)) Despawn(g);
  });
}

void ObjectPool::DespawnAll() {
  // Collected first because listeners called by Despawn may spawn, which can grow the instance
  // lists in mid-loop.
  std::vector<GameObject*> out;
  for (auto& item : items_)
    for (auto& inst : item->instances)
      if (GameObject* g = inst.object.Get(); g && inst.spawned) out.push_back(g);
  for (GameObject* g : out) Despawn(g);
}

// A null argument equals the Ref of a destroyed spawned instance, hence the last test against
// nullptr.
bool ObjectPool::IsSpawned(const GameObject* instance) const {
  for (auto& item : items_)
    for (auto& inst : item->instances)
      if (inst.spawned && inst.object.Get() == instance) return instance != nullptr;
  return false;
}

int ObjectPool::SpawnedCount(std::string_view item) const {
  Item* it = FindItem(item);
  if (!it) return 0;
  return static_cast<int>(
      std::count_if(it->instances.begin(), it->instances.end(), [](auto& i) { return i.spawned && i.object.Get(); }));
}

int ObjectPool::IdleCount(std::string_view item) const {
  Item* it = FindItem(item);
  if (!it) return 0;
  return static_cast<int>(
      std::count_if(it->instances.begin(), it->instances.end(), [](auto& i) { return !i.spawned && i.object.Get(); }));
}

void ObjectPool::Clear() {
  for (auto& item : items_) {
    for (auto& inst : item->instances)
      if (GameObject* g = inst.object.Get()) Destroy(g);
    item->instances.clear();
  }
}

// ---- Registry ----

ObjectPool* ObjectPools::Create(const std::string& name, GameObject* owner) {
  if (!owner || name.empty()) {
    Log::Error("<ObjectPools.Create> A pool needs a name and an owner object.");
    return nullptr;
  }
  auto* pool = owner->AddComponent<ObjectPool>();
  // Awake registers nothing if it runs inside AddComponent, when the name is still empty, so the
  // entry is made here.
  pool->poolName = name;
  Registry()[name] = Ref<ObjectPool>(pool);
  return pool;
}

ObjectPool* ObjectPools::Find(std::string_view name) {
  auto it = Registry().find(name);
  if (it == Registry().end()) return nullptr;
  ObjectPool* p = it->second.Get();
  if (!p) Registry().erase(it);
  return p;
}

void ObjectPools::DestroyAll() {
  std::vector<ObjectPool*> live;
  for (auto& [name, ref] : Registry())
    if (ObjectPool* p = ref.Get()) live.push_back(p);
  // Emptied before the pools go, because OnDestroy erases from the registry; destroying inside the
  // loop above could invalidate its iterator.
  Registry().clear();
  for (ObjectPool* p : live) DestroyImmediate(p);
}

void RegisterPoolTypes(TypeRegistry& r) { r.Register<ObjectPool>().Field("poolName", &ObjectPool::poolName); }

}  // namespace engine
