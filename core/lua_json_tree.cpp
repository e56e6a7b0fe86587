// The bridge through a node tree: JSON nodes to tables and tables to JSON nodes.
#include "core/kernel.h"
#include "core/lua/env.h"
#include "core/lua_json.h"
#include "core/lua_json_rules.h"
#include "engine/log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace moxa::luajson {

using namespace rules;

namespace {

// String values are repaired rather than refused: bytes that are not UTF-8 go through ValidUtf8,
// so the returned node holds the repaired text.
JSONNode Text(const char* s, std::size_t len, const char* where) {
  std::string_view v(s, len);
  if (IsValidUtf8(v)) return JSONNode(std::string(v));
  return JSONNode(ValidUtf8(v, where));
}

// ---- JSON -> Lua -----------------------------------------------------------------------------

// An element or member value (never null).
void PushElement(lua_State* L, const JSONNode& v, int depth) {
  switch (v.type()) {
    case JSONNode::value_t::object:
      // Nested objects are offered to Kernel::Create first, and only those it makes nothing from
      // become plain tables. The root never comes through here, so a root object stays a table, as
      // on the text path.
      if (auto k = Kernel::Create(v)) {
        lua::Stack<std::shared_ptr<Kernel>>::Push(L, k);
        return;
      }
      PushContainer(L, v, depth + 1);
      return;
    case JSONNode::value_t::array: PushContainer(L, v, depth + 1); return;
    case JSONNode::value_t::boolean: lua_pushboolean(L, v.get<bool>()); return;
    case JSONNode::value_t::number_integer:
    case JSONNode::value_t::number_unsigned:
    // All three number kinds become Lua floats, as on the text path: 3 arrives as 3.0, and
    // integers beyond 2^53 can lose their low digits.
    case JSONNode::value_t::number_float: lua_pushnumber(L, v.get<double>()); return;
    case JSONNode::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    default: lua_pushnil(L); return;
  }
}

}  // namespace

// Leaves one new table on top of the stack. The root has depth 0 and each nested container one
// more, so exactly kMaxDepth levels are accepted.
void rules::PushContainer(lua_State* L, const JSONNode& node, int depth) {
  if (depth >= kMaxDepth) {
    engine::Log::Errorf("{} nesting deeper than {} levels", kFromJSON, kMaxDepth);
    throw std::invalid_argument(std::string(kFromJSON) + " nesting too deep");
  }
  if (!lua_checkstack(L, 4)) throw std::runtime_error(std::string(kFromJSON) + " out of stack space");
  if (node.is_array()) {
    // The size is only a hint for preallocation; the cap keeps the cast to int in range, and a
    // longer array still grows as it fills.
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(node.size(), 1u << 26)), 0);
    lua_Integer i = 0;
    for (const auto& e : node) {
      // Counted before the null check so that later elements keep their places: [7,null,9] sets
      // t[1] and t[3] and leaves t[2] absent.
      ++i;
      if (e.is_null()) continue;
      PushElement(L, e, depth);
      lua_rawseti(L, -2, i);
    }
    return;
  }
  lua_createtable(L, 0, static_cast<int>(std::min<std::size_t>(node.size(), 1u << 26)));
  for (const auto& [key, value] : node.items()) {
    if (value.is_null()) continue;
    // The key has to lie below its value for lua_rawset, so PushElement must leave exactly one
    // value whichever branch it takes.
    lua_pushlstring(L, key.data(), key.size());
    PushElement(L, value, depth);
    lua_rawset(L, -3);
  }
}

namespace {

// ---- Lua -> JSON -----------------------------------------------------------------------------

JSONNode TableToJSON(lua_State* L, int idx);

// Converts the value at vidx into out; false when it has no JSON form (logged).
bool ValueToJSON(lua_State* L, int vidx, bool logValue, JSONNode& out) {
  switch (lua_type(L, vidx)) {
    case LUA_TBOOLEAN: out = lua_toboolean(L, vidx) != 0; return true;
    case LUA_TNUMBER:
      if (lua_isinteger(L, vidx)) {
        out = static_cast<std::int64_t>(lua_tointeger(L, vidx));
        return true;
      } else {
        double d = lua_tonumber(L, vidx);
        // NaN and the infinities have no JSON form and fall through to the refusal at the end.
        if (std::isfinite(d)) {
          out = Number(d);
          return true;
        }
      }
      break;
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, vidx, &len);
      out = Text(s, len, kToJSON);
      return true;
    }
    case LUA_TTABLE: out = TableToJSON(L, vidx); return true;
    case LUA_TUSERDATA:
      if (lua::Stack<std::shared_ptr<Kernel>>::Check(L, vidx) >= 0) {
        std::shared_ptr<Kernel> k = lua::Stack<std::shared_ptr<Kernel>>::Get(L, vidx);
        if (k) {
          out = k->Serialize();
          return true;
        }
      }
      break;
    default: break;
  }
  return Unrecognized(L, vidx, logValue);
}

struct Member {
  std::string key;
  std::string original;  // set when the key was repaired
  JSONNode value;
};

// What one walk over a table gathers: its members under text keys when it has any (it is an
// object), else its number keys (an array).
struct Gathered {
  bool isObject = false;
  std::vector<Member> members;
  std::vector<NumberKey> numbers;
};

// Values under text keys are converted during the walk, while number keys are only noted, since a
// text key met later would make them irrelevant. EmitArray fetches their values afterwards.
Gathered Gather(lua_State* L, int idx) {
  Gathered g;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    int kt = lua_type(L, -2);
    if (kt == LUA_TSTRING) {
      // Set before the value is converted, so a table whose only text key holds a function still
      // becomes an empty object, not an array.
      g.isObject = true;
      std::size_t len = 0;
      // Safe for lua_next only because the key is known to be a string: lua_tolstring would turn a
      // number key into a string in place and upset the walk.
      const char* k = lua_tolstring(L, -2, &len);
      JSONNode v;
      if (ValueToJSON(L, -1, true, v)) {
        std::string key(k, len);
        std::string original;
        if (!IsValidUtf8(key)) {
          original = key;
          key = ValidUtf8(key, kToJSON);
        }
        g.members.push_back({std::move(key), std::move(original), std::move(v)});
      }
    } else if (kt == LUA_TNUMBER && !g.isObject) {
      if (lua_isinteger(L, -2))
        g.numbers.push_back({true, lua_tointeger(L, -2), 0.0});
      else
        g.numbers.push_back({false, 0, lua_tonumber(L, -2)});
    }
    lua_pop(L, 1);
  }
  return g;
}

JSONNode EmitObject(std::vector<Member>& members) {
  std::sort(members.begin(), members.end(),
            [](const Member& a, const Member& b) { return MemberBefore(a.key, a.original, b.key, b.original); });
  JSONNode obj = JSONNode::object();
  // Members are appended straight to the sequence under the object, so their order and uniqueness
  // rest on the sort above and the check below.
  auto& c = static_cast<JSONNode::object_t::Container&>(obj.get_ref<JSONNode::object_t&>());
  c.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Compared with the last member written, because the key in members[i - 1] may already have
    // been moved out.
    if (i > 0 && members[i].key == c.back().first) {
      LogRepeatedKey(members[i].key);
      continue;
    }
    c.emplace_back(std::move(members[i].key), std::move(members[i].value));
  }
  return obj;
}

JSONNode EmitArray(lua_State* L, int idx, std::vector<NumberKey>& numbers) {
  std::sort(numbers.begin(), numbers.end(), NumberKeyBefore);
  std::vector<lua_Integer> positive;
  for (const NumberKey& k : numbers)
    if (k.integer && k.i >= 1) positive.push_back(k.i);
  // Must come before the resize below, which would otherwise allocate every place up to a single
  // huge key.
  CheckHoles(positive, false);
  const lua_Integer maxKey = positive.empty() ? 0 : *std::max_element(positive.begin(), positive.end());

  JSONNode arr = JSONNode::array();
  auto& a = arr.get_ref<JSONNode::array_t&>();
  a.resize(static_cast<std::size_t>(maxKey));
  std::vector<const NumberKey*> rest;
  for (const NumberKey& k : numbers) {
    if (!(k.integer && k.i >= 1)) {
      rest.push_back(&k);
      continue;
    }
    lua_rawgeti(L, idx, k.i);
    JSONNode v;
    // A refused value leaves its place null, so the elements after it do not shift.
    if (ValueToJSON(L, -1, false, v)) a[static_cast<std::size_t>(k.i - 1)] = std::move(v);
    lua_pop(L, 1);
  }
  // Trailing places whose values were refused read back as absent anyway.
  while (!a.empty() && a.back().is_null()) a.pop_back();
  // These follow the trimmed places, and refused ones are dropped without a null: t[1]=10, t[2]=a
  // function, t[0]=5 gives [10,5].
  for (const NumberKey* k : rest) {
    if (k->integer)
      lua_rawgeti(L, idx, k->i);
    else {
      lua_pushnumber(L, k->d);
      lua_rawget(L, idx);
    }
    JSONNode v;
    if (ValueToJSON(L, -1, false, v)) a.push_back(std::move(v));
    lua_pop(L, 1);
  }
  return arr;
}

JSONNode TableToJSON(lua_State* L, int idx) {
  // A relative index would point elsewhere once keys and values are pushed.
  idx = lua_absindex(L, idx);
  CycleGuard guard(lua_topointer(L, idx), kToJSON);
  if (!lua_checkstack(L, 6)) throw std::runtime_error(std::string(kToJSON) + " out of stack space");
  Gathered g = Gather(L, idx);
  // A table with any text key is an object; its number keys are left out.
  return g.isObject ? EmitObject(g.members) : EmitArray(L, idx, g.numbers);
}

}  // namespace

// Pushes exactly one value; a root that is neither array nor object gives nil, as on the text
// path.
void PushFromJSON(lua_State* L, const JSONNode& node) {
  if (!node.is_array() && !node.is_object()) {
    lua_pushnil(L);
    return;
  }
  PushContainer(L, node, 0);
}

// Also the fallback of ToJSONString when the text writer cannot park its values on the stack.
JSONNode ToJSON(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) throw std::invalid_argument(std::string(kToJSON) + " a table is required");
  return TableToJSON(L, idx);
}

}  // namespace moxa::luajson
