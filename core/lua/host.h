#pragma once
// MOXA.Lua: the process's one script host. Its env is the interpreter every part of the
// system reaches the scripts through; modules load from the asset archives (core/asset_source.h)
// once a source is installed. Made on first use and never torn down.
#include "core/lua/env.h"

namespace moxa {

class Lua {
 public:
  // The host, made on the first call (thread-safe); lives until the process ends.
  static Lua& Instance();

  lua::Env env;

  operator lua::Env&() { return env; }

  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;

 private:
  Lua();
};

}  // namespace moxa
