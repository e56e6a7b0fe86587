#pragma once
// MOXA.Agent: the scene component at the root of every entity the battle scripts drive (actors,
// drones, bare agents). It joins a definition trait (the template it embodies, never written),
// a property map of its own for run-time values and a script table for bookkeeping. Reads
// fall back from the own map to the definition: a fresh agent shows every value of its
// definition until the scripts write their own.
//
// Typed reads convert a held value as trait reads do (core/trait.h), but quietly: a value that
// does not convert gives the type's default with no log line, and a held key never falls back
// (also when it holds nothing). Every SetProperty raises OnPropertyChanged, also for an
// unchanged value; DeleteProperty only when the key was held; DeleteProperties never.
//
// MOXA.AgentExtension holds the typed reads and writes the scripts call on every agent.
#include "core/trait.h"
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/event.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace moxa {

class Agent : public engine::Component {
  ENGINE_COMPONENT(Agent)
 public:
  using PropertyMap = std::map<std::string, TraitValue, std::less<>>;

  Agent();
  // An instantiated copy is a new entity: an empty map, no script table, a new serial number,
  // the same definition.
  Agent(const Agent& other);
  ~Agent() override;

  // 1 for the first entity of the process, then 2, 3, ... across every kind of agent.
  std::int32_t SerialNumber;

  // Handlers get the key; they run inside the write, in subscription order.
  engine::Event<const std::string&> OnPropertyChanged{"MOXA.Agent.OnPropertyChanged"};

  const std::shared_ptr<moxa::Trait>& Trait() const { return trait_; }
  // Changes only the reference; raises nothing.
  void SetTrait(std::shared_ptr<moxa::Trait> trait) { trait_ = std::move(trait); }

  // The agent's script table, made empty on the first read and kept for its life.
  const lua::Table& Status();

  // T: bool, std::int32_t, std::int64_t, double, std::optional<std::string>, std::string,
  // TraitValue (the value as held), lua::Table, or std::shared_ptr<K> for an object class K.
  template <class T>
  T GetProperty(std::string_view key) const;

  void SetProperty(const std::string& key, TraitValue value);
  bool DeleteProperty(std::string_view key);
  void DeleteProperties() { properties_.clear(); }

  const PropertyMap& Properties() const { return properties_; }
  // The own value under the key, or null.
  const TraitValue* FindOwnProperty(std::string_view key) const;

  bool WantsUpdate() const override { return false; }

 private:
  template <class T>
  T Read(std::string_view key) const;

  std::shared_ptr<moxa::Trait> trait_;
  PropertyMap properties_;
  lua::Table status_;
};

template <>
bool Agent::GetProperty<bool>(std::string_view key) const;
template <>
std::int32_t Agent::GetProperty<std::int32_t>(std::string_view key) const;
template <>
std::int64_t Agent::GetProperty<std::int64_t>(std::string_view key) const;
template <>
double Agent::GetProperty<double>(std::string_view key) const;
template <>
std::optional<std::string> Agent::GetProperty<std::optional<std::string>>(std::string_view key) const;
template <>
std::string Agent::GetProperty<std::string>(std::string_view key) const;
template <>
TraitValue Agent::GetProperty<TraitValue>(std::string_view key) const;
template <>
lua::Table Agent::GetProperty<lua::Table>(std::string_view key) const;

template <class T>
T Agent::GetProperty(std::string_view key) const {
  using K = typename detail::KernelPointee<T>::type;
  static_assert(!std::is_void_v<K>, "Agent::GetProperty: unsupported type");
  if (const TraitValue* v = FindOwnProperty(key)) {
    if (v->kind() != TraitValue::Kind::Object) return nullptr;
    return std::dynamic_pointer_cast<K>(v->AsObject());
  }
  return trait_ ? trait_->GetProperty<T>(key) : nullptr;
}

class AgentExtension {
 public:
  static bool GetBoolean(const Agent& a, std::string_view key) { return a.GetProperty<bool>(key); }
  static double GetValue(const Agent& a, std::string_view key) { return a.GetProperty<double>(key); }
  static std::optional<std::string> GetString(const Agent& a, std::string_view key) {
    return a.GetProperty<std::optional<std::string>>(key);
  }
  // Numbers come back as a 64-bit integer or a double, as held.
  static TraitValue GetProperty(const Agent& a, std::string_view key) { return a.GetProperty<TraitValue>(key); }

  static void SetBoolean(Agent& a, const std::string& key, bool value) { a.SetProperty(key, value); }
  static void SetValue(Agent& a, const std::string& key, double value) { a.SetProperty(key, value); }
  static void SetString(Agent& a, const std::string& key, std::optional<std::string> value) {
    a.SetProperty(key, value ? TraitValue(std::move(*value)) : TraitValue());
  }
  // Stored by the value's run-time kind.
  static void SetProperty(Agent& a, const std::string& key, TraitValue value) { a.SetProperty(key, std::move(value)); }
};

}  // namespace moxa
