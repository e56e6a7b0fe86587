#pragma once
// The JSON bridge on the interpreter's stack (moxa::Lua::FromJSON and friends wrap these).
// Main thread only.
#include "core/json.h"

#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace moxa::luajson {

// Pushes FromJSON of the node: a new table, or nil when the node is neither array nor object.
void PushFromJSON(lua_State* L, const JSONNode& node);
// ToJSON of the table at idx.
JSONNode ToJSON(lua_State* L, int idx);
// Parses the text and pushes FromJSON of it (nil when it is not an array or an object); a
// syntax error, anything but white space after the value included, throws the reader's error.
void PushFromJSONString(lua_State* L, std::string_view text);
// The compact text of ToJSON of the table at idx.
std::string ToJSONString(lua_State* L, int idx);

// Text as JSON may carry it: each sequence that is not UTF-8 becomes U+FFFD, with a log line
// naming `where`. Valid text comes back unchanged.
std::string ValidUtf8(std::string_view text, const char* where);
bool IsValidUtf8(std::string_view text);

// A JSON number for a double: whole values in the 64-bit range as integers (so they are
// written without ".0"), others as doubles. Callers keep NaN and infinities out.
JSONNode Number(double d);

// Guards one serialisation path against coming back to a table or object it is already
// writing; a repeat logs and throws std::invalid_argument.
class CycleGuard {
 public:
  CycleGuard(const void* p, const char* where);
  ~CycleGuard();
  CycleGuard(const CycleGuard&) = delete;
  CycleGuard& operator=(const CycleGuard&) = delete;
};

// How deeply tables and JSON may nest before the bridge refuses them (std::invalid_argument).
inline constexpr int kMaxDepth = 500;

// A table with integer keys becomes an array in which each key keeps its place (key k at index
// k - 1), missing keys written as null. How many such holes one table may have is a
// process-wide setting (main thread); past it ToJSON refuses the table (std::invalid_argument
// naming the key) rather than write it in another shape.
inline constexpr std::int64_t kDefaultMaxHoles = 4096;
std::int64_t MaxHoles();
void SetMaxHoles(std::int64_t holes);

}  // namespace moxa::luajson
