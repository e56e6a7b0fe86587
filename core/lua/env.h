#pragma once
// The interpreter environment: one Lua 5.4 state with the script library set, the exported
// classes under the global table "CS", and everything the host does with scripts (chunks,
// globals, dotted paths, calls, typed callbacks, the tick).
//
// Library set: base (without dofile and loadfile; load takes text chunks only; print writes
// to the engine log), string, table, math, utf8, coroutine, os.time/os.clock/os.date, and
// require with two searchers: package.preload and the asset archives (text assets of the
// module's name, compiled as text). No io, debug, package.loadlib or file searchers.
//
// Main thread only, like all script use (handles may be dropped anywhere).
#include "core/lua/invoke.h"
#include "core/lua/stack.h"
#include "core/lua/value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace lua {

namespace detail {
struct EnvState;

// One protected call from C++ into the interpreter: checks the handle, bounds how deeply the
// host and scripts may call into each other, and restores the stack when it ends.
struct CallFrame {
  CallFrame(const Handle& fn, int nargs);  // pushes the function
  CallFrame(Env& env, int nargs);          // the caller pushes the function (chunks)
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
  ~CallFrame();
  // lua_pcall of the function and nargs arguments above it; a Lua error throws lua::Error.
  void Run(int nargs, int nresults);
  Results TakeResults();
  lua_State* L = nullptr;
  int resultIndex() const { return base_ + 1; }

 private:
  void Enter(Env& env, int nargs);
  EnvState* st_ = nullptr;
  int top_ = 0;
  int base_ = 0;  // the message handler
};

// Restores the stack top when it goes.
struct StackGuard {
  explicit StackGuard(lua_State* s) : L(s), top(lua_gettop(s)) {}
  ~StackGuard() { lua_settop(L, top); }
  lua_State* L;
  int top;
};

// The state a handle belongs to; throws lua::Error for an empty or stale handle.
lua_State* HandleState(const Handle& h, const char* what);
// The interpreter a value's handle belongs to, or any live one for plain values.
lua_State* StateFor(const Value& v);
void LogMissingFunction(std::string_view path);

template <class K>
void PushKey(lua_State* L, const K& key) {
  if constexpr (std::is_same_v<K, bool>) {
    lua_pushboolean(L, key);
  } else if constexpr (std::is_integral_v<K>) {
    lua_pushinteger(L, static_cast<lua_Integer>(key));
  } else if constexpr (std::is_floating_point_v<K>) {
    if (std::isnan(key)) throw Error("table key is NaN");
    lua_pushnumber(L, static_cast<lua_Number>(key));
  } else if constexpr (std::is_same_v<K, Value>) {
    if (key.IsNil()) throw Error("table key is nil");
    if (key.IsFloat() && std::isnan(key.AsNumber())) throw Error("table key is NaN");
    key.Push(L);
  } else {
    std::string_view s(key);
    lua_pushlstring(L, s.data(), s.size());
  }
}

template <class Sig>
struct CallbackMaker;
template <class R, class... A>
struct CallbackMaker<R(A...)> {
  static std::function<R(A...)> Make(Function fn) {
    if (!fn) return {};
    return LuaCallback<R, A...>{std::move(fn)};
  }
};

}  // namespace detail

class Env {
 public:
  // How deeply calls from C++ into scripts may nest (scripts calling the host calling
  // scripts...); past it the innermost call fails with a Lua error instead of the stack.
  static constexpr int kMaxCallDepth = 64;

  Env();
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // The main thread, for code that speaks the C API directly.
  lua_State* state() const;

  // Compiles (text only) and runs a chunk; its results in order. A Lua error, at compile or
  // run time, throws lua::Error carrying the interpreter's message.
  Results DoString(std::string_view source, std::string_view chunkName = "chunk");

  // The global table, read and written raw (a script's metatable on it is not consulted).
  Value GetGlobal(std::string_view name) const;
  template <class T>
  void SetGlobal(std::string_view name, T&& value);

  // "Codex.GetMapDefinition": walks nested tables from the global table; a missing link, or
  // one that is not a table, gives nil. Never calls anything.
  Value Lookup(std::string_view path) const;
  // The function at the path, or an empty handle.
  Function GetFunction(std::string_view path) const;
  // The function at the path as a typed callback, or an empty std::function.
  template <class Sig>
  std::function<Sig> Callback(std::string_view path) const {
    return detail::CallbackMaker<Sig>::Make(GetFunction(path));
  }
  // Calls the function at the path. A missing function is not called: the error log says
  // so and the result is empty. A Lua error throws lua::Error.
  template <class... A>
  std::optional<Results> CallPath(std::string_view path, A&&... args) const {
    Function fn = GetFunction(path);
    if (!fn) {
      detail::LogMissingFunction(path);
      return std::nullopt;
    }
    return fn.Call(std::forward<A>(args)...);
  }

  // self:method(args...) as a script writes it: the member is looked up the script's way
  // (metatables included) and called with self first. Nothing when the member is nil or not a
  // function; a Lua error, in the lookup or the call, throws lua::Error.
  template <class... A>
  std::optional<Results> CallMethod(const Value& self, std::string_view method, A&&... args);

  Table NewTable() const;

  // Once per frame: releases the references of dropped handles and forgets destroyed
  // engine objects (their identity entries, event bookkeeping and global variables).
  void Tick();

  // Tests only: replaces the interpreter with a fresh one. Handles taken before become
  // invalid; event handlers added by scripts are removed from live C++ objects.
  void ResetForTests();

  // Released handles still waiting for the tick.
  std::size_t PendingReleases() const;

  detail::EnvState& internals() { return *st_; }

 private:
  void Open();
  void Close();
  void SetGlobalFromTop(std::string_view name);
  std::shared_ptr<detail::EnvCore> core_;
  std::unique_ptr<detail::EnvState> st_;
};

namespace detail {
// Calls self[name](self, ...) with the stack [self, name, args...]; its results are a found
// flag followed by the method's results.
int CallMethodByName(lua_State* L);
}  // namespace detail

template <class... A>
std::optional<Results> Env::CallMethod(const Value& self, std::string_view method, A&&... args) {
  constexpr int n = static_cast<int>(sizeof...(A)) + 2;
  detail::CallFrame f(*this, n);
  lua_pushcfunction(f.L, detail::CallMethodByName);
  self.Push(f.L);
  lua_pushlstring(f.L, method.data(), method.size());
  (detail::PushArg(f.L, std::forward<A>(args)), ...);
  f.Run(n, LUA_MULTRET);
  Results results = f.TakeResults();
  if (results.empty() || !results.front().Truthy()) return std::nullopt;
  results.erase(results.begin());
  return results;
}

template <class T>
void Env::SetGlobal(std::string_view name, T&& value) {
  lua_State* L = state();
  detail::StackGuard guard(L);
  detail::PushArg(L, std::forward<T>(value));
  SetGlobalFromTop(name);
}

template <class R, class... A>
R Function::Call(A&&... args) const {
  detail::CallFrame f(*this, static_cast<int>(sizeof...(A)));
  (detail::PushArg(f.L, std::forward<A>(args)), ...);
  constexpr int n = static_cast<int>(sizeof...(A));
  if constexpr (std::is_void_v<R>) {
    f.Run(n, 0);
  } else if constexpr (std::is_same_v<R, Results>) {
    f.Run(n, LUA_MULTRET);
    return f.TakeResults();
  } else {
    f.Run(n, 1);
    return detail::ValueAs<R>(f.L, f.resultIndex(), "script function result");
  }
}

template <class T, class K>
T Table::Get(const K& key) const {
  lua_State* L = detail::HandleState(*this, "Table.Get");
  detail::StackGuard guard(L);
  Push(L);
  detail::PushKey(L, key);
  lua_rawget(L, -2);
  return detail::ValueAs<T>(L, -1, "table entry");
}

template <class K>
bool Table::Has(const K& key) const {
  lua_State* L = detail::HandleState(*this, "Table.Has");
  detail::StackGuard guard(L);
  Push(L);
  detail::PushKey(L, key);
  return lua_rawget(L, -2) != LUA_TNIL;
}

template <class K, class V>
void Table::Set(const K& key, V&& value) const {
  lua_State* L = detail::HandleState(*this, "Table.Set");
  detail::StackGuard guard(L);
  Push(L);
  detail::PushKey(L, key);
  detail::PushArg(L, std::forward<V>(value));
  lua_rawset(L, -3);
}

template <class T>
T Value::As() const {
  if constexpr (std::is_same_v<T, Value>) {
    return *this;
  } else {
    lua_State* L = detail::StateFor(*this);
    detail::StackGuard guard(L);
    Push(L);
    return detail::ValueAs<T>(L, -1, "value");
  }
}

template <class T>
bool Value::Is() const {
  if constexpr (std::is_same_v<T, Value>) {
    return true;
  } else {
    lua_State* L = detail::StateFor(*this);
    detail::StackGuard guard(L);
    Push(L);
    return Stack<T>::Check(L, -1) >= 0;
  }
}

}  // namespace lua
