#pragma once
// Inside the interpreter environment: the state one Env keeps beside its lua_State, and what the
// parts of core/lua/env*.cpp share. Internal to the binding layer.
//
//   env_objects.cpp    objects on the stack and their identity cache
//   env_dispatch.cpp   the metamethods and closures that call into C++ (members, overloads,
//                      events, host functions) and the errors they raise
//   env_classes.cpp    the script side of an exported class (metatables, class tables)
//   env_libraries.cpp  the restricted library set and the archive searcher
//   env.cpp            the environment's lifecycle, the tick, handles and calls into scripts
#include "core/lua/env.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lua::detail {

struct ClassSlot {
  int mt = LUA_NOREF;
  int members = LUA_NOREF;
  int classTable = LUA_NOREF;
  int statics = LUA_NOREF;
  int cache = LUA_NOREF;  // on root classes: identity of their objects, weak-valued
};

// Bookkeeping of one script handler added to a C++ event, so "-" with the same function
// finds it. The owner check tells a stale entry (object gone) from a live one.
struct Subscription {
  const void* fn = nullptr;
  engine::EventToken token = 0;
  const EventRecord* rec = nullptr;
  BoxKind kind = BoxKind::Pointer;
  std::weak_ptr<void> weak;
  std::uint32_t index = 0, generation = 0;

  bool OwnerAlive() const {
    switch (kind) {
      case BoxKind::Shared: return !weak.expired();
      case BoxKind::Engine: return engine::ObjectTable::Lookup(index, generation) != nullptr;
      default: return true;
    }
  }
};

struct EnvState {
  Env* env = nullptr;
  std::shared_ptr<EnvCore> core;
  lua_State* L = nullptr;
  int cacheRef = LUA_NOREF;     // weak-valued: identity of engine objects by slot and generation
  int closuresRef = LUA_NOREF;  // record -> its closure, so inherited members are one function
  int csRef = LUA_NOREF;
  int nativeMtRef = LUA_NOREF;
  std::vector<ClassSlot> slots;
  std::unordered_set<lua_Integer> engineKeys;
  std::unordered_map<void*, std::vector<Subscription>> subs;
  int depth = 0;
  std::string lastTraceback;

  ClassSlot& Slot(const ClassInfo* c) {
    if (static_cast<std::size_t>(c->id) >= slots.size()) slots.resize(static_cast<std::size_t>(c->id) + 1);
    return slots[static_cast<std::size_t>(c->id)];
  }
  void Materialize(ClassInfo* c);
  int CacheOf(const ClassInfo* c);
  void PruneEngine();
  void PruneSubscriptions();
};

inline EnvState& StateOf(lua_State* L) { return **static_cast<EnvState**>(lua_getextraspace(L)); }

inline lua_Integer EngineKey(std::uint32_t index, std::uint32_t generation) {
  return static_cast<lua_Integer>((static_cast<std::uint64_t>(generation) << 32) | index);
}

inline void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

inline int NewRefTable(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

inline int NewWeakTable(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

inline void SetMetatableOf(lua_State* L, const ClassInfo* cls) {
  PushRef(L, StateOf(L).Slot(cls).mt);
  lua_setmetatable(L, -2);
}

inline Box* NewBox(lua_State* L, const ClassInfo* cls, BoxKind kind, std::size_t extra) {
  void* mem = lua_newuserdatauv(L, sizeof(Box) + extra, 0);
  Box* b = new (mem) Box();
  b->kind = kind;
  b->cls = cls;
  return b;
}

inline std::string Str(lua_State* L, int idx) {
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  return s ? std::string(s, len) : std::string();
}

// The closures and metamethods of an exported class (env_dispatch.cpp), for Materialize.
int CallMethod(lua_State* L);
int CallEvent(lua_State* L);
int CallConstructor(lua_State* L);
int NoConstructor(lua_State* L);
int CallOperator(lua_State* L);
int InstanceIndex(lua_State* L);
int InstanceNewIndex(lua_State* L);
int InstanceEq(lua_State* L);
int InstanceToString(lua_State* L);
int BoxGc(lua_State* L);
int StaticIndex(lua_State* L);
int StaticNewIndex(lua_State* L);
int ClassToString(lua_State* L);
// The finalizer of host functions handed to scripts (env_dispatch.cpp).
int NativeGc(lua_State* L);

// env_libraries.cpp: the message handler of every protected call (it keeps the traceback),
// the panic function, and the library set of a new interpreter.
int MessageHandler(lua_State* L);
int Panic(lua_State* L);
void OpenLibraries(lua_State* L);

}  // namespace lua::detail
