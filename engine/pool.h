#pragma once
// Object pools: a named pool sits on an owner object and keeps, per item name, a copy of a
// template and the instances made from it. Spawn reactivates an idle instance (or makes one),
// Despawn deactivates it and parks it under the owner again. Components that implement
// PoolListener hear both.
//
//   auto* fx = engine::ObjectPools::Create("FX", fxRoot);
//   if (!fx->HasItem("Hit")) fx->AddItem("Hit", *hitTemplate, 1);
//   GameObject* hit = fx->Spawn("Hit", position, rotation);
//   fx->Despawn(hit, 2.0f);
#include "engine/component.h"
#include "engine/math.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;

// A component's side interface: told when its object leaves or returns to a pool.
class PoolListener {
 public:
  virtual ~PoolListener() = default;
  virtual void OnSpawned() {}
  virtual void OnDespawned() {}
};

class ObjectPool : public Component {
  ENGINE_COMPONENT(ObjectPool)
 public:
  ObjectPool();
  // A copy is an empty pool of the same name.
  ObjectPool(const ObjectPool& o);
  ~ObjectPool() override;

  std::string poolName;

  // Copies the template now (later changes to it are not seen) and makes `preload` idle
  // instances. An item name already present keeps its template (false, logged).
  bool AddItem(const std::string& item, const GameObject& original, int preload = 0);
  bool HasItem(std::string_view item) const;
  // Makes idle instances until the item has `count` of them.
  void Prewarm(std::string_view item, int count);

  // Null (logged) for an unknown item. The instance goes under `parent` (the owner when
  // null) at the world pose given, or at the template's local pose.
  GameObject* Spawn(std::string_view item, const Vector3& position, const Quaternion& rotation,
                    GameObject* parent = nullptr);
  GameObject* Spawn(std::string_view item, GameObject* parent = nullptr);
  // False (logged) for an object this pool did not hand out or that is back already.
  bool Despawn(GameObject* instance);
  // Later, in scaled time; nothing happens when the instance or the pool goes first.
  void Despawn(GameObject* instance, float delay);
  void DespawnAll();
  bool IsSpawned(const GameObject* instance) const;
  int SpawnedCount(std::string_view item) const;
  int IdleCount(std::string_view item) const;
  // Destroys every instance, spawned or idle; the items stay.
  void Clear();

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  struct Item;
  Item* FindItem(std::string_view item) const;
  GameObject* Make(Item& item);
  void Prune(Item& item) const;
  std::vector<std::unique_ptr<Item>> items_;
};

class ObjectPools {
 public:
  // A new pool component on `owner`, registered under the name (replacing the entry of an
  // older pool of that name).
  static ObjectPool* Create(const std::string& name, GameObject* owner);
  static ObjectPool* Find(std::string_view name);
  // Destroys every registered pool now; their idle instances go with them, spawned ones stay.
  static void DestroyAll();
};

}  // namespace engine
