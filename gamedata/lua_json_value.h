#pragma once
// JSON nodes as the game data hands them to the scripts and takes them back: objects and
// arrays as tables (the bridge's rules, core/lua/host.h), texts, numbers and booleans as
// themselves, null as nil. For the export files of the game data.
#include "core/json.h"
#include "core/lua/value.h"

namespace gamedata {

lua::Value ToScript(const moxa::JSONNode& node);
// A table by the bridge's rules; throws std::invalid_argument for a function or an object of
// no JSON form, as the bridge does for tables that hold themselves.
moxa::JSONNode FromScript(const lua::Value& value);

}  // namespace gamedata
