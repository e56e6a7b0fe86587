// Objects on the interpreter's stack: boxes, the identity cache that makes one C++ object one
// script value, and the ways objects of each policy are pushed.
#include "core/lua/env_state.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

namespace lua::detail {

// ---- Objects on the stack ----------------------------------------------------------------

Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (lua_rawlen(L, idx) < sizeof(Box)) return nullptr;
  Box* b = static_cast<Box*>(lua_touserdata(L, idx));
  return b->magic == Box::kMagic ? b : nullptr;
}

int CheckObject(lua_State* L, int idx, const ClassInfo* target, bool allowNil) {
  int t = lua_type(L, idx);
  if (t == LUA_TNIL || t == LUA_TNONE) return allowNil ? kNilOk : kMismatch;
  Box* b = ToBox(L, idx);
  if (!b) return kMismatch;
  int d = Distance(b->cls, target);
  if (d < 0) return kMismatch;
  if (!b->Alive()) return kDestroyed;
  return std::max(kAny, kExact - d);
}

void* GetObject(lua_State* L, int idx, const ClassInfo* target) {
  Box* b = ToBox(L, idx);
  if (!b || !b->Alive()) return nullptr;
  return CastTo(b->cls, b->ptr, target);
}

void ThrowNotExported(const ClassInfo* cls, const char* how) {
  if (!cls->registered) throw Error(cls->Name() + " is not exported to scripts");
  throw Error(cls->Name() + " (" + PolicyName(cls->policy) + ") cannot be handed to scripts " + how);
}

namespace {
void RequireMaterialized(lua_State* L, const ClassInfo* cls) {
  if (!cls->registered) ThrowNotExported(cls, "");
  if (StateOf(L).Slot(cls).mt == LUA_NOREF) StateOf(L).Materialize(const_cast<ClassInfo*>(cls));
}
}  // namespace

// Objects are known by address within the hierarchy of their root class: a member object at
// the address of its owner (the host and its env) is another object.
int EnvState::CacheOf(const ClassInfo* c) {
  while (!c->bases.empty()) c = c->bases.front().base;
  ClassSlot& slot = Slot(c);
  if (slot.cache == LUA_NOREF) slot.cache = NewWeakTable(L);
  return slot.cache;
}

namespace {

// Looks an object up in an identity cache (by address, or by engine key when identity is
// null). Found: the object is left on the stack. Not found: the cache is, for Remember.
bool Recall(lua_State* L, int cache, BoxKind kind, const ClassInfo* cls, const void* identity, lua_Integer key) {
  PushRef(L, cache);
  int t = identity ? lua_rawgetp(L, -1, identity) : lua_rawgeti(L, -1, key);
  if (t == LUA_TUSERDATA) {
    Box* b = ToBox(L, -1);
    if (b && b->kind == kind && IsA(b->cls, cls)) {
      lua_remove(L, -2);
      return true;
    }
  }
  lua_pop(L, 1);
  return false;
}

// With the cache under the new object: records the object and drops the cache.
void Remember(lua_State* L, const void* identity, lua_Integer key) {
  lua_pushvalue(L, -1);
  if (identity)
    lua_rawsetp(L, -3, identity);
  else
    lua_rawseti(L, -3, key);
  lua_remove(L, -2);
}

}  // namespace

void PushShared(lua_State* L, const ClassInfo* cls, void* ptr, const void* identity, std::shared_ptr<void> holder) {
  RequireMaterialized(L, cls);
  EnvState& st = StateOf(L);
  if (Recall(L, st.CacheOf(cls), BoxKind::Shared, cls, identity, 0)) return;
  Box* b = NewBox(L, cls, BoxKind::Shared, sizeof(std::shared_ptr<void>));
  new (b->Storage()) std::shared_ptr<void>(std::move(holder));
  b->ptr = ptr;
  SetMetatableOf(L, cls);
  Remember(L, identity, 0);
}

void PushEngine(lua_State* L, const ClassInfo* cls, void* ptr, const engine::Object* obj) {
  if (engine::ObjectTable::Lookup(obj->InstanceId(), obj->Generation()) == nullptr) {
    lua_pushnil(L);  // already gone: reads as nil
    return;
  }
  RequireMaterialized(L, cls);
  EnvState& st = StateOf(L);
  lua_Integer key = EngineKey(obj->InstanceId(), obj->Generation());
  if (Recall(L, st.cacheRef, BoxKind::Engine, cls, nullptr, key)) return;
  Box* b = NewBox(L, cls, BoxKind::Engine, 0);
  b->ptr = ptr;
  b->index = obj->InstanceId();
  b->generation = obj->Generation();
  SetMetatableOf(L, cls);
  Remember(L, nullptr, key);
  st.engineKeys.insert(key);
}

void PushPointer(lua_State* L, const ClassInfo* cls, void* ptr) {
  RequireMaterialized(L, cls);
  EnvState& st = StateOf(L);
  if (Recall(L, st.CacheOf(cls), BoxKind::Pointer, cls, ptr, 0)) return;
  Box* b = NewBox(L, cls, BoxKind::Pointer, 0);
  b->ptr = ptr;
  SetMetatableOf(L, cls);
  Remember(L, ptr, 0);
}

void PushValue(lua_State* L, const ClassInfo* cls, const void* src) {
  RequireMaterialized(L, cls);
  Box* b = NewBox(L, cls, BoxKind::Value, cls->valueSize);
  cls->copyValue(b->Storage(), src);
  b->ptr = b->Storage();
  SetMetatableOf(L, cls);
}

std::string Describe(lua_State* L, int idx) {
  int t = lua_type(L, idx);
  if (t == LUA_TNONE) return "no value";
  if (t == LUA_TNUMBER) return lua_isinteger(L, idx) ? "integer" : "number";
  if (t == LUA_TUSERDATA) {
    if (Box* b = ToBox(L, idx)) return b->Alive() ? b->cls->Name() : "destroyed " + b->cls->Name();
  }
  return lua_typename(L, t);
}

const void* FunctionIdentity(lua_State* L, int idx) { return lua_topointer(L, idx); }

}  // namespace lua::detail
