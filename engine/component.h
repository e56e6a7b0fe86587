#pragma once
// Scene components: owned by their game object, called by the runtime through the lifecycle
// Awake (inside Instantiate/AddComponent on an active object), OnEnable, Start (before the
// first Update, after the creating code has set fields), Update, FixedUpdate, LateUpdate,
// OnDisable and OnDestroy.
#include "engine/object.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace engine {

class GameObject;
class Transform;

// Old instance id -> clone, filled by Instantiate so clones can re-point internal refs.
using CloneMap = std::unordered_map<std::uint32_t, Object*>;

// Re-points a ref at the clone of its target when the target was part of the cloned tree.
template <typename T>
void RemapRef(Ref<T>& ref, const CloneMap& map) {
  if (ref.RawGeneration() == 0) return;
  auto it = map.find(ref.RawIndex());
  if (it != map.end()) ref = Ref<T>(static_cast<T*>(it->second));
}

class Component : public Object {
 public:
  Component() = default;
  // A copy is a new component with the same field values, not yet attached.
  Component(const Component& other) : Object(), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform* transform() const;
  const std::string& GetName() const override;
  std::string TypeName() const override { return "Component"; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const;
  bool HasStarted() const { return started_; }

  template <typename T>
  T* GetComponent() const;

  virtual std::unique_ptr<Component> Clone() const = 0;
  // Called on each clone after a whole tree was copied, to re-point internal references.
  virtual void OnCloned(const CloneMap&) {}

  // Whether the runtime calls the per-frame hooks at all (a transform or image doesn't).
  virtual bool WantsUpdate() const { return true; }

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDestroy() {}

 private:
  friend class GameObject;
  friend class Runtime;
  friend class Lifecycle;
  GameObject* gameObject_ = nullptr;
  bool enabled_ = true;
  bool awakened_ = false;
  bool started_ = false;
  bool live_ = false;  // OnEnable ran and OnDisable has not
  std::int32_t liveSlot_ = -1;
};

// Declares the type name and the copy-based Clone for a component class.
#define ENGINE_COMPONENT(T)                                                                          \
 public:                                                                                             \
  static constexpr const char* kTypeName = #T;                                                       \
  std::string TypeName() const override { return #T; }                                               \
  std::unique_ptr<::engine::Component> Clone() const override { return std::make_unique<T>(*this); } \
                                                                                                     \
 private:

}  // namespace engine
