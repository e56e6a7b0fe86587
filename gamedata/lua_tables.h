#pragma once
// How the game data reads the scripts' tables: straight on the interpreter's stack, so a
// lookup of one cell makes no handles and converts only what it returns. Main thread only.
#include "core/json.h"

#include <optional>
#include <string>
#include <string_view>

struct lua_State;

namespace gamedata {

// The interpreter of the script host.
lua_State* ScriptState();

// Pushes the table at the dotted path from the script globals (raw reads, nothing called);
// false, pushing nothing, when a link is missing or not a table.
bool PushTable(lua_State* L, std::string_view path);

// The text of a cell as the table operations compare it: a text as it is, a number as JSON
// writes it (3.0 reads "3"), a boolean "true" or "false", a nested table ""; nothing for nil.
std::optional<std::string> CellText(lua_State* L, int idx);
std::optional<std::string> CellText(const moxa::JSONNode& cell);

// The JSON form of the value at idx (a table by the bridge's rules, a scalar as itself, null
// for nil); null, logged, when it has none.
moxa::JSONNode ToJSONAt(lua_State* L, int idx, std::string_view what);

}  // namespace gamedata
