#pragma once
// MOXA.Lua: the process's one script host. Its env is the interpreter every part of the
// system reaches the scripts through; modules load from the asset archives (core/asset_source.h)
// once a source is installed. Made on first use and never torn down.
#include "core/json.h"
#include "core/lua/env.h"

#include <optional>
#include <string>
#include <string_view>

namespace moxa {

class Lua {
 public:
  // The host, made on the first call (thread-safe); lives until the process ends.
  static Lua& Instance();

  lua::Env env;

  operator lua::Env&() { return env; }

  // The JSON bridge (core/lua_json.cpp). A JSON array becomes a table of keys 1..n (nulls
  // leave holes), an object a table of its members; numbers arrive as floats; an object whose
  // "Type" names a class of the object model arrives as that live object (Kernel::Create).
  // Neither an array nor an object: an empty handle.
  lua::Table FromJSON(const JSONNode& node);
  // A table with a text key is an object (members in sorted key order; integer keys dropped),
  // otherwise an array in ascending key order with holes as null, keys 0 and below and
  // non-integral ones appended after. Objects of the model go out in their JSON form; other
  // values are logged and left out. Whole floats are written as integers. Text that is not
  // UTF-8 is written with U+FFFD for each bad sequence (logged). A table reached again
  // through itself throws std::invalid_argument (and logs).
  JSONNode ToJSON(const lua::Table& table);
  // Parses the text (a syntax error throws the reader's error); not an array or an object:
  // an empty handle.
  lua::Table FromJSONString(std::string_view text);
  // Compact text of ToJSON; nothing for an empty handle.
  std::optional<std::string> ToJSONString(const lua::Table& table);

  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;

 private:
  Lua();
};

}  // namespace moxa
