// "config.json" as the client finds it in its data folder: whatever it reads must save and
// read back the same.
#include "engine/files.h"
#include "fuzz/harness.h"
#include "net/web_api.h"

namespace moxa::fuzz {

void Config(std::string_view input) {
  ScratchDir();
  MOXA_FUZZ_CHECK(engine::files::WriteAtomic(WebAPI::ConfigPath(), input));
  WebAPI api;
  const nlohmann::json config = api.Config();
  MOXA_FUZZ_CHECK(config.is_object());
  if (config.empty()) return;
  MOXA_FUZZ_CHECK(api.SaveConfiguration(config));
  WebAPI again;
  MOXA_FUZZ_CHECK(again.Config() == config);
  MOXA_FUZZ_CHECK(again.UID() == api.UID());
}

}  // namespace moxa::fuzz
