#include "app/main_job.h"

#include "app/component_registry.h"
#include "core/account.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "net/account_store.h"
#include "net/ops_center.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"
#include "shell/launch.h"
#include "shell/process_start.h"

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

  ~Job() { engine::Runtime::Get().RemoveFrameHook(tick_); }

  int Run() {
    // Script handles dropped during a frame are released at its end.
    tick_ = engine::Runtime::Get().AddFrameHook([] { Lua::Instance().env.Tick(); });
    RegisterEveryComponentType();
    Global::State().DomainURL = o_.server;
    PrepareProcess();
    auto& api = WebAPI::Instance();
    if (!api.SetDomainURL(o_.server)) return Fail("the server address is refused (https, or http to a loopback host)");
    Say(fmt::format("server {}", api.DomainURL()));
    if (!Boot()) return 1;
    if (!SignInAsGuest(api)) return 1;
    if (!LoadAndChange(api)) return 1;
    if (!SaveUnderThePump()) return 1;
    return 0;
  }

 private:
  // The boot scene from the version gate to scene "Login", one line per step it passes.
  bool Boot() {
    auto& rt = engine::Runtime::Get();
    auto load = rt.scenes().LoadScene(std::string(kLaunchScene));
    bool versionSaid = false, archivesSaid = false, scriptsSaid = false;
    std::string stop;
    bool done = Wait([&] {
      if (load->failed) return (stop = "the boot scene could not be loaded (see the log)"), true;
      const Launch* launch = Launch::Instance.Get();
      if (!launch) return IsActive(Launch::kLoginScene);
      const OpsCenter* gate = launch->opsCenter();
      auto outcome = gate ? gate->outcome() : OpsCenter::Outcome::Pending;
      if (outcome == OpsCenter::Outcome::Ready && !versionSaid) {
        versionSaid = true;
        Say(fmt::format("version {} accepted by the server", engine::Application::version()));
      }
      if (outcome != OpsCenter::Outcome::Ready && outcome != OpsCenter::Outcome::Pending)
        return (stop = GateStop(outcome)), true;
      auto& nexus = Nexus::Instance();
      if (launch->state() == Launch::State::Patching) {
        if (nexus.Failed()) return (stop = "patching failed: " + nexus.Error()), true;
        DrawProgress(nexus);
      }
      if (nexus.Ready() && !archivesSaid && launch->state() != Launch::State::Patching &&
          launch->state() != Launch::State::PatchStart && launch->state() != Launch::State::Startup) {
        archivesSaid = true;
        EndProgress();
        Say(fmt::format("{} archives ready ({} downloaded)", nexus.Bundles().size(),
                        FormatBytes(nexus.CloudDownloadTotalSize())));
      }
      if (launch->startupFailed()) return (stop = "the rule scripts did not start (see the log)"), true;
      if (launch->startupDone() && !scriptsSaid) {
        scriptsSaid = true;
        SayStarted();
      }
      return false;
    });
    EndProgress();
    if (!stop.empty()) return Fail(stop), false;
    if (!done) return Fail("start-up did not reach scene Login in time"), false;
    Say("scene Login");
    return true;
  }

  static std::string GateStop(OpsCenter::Outcome outcome) {
    switch (outcome) {
      case OpsCenter::Outcome::ClientObsolete: return "this client is older than the server accepts; update it";
      case OpsCenter::Outcome::Maintenance: return "the server is in maintenance; try again later";
      case OpsCenter::Outcome::MalformedVersion: return "the server's version answer is not a dotted version";
      default: return "the version request failed";
    }
  }

  static bool IsActive(std::string_view scene) {
    auto* active = engine::Runtime::Get().scenes().GetActiveScene();
    return active && active->name() == scene;
  }

  void SayStarted() {
    Say("rule scripts started");
    std::size_t bound = 0;
    for (auto path : game::Bindings::Paths()) bound += game::Bindings::IsBound(path) ? 1 : 0;
    Say(fmt::format("{} of {} rule hooks bound", bound, game::Bindings::Paths().size()));
    std::size_t templates = 0, tables = 0, texts = 0;
    auto& env = Lua::Instance().env;
    for (const char* name : GameData::kItemTables) {
      lua::Value table = env.GetGlobal(name);
      if (!table.IsTable()) continue;
      table.AsTable().ForEach([&](const lua::Value& key, const lua::Value&) {
        templates += key.IsString() && Sandbox::Instance()->Get(key.AsString()) ? 1 : 0;
      });
    }
    Say(fmt::format("{} item templates loaded from {} tables", templates, GameData::kItemTables.size()));
    lua::Value globals = env.GetGlobal("_G");
    if (globals.IsTable())
      globals.AsTable().ForEach([&](const lua::Value& k, const lua::Value& v) {
        if (!k.IsString() || !v.IsTable()) return;
        tables += k.AsString().starts_with("tbl_") ? 1 : 0;
        texts += k.AsString().starts_with("loca_") ? 1 : 0;
      });
    Say(fmt::format("game data ready: language {}, {} rule tables, {} text tables", Global::State().Lang, tables,
                    texts));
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

  bool LoadAndChange(WebAPI& api) {
    // As the sign-in flow does it: registered as "Account", loaded, then persisted.
    auto account = std::make_shared<Account>();
    auto& sandbox = Sandbox::Instance();
    if (auto old = sandbox->Get(Sandbox::kAccount)) sandbox->Delete(old);
    sandbox->Insert(std::string(Sandbox::kAccount), account);
    WebAPIAccountStore store(api);
    std::optional<bool> loaded;
    account->Load(store, [&](bool ok) { loaded = ok; });
    if (!Wait([&] { return loaded.has_value(); })) return Fail("loading the account took too long"), false;
    if (!*loaded) return Fail("the account could not be loaded"), false;
    account->SetPersisted(true);
    Say(fmt::format("account loaded: {} objects", account->Count()));
    LoadItemsAndRoster();

    // One change, for the frame pump to save.
    auto journal = account->Journal();
    runs_ = journal->GetProperty<std::int64_t>(kRunsKey) + 1;
    journal->SetProperty(kRunsKey, runs_);
    account_ = account;
    return true;
  }

  // The world scene's root pumps every frame from now on: it saves what changed.
  bool SaveUnderThePump() {
    // The pump ticks the interpreter from now on.
    engine::Runtime::Get().RemoveFrameHook(tick_);
    tick_ = {};
    engine::Runtime::Get().scenes().LoadScene(kWorldScene);
    bool saved = Wait([&] {
      auto* log = account_->ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    });
    if (!saved) return Fail("the frame pump did not save the account in time"), false;
    Say(fmt::format("account saved by the frame pump: run {}", runs_));
    return true;
  }

  // The hero roster over the loaded account and the boot scene's item templates, as the lobby
  // makes it.
  void LoadItemsAndRoster() {
    HeroData::GetOwnedHero();
    Say(fmt::format("heroes owned {}, not owned {}", HeroData::State().OwnedHero.size(),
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
  static constexpr std::string_view kLaunchScene = "Launch";
  // A scene whose root carries the frame pump, from the scene archive.
  static constexpr const char* kWorldScene = "World";

  const MainJobOptions& o_;
  std::shared_ptr<Account> account_;
  std::int64_t runs_ = 0;
  engine::EventToken tick_;
  std::string lastBar_;
};

}  // namespace

int RunMainJob(const MainJobOptions& options) { return Job(options).Run(); }

}  // namespace moxa::app
