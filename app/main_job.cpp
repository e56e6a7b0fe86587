#include "app/main_job.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/lua_exports_quest.h"
#include "core/nexus.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/game_object.h"
#include "engine/runtime.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lua_exports.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "net/account_store.h"
#include "net/lua_exports.h"
#include "net/lua_exports_game.h"
#include "net/ops_center.h"
#include "net/profile_service.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace moxa::app {

namespace {

using Clock = std::chrono::steady_clock;
using RC = WebAPI::ResultCode;

class Job {
 public:
  explicit Job(const MainJobOptions& o) : o_(o) {}
  ~Job() {
    engine::Runtime::Get().RemoveFrameHook(tick_);
    ProfileService::SetCurrent(nullptr);
  }

  int Run() {
    auto& rt = engine::Runtime::Get();
    // Script handles dropped during a frame are released at its end.
    tick_ = rt.AddFrameHook([] { Lua::Instance().env.Tick(); });

    auto& api = WebAPI::Instance();
    profiles_ = std::make_unique<WebAPIProfileService>(api);
    ProfileService::SetCurrent(profiles_.get());
    if (!api.SetDomainURL(o_.server)) return Fail("the server address is refused (https, or http to a loopback host)");
    Say(fmt::format("server {}", api.DomainURL()));

    if (!PassVersionGate(api)) return 1;
    if (!Patch()) return 1;
    if (!StartScripts()) return 1;
    if (!SignInAsGuest(api)) return 1;
    if (!LoadChangeAndSave(api)) return 1;
    return 0;
  }

 private:
  bool PassVersionGate(WebAPI& api) {
    OpsCenter gate(api);
    bool done = Wait([&] {
      gate.Update();
      return gate.outcome() != OpsCenter::Outcome::Pending;
    });
    if (!done) return Fail("the version gate had no answer in time"), false;
    switch (gate.outcome()) {
      case OpsCenter::Outcome::Ready:
        patchURI_ = gate.PatchURI();
        Say(fmt::format("version {} accepted by the server", engine::Application::version()));
        return true;
      case OpsCenter::Outcome::ClientObsolete:
        return Fail("this client is older than the server accepts; update it"), false;
      case OpsCenter::Outcome::Maintenance: return Fail("the server is in maintenance; try again later"), false;
      case OpsCenter::Outcome::MalformedVersion:
        return Fail("the server's version answer is not a dotted version"), false;
      default: return Fail("the version request failed"), false;
    }
  }

  bool Patch() {
    auto& nexus = Nexus::Instance();
    if (!nexus.Initialize(patchURI_, false)) return Fail("the archive manager refused the patch address"), false;
    bool done = Wait([&] {
      nexus.Update();
      // This run consents to any download size; a device would ask its player.
      if (nexus.WaitingForConsent()) nexus.ConsentToDownload();
      DrawProgress(nexus);
      return nexus.Ready() || nexus.Failed();
    });
    EndProgress();
    if (!done) return Fail("patching did not finish in time"), false;
    if (!nexus.Ready()) return Fail("patching failed: " + nexus.Error()), false;
    Say(fmt::format("{} archives ready ({} downloaded)", nexus.Bundles().size(),
                    FormatBytes(nexus.CloudDownloadTotalSize())));
    return true;
  }

  bool StartScripts() {
    RegisterCoreLuaExports();
    RegisterQuestLuaExports();
    RegisterNetLuaExports();
    game::RegisterGameLuaExports();
    MakeGameServices();
    auto& env = Lua::Instance().env;
    try {
      env.DoString("require('startup')", "main");
      if (!env.GetFunction("Startup")) return Fail("the scripts define no Startup"), false;
      env.CallPath("Startup");
      game::Bindings::Initialize();
    } catch (const std::exception& e) {
      return Fail(std::string("the start-up script failed: ") + e.what()), false;
    }
    Say("rule scripts started");
    std::size_t bound = 0;
    for (auto path : game::Bindings::Paths()) bound += game::Bindings::IsBound(path) ? 1 : 0;
    Say(fmt::format("{} of {} rule hooks bound", bound, game::Bindings::Paths().size()));
    return StartGameData();
  }

  // The game data's service objects, as the boot scene carries them.
  // Global and GameData publish themselves to the scripts when they start, before Startup,
  // which reaches GameData.
  void MakeGameServices() {
    RegisterGameDataLuaExports();
    GameData::Install();
    Global::State().DomainURL = WebAPI::Instance().DomainURL();
    Global::InitDeviceLanguage();
    auto* services = engine::GameObject::Create("GameServices");
    services->AddComponent<Global>();
    services->AddComponent<GameData>();
    services->DontDestroyOnLoad();
    engine::Runtime::Get().Step();
  }

  bool StartGameData() {
    std::size_t tables = 0, texts = 0;
    lua::Value globals = Lua::Instance().env.GetGlobal("_G");
    if (globals.IsTable())
      globals.AsTable().ForEach([&](const lua::Value& k, const lua::Value& v) {
        if (!k.IsString() || !v.IsTable()) return;
        tables += k.AsString().starts_with("tbl_") ? 1 : 0;
        texts += k.AsString().starts_with("loca_") ? 1 : 0;
      });
    Say(fmt::format("game data ready: language {}, {} rule tables, {} text tables", Global::State().Lang, tables,
                    texts));
    return true;
  }

  bool SignInAsGuest(WebAPI& api) {
    std::string uid = api.Config().value(WebAPI::kConfigUid, std::string());
    bool created = false;
    if (uid.empty()) {
      auto code = Call([&](auto done) { api.CreateUID(done); });
      if (code != RC::OK) return Fail(fmt::format("creating a user id failed ({})", Describe(code))), false;
      uid = api.Config().value(WebAPI::kConfigUid, std::string());
      created = true;
    }
    auto code = Call([&](auto done) { api.SetUID(uid, std::nullopt, done); });
    if (code != RC::OK) return Fail(fmt::format("the user id was not accepted ({})", Describe(code))), false;
    code = Call([&](auto done) { api.Login(done); });
    if (code != RC::OK) return Fail(fmt::format("signing in failed ({})", Describe(code))), false;
    Say(created ? "signed in as a new guest" : "signed in as the guest of this data folder");
    return true;
  }

  bool LoadChangeAndSave(WebAPI& api) {
    // As the sign-in flow does it: registered as "Account", loaded, then persisted.
    auto account = std::make_shared<Account>();
    auto& sandbox = Sandbox::Instance();
    if (auto old = sandbox->Get(Sandbox::kAccount)) sandbox->Delete(old);
    sandbox->Insert(std::string(Sandbox::kAccount), account);
    store_ = std::make_unique<WebAPIAccountStore>(api);
    std::optional<bool> loaded;
    account->Load(*store_, [&](bool ok) { loaded = ok; });
    if (!Wait([&] { return loaded.has_value(); })) return Fail("loading the account took too long"), false;
    if (!*loaded) return Fail("the account could not be loaded"), false;
    account->SetPersisted(true);
    Say(fmt::format("account loaded: {} objects", account->Count()));
    LoadItemsAndRoster();

    // One change, saved the way the frame pump saves: every frame until the server has it.
    auto journal = account->Journal();
    std::int64_t runs = journal->GetProperty<std::int64_t>(kRunsKey) + 1;
    journal->SetProperty(kRunsKey, runs);
    bool saved = Wait([&] {
      account->Save(*store_);
      auto* log = account->ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    });
    if (!saved) return Fail("saving the account took too long"), false;
    Say(fmt::format("account saved: run {} of this player recorded in its journal", runs));
    return true;
  }

  // The item templates and the hero roster, as the boot scene and the lobby make them.
  void LoadItemsAndRoster() {
    std::size_t templates = 0;
    for (const char* table : GameData::kItemTables) {
      JSONNode rows = GameData::GetTableAll(table);
      templates += rows.is_object() || rows.is_array() ? rows.size() : 0;
      GameData::TraitLoad(table);
    }
    HeroData::GetOwnedHero();
    Say(fmt::format("{} item templates from {} tables; heroes owned {}, not owned {}", templates,
                    GameData::kItemTables.size(), HeroData::State().OwnedHero.size(),
                    HeroData::State().UnownedHero.size()));
  }

  // Runs frames until the call's callback has come, and gives its code.
  RC Call(const std::function<void(WebAPI::GenericCallback)>& start) {
    std::optional<RC> result;
    start([&](RC code) { result = code; });
    if (!Wait([&] { return result.has_value(); })) return RC::Failed;
    return *result;
  }

  // Steps frames until `done`, in real time: transfers and archive loads run on other threads.
  bool Wait(const std::function<bool()>& done) {
    auto& rt = engine::Runtime::Get();
    auto deadline = Clock::now() + std::chrono::duration<double>(o_.realTimeout);
    while (!done()) {
      if (Clock::now() > deadline) return false;
      rt.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void DrawProgress(const Nexus& nexus) {
    if (!o_.progressBar) return;
    std::size_t total = nexus.Bundles().size(), loaded = 0;
    if (total == 0) return;  // the manifest is not in yet
    for (const auto& b : nexus.Bundles()) loaded += b.Bundle ? 1 : 0;
    double fraction = total ? (static_cast<double>(loaded) + (loaded < total ? nexus.Progress() : 0)) / total : 0;
    constexpr int kWidth = 30;
    int filled = static_cast<int>(fraction * kWidth + 0.5);
    std::string bar = fmt::format("\rmoxa-client: patching [{}{}] {}/{} archives", std::string(filled, '#'),
                                  std::string(kWidth - filled, '.'), loaded, total);
    if (bar == lastBar_) return;
    lastBar_ = bar;
    std::fputs(bar.c_str(), o_.out);
    std::fflush(o_.out);
  }
  void EndProgress() {
    if (!lastBar_.empty()) std::fputc('\n', o_.out);
    lastBar_.clear();
  }

  static std::string Describe(RC code) { return fmt::format("result code {}", static_cast<int>(code)); }
  static std::string FormatBytes(std::int64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1024 * 1024) return fmt::format("{:.1f} KiB", bytes / 1024.0);
    return fmt::format("{:.1f} MiB", bytes / (1024.0 * 1024.0));
  }

  void Say(const std::string& line) { std::fprintf(o_.out, "moxa-client: %s\n", line.c_str()); }
  int Fail(const std::string& why) {
    std::fprintf(o_.out, "moxa-client: stopped: %s\n", why.c_str());
    return 1;
  }

  static constexpr const char* kRunsKey = "DefaultRuns";

  const MainJobOptions& o_;
  std::unique_ptr<WebAPIAccountStore> store_;
  std::unique_ptr<WebAPIProfileService> profiles_;
  std::string patchURI_;
  std::string lastBar_;
  engine::EventToken tick_;
};

}  // namespace

int RunMainJob(const MainJobOptions& options) { return Job(options).Run(); }

}  // namespace moxa::app
