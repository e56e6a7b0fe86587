#include "core/lua/host.h"

#include "core/lua_exports.h"

namespace moxa {

Lua::Lua() { RegisterCoreLuaExports(); }

Lua& Lua::Instance() {
  static Lua* host = new Lua();  // never destroyed: objects scripts hold may outlive statics
  return *host;
}

}  // namespace moxa
