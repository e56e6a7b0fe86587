#pragma once
// MOXA.Trait: a kernel with a string-keyed property bag and a parent. A key the trait does not
// hold is read from its parent, then the parent's parent, and so on: an owned instance
// inherits everything from its template until it sets its own value. Nothing inherited is
// copied or cached, so a template's change shows at once in every instance.
//
// Typed reads convert the held value (the first holder on the chain; a held key never falls
// back to the parent, even when it holds nothing). Numbers: integers are held as 64-bit ones;
// integer reads round doubles to the nearest integer, halves to even; text is never parsed as a
// number. A value that does not convert gives the type's default with an informational log line.
//
//   GetProperty<bool>, <int>, <std::int64_t>, <double>       false / 0 / 0.0 on failure
//   GetProperty<std::optional<std::string>>, <std::string>   nullopt / "" for none
//   GetProperty<TraitValue>                                  the held value as it is
//   GetProperty<lua::Table>                                  a held table, else empty
//   GetProperty<std::shared_ptr<K>> (K an object class)      a held object of class K, else null
//
// Every SetProperty raises OnPropertyChanged (also when the value is unchanged, also for
// none); DeleteProperty only when the key was held; DeleteProperties never.
#include "core/kernel.h"
#include "core/trait_value.h"
#include "engine/event.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace moxa {

class Trait : public Kernel {
 public:
  static constexpr const char* kTag = "Trait";
  using PropertyMap = std::map<std::string, TraitValue, std::less<>>;

  Trait() = default;

  // Handlers get the trait and the key; they run inside the write, in subscription order.
  engine::Event<Trait*, const std::string&> OnPropertyChanged{"MOXA.Trait.OnPropertyChanged"};

  const std::shared_ptr<Trait>& Parent() const { return parent_; }
  // Throws std::invalid_argument (and logs) when the parent would close a cycle.
  void SetParent(std::shared_ptr<Trait> parent);
  // The identifier of the topmost trait of the parent chain.
  const std::optional<std::string>& RootIdentifier() const;

  template <class T>
  T GetProperty(std::string_view key) const;

  // Stores the value under the key by its kind and raises OnPropertyChanged.
  void SetProperty(const std::string& key, TraitValue value);
  // Removes an own key; true (and an event) when it was held.
  bool DeleteProperty(std::string_view key);
  // Empties the own map; raises nothing.
  void DeleteProperties() { properties_.clear(); }
  void TriggerPropertyChanged(const std::string& key) { OnPropertyChanged(this, key); }

  // The trait's own values (nothing inherited).
  const PropertyMap& Properties() const { return properties_; }
  bool HasOwnProperty(std::string_view key) const { return properties_.find(key) != properties_.end(); }
  // The value of the first holder of the key on the chain (this trait first); null when none
  // holds it.
  const TraitValue* FindProperty(std::string_view key) const;

  bool Deserialize(const JSONNode& node) override;
  JSONNode Serialize(JSONNode node = nullptr) const override;

 protected:
  std::string_view TypeTag() const override { return kTag; }
  std::shared_ptr<Kernel> OnInstantiate(std::shared_ptr<Kernel> instance) override;

 private:
  // The held object under the key when it passes `accept`, else null (logged unless none).
  std::shared_ptr<Kernel> GetObject(std::string_view key, bool (*accept)(const Kernel&), const char* wanted) const;

  std::shared_ptr<Trait> parent_;
  PropertyMap properties_;
};

// Typed reads compiled in trait.cpp.
template <>
bool Trait::GetProperty<bool>(std::string_view key) const;
template <>
std::int32_t Trait::GetProperty<std::int32_t>(std::string_view key) const;
template <>
std::int64_t Trait::GetProperty<std::int64_t>(std::string_view key) const;
template <>
double Trait::GetProperty<double>(std::string_view key) const;
template <>
std::optional<std::string> Trait::GetProperty<std::optional<std::string>>(std::string_view key) const;
template <>
std::string Trait::GetProperty<std::string>(std::string_view key) const;
template <>
TraitValue Trait::GetProperty<TraitValue>(std::string_view key) const;
template <>
lua::Table Trait::GetProperty<lua::Table>(std::string_view key) const;

// A held value converted the way the typed reads convert it, but quietly: nothing when it
// does not convert. T is bool, std::int32_t, std::int64_t, double,
// std::optional<std::string> or lua::Table.
template <class T>
std::optional<T> ConvertTraitValue(const TraitValue& value);

namespace detail {
template <class T>
struct KernelPointee {
  using type = void;
};
template <class K>
requires std::is_base_of_v<Kernel, K>
struct KernelPointee<std::shared_ptr<K>> {
  using type = K;
};
std::string ClassNameOf(const std::type_info& t);
}  // namespace detail

template <class T>
T Trait::GetProperty(std::string_view key) const {
  using K = typename detail::KernelPointee<T>::type;
  static_assert(!std::is_void_v<K>, "Trait::GetProperty: unsupported type");
  static const std::string wanted = detail::ClassNameOf(typeid(K));
  return std::static_pointer_cast<K>(GetObject(
      key,
      [](const Kernel& k) {
        if constexpr (std::is_same_v<K, Kernel>)
          return true;
        else
          return dynamic_cast<const K*>(&k) != nullptr;
      },
      wanted.c_str()));
}

// The trait kinds: traits with their own tag; an instance of one is of the same kind.
#define MOXA_TRAIT_KIND(Name)                                                                 \
  class Name : public Trait {                                                                 \
   public:                                                                                    \
    static constexpr const char* kTag = #Name;                                                \
                                                                                              \
   protected:                                                                                 \
    std::string_view TypeTag() const override { return kTag; }                                \
    std::shared_ptr<Kernel> OnInstantiate(std::shared_ptr<Kernel> instance) override {        \
      return Trait::OnInstantiate(instance ? std::move(instance) : std::make_shared<Name>()); \
    }                                                                                         \
  };

MOXA_TRAIT_KIND(Carta)
MOXA_TRAIT_KIND(Gear)
MOXA_TRAIT_KIND(Item)
MOXA_TRAIT_KIND(Laurel)
MOXA_TRAIT_KIND(Relic)
MOXA_TRAIT_KIND(Unit)

#undef MOXA_TRAIT_KIND

}  // namespace moxa
