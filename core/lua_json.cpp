#include "core/lua_json.h"

#include "core/kernel.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "core/lua/lua_api.h"
#include "engine/log.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace moxa {

namespace luajson {

namespace {

constexpr const char* kToJSON = "<MOXA.Lua.ToJSON>";
constexpr const char* kFromJSON = "<MOXA.Lua.FromJSON>";
constexpr const char* kUnrecognized = "<MOXA.Lua.ToJSON> Unrecognized format.";

std::vector<const void*>& Path() {
  thread_local std::vector<const void*> path;
  return path;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  std::size_t n = s.size() - i;
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) return n >= 2 && (b(i + 1) & 0xc0) == 0x80 ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    if (n < 3 || (b(i + 1) & 0xc0) != 0x80 || (b(i + 2) & 0xc0) != 0x80) return 0;
    if (c == 0xe0 && b(i + 1) < 0xa0) return 0;   // overlong
    if (c == 0xed && b(i + 1) >= 0xa0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if (n < 4 || (b(i + 1) & 0xc0) != 0x80 || (b(i + 2) & 0xc0) != 0x80 || (b(i + 3) & 0xc0) != 0x80) return 0;
    if (c == 0xf0 && b(i + 1) < 0x90) return 0;  // overlong
    if (c == 0xf4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

JSONNode Text(const char* s, std::size_t len, const char* where) {
  std::string_view v(s, len);
  if (IsValidUtf8(v)) return JSONNode(std::string(v));
  return JSONNode(ValidUtf8(v, where));
}

// ---- JSON -> Lua -----------------------------------------------------------------------------

void PushContainer(lua_State* L, const JSONNode& node, int depth);

// An element or member value (never null).
void PushElement(lua_State* L, const JSONNode& v, int depth) {
  switch (v.type()) {
    case JSONNode::value_t::object:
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
    case JSONNode::value_t::number_float: lua_pushnumber(L, v.get<double>()); return;
    case JSONNode::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    default: lua_pushnil(L); return;
  }
}

void PushContainer(lua_State* L, const JSONNode& node, int depth) {
  if (depth > kMaxDepth) {
    engine::Log::Errorf("{} nesting deeper than {} levels", kFromJSON, kMaxDepth);
    throw std::invalid_argument(std::string(kFromJSON) + " nesting too deep");
  }
  if (!lua_checkstack(L, 4)) throw std::runtime_error(std::string(kFromJSON) + " out of stack space");
  if (node.is_array()) {
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(node.size(), 1u << 26)), 0);
    lua_Integer i = 0;
    for (const auto& e : node) {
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
    lua_pushlstring(L, key.data(), key.size());
    PushElement(L, value, depth);
    lua_rawset(L, -3);
  }
}

// ---- Lua -> JSON -----------------------------------------------------------------------------

JSONNode TableToJSON(lua_State* L, int idx, int depth);

// Converts the value at vidx into out; false when it has no JSON form (logged).
bool ValueToJSON(lua_State* L, int vidx, int depth, bool logValue, JSONNode& out) {
  switch (lua_type(L, vidx)) {
    case LUA_TBOOLEAN: out = lua_toboolean(L, vidx) != 0; return true;
    case LUA_TNUMBER:
      if (lua_isinteger(L, vidx)) {
        out = static_cast<std::int64_t>(lua_tointeger(L, vidx));
        return true;
      } else {
        double d = lua_tonumber(L, vidx);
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
    case LUA_TTABLE: out = TableToJSON(L, vidx, depth + 1); return true;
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
  if (logValue) {
    std::size_t len = 0;
    const char* s = luaL_tolstring(L, vidx, &len);
    engine::Log::Error(std::string_view(s, len));
    lua_pop(L, 1);
  }
  engine::Log::Error(kUnrecognized);
  return false;
}

struct Member {
  std::string key;
  JSONNode value;
};

struct NumberKey {
  bool integer;
  lua_Integer i;
  double d;
  double Order() const { return integer ? static_cast<double>(i) : d; }
};

JSONNode TableToJSON(lua_State* L, int idx, int depth) {
  idx = lua_absindex(L, idx);
  CycleGuard guard(lua_topointer(L, idx), kToJSON);
  (void)depth;
  if (!lua_checkstack(L, 6)) throw std::runtime_error(std::string(kToJSON) + " out of stack space");

  std::vector<Member> members;
  std::vector<NumberKey> numbers;
  bool isObject = false;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    int kt = lua_type(L, -2);
    if (kt == LUA_TSTRING) {
      isObject = true;
      std::size_t len = 0;
      const char* k = lua_tolstring(L, -2, &len);
      JSONNode v;
      if (ValueToJSON(L, -1, depth, true, v)) {
        std::string key(k, len);
        if (!IsValidUtf8(key)) key = ValidUtf8(key, kToJSON);
        members.push_back({std::move(key), std::move(v)});
      }
    } else if (kt == LUA_TNUMBER && !isObject) {
      if (lua_isinteger(L, -2))
        numbers.push_back({true, lua_tointeger(L, -2), 0.0});
      else
        numbers.push_back({false, 0, lua_tonumber(L, -2)});
    }
    lua_pop(L, 1);
  }

  if (isObject) {
    std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
    JSONNode obj = JSONNode::object();
    auto& c = static_cast<JSONNode::object_t::Container&>(obj.get_ref<JSONNode::object_t&>());
    c.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      // Two keys can meet only when both were repaired text; the first one stays.
      if (i > 0 && members[i].key == members[i - 1].key) {
        engine::Log::Errorf("{} repaired key \"{}\" repeats; one value left out", kToJSON, members[i].key);
        continue;
      }
      c.emplace_back(std::move(members[i].key), std::move(members[i].value));
    }
    return obj;
  }

  // Positive integer keys take their place (holes are null); the others follow in ascending
  // order. A table far sparser than its entries would fill memory with nulls: its positive keys
  // are then written in ascending order without holes.
  std::sort(numbers.begin(), numbers.end(), [](const NumberKey& a, const NumberKey& b) {
    if (a.integer && b.integer) return a.i < b.i;
    return a.Order() < b.Order();
  });
  lua_Integer maxKey = 0;
  std::size_t positive = 0;
  for (const NumberKey& k : numbers)
    if (k.integer && k.i >= 1) {
      maxKey = std::max(maxKey, k.i);
      ++positive;
    }
  bool dense = static_cast<std::uint64_t>(maxKey) <= 4 * static_cast<std::uint64_t>(positive) + 16;
  if (!dense)
    engine::Log::Warningf("{} sparse table (highest key {} for {} entries) written without its holes", kToJSON,
                          maxKey, positive);

  JSONNode arr = JSONNode::array();
  auto& a = arr.get_ref<JSONNode::array_t&>();
  if (dense) a.resize(static_cast<std::size_t>(maxKey));
  std::vector<const NumberKey*> rest;
  for (const NumberKey& k : numbers) {
    if (!(k.integer && k.i >= 1)) {
      rest.push_back(&k);
      continue;
    }
    lua_rawgeti(L, idx, k.i);
    JSONNode v;
    if (ValueToJSON(L, -1, depth, false, v)) {
      if (dense)
        a[static_cast<std::size_t>(k.i - 1)] = std::move(v);
      else
        a.push_back(std::move(v));
    }
    lua_pop(L, 1);
  }
  // Trailing places whose values were refused read back as absent anyway.
  while (dense && !a.empty() && a.back().is_null()) a.pop_back();
  for (const NumberKey* k : rest) {
    if (k->integer)
      lua_rawgeti(L, idx, k->i);
    else {
      lua_pushnumber(L, k->d);
      lua_rawget(L, idx);
    }
    JSONNode v;
    if (ValueToJSON(L, -1, depth, false, v)) a.push_back(std::move(v));
    lua_pop(L, 1);
  }
  return arr;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = SequenceLength(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string ValidUtf8(std::string_view s, const char* where) {
  std::string out;
  out.reserve(s.size() + 8);
  std::size_t bad = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = SequenceLength(s, i);
    if (len == 0) {
      out += "\xef\xbf\xbd";
      ++bad;
      ++i;
      // A broken sequence's continuation bytes go with it.
      while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
      continue;
    }
    out.append(s.data() + i, len);
    i += len;
  }
  if (bad) engine::Log::Warningf("{} text is not UTF-8: {} bad sequence(s) written as U+FFFD", where, bad);
  return out;
}

JSONNode Number(double d) {
  if (d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && !(d == 0 && std::signbit(d)))
    return JSONNode(static_cast<std::int64_t>(d));
  return JSONNode(d);
}

CycleGuard::CycleGuard(const void* p, const char* where) {
  auto& path = Path();
  if (std::find(path.begin(), path.end(), p) != path.end()) {
    std::string msg = std::string(where) + " a table or object contains itself";
    engine::Log::Error(msg);
    throw std::invalid_argument(msg);
  }
  if (path.size() >= static_cast<std::size_t>(kMaxDepth)) {
    std::string msg = std::string(where) + " nesting too deep";
    engine::Log::Error(msg);
    throw std::invalid_argument(msg);
  }
  path.push_back(p);
}

CycleGuard::~CycleGuard() { Path().pop_back(); }

void PushFromJSON(lua_State* L, const JSONNode& node) {
  if (!node.is_array() && !node.is_object()) {
    lua_pushnil(L);
    return;
  }
  PushContainer(L, node, 0);
}

JSONNode ToJSON(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) throw std::invalid_argument(std::string(kToJSON) + " a table is required");
  return TableToJSON(L, idx, 0);
}

void PushFromJSONString(lua_State* L, std::string_view text) {
  PushFromJSON(L, JSONNode::parse(text));
}

std::string ToJSONString(lua_State* L, int idx) {
  return ToJSON(L, idx).dump(-1, ' ', false, JSONNode::error_handler_t::replace);
}

}  // namespace luajson

lua::Table Lua::FromJSON(const JSONNode& node) {
  lua_State* L = env.state();
  lua::detail::StackGuard guard(L);
  luajson::PushFromJSON(L, node);
  return lua_istable(L, -1) ? lua::Table::FromStack(L, -1) : lua::Table();
}

JSONNode Lua::ToJSON(const lua::Table& table) {
  lua_State* L = lua::detail::HandleState(table, "MOXA.Lua.ToJSON");
  lua::detail::StackGuard guard(L);
  table.Push(L);
  return luajson::ToJSON(L, -1);
}

lua::Table Lua::FromJSONString(std::string_view text) {
  lua_State* L = env.state();
  lua::detail::StackGuard guard(L);
  luajson::PushFromJSONString(L, text);
  return lua_istable(L, -1) ? lua::Table::FromStack(L, -1) : lua::Table();
}

std::optional<std::string> Lua::ToJSONString(const lua::Table& table) {
  if (!table) return std::nullopt;
  lua_State* L = lua::detail::HandleState(table, "MOXA.Lua.ToJSONString");
  lua::detail::StackGuard guard(L);
  table.Push(L);
  return luajson::ToJSONString(L, -1);
}

}  // namespace moxa
