// The scripts' library set: base without the file loaders (load takes text only; print
// writes to the log), the safe parts of os, and require with the archive searcher.
#include "core/lua/env_state.h"
#include "core/asset_source.h"
#include "engine/log.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace lua::detail {

// Returns only the message text. The traceback goes to lastTraceback, and it must be taken here
// because the failed frames are still on the stack and are unwound once the protected call
// returns.
int MessageHandler(lua_State* L) {
  std::string text;
  if (const char* msg = lua_tostring(L, 1)) {
    text = msg;
  } else if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
    text = lua_tostring(L, -1);
  } else {
    text = std::string("(error object is a ") + luaL_typename(L, 1) + " value)";
  }
  // Level 1 starts at the function that raised the error and leaves this handler out of the trace.
  luaL_traceback(L, L, nullptr, 1);
  StateOf(L).lastTraceback = Str(L, -1);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int Panic(lua_State* L) {
  engine::Log::Errorf("<MOXA.Lua> unprotected script error: {}", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  return 0;  // the interpreter aborts
}

namespace {

// load, refusing precompiled chunks whatever mode the script asks for.
int SafeLoad(lua_State* L) {
  // Rewrites argument 3 and then calls the interpreter's own load, kept as upvalue 1. A mode of
  // "bt" becomes "t", so a precompiled chunk is refused.
  int n = lua_gettop(L);
  const char* mode = "t";
  if (n >= 3 && !lua_isnil(L, 3)) mode = std::strchr(luaL_checkstring(L, 3), 't') ? "t" : "";
  // Slot 3 must exist before it is replaced. A fourth argument, the chunk's environment, stays
  // only if the script passed one, since load treats an explicit nil there differently from an
  // absent argument.
  lua_settop(L, std::max(n, 3));
  lua_pushstring(L, mode);
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  // The call consumed the function and all arguments, so what remains on the stack is exactly
  // load's results.
  return lua_gettop(L);
}

int Print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += '\t';
    // Floats go through FormatNumber; integers and all other types use the interpreter's own
    // conversion, which honours __tostring.
    if (lua_type(L, i) == LUA_TNUMBER && !lua_isinteger(L, i)) {
      line += FormatNumber(lua_tonumber(L, i));
    } else {
      size_t len = 0;
      const char* s = luaL_tolstring(L, i, &len);
      line.append(s, len);
      lua_pop(L, 1);
    }
  }
  engine::Log::Info(line);
  return 0;
}

// require's searcher over the asset archives: the text asset of exactly the module's name,
// from the first searchable archive that holds it, compiled as text.
int ArchiveSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  std::optional<std::string> source;
  bool failed = false;
  try {
    if (moxa::AssetSource* src = moxa::AssetSource::Current()) source = src->LoadBytes(name, moxa::asset_type::kText);
  } catch (const std::exception& e) {
    lua_pushfstring(L, "error reading module '%s' from the archives: %s", name, e.what());
    failed = true;
  }
  // Raised after the catch block has ended, because lua_error may leave by a long jump and the
  // exception object must be released first.
  if (failed) return lua_error(L);
  if (!source) {
    // Returning a string instead of a loader tells require that this searcher found nothing;
    // require adds the text to its final error.
    lua_pushfstring(L, "no text asset '%s' in the loaded archives", name);
    return 1;
  }
  // The "@" prefix makes the interpreter show the rest as a file name in messages and tracebacks.
  std::string chunk = std::string("@") + name;
  if (luaL_loadbufferx(L, source->data(), source->size(), chunk.c_str(), "t") != LUA_OK)
    return luaL_error(L, "error loading module '%s' from the archives:\n\t%s", name, lua_tostring(L, -1));
  // The second result is handed to the loader as its extra argument.
  lua_pushstring(L, name);
  return 2;
}

void KeepOnly(lua_State* L, const char* table, std::initializer_list<const char*> keep) {
  lua_getglobal(L, table);
  int t = lua_gettop(L);
  std::vector<std::string> drop;
  lua_pushnil(L);
  while (lua_next(L, t)) {
    // Drops the value but leaves the key, which the next lua_next call needs.
    lua_pop(L, 1);
    // The type test comes before Str because lua_tolstring would turn a number key into a string
    // in place and confuse lua_next.
    if (lua_type(L, -1) != LUA_TSTRING) continue;
    std::string k = Str(L, -1);
    if (std::find_if(keep.begin(), keep.end(), [&](const char* s) { return k == s; }) == keep.end()) drop.push_back(k);
  }
  for (const auto& k : drop) {
    lua_pushnil(L);
    lua_setfield(L, t, k.c_str());
  }
  lua_pop(L, 1);
}

}  // namespace

void OpenLibraries(lua_State* L) {
  const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
                           {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
                           {LUA_STRLIBNAME, luaopen_string},   {LUA_MATHLIBNAME, luaopen_math},
                           {LUA_UTF8LIBNAME, luaopen_utf8},    {LUA_OSLIBNAME, luaopen_os}};
  for (const auto& lib : libs) {
    luaL_requiref(L, lib.name, lib.func, 1);
    lua_pop(L, 1);
  }
  for (const char* name : {"dofile", "loadfile"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  // Must run after the base library is opened and before the global is replaced, so that SafeLoad
  // captures the original function.
  lua_getglobal(L, "load");
  lua_pushcclosure(L, SafeLoad, 1);
  lua_setglobal(L, "load");
  lua_pushcfunction(L, Print);
  lua_setglobal(L, "print");
  // In place, so package.loaded.os is the same reduced table.
  KeepOnly(L, LUA_OSLIBNAME, {"time", "clock", "date"});

  lua_getglobal(L, LUA_LOADLIBNAME);
  int pkg = lua_gettop(L);
  for (const char* name : {"loadlib", "searchpath", "path", "cpath"}) {
    lua_pushnil(L);
    lua_setfield(L, pkg, name);
  }
  // require reads this field on each call, so the new list takes effect at once. The standard file
  // and C searchers are left out.
  lua_getfield(L, pkg, "searchers");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);  // package.preload
  lua_rawseti(L, -2, 1);
  lua_pushcfunction(L, ArchiveSearcher);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, pkg, "searchers");
  lua_settop(L, pkg - 1);
}

}  // namespace lua::detail
