#pragma once
// What the bridge's two paths share, so that they read and write exactly the same: the node
// tree (lua_json_tree.cpp) and the text without a tree (lua_json_text.cpp). The log texts, how
// a value without a JSON form is refused, the order of members and of number keys, the holes
// of an array, and which doubles are written as integers; text that is not UTF-8, keys
// included, is written through ValidUtf8 (lua_json.h) on both. Internal to the bridge; main
// thread.
#include "core/json.h"
#include "core/lua/lua_api.h"

#include <string_view>
#include <vector>

namespace moxa::luajson::rules {

inline constexpr const char* kToJSON = "<MOXA.Lua.ToJSON>";
inline constexpr const char* kFromJSON = "<MOXA.Lua.FromJSON>";
inline constexpr const char* kUnrecognized = "<MOXA.Lua.ToJSON> Unrecognized format.";

// A value with no JSON form: logged (with the value itself when asked), and refused (false).
bool Unrecognized(lua_State* L, int vidx, bool logValue);

// Members go in byte order of their keys. A key that is not UTF-8 is written repaired; two
// repaired keys can meet, and then the one whose original text sorts first comes first and
// the other is left out (LogRepeatedKey).
bool MemberBefore(std::string_view key, std::string_view original, std::string_view otherKey,
                  std::string_view otherOriginal);
void LogRepeatedKey(std::string_view key);

// A number key of a table written as an array. Positive integer keys take their places;
// the others (0 and below, non-integral) follow in ascending order.
struct NumberKey {
  bool integer;
  lua_Integer i;
  double d;
  double Order() const { return integer ? static_cast<double>(i) : d; }
};
bool NumberKeyBefore(const NumberKey& a, const NumberKey& b);

// Refuses a table whose positive integer keys (in any order; ascending when `sorted`) leave
// more holes than MaxHoles allows: logs and throws std::invalid_argument naming the first key
// past the allowance.
void CheckHoles(std::vector<lua_Integer>& positive, bool sorted);

// Whole doubles in the 64-bit range (but -0) are written as integers, without ".0".
bool WrittenAsInteger(double d);

// FromJSON of a container node, `depth` levels down (the text path hands the tree path the
// objects it gathered as nodes).
void PushContainer(lua_State* L, const JSONNode& node, int depth);

}  // namespace moxa::luajson::rules
