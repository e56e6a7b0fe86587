/*
 * Pairs each harness function with the name the replay test uses to find its corpus folder, so
 * names here must match those seeds are written under.
 */
#include "fuzz/harness.h"

namespace moxa::fuzz {

const std::vector<Entry>& Harnesses() {
  static const std::vector<Entry> all = {
      {"envelope", Envelope},
      {"web_api", WebApiAnswer},
      {"lua_json", LuaJson},
      {"kernel", KernelForm},
      {"manifest", Manifest},
      {"asset_bundle", AssetBundle},
      {"xlsx", Xlsx},
      {"documents", Documents},
      {"config", Config},
      {"server_form", ServerForm},
      {"server_api", ServerApi},
  };
  return all;
}

}  // namespace moxa::fuzz
