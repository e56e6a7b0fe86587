#pragma once
// Conversions between C++ values and the interpreter's stack, one lua::Stack<T> per type:
//   Push(L, v)      pushes v (never raises a Lua error; an unexported class throws lua::Error)
//   Check(L, idx)   match score of the value at idx, negative when it does not convert
//   Get(L, idx)     the converted value, only after Check accepted it
//   Name()          the type as messages name it
// Supported: bool, integers, floating point, enums, std::string / std::string_view /
// const char*, lua::Value / Table / Function / Object, std::optional<T>, std::vector<T>,
// std::function<R(A...)> (typed callbacks over script functions), and exported classes as
// T*, T&, T (value types), std::shared_ptr<T> and engine::Ref<T>.
#include "core/lua/detail.h"
#include "core/lua/lua_api.h"
#include "engine/math.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace lua {

namespace detail {

// Scores: higher is a closer match.
inline constexpr int kExact = 8;
inline constexpr int kWiden = 6;  // integer to floating point
inline constexpr int kNilOk = 4;  // nil where an empty value is allowed
inline constexpr int kLoose = 2;  // float with an integral value to integer
inline constexpr int kAny = 1;    // anything to lua::Value, number to text

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsEngineRef : std::false_type {};
template <class T>
struct IsEngineRef<engine::Ref<T>> : std::true_type {};

// The type a parameter or value is converted as: references and cv dropped, arrays and
// functions decayed, pointers to const classes made non-const.
template <class T>
struct NormalizeImpl {
  using D = std::decay_t<T>;
  using type = D;
};
template <class T>
requires std::is_pointer_v<std::decay_t<T>> && std::is_class_v<std::remove_pointer_t<std::decay_t<T>>>
struct NormalizeImpl<T> {
  using type = std::remove_cv_t<std::remove_pointer_t<std::decay_t<T>>>*;
};
template <class T>
using Normalize = typename NormalizeImpl<T>::type;

}  // namespace detail

// Non-const lvalue references of these types are out-parameters: the script does not pass
// them, and their values after the call come back as extra results. Specialize for more.
template <class T>
struct OutParam : std::bool_constant<std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                                     std::is_same_v<T, engine::Vector2> || std::is_same_v<T, engine::Vector3> ||
                                     std::is_same_v<T, engine::Vector4> || std::is_same_v<T, engine::Quaternion> ||
                                     std::is_same_v<T, engine::Color>> {};

// Exported classes (the primary template): value types by value, any class by reference.
template <class T>
struct Stack {
  static_assert(std::is_class_v<T>,
                "lua::Stack: this type has no script conversion (see core/lua/stack.h for the supported ones)");
  static constexpr bool kObject = true;
  static void Push(lua_State* L, const T& v);
  static int Check(lua_State* L, int idx) { return detail::CheckObject(L, idx, detail::ClassOf<T>(), false); }
  static T& Get(lua_State* L, int idx) { return *static_cast<T*>(detail::GetObject(L, idx, detail::ClassOf<T>())); }
  static std::string Name() { return detail::ClassOf<T>()->Name(); }
};

template <class T>
concept ObjectType = requires {
  requires Stack<T>::kObject;
};

namespace detail {

template <class T>
concept SharedFromThis = requires(T* p) {
  p->weak_from_this();
};

// Pushes the object p points at by its class's policy: a value type is copied, an engine
// object is referred to by its slot, a shared object by a share of its owner.
template <class T>
void PushObjectPtr(lua_State* L, T* p) {
  if (!p) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = ClassOf<std::remove_cv_t<T>>();
  void* ptr = const_cast<void*>(static_cast<const void*>(p));
  if constexpr (std::is_polymorphic_v<T>) {
    if (typeid(*p) != typeid(T)) {
      if (const ClassInfo* dyn = DynamicClass(typeid(*p))) {
        cls = dyn;
        ptr = const_cast<void*>(dynamic_cast<const void*>(p));
      }
    }
  }
  switch (cls->policy) {
    case Policy::Value: PushValue(L, cls, ptr); return;
    case Policy::Engine:
      if constexpr (std::is_base_of_v<engine::Object, T>) {
        PushEngine(L, cls, ptr, static_cast<const engine::Object*>(p));
        return;
      }
      break;
    case Policy::Singleton: PushPointer(L, cls, ptr); return;
    case Policy::Shared:
      if constexpr (SharedFromThis<std::remove_cv_t<T>>) {
        auto owner = const_cast<std::remove_cv_t<T>*>(p)->weak_from_this().lock();
        if (owner) {
          const void* identity = ptr;
          if constexpr (std::is_polymorphic_v<T>) identity = dynamic_cast<const void*>(p);
          PushShared(L, cls, ptr, identity, std::shared_ptr<void>(owner));
          return;
        }
      }
      ThrowNotExported(cls, "as a plain pointer (hand it over as std::shared_ptr)");
    default: break;
  }
  ThrowNotExported(cls, "");
}

template <class T>
void PushSharedPtr(lua_State* L, const std::shared_ptr<T>& sp) {
  if (!sp) {
    lua_pushnil(L);
    return;
  }
  const ClassInfo* cls = ClassOf<std::remove_cv_t<T>>();
  void* ptr = const_cast<void*>(static_cast<const void*>(sp.get()));
  const void* identity = ptr;
  if constexpr (std::is_polymorphic_v<T>) {
    identity = dynamic_cast<const void*>(sp.get());
    if (typeid(*sp) != typeid(T)) {
      if (const ClassInfo* dyn = DynamicClass(typeid(*sp))) {
        cls = dyn;
        ptr = const_cast<void*>(identity);
      }
    }
  }
  if (cls->policy == Policy::Shared) {
    PushShared(L, cls, ptr, identity, std::const_pointer_cast<void>(std::static_pointer_cast<const void>(sp)));
    return;
  }
  PushObjectPtr(L, sp.get());
}

}  // namespace detail

template <class T>
void Stack<T>::Push(lua_State* L, const T& v) {
  const detail::ClassInfo* cls = detail::ClassOf<T>();
  if (cls->policy == detail::Policy::Value) {
    detail::PushValue(L, cls, &v);
    return;
  }
  detail::ThrowNotExported(cls, "by value (it is not a value type)");
}

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static int Check(lua_State* L, int idx) {
    return lua_type(L, idx) == LUA_TBOOLEAN ? detail::kExact : detail::kMismatch;
  }
  static bool Get(lua_State* L, int idx) { return lua_toboolean(L, idx) != 0; }
  static std::string Name() { return "boolean"; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Stack<T> {
  static void Push(lua_State* L, T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
      if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
      }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
  static int Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) return detail::kMismatch;
    int isnum = 0;
    lua_Integer i = lua_tointegerx(L, idx, &isnum);
    if (!isnum || !InRange(i)) return detail::kMismatch;
    return lua_isinteger(L, idx) ? detail::kExact : detail::kLoose;
  }
  static T Get(lua_State* L, int idx) { return static_cast<T>(lua_tointegerx(L, idx, nullptr)); }
  static std::string Name() { return "integer"; }
  static bool InRange(lua_Integer i) {
    if constexpr (std::is_signed_v<T>) {
      if constexpr (sizeof(T) < sizeof(lua_Integer))
        return i >= std::numeric_limits<T>::min() && i <= std::numeric_limits<T>::max();
      return true;
    } else {
      if (i < 0) return false;
      if constexpr (sizeof(T) < sizeof(lua_Integer))
        return static_cast<std::uint64_t>(i) <= std::numeric_limits<T>::max();
      return true;
    }
  }
};

template <class T>
requires std::is_floating_point_v<T>
struct Stack<T> {
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static int Check(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER) return detail::kMismatch;
    return lua_isinteger(L, idx) ? detail::kWiden : detail::kExact;
  }
  static T Get(lua_State* L, int idx) { return static_cast<T>(lua_tonumberx(L, idx, nullptr)); }
  static std::string Name() { return "number"; }
};

template <class T>
requires std::is_enum_v<T>
struct Stack<T> {
  using U = std::underlying_type_t<T>;
  static void Push(lua_State* L, T v) { Stack<U>::Push(L, static_cast<U>(v)); }
  static int Check(lua_State* L, int idx) { return Stack<U>::Check(L, idx); }
  static T Get(lua_State* L, int idx) { return static_cast<T>(Stack<U>::Get(L, idx)); }
  static std::string Name() {
    const detail::ClassInfo* cls = detail::ClassOf<T>();
    return cls->registered ? cls->fullName : "integer";
  }
};

namespace detail {
// Text parameters also take numbers, written by FormatNumber; the number on the stack is
// replaced by that text so views into it stay valid for the call.
inline int CheckText(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TSTRING) return kExact;
  return t == LUA_TNUMBER ? kAny : kMismatch;
}
inline std::string_view GetText(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) {
    std::string s = lua_isinteger(L, idx) ? std::to_string(lua_tointeger(L, idx)) : FormatNumber(lua_tonumber(L, idx));
    lua_pushlstring(L, s.data(), s.size());
    lua_replace(L, idx);
  }
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  return {s, len};
}
}  // namespace detail

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static int Check(lua_State* L, int idx) { return detail::CheckText(L, idx); }
  static std::string Get(lua_State* L, int idx) { return std::string(detail::GetText(L, idx)); }
  static std::string Name() { return "string"; }
};

template <>
struct Stack<std::string_view> {
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static int Check(lua_State* L, int idx) { return detail::CheckText(L, idx); }
  static std::string_view Get(lua_State* L, int idx) { return detail::GetText(L, idx); }
  static std::string Name() { return "string"; }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* v) {
    if (v)
      lua_pushstring(L, v);
    else
      lua_pushnil(L);
  }
  static int Check(lua_State* L, int idx) { return detail::CheckText(L, idx); }
  static const char* Get(lua_State* L, int idx) { return detail::GetText(L, idx).data(); }
  static std::string Name() { return "string"; }
};

template <>
struct Stack<std::nullptr_t> {
  static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <>
struct Stack<Value> {
  static void Push(lua_State* L, const Value& v) { v.Push(L); }
  static int Check(lua_State*, int) { return detail::kAny; }
  static Value Get(lua_State* L, int idx) { return Value::FromStack(L, idx); }
  static std::string Name() { return "any value"; }
};

namespace detail {
inline int CheckKind(lua_State* L, int idx, int kind) {
  int t = lua_type(L, idx);
  if (t == kind) return kExact;
  return t == LUA_TNIL || t == LUA_TNONE ? kNilOk : kMismatch;
}
}  // namespace detail

template <>
struct Stack<Table> {
  static void Push(lua_State* L, const Table& v) { v.Push(L); }
  static int Check(lua_State* L, int idx) { return detail::CheckKind(L, idx, LUA_TTABLE); }
  static Table Get(lua_State* L, int idx) { return lua_istable(L, idx) ? Table::FromStack(L, idx) : Table(); }
  static std::string Name() { return "table"; }
};

template <>
struct Stack<Function> {
  static void Push(lua_State* L, const Function& v) { v.Push(L); }
  static int Check(lua_State* L, int idx) { return detail::CheckKind(L, idx, LUA_TFUNCTION); }
  static Function Get(lua_State* L, int idx) {
    return lua_isfunction(L, idx) ? Function::FromStack(L, idx) : Function();
  }
  static std::string Name() { return "function"; }
};

template <>
struct Stack<Object> {
  static void Push(lua_State* L, const Object& v) { v.Push(L); }
  static int Check(lua_State* L, int idx) { return detail::CheckKind(L, idx, LUA_TUSERDATA); }
  static Object Get(lua_State* L, int idx) {
    return lua_type(L, idx) == LUA_TUSERDATA ? Object::FromStack(L, idx) : Object();
  }
  static std::string Name() { return "object"; }
};

template <class T>
struct Stack<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Stack<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
  static int Check(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    if (t == LUA_TNIL || t == LUA_TNONE) return detail::kNilOk;
    return Stack<T>::Check(L, idx);
  }
  static std::optional<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return std::nullopt;
    return std::optional<T>(Stack<T>::Get(L, idx));
  }
  static std::string Name() { return Stack<T>::Name() + " or nil"; }
};

// Sequences: a table 1..n of elements; every element must convert.
template <class T>
struct Stack<std::vector<T>> {
  static void Push(lua_State* L, const std::vector<T>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    lua_Integer i = 0;
    for (const auto& e : v) {
      if constexpr (ObjectType<T>)
        detail::PushObjectPtr(L, &e);
      else
        Stack<T>::Push(L, e);
      lua_rawseti(L, -2, ++i);
    }
  }
  static int Check(lua_State* L, int idx) {
    if (!lua_istable(L, idx)) return detail::kMismatch;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      int s = Stack<T>::Check(L, -1);
      lua_pop(L, 1);
      if (s < 0) return s;
    }
    return detail::kExact;
  }
  static std::vector<T> Get(lua_State* L, int idx) {
    std::vector<T> out;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    out.reserve(static_cast<size_t>(n));
    for (lua_Integer i = 1; i <= n; ++i) {
      lua_rawgeti(L, idx, i);
      out.push_back(Stack<T>::Get(L, -1));
      lua_pop(L, 1);
    }
    return out;
  }
  static std::string Name() { return "table of " + Stack<T>::Name(); }
};

template <class T>
requires std::is_class_v<T>
struct Stack<T*> {
  static void Push(lua_State* L, T* p) { detail::PushObjectPtr(L, p); }
  // A destroyed engine object reads as null.
  static int Check(lua_State* L, int idx) {
    int s = detail::CheckObject(L, idx, detail::ClassOf<T>(), true);
    return s == detail::kDestroyed ? detail::kNilOk : s;
  }
  static T* Get(lua_State* L, int idx) { return static_cast<T*>(detail::GetObject(L, idx, detail::ClassOf<T>())); }
  static std::string Name() { return detail::ClassOf<T>()->Name(); }
};

template <class T>
struct Stack<std::shared_ptr<T>> {
  using U = std::remove_cv_t<T>;
  static void Push(lua_State* L, const std::shared_ptr<T>& p) { detail::PushSharedPtr(L, p); }
  static int Check(lua_State* L, int idx) {
    int s = detail::CheckObject(L, idx, detail::ClassOf<U>(), true);
    if (s < 0 || lua_isnoneornil(L, idx)) return s;
    return detail::ToBox(L, idx)->kind == detail::BoxKind::Shared ? s : detail::kMismatch;
  }
  static std::shared_ptr<T> Get(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    detail::Box* b = detail::ToBox(L, idx);
    return std::shared_ptr<T>(b->Holder(), static_cast<U*>(detail::GetObject(L, idx, detail::ClassOf<U>())));
  }
  static std::string Name() { return detail::ClassOf<U>()->Name(); }
};

template <class T>
struct Stack<engine::Ref<T>> {
  static void Push(lua_State* L, const engine::Ref<T>& r) { detail::PushObjectPtr(L, r.Get()); }
  static int Check(lua_State* L, int idx) { return Stack<T*>::Check(L, idx); }
  static engine::Ref<T> Get(lua_State* L, int idx) { return engine::Ref<T>(Stack<T*>::Get(L, idx)); }
  static std::string Name() { return detail::ClassOf<T>()->Name(); }
};

namespace detail {

// Pushes a host value handed to a script: objects referred to by lvalue go by pointer, so a
// shared object keeps its identity and a value type is copied.
template <class A>
void PushArg(lua_State* L, A&& a) {
  using D = Normalize<A>;
  if constexpr (std::is_same_v<D, std::nullptr_t>) {
    lua_pushnil(L);
  } else if constexpr (std::is_array_v<std::remove_reference_t<A>>) {
    Stack<const char*>::Push(L, a);
  } else if constexpr (ObjectType<D> && std::is_lvalue_reference_v<A>) {
    PushObjectPtr(L, &a);
  } else {
    Stack<D>::Push(L, a);
  }
}

// Converts the value at idx (a function's result, a table entry) to R, or throws lua::Error.
template <class R>
R ValueAs(lua_State* L, int idx, const char* what) {
  static_assert(!std::is_reference_v<R>, "lua: convert to a value, pointer or handle type, not a reference");
  using D = Normalize<R>;
  if constexpr (std::is_same_v<D, bool>) {
    return lua_toboolean(L, idx) != 0;
  } else {
    if constexpr (std::is_integral_v<D>) {
      if (lua_isinteger(L, idx)) {  // the common case, in one step
        lua_Integer i = lua_tointegerx(L, idx, nullptr);
        if (Stack<D>::InRange(i)) return static_cast<D>(i);
      }
    }
    int s = Stack<D>::Check(L, idx);
    if (s < 0) throw Error(std::string(what) + ": " + Stack<D>::Name() + " expected, got " + Describe(L, idx));
    return Stack<D>::Get(L, idx);
  }
}

}  // namespace detail

// Script functions as typed callbacks: calling one calls the script function (a Lua error
// throws lua::Error). A nil argument gives an empty std::function.
template <class R, class... A>
struct LuaCallback {
  Function fn;
  R operator()(A... args) const { return fn.template Call<R>(std::forward<A>(args)...); }
};

namespace detail {
// A C++ callable handed to a script as a function.
void PushNative(lua_State* L, std::shared_ptr<void> fn, int (*invoke)(lua_State*, const Overload&, CallSite),
                int maxArgs, std::string (*signature)());
template <class F>
struct NativeThunk;  // defined in invoke.h
}  // namespace detail

template <class R, class... A>
struct Stack<std::function<R(A...)>> {
  using F = std::function<R(A...)>;
  static void Push(lua_State* L, const F& f);
  static int Check(lua_State* L, int idx) { return detail::CheckKind(L, idx, LUA_TFUNCTION); }
  static F Get(lua_State* L, int idx) {
    if (!lua_isfunction(L, idx)) return {};
    return F(LuaCallback<R, A...>{Function::FromStack(L, idx)});
  }
  static std::string Name() { return "function"; }
};

}  // namespace lua
