#pragma once
// Script values held by C++: handles to tables, functions and exported objects, and
// lua::Value, the tagged union of everything a script can hand over.
//
// A handle keeps its value alive inside the interpreter until the last copy of the handle is
// dropped; the interpreter learns of dropped handles at the next Env::Tick. Handles are cheap
// to copy and may be dropped on any thread. A handle that outlives its interpreter (only
// tests reset it) is no longer valid, and calling through it throws lua::Error.
//
// This header is enough to store handles; calling them and converting values to C++ types
// needs "core/lua/env.h".
#include "core/lua/error.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct lua_State;

namespace lua {

class Env;
class Value;
using Results = std::vector<Value>;

template <class T>
struct Stack;

class Handle;
namespace detail {
struct RefBox;
struct CallFrame;
inline const RefBox* BoxOf(const Handle& h);
}  // namespace detail

// Whole-number doubles print without a fraction ("5", never "5.0"); others print in their
// shortest round-trip form ("2.5", "0.1", "1e+20").
std::string FormatNumber(double value);
std::string FormatNumber(float value);

class Handle {
 public:
  Handle() = default;
  // True when the handle refers to a value of a live interpreter.
  bool IsValid() const;
  explicit operator bool() const { return IsValid(); }
  void Reset() { box_.reset(); }
  // Pushes the value (nil for an empty or stale handle) on the stack of the same interpreter.
  void Push(lua_State* L) const;
  // Takes a handle to the value at idx of L.
  static Handle FromStack(lua_State* L, int idx);
  // Same script value (raw equality); two empty handles are equal.
  bool SameAs(const Handle& other) const;

 protected:
  explicit Handle(std::shared_ptr<detail::RefBox> box) : box_(std::move(box)) {}
  std::shared_ptr<detail::RefBox> box_;
  friend const detail::RefBox* detail::BoxOf(const Handle& h);
};

namespace detail {
inline const RefBox* BoxOf(const Handle& h) { return h.box_.get(); }
}  // namespace detail

class Table : public Handle {
 public:
  Table() = default;
  static Table FromStack(lua_State* L, int idx);

  // Raw reads and writes (metatables are not consulted). Keys: text, integer, floating (a
  // float with an integral value is the same key as the integer) or boolean.
  template <class T = Value, class K>
  T Get(const K& key) const;
  template <class K, class V>
  void Set(const K& key, V&& value) const;
  template <class K>
  bool Has(const K& key) const;
  // Border of the sequence (the # operator without metamethods).
  std::int64_t Length() const;
  // Every entry, in the interpreter's traversal order.
  std::vector<std::pair<Value, Value>> Pairs() const;
  void ForEach(const std::function<void(const Value& key, const Value& value)>& fn) const;

 private:
  explicit Table(Handle h) : Handle(std::move(h)) {}
};

class Function : public Handle {
 public:
  Function() = default;
  static Function FromStack(lua_State* L, int idx);

  // Calls the function with host values. With no R the results come back as an ordered
  // list; with R (a type the binding converts, or void) the first result is converted to R
  // (bool takes the script's truth). A Lua error throws lua::Error with the traceback;
  // calling an empty handle throws lua::Error too.
  template <class R = Results, class... A>
  R Call(A&&... args) const;
  Results CallWith(const std::vector<Value>& args) const;

 private:
  explicit Function(Handle h) : Handle(std::move(h)) {}
};

// Any other script value: an exported C++ object (userdata), or a coroutine.
class Object : public Handle {
 public:
  Object() = default;
  static Object FromStack(lua_State* L, int idx);

 private:
  explicit Object(Handle h) : Handle(std::move(h)) {}
};

class Value {
 public:
  enum class Type { Nil, Boolean, Integer, Number, String, Table, Function, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral I>
  requires(!std::same_as<I, bool>) Value(I i) : v_(static_cast<std::int64_t>(i)) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(static_cast<double>(f)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Table t) : v_(std::move(t)) {}
  Value(Function f) : v_(std::move(f)) {}
  Value(Object o) : v_(std::move(o)) {}

  // Reads the value at idx of L (tables, functions and objects become handles).
  static Value FromStack(lua_State* L, int idx);
  void Push(lua_State* L) const;

  Type type() const { return static_cast<Type>(v_.index()); }
  static const char* TypeName(Type t);
  bool IsNil() const { return type() == Type::Nil; }
  bool IsBoolean() const { return type() == Type::Boolean; }
  bool IsInteger() const { return type() == Type::Integer; }
  bool IsFloat() const { return type() == Type::Number; }
  bool IsNumber() const { return IsInteger() || IsFloat(); }
  bool IsString() const { return type() == Type::String; }
  bool IsTable() const { return type() == Type::Table; }
  bool IsFunction() const { return type() == Type::Function; }
  bool IsObject() const { return type() == Type::Object; }

  // Typed reads; each throws lua::Error naming both types when the value is of another kind.
  bool AsBoolean() const;
  std::int64_t AsInteger() const;  // integers only: a float is not silently truncated
  double AsNumber() const;         // integer or float
  const std::string& AsString() const;
  const Table& AsTable() const;
  const Function& AsFunction() const;
  const Object& AsObject() const;
  // Conversion through the binding: exported classes (T*, std::shared_ptr<T>, value types),
  // typed callbacks, enums. Needs "core/lua/env.h".
  template <class T>
  T As() const;
  // Whether As<T>() would convert the value: for an exported class, an object of that class or
  // of one derived from it. Needs "core/lua/env.h".
  template <class T>
  bool Is() const;

  // Lua's truth: everything but nil and false.
  bool Truthy() const { return !(IsNil() || (IsBoolean() && !std::get<bool>(v_))); }
  // Text form: numbers by FormatNumber, "true"/"false", "nil", strings as they are, and the
  // kind with an address for tables, functions and objects.
  std::string ToString() const;

  // Same kind and same value; an integer never equals a float.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Table, Function, Object> v_;
};

}  // namespace lua
