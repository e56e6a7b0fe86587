// The baseline of bench/boot_to_lobby: the work of the client's road to the lobby's first
// header refresh as direct calls, without scenes: the embedded server started as the client
// starts it, the archives made ready from the cache, "startup" and Startup run, the rule hooks
// bound, the item templates made, the stored guest logged in, its account loaded and its own
// public profile read. Logs the mark "profile read" when done.
//   boot_to_lobby_baseline DATA_DIR BUILD_DIR
#include "app/component_registry.h"
#include "core/account.h"
#include "core/asset_source.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "net/account_store.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"
#include "server/embedded_server.h"
#include "shell/process_start.h"
#include "shell/script_calls.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Steps the runtime between checks so that pending work and its callbacks can go on. The condition
// is tested first, so one already met costs no frame. After 30 seconds it throws, which main turns
// into exit code 1. The short sleep leaves time to other threads and adds little to the measured
// road.
void Wait(const std::function<bool()>& done, const char* what) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error(std::string(what) + " took too long");
    engine::Runtime::Get().Step();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Taken before anything else, so the time logged at the end covers all the work in main.
  const auto started = std::chrono::steady_clock::now();
  if (argc != 3) {
    std::fprintf(stderr, "usage: boot_to_lobby_baseline DATA_DIR BUILD_DIR\n");
    return 2;
  }
  engine::Log::SetLevel(engine::LogLevel::Info);
  const std::filesystem::path data = argv[1], build = argv[2];
  try {
    engine::Application::SetPersistentDataPath(data);
    engine::Application::SetPackagePath(build / "package");
    engine::Application::SetPlatform("Android");
    // The address is known only once the server exists, so the web API, the global state and the
    // patch address are set from it afterwards.
    moxa::server::EmbeddedServer server(data / "server" / "server.db", build);
    auto& api = moxa::WebAPI::Instance();
    if (!api.SetDomainURL(server.url())) throw std::runtime_error("the server address is refused");
    Global::State().DomainURL = server.url();
    moxa::app::RegisterEveryComponentType();
    PrepareProcess();

    auto& nexus = moxa::Nexus::Instance();
    nexus.Initialize(server.url() + "/patch", false);
    Wait(
        [&] {
          // Nobody is there to answer the question, so consent is given inside the poll. Failure
          // also ends the wait, and is reported at once instead of after the time limit.
          if (nexus.WaitingForConsent()) nexus.ConsentToDownload();
          nexus.Update();
          return nexus.Ready() || nexus.Failed();
        },
        "the archives");
    if (!nexus.Ready()) throw std::runtime_error("the archives failed: " + nexus.Error());
    // Set only when the archives are ready, and before 'startup' is required.
    moxa::AssetSource::SetCurrent(&nexus);
    moxa::Lua::Instance().env.DoString("require('startup')", "chunk");
    if (!ScriptCalls::Startup()) throw std::runtime_error("Startup did not run");
    game::Bindings::Initialize();
    for (const char* table : GameData::kItemTables) GameData::TraitLoad(table);

    // Empty means no answer yet. The callback writes to this local by reference, so main waits for
    // it before going on.
    std::optional<moxa::WebAPI::ResultCode> login;
    api.Login([&](moxa::WebAPI::ResultCode code) { login = code; });
    Wait([&] { return login.has_value(); }, "the login");
    if (*login != moxa::WebAPI::ResultCode::OK) throw std::runtime_error("the login failed");
    auto account = std::make_shared<moxa::Account>();
    moxa::Sandbox::Instance()->Insert(std::string(moxa::Sandbox::kAccount), account);
    moxa::WebAPIAccountStore store(api);
    // Two questions in one value: whether the answer came, and whether the load succeeded. The
    // wait asks the first, the line after it the second.
    std::optional<bool> loaded;
    account->Load(store, [&](bool ok) { loaded = ok; });
    Wait([&] { return loaded.has_value(); }, "the account");
    if (!*loaded) throw std::runtime_error("the account did not load");
    bool read = false;
    GameData::GetAccountProfile(
        api.PID().value_or(""), [&](const GameData::Profile&) { read = true; }, false);
    Wait([&] { return read; }, "the own profile");
    // Logged before the server stops, so that shutting down is not part of the time.
    engine::Log::Infof("<Main.Step> {:.1f} ms: profile read",
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    server.Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "boot_to_lobby_baseline: %s\n", e.what());
    return 1;
  }
  return 0;
}
