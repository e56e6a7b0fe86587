// The bridge's shared rules and the host's face of it; the two paths live in lua_json_tree.cpp
// (through a node tree) and lua_json_text.cpp (straight between text and tables).
#include "core/lua_json.h"

#include "core/lua/env.h"
#include "core/lua/host.h"
#include "core/lua_json_rules.h"
#include "engine/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace moxa {

namespace luajson {

namespace {

std::atomic<std::int64_t> g_maxHoles{kDefaultMaxHoles};

// The tables and objects being written at the moment, outermost first, one list per thread. It
// holds ancestors only: a table met twice side by side is accepted, one met inside itself is not.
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
  // Lead bytes 0xc0 and 0xc1 are left out because they could only start overlong forms; they end
  // at the last return 0, as a stray continuation byte does. The length test comes first so that
  // b() does not read past the end.
  if (c >= 0xc2 && c <= 0xdf) return n >= 2 && (b(i + 1) & 0xc0) == 0x80 ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    if (n < 3 || (b(i + 1) & 0xc0) != 0x80 || (b(i + 2) & 0xc0) != 0x80) return 0;
    if (c == 0xe0 && b(i + 1) < 0xa0) return 0;   // overlong
    if (c == 0xed && b(i + 1) >= 0xa0) return 0;  // surrogates
    return 3;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    if (n < 4 || (b(i + 1) & 0xc0) != 0x80 || (b(i + 2) & 0xc0) != 0x80 || (b(i + 3) & 0xc0) != 0x80) return 0;
    if (c == 0xf0 && b(i + 1) < 0x90) return 0;   // overlong
    if (c == 0xf4 && b(i + 1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

namespace rules {

// luaL_tolstring leaves its text on the stack, so the text is logged before the pop that may let
// it be collected. The result is false on both paths, so a caller can return the call directly.
bool Unrecognized(lua_State* L, int vidx, bool logValue) {
  if (logValue) {
    std::size_t len = 0;
    const char* s = luaL_tolstring(L, vidx, &len);
    engine::Log::Error(std::string_view(s, len));
    lua_pop(L, 1);
  }
  engine::Log::Error(kUnrecognized);
  return false;
}

// The second pair breaks ties, so entries with equal keys still sort in a fixed order.
bool MemberBefore(std::string_view a, std::string_view ao, std::string_view b, std::string_view bo) {
  return a != b ? a < b : ao < bo;
}

void LogRepeatedKey(std::string_view key) {
  engine::Log::Errorf("{} repaired key \"{}\" repeats; one value left out", kToJSON, key);
}

bool NumberKeyBefore(const NumberKey& a, const NumberKey& b) {
  // Compared as integers to stay exact: as doubles, 2^53 and 2^53 + 1 would look equal.
  if (a.integer && b.integer) return a.i < b.i;
  return a.Order() < b.Order();
}

void CheckHoles(std::vector<lua_Integer>& positive, bool sorted) {
  if (positive.empty()) return;
  const std::int64_t allowed = MaxHoles();
  lua_Integer maxKey = sorted ? positive.back() : *std::max_element(positive.begin(), positive.end());
  // With distinct keys from 1 up, the holes are the largest key minus the count. With 4096
  // allowed, keys 1, 2 and 5000 leave 5000 - 3 = 4997 and are refused. The sort below is paid for
  // only on failure, to name the first key that crosses the limit.
  if (static_cast<std::uint64_t>(maxKey) - positive.size() <= static_cast<std::uint64_t>(allowed)) return;
  if (!sorted) std::sort(positive.begin(), positive.end());
  lua_Integer key = maxKey;
  for (std::size_t n = 0; n < positive.size(); ++n)
    if (static_cast<std::uint64_t>(positive[n]) - (n + 1) > static_cast<std::uint64_t>(allowed)) {
      key = positive[n];
      break;
    }
  std::string msg =
      fmt::format("{} key {} leaves more than {} holes in its array; the table is not written", kToJSON, key, allowed);
  engine::Log::Error(msg);
  throw std::invalid_argument(msg);
}

bool WrittenAsInteger(double d) {
  // NaN fails the first test and infinity the range. The upper bound is exclusive because 2^63
  // does not fit, and -0.0 is kept out because an integer would lose its sign.
  return d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 && !(d == 0 && std::signbit(d));
}

}  // namespace rules

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    // ASCII runs, eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // A set high bit in any of the eight bytes means non-ASCII text; the code below then
      // advances to it byte by byte.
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
      // One mark stands for the bad byte and the continuation bytes after it: e2 82 41 gives a
      // single U+FFFD and then A.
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

std::int64_t MaxHoles() { return g_maxHoles.load(std::memory_order_relaxed); }

// Negative settings become 0, which allows no hole: keys 1, 2, 3 still pass, but 1 and 3 leave one
// hole and are refused.
void SetMaxHoles(std::int64_t holes) { g_maxHoles.store(std::max<std::int64_t>(0, holes), std::memory_order_relaxed); }

JSONNode Number(double d) {
  if (rules::WrittenAsInteger(d)) return JSONNode(static_cast<std::int64_t>(d));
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
  // Reached only when nothing threw. A guard that throws has added no entry, and since its
  // destructor does not run, it removes none.
  path.push_back(p);
}

// Pops the last entry without checking which it is, so guards must end in reverse order of
// creation, as scoped locals do.
CycleGuard::~CycleGuard() { Path().pop_back(); }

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
  // An empty handle is answered with no text before HandleState is asked; ToJSON above has no such
  // early return.
  if (!table) return std::nullopt;
  lua_State* L = lua::detail::HandleState(table, "MOXA.Lua.ToJSONString");
  lua::detail::StackGuard guard(L);
  table.Push(L);
  return luajson::ToJSONString(L, -1);
}

}  // namespace moxa
