/*
 * Converts between trait values and Lua stack slots in both directions. Get turns userdata that
 * the Kernel Stack accepts into an object value and sends the rest through Value::FromStack; Push
 * picks the Lua call from the stored kind.
 */
#pragma once
// Trait values as script values: a parameter of type moxa::TraitValue takes anything (stored
// by its run-time kind), a result pushes the held value.
#include "core/lua/env.h"
#include "core/trait_value.h"

namespace lua {

template <>
struct Stack<moxa::TraitValue> {
  static void Push(lua_State* L, const moxa::TraitValue& v) {
    using K = moxa::TraitValue::Kind;
    switch (v.kind()) {
      case K::None: lua_pushnil(L); return;
      case K::Boolean: lua_pushboolean(L, v.AsBoolean()); return;
      case K::Integer: lua_pushinteger(L, static_cast<lua_Integer>(v.AsInteger())); return;
      case K::Number: lua_pushnumber(L, v.AsNumber()); return;
      // The length is passed along, so strings with zero bytes inside keep their full content.
      case K::String: lua_pushlstring(L, v.AsString().data(), v.AsString().size()); return;
      case K::Table: v.AsTable().Push(L); return;
      case K::Object: Stack<std::shared_ptr<moxa::Kernel>>::Push(L, v.AsObject()); return;
      case K::Other: v.AsOther().Push(L); return;
    }
    // A kind outside the enum still fills one slot, so the stack count holds.
    lua_pushnil(L);
  }
  static int Check(lua_State*, int) { return detail::kAny; }
  static moxa::TraitValue Get(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TUSERDATA && Stack<std::shared_ptr<moxa::Kernel>>::Check(L, idx) >= 0)
      return moxa::TraitValue(Stack<std::shared_ptr<moxa::Kernel>>::Get(L, idx));
    return moxa::TraitValue::FromScript(Value::FromStack(L, idx));
  }
  static std::string Name() { return "any value"; }
};

}  // namespace lua
