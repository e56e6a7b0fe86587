#pragma once
// MOXA.TraitExtension: the common typed read and write path of game code for account values.
#include "core/trait.h"

#include <optional>
#include <string>
#include <string_view>

namespace moxa {

class TraitExtension {
 public:
  static bool GetBoolean(const Trait& t, std::string_view key) { return t.GetProperty<bool>(key); }
  static double GetValue(const Trait& t, std::string_view key) { return t.GetProperty<double>(key); }
  static std::optional<std::string> GetString(const Trait& t, std::string_view key) {
    return t.GetProperty<std::optional<std::string>>(key);
  }
  // Numbers come back as a 64-bit integer or a double.
  static TraitValue GetProperty(const Trait& t, std::string_view key) { return t.GetProperty<TraitValue>(key); }

  static void SetBoolean(Trait& t, const std::string& key, bool value) { t.SetProperty(key, value); }
  static void SetValue(Trait& t, const std::string& key, double value) { t.SetProperty(key, value); }
  static void SetString(Trait& t, const std::string& key, std::optional<std::string> value) {
    t.SetProperty(key, value ? TraitValue(std::move(*value)) : TraitValue());
  }
  static void SetProperty(Trait& t, const std::string& key, TraitValue value) { t.SetProperty(key, std::move(value)); }
};

}  // namespace moxa
