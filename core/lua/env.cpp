#include "core/lua/env.h"

#include "core/asset_source.h"
#include "engine/log.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lua::detail {

const char* MetaName(Meta m) {
  switch (m) {
    case Meta::Add: return "__add";
    case Meta::Sub: return "__sub";
    case Meta::Mul: return "__mul";
    case Meta::Div: return "__div";
    case Meta::Mod: return "__mod";
    case Meta::Unm: return "__unm";
    case Meta::Eq: return "__eq";
    case Meta::Lt: return "__lt";
    case Meta::Le: return "__le";
    case Meta::Len: return "__len";
    case Meta::Concat: return "__concat";
  }
  return "__index";
}

// ---- Per-interpreter state ---------------------------------------------------------------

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

namespace {

EnvState& StateOf(lua_State* L) { return **static_cast<EnvState**>(lua_getextraspace(L)); }

lua_Integer EngineKey(std::uint32_t index, std::uint32_t generation) {
  return static_cast<lua_Integer>((static_cast<std::uint64_t>(generation) << 32) | index);
}

void PushRef(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

int NewRefTable(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

int NewWeakTable(lua_State* L) {
  lua_newtable(L);
  lua_newtable(L);
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void SetMetatableOf(lua_State* L, const ClassInfo* cls) {
  PushRef(L, StateOf(L).Slot(cls).mt);
  lua_setmetatable(L, -2);
}

Box* NewBox(lua_State* L, const ClassInfo* cls, BoxKind kind, std::size_t extra) {
  void* mem = lua_newuserdatauv(L, sizeof(Box) + extra, 0);
  Box* b = new (mem) Box();
  b->kind = kind;
  b->cls = cls;
  return b;
}

std::string Str(lua_State* L, int idx) {
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  return s ? std::string(s, len) : std::string();
}

}  // namespace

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

// ---- Errors --------------------------------------------------------------------------------

void RaiseError(lua_State* L, const std::string& message) {
  luaL_where(L, 1);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  lua_error(L);
  std::abort();  // lua_error does not return
}

void RaiseArgError(lua_State* L, const Method* m, int argNo, const std::string& expected, int idx) {
  RaiseError(L, m->qualified + ": bad argument #" + std::to_string(argNo) + " (" + expected + " expected, got " +
                    Describe(L, idx) + ")");
}

void RaiseSelfError(lua_State* L, const Method* m, const ClassInfo* cls, int idx) {
  RaiseError(L, m->qualified + ": bad self (" + cls->Name() + " expected, got " + Describe(L, idx) +
                    "); call methods with ':'");
}

void RaiseTooMany(lua_State* L, const Method* m, int max, int got) {
  RaiseError(
      L, m->qualified + ": too many arguments (at most " + std::to_string(max) + ", got " + std::to_string(got) + ")");
}

void PushExceptionMessage(lua_State* L, const Method* m, const std::exception& e) {
  if (auto* le = dynamic_cast<const Error*>(&e)) {
    // A script error from a nested call: its message already says where it happened.
    lua_pushlstring(L, le->message().data(), le->message().size());
    return;
  }
  luaL_where(L, 1);
  lua_pushfstring(L, "%s: %s", m ? m->qualified.c_str() : "host function", e.what());
  lua_concat(L, 2);
}

// ---- Calls ---------------------------------------------------------------------------------

namespace {

int Dispatch(lua_State* L, const Method& m, CallSite s) {
  const auto& ov = m.overloads;
  if (ov.size() == 1) return ov[0].invoke(L, ov[0], s);
  if (ov.empty()) RaiseError(L, m.qualified + " cannot be called");
  int best = -1, bestScore = -1;
  bool destroyed = false;
  for (std::size_t i = 0; i < ov.size(); ++i) {
    int sc = ov[i].score(L, s.first, s.nargs);
    if (sc == kDestroyed) destroyed = true;
    if (sc > bestScore) {
      best = static_cast<int>(i);
      bestScore = sc;
    }
  }
  if (best < 0) {
    std::string got = "(";
    for (int k = 0; k < s.nargs; ++k) got += (k ? ", " : "") + Describe(L, s.first + k);
    got += ")";
    std::string candidates;
    for (const auto& o : ov) candidates += (candidates.empty() ? "" : ", ") + m.name + o.signature();
    RaiseError(L, m.qualified + ": no overload takes " + got + (destroyed ? " (an argument was destroyed)" : "") +
                      "; candidates: " + candidates);
  }
  return ov[static_cast<std::size_t>(best)].invoke(L, ov[static_cast<std::size_t>(best)], s);
}

int CallMethod(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  int top = lua_gettop(L);
  CallSite s = m->isStatic ? CallSite{0, 1, top} : CallSite{1, 2, std::max(0, top - 1)};
  if (m->overloads.size() == 1) return m->overloads[0].invoke(L, m->overloads[0], s);
  return Dispatch(L, *m, s);
}

int CallConstructor(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Dispatch(L, *m, CallSite{0, 2, lua_gettop(L) - 1});
}

int NoConstructor(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  RaiseError(L, c->Name() + " has no constructor");
}

int CallOperator(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  bool unary = lua_toboolean(L, lua_upvalueindex(2));
  return Dispatch(L, *m, CallSite{0, 1, unary ? 1 : 2});
}

const Property* UpProperty(lua_State* L, int up) {
  return static_cast<const Property*>(lua_touserdata(L, lua_upvalueindex(up)));
}

// __index of objects. Upvalues: members table, class, indexer (or nil).
int InstanceIndex(lua_State* L) {
  bool isString = lua_type(L, 2) == LUA_TSTRING;
  if (isString) {
    lua_pushvalue(L, 2);
    int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TFUNCTION) return 1;
    if (t == LUA_TLIGHTUSERDATA) {
      auto* p = static_cast<const Property*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      if (p->get.overloads.empty()) RaiseError(L, p->qualified + " is write-only");
      return Dispatch(L, p->get, CallSite{1, 3, 0});
    }
    lua_pop(L, 1);
  }
  const Property* idx = UpProperty(L, 3);
  if (idx && !idx->get.overloads.empty() && (!isString || idx->get.overloads[0].score(L, 2, 1) >= 0))
    return Dispatch(L, idx->get, CallSite{1, 2, 1});
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (isString) RaiseError(L, c->Name() + " has no member '" + Str(L, 2) + "'");
  RaiseError(L, c->Name() + " cannot be indexed with " + Describe(L, 2));
}

int InstanceNewIndex(lua_State* L) {
  bool isString = lua_type(L, 2) == LUA_TSTRING;
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (isString) {
    lua_pushvalue(L, 2);
    int t = lua_rawget(L, lua_upvalueindex(1));
    if (t == LUA_TLIGHTUSERDATA) {
      auto* p = static_cast<const Property*>(lua_touserdata(L, -1));
      lua_pop(L, 1);
      if (p->set.overloads.empty()) RaiseError(L, p->qualified + " is read-only");
      Dispatch(L, p->set, CallSite{1, 3, 1});
      return 0;
    }
    if (t == LUA_TFUNCTION) RaiseError(L, c->Name() + "." + Str(L, 2) + " is a method and cannot be assigned");
    lua_pop(L, 1);
  }
  const Property* idx = UpProperty(L, 3);
  if (idx && !idx->set.overloads.empty() && (!isString || idx->set.overloads[0].score(L, 2, 2) >= 0)) {
    Dispatch(L, idx->set, CallSite{1, 2, 2});
    return 0;
  }
  if (isString) RaiseError(L, c->Name() + " has no member '" + Str(L, 2) + "'");
  RaiseError(L, c->Name() + " cannot be indexed with " + Describe(L, 2));
}

int InstanceEq(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  bool eq = false;
  if (a && b) {
    if (a->kind == BoxKind::Value && b->kind == BoxKind::Value) {
      eq = a->cls == b->cls && a->cls->equalValue && a->cls->equalValue(a->ptr, b->ptr);
    } else if (a->kind == BoxKind::Engine && b->kind == BoxKind::Engine) {
      eq = a->index == b->index && a->generation == b->generation;
    } else {
      eq = a->kind == b->kind && a->ptr == b->ptr;
    }
  }
  lua_pushboolean(L, eq);
  return 1;
}

int InstanceToString(lua_State* L) {
  auto* m = static_cast<const Method*>(lua_touserdata(L, lua_upvalueindex(1)));
  Box* b = ToBox(L, 1);
  if (!b) return luaL_error(L, "bad self to __tostring");
  if (!b->Alive()) {
    lua_pushfstring(L, "%s (destroyed)", b->cls->Name().c_str());
    return 1;
  }
  if (m) {
    lua_settop(L, 1);
    Dispatch(L, *m, CallSite{1, 2, 0});
    return 1;
  }
  lua_pushfstring(L, "%s: %p", b->cls->Name().c_str(), b->ptr);
  return 1;
}

int BoxGc(lua_State* L) {
  Box* b = ToBox(L, 1);
  if (!b) return 0;
  if (b->kind == BoxKind::Shared) {
    b->Holder().~shared_ptr();
  } else if (b->kind == BoxKind::Value && b->cls->destroyValue) {
    b->cls->destroyValue(b->ptr);
  }
  b->magic = Box::kFinalized;
  return 0;
}

// The static property named by the key at 2, from the table at upvalue 1, or null.
const Property* StaticProperty(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return nullptr;
  lua_pushvalue(L, 2);
  const Property* p = nullptr;
  if (lua_rawget(L, lua_upvalueindex(1)) == LUA_TLIGHTUSERDATA) p = static_cast<const Property*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return p;
}

// __index of class tables. Upvalues: statics table, class.
int StaticIndex(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (const Property* p = StaticProperty(L)) {
    if (p->get.overloads.empty()) RaiseError(L, p->qualified + " is write-only");
    return Dispatch(L, p->get, CallSite{0, 3, 0});
  }
  if (lua_type(L, 2) == LUA_TSTRING) RaiseError(L, c->Name() + " has no static member '" + Str(L, 2) + "'");
  RaiseError(L, c->Name() + " cannot be indexed with " + Describe(L, 2));
}

int StaticNewIndex(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  if (const Property* p = StaticProperty(L)) {
    if (p->set.overloads.empty()) RaiseError(L, p->qualified + " is read-only");
    Dispatch(L, p->set, CallSite{0, 3, 1});
    return 0;
  }
  RaiseError(L, "cannot add members to " + c->Name());
}

int ClassToString(lua_State* L) {
  auto* c = static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_pushfstring(L, "class %s", c->Name().c_str());
  return 1;
}

void Subscribe(lua_State* L, const EventRecord& rec, void* self, const Box& b, bool add) {
  void* evt = rec.access(rec, self);
  const void* fnId = FunctionIdentity(L, 3);
  EnvState& st = StateOf(L);
  if (add) {
    Subscription sub;
    sub.fn = fnId;
    sub.rec = &rec;
    sub.kind = b.kind;
    if (b.kind == BoxKind::Shared) sub.weak = const_cast<Box&>(b).Holder();
    sub.index = b.index;
    sub.generation = b.generation;
    sub.token = rec.subscribe(evt, Function::FromStack(L, 3));
    st.subs[evt].push_back(std::move(sub));
    return;
  }
  auto it = st.subs.find(evt);
  if (it == st.subs.end()) return;
  auto& list = it->second;
  for (auto e = list.rbegin(); e != list.rend(); ++e) {
    if (e->fn == fnId && e->rec == &rec && e->OwnerAlive()) {
      rec.unsubscribe(evt, e->token);
      list.erase(std::next(e).base());
      break;
    }
  }
  if (list.empty()) st.subs.erase(it);
}

// obj:OnX("+", fn) and obj:OnX("-", fn). Upvalue: the event record.
int CallEvent(lua_State* L) {
  auto* rec = static_cast<const EventRecord*>(lua_touserdata(L, lua_upvalueindex(1)));
  Box* b = ToBox(L, 1);
  void* self = nullptr;
  if (b) {
    if (!b->Alive()) RaiseError(L, rec->qualified + ": the " + b->cls->Name() + " object was destroyed");
    self = CastTo(b->cls, b->ptr, rec->owner);
  }
  if (!self)
    RaiseError(L, rec->qualified + ": bad self (" + rec->owner->Name() + " expected, got " + Describe(L, 1) +
                      "); call events with ':'");
  const char* op = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  bool add = op && std::strcmp(op, "+") == 0;
  bool remove = op && std::strcmp(op, "-") == 0;
  if (!add && !remove)
    RaiseError(L, rec->qualified + ": bad argument #1 ('+' or '-' expected, got " + Describe(L, 2) + ")");
  if (lua_type(L, 3) != LUA_TFUNCTION)
    RaiseError(L, rec->qualified + ": bad argument #2 (function expected, got " + Describe(L, 3) + ")");
  if (lua_gettop(L) > 3)
    RaiseError(L, rec->qualified + ": too many arguments (at most 2, got " + std::to_string(lua_gettop(L) - 1) + ")");
  try {
    Subscribe(L, *rec, self, *b, add);
    return 0;
  } catch (const std::exception& e) {
    lua_pushfstring(L, "%s: %s", rec->qualified.c_str(), e.what());
  }
  return lua_error(L);
}

// C++ callables handed to scripts as functions.
struct NativeBox {
  static constexpr std::uint32_t kMagic = 0x6e617476;  // "natv"
  std::uint32_t magic = kMagic;
  Overload overload;
};

const Method kNativeMethod{"function", "host function", true, {}};

int CallNative(lua_State* L) {
  auto* nb = static_cast<NativeBox*>(lua_touserdata(L, lua_upvalueindex(1)));
  return nb->overload.invoke(L, nb->overload, CallSite{0, 1, lua_gettop(L)});
}

int NativeGc(lua_State* L) {
  auto* nb = static_cast<NativeBox*>(lua_touserdata(L, 1));
  if (nb && nb->magic == NativeBox::kMagic) {
    nb->~NativeBox();
    nb->magic = 0;
  }
  return 0;
}

}  // namespace

void PushNative(lua_State* L, std::shared_ptr<void> fn, int (*invoke)(lua_State*, const Overload&, CallSite),
                int maxArgs, std::string (*signature)()) {
  void* mem = lua_newuserdatauv(L, sizeof(NativeBox), 0);
  auto* nb = new (mem) NativeBox();
  nb->overload.fn = std::move(fn);
  nb->overload.invoke = invoke;
  nb->overload.maxArgs = maxArgs;
  nb->overload.signature = signature;
  nb->overload.owner = &kNativeMethod;
  PushRef(L, StateOf(L).nativeMtRef);
  lua_setmetatable(L, -2);
  lua_pushcclosure(L, CallNative, 1);
}

// ---- Building the script side of a class -------------------------------------------------

namespace {

void PushClosure(lua_State* L, EnvState& st, const void* record, lua_CFunction fn) {
  PushRef(L, st.closuresRef);
  if (lua_rawgetp(L, -1, record) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    lua_pushlightuserdata(L, const_cast<void*>(record));
    lua_pushcclosure(L, fn, 1);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, record);
  }
  lua_remove(L, -2);
}

void PushMember(lua_State* L, EnvState& st, const Member& m) {
  switch (m.kind) {
    case Member::Kind::Method: PushClosure(L, st, m.method, CallMethod); break;
    case Member::Kind::Event: PushClosure(L, st, m.event, CallEvent); break;
    case Member::Kind::Property: lua_pushlightuserdata(L, m.property); break;
  }
}

// Own members first, then each base's (a name the class defines hides the base's).
void CollectMembers(const ClassInfo* c, bool statics, std::unordered_set<std::string>& seen,
                    std::vector<const Member*>& out) {
  for (const auto& m : statics ? c->statics : c->members)
    if (seen.insert(m.name).second) out.push_back(&m);
  for (const auto& b : c->bases) CollectMembers(b.base, statics, seen, out);
}

// Writes the class's members, its own over its bases', into the tables at the two indices:
// methods and events into the first, properties into the second.
void FillMembers(lua_State* L, EnvState& st, const ClassInfo* c, bool statics, int methods, int properties) {
  std::unordered_set<std::string> seen;
  std::vector<const Member*> list;
  CollectMembers(c, statics, seen, list);
  for (const Member* m : list) {
    lua_pushlstring(L, m->name.data(), m->name.size());
    PushMember(L, st, *m);
    lua_rawset(L, m->kind == Member::Kind::Property ? properties : methods);
  }
}

template <class Pick>
auto Inherited(const ClassInfo* c, Pick pick) -> decltype(pick(c)) {
  if (auto v = pick(c)) return v;
  for (const auto& b : c->bases)
    if (auto v = Inherited(b.base, pick)) return v;
  return nullptr;
}

// The table at a dotted path under CS, made on the way; null when a non-table is in the way.
bool PushPathTable(lua_State* L, EnvState& st, const std::string& fullName) {
  PushRef(L, st.csRef);
  std::size_t start = 0;
  while (start <= fullName.size()) {
    std::size_t dot = fullName.find('.', start);
    std::string part = fullName.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    int t = lua_rawget(L, -2);
    if (t == LUA_TNIL) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, part.data(), part.size());
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    } else if (t != LUA_TTABLE) {
      lua_pop(L, 2);
      return false;
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

void EnvState::Materialize(ClassInfo* c) {
  if (!c->registered) return;
  int top = lua_gettop(L);
  ClassSlot& slot = Slot(c);
  const Property* indexer = Inherited(c, [](const ClassInfo* k) { return k->indexer; });

  // Instance members, flattened with the bases'.
  if (slot.members == LUA_NOREF) slot.members = NewRefTable(L);
  PushRef(L, slot.members);
  int members = lua_gettop(L);
  FillMembers(L, *this, c, false, members, members);

  // The metatable every object of the class carries; fields are only ever overwritten, so a
  // finalizer is never missing while the class is rebuilt.
  if (slot.mt == LUA_NOREF) slot.mt = NewRefTable(L);
  PushRef(L, slot.mt);
  int mt = lua_gettop(L);
  lua_pushvalue(L, members);
  lua_pushlightuserdata(L, c);
  if (indexer)
    lua_pushlightuserdata(L, const_cast<Property*>(indexer));
  else
    lua_pushnil(L);
  lua_pushvalue(L, -3);
  lua_pushvalue(L, -3);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, InstanceNewIndex, 3);
  lua_setfield(L, mt, "__newindex");
  lua_pushcclosure(L, InstanceIndex, 3);
  lua_setfield(L, mt, "__index");
  if (c->policy == Policy::Shared || (c->policy == Policy::Value && c->destroyValue)) {
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, mt, "__gc");
  }
  lua_pushcfunction(L, InstanceEq);
  lua_setfield(L, mt, "__eq");
  const Method* tostring = Inherited(c, [](const ClassInfo* k) { return k->tostring; });
  if (tostring)
    lua_pushlightuserdata(L, const_cast<Method*>(tostring));
  else
    lua_pushnil(L);
  lua_pushcclosure(L, InstanceToString, 1);
  lua_setfield(L, mt, "__tostring");
  lua_pushstring(L, c->fullName.c_str());
  lua_setfield(L, mt, "__name");
  lua_pushstring(L, c->fullName.c_str());
  lua_setfield(L, mt, "__metatable");
  for (Meta op : {Meta::Add, Meta::Sub, Meta::Mul, Meta::Div, Meta::Mod, Meta::Unm, Meta::Eq, Meta::Lt, Meta::Le,
                  Meta::Len, Meta::Concat}) {
    const Method* m = Inherited(c, [op](const ClassInfo* k) -> const Method* {
      for (const auto& [o, method] : k->operators)
        if (o == op) return method;
      return nullptr;
    });
    if (!m) continue;
    lua_pushlightuserdata(L, const_cast<Method*>(m));
    lua_pushboolean(L, op == Meta::Unm || op == Meta::Len);
    lua_pushcclosure(L, CallOperator, 2);
    lua_setfield(L, mt, MetaName(op));
  }

  // The class table at CS.<Namespace>.<Class>: static methods and constants as fields,
  // static properties through its metatable, the constructor as __call.
  if (slot.classTable == LUA_NOREF) {
    if (!PushPathTable(L, *this, c->fullName)) {
      engine::Log::Errorf("<MOXA.Lua> cannot place class {}: the name is taken", c->fullName);
      lua_settop(L, top);
      return;
    }
    slot.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  PushRef(L, slot.classTable);
  int ct = lua_gettop(L);
  if (slot.statics == LUA_NOREF) slot.statics = NewRefTable(L);
  PushRef(L, slot.statics);
  int statics = lua_gettop(L);
  FillMembers(L, *this, c, true, ct, statics);
  for (const auto& [name, value] : c->constants) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    lua_rawset(L, ct);
  }
  lua_newtable(L);
  int cmt = lua_gettop(L);
  lua_pushvalue(L, statics);
  lua_pushlightuserdata(L, c);
  lua_pushcclosure(L, StaticIndex, 2);
  lua_setfield(L, cmt, "__index");
  lua_pushvalue(L, statics);
  lua_pushlightuserdata(L, c);
  lua_pushcclosure(L, StaticNewIndex, 2);
  lua_setfield(L, cmt, "__newindex");
  if (c->constructor) {
    lua_pushlightuserdata(L, c->constructor);
    lua_pushcclosure(L, CallConstructor, 1);
  } else {
    lua_pushlightuserdata(L, c);
    lua_pushcclosure(L, NoConstructor, 1);
  }
  lua_setfield(L, cmt, "__call");
  lua_pushlightuserdata(L, c);
  lua_pushcclosure(L, ClassToString, 1);
  lua_setfield(L, cmt, "__tostring");
  lua_pushstring(L, c->fullName.c_str());
  lua_setfield(L, cmt, "__metatable");
  lua_setmetatable(L, ct);
  lua_settop(L, top);
}

// ---- Tick ----------------------------------------------------------------------------------

void EnvState::PruneEngine() {
  std::vector<lua_Integer> dead;
  for (lua_Integer key : engineKeys) {
    auto u = static_cast<std::uint64_t>(key);
    if (!engine::ObjectTable::Lookup(static_cast<std::uint32_t>(u & 0xffffffffu), static_cast<std::uint32_t>(u >> 32)))
      dead.push_back(key);
  }
  if (dead.empty()) return;
  int top = lua_gettop(L);
  PushRef(L, cacheRef);
  for (lua_Integer key : dead) {
    engineKeys.erase(key);
    lua_pushnil(L);
    lua_rawseti(L, -2, key);
  }
  // Globals that name destroyed objects (a scene's published controller) read as nil.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  int g = lua_gettop(L);
  std::vector<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, g)) {
    Box* b = ToBox(L, -1);
    if (b && b->kind == BoxKind::Engine && !b->Alive() && lua_type(L, -2) == LUA_TSTRING) names.push_back(Str(L, -2));
    lua_pop(L, 1);
  }
  for (const auto& n : names) {
    lua_pushlstring(L, n.data(), n.size());
    lua_pushnil(L);
    lua_rawset(L, g);
  }
  lua_settop(L, top);
}

void EnvState::PruneSubscriptions() {
  for (auto it = subs.begin(); it != subs.end();) {
    auto& list = it->second;
    list.erase(std::remove_if(list.begin(), list.end(), [](const Subscription& s) { return !s.OwnerAlive(); }),
               list.end());
    it = list.empty() ? subs.erase(it) : std::next(it);
  }
}

// ---- Libraries -----------------------------------------------------------------------------

namespace {

int MessageHandler(lua_State* L) {
  std::string text;
  if (const char* msg = lua_tostring(L, 1)) {
    text = msg;
  } else if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
    text = lua_tostring(L, -1);
  } else {
    text = std::string("(error object is a ") + luaL_typename(L, 1) + " value)";
  }
  luaL_traceback(L, L, nullptr, 1);
  StateOf(L).lastTraceback = Str(L, -1);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int Panic(lua_State* L) {
  engine::Log::Errorf("<MOXA.Lua> unprotected script error: {}", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  return 0;  // the interpreter aborts
}

// load, refusing precompiled chunks whatever mode the script asks for.
int SafeLoad(lua_State* L) {
  int n = lua_gettop(L);
  const char* mode = "t";
  if (n >= 3 && !lua_isnil(L, 3)) mode = std::strchr(luaL_checkstring(L, 3), 't') ? "t" : "";
  lua_settop(L, std::max(n, 3));
  lua_pushstring(L, mode);
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int Print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += '\t';
    if (lua_type(L, i) == LUA_TNUMBER && !lua_isinteger(L, i)) {
      line += FormatNumber(lua_tonumber(L, i));
    } else {
      size_t len = 0;
      const char* s = luaL_tolstring(L, i, &len);
      line.append(s, len);
      lua_pop(L, 1);
    }
  }
  engine::Log::Info(line);
  return 0;
}

// require's searcher over the asset archives: the text asset of exactly the module's name,
// from the first searchable archive that holds it, compiled as text.
int ArchiveSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  std::optional<std::string> source;
  bool failed = false;
  try {
    if (moxa::AssetSource* src = moxa::AssetSource::Current()) source = src->LoadBytes(name, moxa::asset_type::kText);
  } catch (const std::exception& e) {
    lua_pushfstring(L, "error reading module '%s' from the archives: %s", name, e.what());
    failed = true;
  }
  if (failed) return lua_error(L);
  if (!source) {
    lua_pushfstring(L, "no text asset '%s' in the loaded archives", name);
    return 1;
  }
  std::string chunk = std::string("@") + name;
  if (luaL_loadbufferx(L, source->data(), source->size(), chunk.c_str(), "t") != LUA_OK)
    return luaL_error(L, "error loading module '%s' from the archives:\n\t%s", name, lua_tostring(L, -1));
  lua_pushstring(L, name);
  return 2;
}

void KeepOnly(lua_State* L, const char* table, std::initializer_list<const char*> keep) {
  lua_getglobal(L, table);
  int t = lua_gettop(L);
  std::vector<std::string> drop;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    lua_pop(L, 1);
    if (lua_type(L, -1) != LUA_TSTRING) continue;
    std::string k = Str(L, -1);
    if (std::find_if(keep.begin(), keep.end(), [&](const char* s) { return k == s; }) == keep.end()) drop.push_back(k);
  }
  for (const auto& k : drop) {
    lua_pushnil(L);
    lua_setfield(L, t, k.c_str());
  }
  lua_pop(L, 1);
}

void OpenLibraries(lua_State* L) {
  const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
                           {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                           {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_OSLIBNAME, luaopen_os}};
  for (const auto& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_getglobal(L, "load");
  lua_pushcclosure(L, SafeLoad, 1);
  lua_setglobal(L, "load");
  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  // In place, so package.loaded.os is the same reduced table.
  KeepOnly(L, LUA_OSLIBNAME, {"time", "clock", "date"});

  lua_getglobal(L, LUA_LOADLIBNAME);
  int pkg = lua_gettop(L);
  for (const char* name : {"loadlib", "searchpath", "path", "cpath"}) {
    lua_pushnil(L);
    lua_setfield(L, pkg, name);
  }
  lua_getfield(L, pkg, "searchers");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);  // package.preload
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, ArchiveSearcher);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, pkg, "searchers");
  lua_settop(L, pkg - 1);
}

}  // namespace

// ---- Handles and calls ---------------------------------------------------------------------

lua_State* HandleState(const Handle& h, const char* what) {
  if (!h.IsValid()) throw Error(std::string(what) + ": the handle is empty or its interpreter is gone");
  lua_State* L = BoxOf(h)->core->L;
  if (!lua_checkstack(L, 8)) throw Error(std::string(what) + ": script stack overflow");
  return L;
}

namespace {
Env* g_lastEnv = nullptr;
}

lua_State* StateFor(const Value& v) {
  switch (v.type()) {
    case Value::Type::Table: return HandleState(v.AsTable(), "Value.As");
    case Value::Type::Function: return HandleState(v.AsFunction(), "Value.As");
    case Value::Type::Object: return HandleState(v.AsObject(), "Value.As");
    default: break;
  }
  if (!g_lastEnv) throw Error("Value.As: no interpreter");
  return g_lastEnv->state();
}

void LogMissingFunction(std::string_view path) {
  engine::Log::Errorf("<MOXA.Lua.Call> Script function not found: {}", path);
}

[[noreturn]] [[gnu::noinline, gnu::cold]] void RefuseHandle() {
  throw Error("Function.Call: the handle is empty or its interpreter is gone");
}

CallFrame::CallFrame(const Handle& fn, int nargs) {
  const RefBox* box = BoxOf(fn);
  if (!box || !box->Alive()) RefuseHandle();
  Enter(*box->core->env, nargs + 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, box->ref);
}

CallFrame::CallFrame(Env& env, int nargs) { Enter(env, nargs + 1); }

[[noreturn]] [[gnu::noinline, gnu::cold]] void RefuseCall(const EnvState& st) {
  if (!st.L) throw Error("the interpreter is closed");
  if (st.depth >= Env::kMaxCallDepth)
    throw Error("script call depth limit (" + std::to_string(Env::kMaxCallDepth) +
                ") exceeded: scripts and the host are calling each other without end");
  throw Error("script stack overflow");
}

void CallFrame::Enter(Env& env, int slots) {
  EnvState& st = env.internals();
  if (!st.L || st.depth >= Env::kMaxCallDepth || !lua_checkstack(st.L, slots + 4)) RefuseCall(st);
  L = st.L;
  st_ = &st;
  ++st.depth;
  top_ = lua_gettop(L);
  lua_pushcfunction(L, MessageHandler);
  base_ = top_ + 1;
}

CallFrame::~CallFrame() {
  lua_settop(L, top_);
  --st_->depth;
}

void CallFrame::Run(int nargs, int nresults) {
  int status = lua_pcall(L, nargs, nresults, base_);
  if (status == LUA_OK) return;
  std::string message = lua_type(L, -1) == LUA_TSTRING ? Str(L, -1) : "(error object is not a string)";
  std::string traceback = status == LUA_ERRRUN ? std::exchange(st_->lastTraceback, {}) : std::string();
  throw Error(std::move(message), std::move(traceback));
}

Results CallFrame::TakeResults() {
  Results out;
  int top = lua_gettop(L);
  out.reserve(static_cast<std::size_t>(std::max(0, top - base_)));
  for (int i = base_ + 1; i <= top; ++i) out.push_back(Value::FromStack(L, i));
  return out;
}

int CallMethodByName(lua_State* L) {
  const int n = lua_gettop(L);  // self, name, args...
  const int t = lua_type(L, 1);
  if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  if (!lua_isfunction(L, -1)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_replace(L, 2);  // self, function, args...
  lua_pushvalue(L, 1);
  lua_copy(L, 2, 1);
  lua_copy(L, -1, 2);
  lua_pop(L, 1);  // function, self, args...
  lua_pushboolean(L, 1);
  lua_insert(L, 1);
  lua_call(L, n - 1, LUA_MULTRET);
  return lua_gettop(L);
}

const std::shared_ptr<EnvCore>& CoreOf(lua_State* L) { return StateOf(L).core; }

void Registry::Changed(const std::vector<ClassInfo*>& changed) {
  for (Env* env : envs_) {
    EnvState& st = env->internals();
    if (!st.L) continue;
    for (auto& c : classes_) {
      bool affected = false;
      for (ClassInfo* k : changed) affected = affected || IsA(c.get(), k);
      if (affected) st.Materialize(c.get());
    }
  }
}

}  // namespace lua::detail

namespace lua {

using detail::EnvState;

Env::Env() : core_(std::make_shared<detail::EnvCore>()), st_(std::make_unique<EnvState>()) {
  st_->env = this;
  st_->core = core_;
  core_->env = this;
  Open();
  detail::Registry::Get().AddEnv(this);
  detail::g_lastEnv = this;
}

Env::~Env() {
  detail::Registry::Get().RemoveEnv(this);
  if (detail::g_lastEnv == this) detail::g_lastEnv = nullptr;
  Close();
}

lua_State* Env::state() const { return st_->L; }

void Env::Open() {
  lua_State* L = luaL_newstate();
  if (!L) throw std::bad_alloc();
  *static_cast<EnvState**>(lua_getextraspace(L)) = st_.get();
  lua_atpanic(L, detail::Panic);
  st_->L = L;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->L = L;
    ++core_->generation;
  }
  detail::OpenLibraries(L);

  st_->cacheRef = detail::NewWeakTable(L);
  st_->closuresRef = detail::NewRefTable(L);
  lua_newtable(L);
  lua_pushcfunction(L, detail::NativeGc);
  lua_setfield(L, -2, "__gc");
  lua_pushstring(L, "host function");
  lua_setfield(L, -2, "__metatable");
  st_->nativeMtRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "CS");
  st_->csRef = luaL_ref(L, LUA_REGISTRYINDEX);

  for (auto& c : detail::Registry::Get().classes()) st_->Materialize(c.get());
}

void Env::Close() {
  lua_State* L = st_->L;
  if (!L) return;
  // Handlers that scripts added to objects that outlive this interpreter go with it.
  auto subs = std::move(st_->subs);
  st_->subs.clear();
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    ++core_->generation;
    core_->pendingRelease.clear();
  }
  for (auto& [evt, list] : subs)
    for (auto& s : list)
      if (s.OwnerAlive()) s.rec->unsubscribe(evt, s.token);
  subs.clear();
  lua_close(L);
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->L = nullptr;
  }
  EnvState fresh;
  fresh.env = this;
  fresh.core = core_;
  *st_ = std::move(fresh);
}

void Env::ResetForTests() {
  Close();
  Open();
}

Results Env::DoString(std::string_view source, std::string_view chunkName) {
  detail::CallFrame f(*this, 0);
  std::string name = "=" + std::string(chunkName);
  if (luaL_loadbufferx(f.L, source.data(), source.size(), name.c_str(), "t") != LUA_OK)
    throw Error(detail::Str(f.L, -1));
  f.Run(0, LUA_MULTRET);
  return f.TakeResults();
}

Value Env::GetGlobal(std::string_view name) const {
  lua_State* L = st_->L;
  detail::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L, name.data(), name.size());
  lua_rawget(L, -2);
  return Value::FromStack(L, -1);
}

void Env::SetGlobalFromTop(std::string_view name) {
  lua_State* L = st_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushlstring(L, name.data(), name.size());
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
}

Value Env::Lookup(std::string_view path) const {
  lua_State* L = st_->L;
  detail::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || !lua_istable(L, -1)) return Value();
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return Value::FromStack(L, -1);
}

Function Env::GetFunction(std::string_view path) const {
  Value v = Lookup(path);
  return v.IsFunction() ? v.AsFunction() : Function();
}

Table Env::NewTable() const {
  lua_State* L = st_->L;
  detail::StackGuard guard(L);
  lua_newtable(L);
  return Table::FromStack(L, -1);
}

void Env::Tick() {
  lua_State* L = st_->L;
  if (!L) return;
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lock(core_->mutex);
    refs.swap(core_->pendingRelease);
  }
  for (int ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  st_->PruneEngine();
  st_->PruneSubscriptions();
}

std::size_t Env::PendingReleases() const { return core_->Pending(); }

}  // namespace lua
