/*
 * Reads script values straight from the interpreter's stack. PushTable walks a dotted path and
 * leaves the table it finds on top, for the caller to read and pop; CellText and ToJSONAt then
 * turn the value at a stack index into text or JSON. The second CellText applies the same rules to
 * JSON nodes, so cells from either source compare alike.
 */
#include "gamedata/lua_tables.h"

#include "core/lua/host.h"
#include "core/lua/lua_api.h"
#include "core/lua_json.h"
#include "engine/log.h"

#include <exception>

namespace gamedata {

lua_State* ScriptState() { return moxa::Lua::Instance().env.state(); }

// Each round begins with the current table on top of the stack. For "a.b" the globals are replaced
// by a, and a by b, so success adds one slot however long the path is. An empty path looks up the
// key "" and does not mean the globals.
bool PushTable(lua_State* L, std::string_view path) {
  lua_pushglobaltable(L);
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    std::string_view part = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    int type = lua_rawget(L, -2);
    // Drops the parent from under the value just read, leaving only the child.
    lua_remove(L, -2);
    if (type != LUA_TTABLE) {
      // The value that is no table must go too, so that false leaves the stack as it was.
      lua_pop(L, 1);
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::string> CellText(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      // Built with the length, since a Lua string may hold zero bytes.
      return std::string(s, len);
    }
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return std::to_string(lua_tointeger(L, idx));
      return lua::FormatNumber(lua_tonumber(L, idx));
    case LUA_TBOOLEAN: return std::string(lua_toboolean(L, idx) ? "true" : "false");
    case LUA_TNIL:
    case LUA_TNONE: return std::nullopt;
    default: return std::string();
  }
}

std::optional<std::string> CellText(const moxa::JSONNode& cell) {
  switch (cell.type()) {
    case moxa::JSONNode::value_t::string: return cell.get<std::string>();
    case moxa::JSONNode::value_t::number_integer: return std::to_string(cell.get<std::int64_t>());
    case moxa::JSONNode::value_t::number_unsigned: return std::to_string(cell.get<std::uint64_t>());
    case moxa::JSONNode::value_t::number_float: return lua::FormatNumber(cell.get<double>());
    case moxa::JSONNode::value_t::boolean: return std::string(cell.get<bool>() ? "true" : "false");
    case moxa::JSONNode::value_t::null:
    case moxa::JSONNode::value_t::discarded: return std::nullopt;
    default: return std::string();
  }
}

moxa::JSONNode ToJSONAt(lua_State* L, int idx, std::string_view what) {
  // A relative index such as -1 would mean another slot once the conversion pushes values.
  idx = lua_absindex(L, idx);
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE: return nullptr;
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) != 0;
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return static_cast<std::int64_t>(lua_tointeger(L, idx));
      return moxa::luajson::Number(lua_tonumber(L, idx));
    case LUA_TSTRING: {
      std::size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      return moxa::luajson::ValidUtf8(std::string_view(s, len), "<GameData>");
    }
    case LUA_TTABLE: try { return moxa::luajson::ToJSON(L, idx);
      } catch (const std::exception& e) {
        engine::Log::Errorf("<GameData> {} has no JSON form: {}", what, e.what());
        return nullptr;
      }
    default: engine::Log::Errorf("<GameData> {} has no JSON form", what); return nullptr;
  }
}

}  // namespace gamedata
