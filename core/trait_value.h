#pragma once
// One value of a trait's property bag: nothing, a boolean, a 64-bit integer, a double, text, a
// script table, a nested object, or any other script value (held, never written to JSON).
#include "core/kernel.h"
#include "core/lua/value.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace moxa {

class TraitValue {
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, lua::Table,
                               std::shared_ptr<Kernel>, lua::Value>;

 public:
  enum class Kind { None, Boolean, Integer, Number, String, Table, Object, Other };

  TraitValue() = default;
  TraitValue(std::nullptr_t) {}
  TraitValue(bool b) : v_(b) {}
  // Every integer is held as a 64-bit one.
  template <std::integral I>
  requires(!std::same_as<I, bool>) TraitValue(I i) : v_(static_cast<std::int64_t>(i)) {}
  TraitValue(double d) : v_(d) {}
  TraitValue(float f) : v_(static_cast<double>(f)) {}
  TraitValue(const char* s) : v_(std::string(s)) {}
  TraitValue(std::string s) : v_(std::move(s)) {}
  TraitValue(std::string_view s) : v_(std::string(s)) {}
  TraitValue(lua::Table t) : v_(t ? Storage(std::in_place_type<lua::Table>, std::move(t)) : Storage()) {}
  template <class K>
  requires std::is_base_of_v<Kernel, K> TraitValue(std::shared_ptr<K> k)
      : v_(k ? Storage(std::in_place_type<std::shared_ptr<Kernel>>, std::move(k)) : Storage()) {}
  // A script value, held by its run-time kind: nil, booleans, integers, floats, strings,
  // tables and objects of the object model as above; functions and other objects as Other.
  static TraitValue FromScript(const lua::Value& v);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNone() const { return kind() == Kind::None; }

  // Unchecked reads of the held kind.
  bool AsBoolean() const { return std::get<bool>(v_); }
  std::int64_t AsInteger() const { return std::get<std::int64_t>(v_); }
  double AsNumber() const { return std::get<double>(v_); }
  const std::string& AsString() const { return std::get<std::string>(v_); }
  const lua::Table& AsTable() const { return std::get<lua::Table>(v_); }
  const std::shared_ptr<Kernel>& AsObject() const { return std::get<std::shared_ptr<Kernel>>(v_); }
  const lua::Value& AsOther() const { return std::get<lua::Value>(v_); }

  static const char* KindName(Kind k);

 private:
  Storage v_;
};

}  // namespace moxa
