/*
 * Resolves an agent's properties in two layers, its own map first and then its definition trait.
 * Typed reads go through Read, while writes and deletions touch only the own map and then raise
 * OnPropertyChanged.
 */
#include "world/agent.h"

#include "core/lua/host.h"
#include "core/platform_utils.h"

namespace moxa {

Agent::Agent() : SerialNumber(Platform::SerialNumber()) {}

// The members left out of this list start afresh, including the event, so handlers subscribed to
// the original do not hear the copy.
Agent::Agent(const Agent& other) : Component(other), SerialNumber(Platform::SerialNumber()), trait_(other.trait_) {}

Agent::~Agent() = default;

const lua::Table& Agent::Status() {
  if (!status_) status_ = Lua::Instance().env.NewTable();
  return status_;
}

const TraitValue* Agent::FindOwnProperty(std::string_view key) const {
  auto it = properties_.find(key);
  return it == properties_.end() ? nullptr : &it->second;
}

template <class T>
T Agent::Read(std::string_view key) const {
  // A held key ends the search here. An own value that cannot convert to double reads as 0, even
  // if the definition holds a good number.
  if (const TraitValue* v = FindOwnProperty(key)) return ConvertTraitValue<T>(*v).value_or(T{});
  return trait_ ? trait_->GetProperty<T>(key) : T{};
}

template <>
bool Agent::GetProperty<bool>(std::string_view key) const {
  return Read<bool>(key);
}
template <>
std::int32_t Agent::GetProperty<std::int32_t>(std::string_view key) const {
  return Read<std::int32_t>(key);
}
template <>
std::int64_t Agent::GetProperty<std::int64_t>(std::string_view key) const {
  return Read<std::int64_t>(key);
}
template <>
double Agent::GetProperty<double>(std::string_view key) const {
  return Read<double>(key);
}
template <>
std::optional<std::string> Agent::GetProperty<std::optional<std::string>>(std::string_view key) const {
  return Read<std::optional<std::string>>(key);
}
template <>
std::string Agent::GetProperty<std::string>(std::string_view key) const {
  // Reads as an optional first, so a missing text becomes an empty string.
  return Read<std::optional<std::string>>(key).value_or(std::string());
}
template <>
TraitValue Agent::GetProperty<TraitValue>(std::string_view key) const {
  // Returns the held value without conversion, so its kind is kept.
  if (const TraitValue* v = FindOwnProperty(key)) return *v;
  return trait_ ? trait_->GetProperty<TraitValue>(key) : TraitValue();
}
template <>
lua::Table Agent::GetProperty<lua::Table>(std::string_view key) const {
  return Read<lua::Table>(key);
}

void Agent::SetProperty(const std::string& key, TraitValue value) {
  properties_.insert_or_assign(key, std::move(value));
  // Raised after the store, so a handler that reads the key gets the new value.
  OnPropertyChanged(key);
}

bool Agent::DeleteProperty(std::string_view key) {
  auto it = properties_.find(key);
  if (it == properties_.end()) return false;
  // Erasing frees the stored key, and the caller's view may point into it, so the handlers get a
  // copy. By then a read of the key falls through to the definition.
  std::string k = it->first;
  properties_.erase(it);
  OnPropertyChanged(k);
  return true;
}

}  // namespace moxa
