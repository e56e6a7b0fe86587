// The script side of an exported class: its members flattened with its bases', the
// metatable its objects carry and its class table under CS.
#include "core/lua/env_state.h"
#include "engine/log.h"

#include <string>
#include <unordered_set>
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

}  // namespace lua::detail
