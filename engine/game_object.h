#pragma once
#include "engine/component.h"
#include "engine/transform.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Scene;

// Which transform an object carries; UI objects carry a rect transform.
using TransformFactory = std::function<std::unique_ptr<Transform>()>;

class GameObject : public Object {
 public:
  // A detached object: in no scene, receives no callbacks until placed. Templates live so.
  static std::unique_ptr<GameObject> CreateDetached(std::string name = "GameObject",
                                                    std::unique_ptr<Transform> transform = nullptr);
  // A new object under `parent`, or at the root of the active scene when parent is null.
  static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr,
                            std::unique_ptr<Transform> transform = nullptr);

  // Puts a detached tree under `parent` (or at the root of the active scene) and runs the
  // callbacks of what lands active.
  static GameObject* Place(std::unique_ptr<GameObject> obj, GameObject* parent = nullptr);

  ~GameObject() override;
  std::string TypeName() const override { return "GameObject"; }
  const std::string& GetName() const override { return name; }

  std::string name;
  std::string tag = "Untagged";
  int layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31; out of range is refused with an error

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool value);

  Transform* transform() const { return transform_; }
  GameObject* parent() const { return parent_; }
  Scene* scene() const;
  bool IsDetached() const { return scene() == nullptr; }

  int childCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);

  // Moves the object under `parent` (or to its scene's root when null); keeps the world pose
  // when worldPositionStays. Refuses cycles.
  void SetParent(GameObject* parent, bool worldPositionStays = true);
  bool IsDescendantOf(const GameObject* other) const;

  // Child by relative path "A/B/C" (direct children at each step, inactive ones included).
  GameObject* Find(std::string_view path) const;
  // First descendant (depth first) with the name.
  GameObject* FindDeep(std::string_view name) const;
  // "Root/Child/Leaf" from the scene root.
  std::string GetPath() const;

  template <typename T, typename... A>
  T* AddComponent(A&&... args) {
    return static_cast<T*>(AttachComponent(std::make_unique<T>(std::forward<A>(args)...)));
  }
  Component* AttachComponent(std::unique_ptr<Component> component);

  template <typename T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <typename T>
  T* GetOrAddComponent() {
    if (auto* t = GetComponent<T>()) return t;
    return AddComponent<T>();
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy() && !IsDetached()) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& c : children_) {
      if (!includeInactive && !c->activeSelf_) continue;
      if (auto* t = c->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <typename T>
  T* GetComponentInParent() const {
    for (const GameObject* g = this; g; g = g->parent_)
      if (auto* t = g->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Changes whenever a component is added or removed.
  std::uint32_t componentsVersion() const { return componentsVersion_; }
  Component* GetComponentByTypeName(std::string_view typeName) const;

  // Searches every loaded scene for the first active object with the name (roots first,
  // then depth first).
  static GameObject* FindActive(std::string_view name);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
  static GameObject* FindWithTag(std::string_view tag);

  // Keeps the object (a root) alive across single scene loads.
  void DontDestroyOnLoad();

  // Deep copy of the tree: same names, fields and active flags, new identities.
  std::unique_ptr<GameObject> CloneTree(CloneMap& map) const;

  // Bumped by every change of what is active, enabled, parented or in which sibling order;
  // caches over the hierarchy (the UI layout) compare it.
  static std::uint64_t StructureVersion();
  static void NoteStructureChange();

 private:
  friend class Scene;
  friend class Lifecycle;
  friend class SceneManager;
  GameObject(std::string name, std::unique_ptr<Transform> transform);
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeSelf_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& c : children_) c->CollectInChildren<T>(out, includeInactive);
  }
  std::unique_ptr<GameObject> TakeChild(GameObject* child);

  int layer_ = 0;
  bool activeSelf_ = true;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on roots only; children ask their root
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  std::uint32_t componentsVersion_ = 0;
  std::vector<std::unique_ptr<GameObject>> children_;
};

template <typename T>
T* Component::GetComponent() const {
  return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}

// The first T on a component's own object, looked up again only when that object's components
// change: for lookups made every frame. Keep it in the component that asks.
template <typename T>
class CachedComponent {
 public:
  T* Get(const Component& owner) const {
    const GameObject* obj = owner.gameObject();
    if (!obj) return nullptr;
    if (obj != object_ || obj->componentsVersion() != version_) {
      object_ = obj;
      version_ = obj->componentsVersion();
      found_ = obj->GetComponent<T>();
    }
    return found_;
  }

 private:
  mutable const GameObject* object_ = nullptr;
  mutable std::uint32_t version_ = 0;
  mutable T* found_ = nullptr;
};

// Clone `original` under `parent` (or at the root of the active scene); components of the
// clone are awakened and enabled before this returns when it lands active.
GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr, bool worldPositionStays = false);
GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        GameObject* parent = nullptr);

// Destroys at the end of the frame, or after `delay` seconds of scaled time.
void Destroy(GameObject* obj, float delay = 0);
void Destroy(Component* component, float delay = 0);
// Destroys now: callbacks run and refs read null at once; memory goes at the end of the frame.
void DestroyImmediate(GameObject* obj);
void DestroyImmediate(Component* component);

}  // namespace engine
