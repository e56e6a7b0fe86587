#pragma once
// Base of everything the engine owns in a scene, and the weak handle that reads as null
// once the object is destroyed.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::uint32_t InstanceId() const { return index_; }
  std::uint32_t Generation() const { return generation_; }

  // Type name for logs and reflection, e.g. "Button".
  virtual std::string TypeName() const { return "Object"; }
  virtual const std::string& GetName() const = 0;

  // True once Destroy was requested (the object still reads as alive until it goes).
  bool IsDestroying() const { return destroying_; }
  // True once refs to the object read null.
  bool retired() const { return retired_; }

 protected:
  void MarkDestroying() { destroying_ = true; }
  // The object stops being reachable through refs; memory is freed later by its owner.
  void Retire();
  friend class ObjectTable;
  friend class Lifecycle;
  friend class Runtime;

 private:
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;
  bool destroying_ = false;
  bool retired_ = false;
};

// Slot table behind Ref: index plus generation, so a recycled slot never matches an old ref.
class ObjectTable {
 public:
  static Object* Lookup(std::uint32_t index, std::uint32_t generation);
  static std::size_t LiveCount();

 private:
  friend class Object;
  static void Add(Object* obj);
  static void Remove(Object* obj);
};

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) {
    if (obj) {
      index_ = static_cast<const Object*>(obj)->InstanceId();
      generation_ = static_cast<const Object*>(obj)->Generation();
    }
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  T* Get() const {
    if (generation_ == 0) return nullptr;
    Object* o = ObjectTable::Lookup(index_, generation_);
    return o ? static_cast<T*>(o) : nullptr;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool IsNull() const { return Get() == nullptr; }
  void Reset() { index_ = generation_ = 0; }

  // Same slot and generation: the same object, alive or not.
  template <typename U>
  bool operator==(const Ref<U>& o) const {
    return index_ == o.RawIndex() && generation_ == o.RawGeneration();
  }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }

  std::uint32_t RawIndex() const { return index_; }
  std::uint32_t RawGeneration() const { return generation_; }

  // Checked downcast: null when the object is not a U.
  template <typename U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(Get()));
  }

 private:
  std::uint32_t index_ = 0;
  std::uint32_t generation_ = 0;
};

}  // namespace engine
