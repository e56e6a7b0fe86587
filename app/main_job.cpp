/*
 * Drives the client without a player from start-up to a saved account, then reports on the stage
 * battle. Job::Run goes through its stages in a fixed order, and the first one that fails prints
 * its reason and ends the run with code 1. The stages share one engine, Wait, which steps frames
 * until a lambda finds the wanted state in the game's singletons. Members carry results forward:
 * ShowHeader starts the news watch that NewsAndMail finishes, and Change leaves the account that
 * SaveUnderThePump checks. BattleWatch instead compares snapshots of profile and wallet from a
 * frame hook until Finish removes it.
 */
#include "app/main_job.h"

#include "app/component_registry.h"
#include "battle/game_start.h"
#include "core/account.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/application.h"
#include "engine/asset_bundle.h"
#include "engine/game_object.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/navigation/nav_world.h"
#include "engine/navigation/steering.h"
#include "engine/preferences.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/ui/driver.h"
#include "engine/ui/graphic.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "heroes/hero_main.h"
#include "heroes/hero_overview.h"
#include "heroes/lua_exports.h"
#include "meta/lua_exports.h"
#include "meta/reward_page.h"
#include "net/account_store.h"
#include "net/mail_hub.h"
#include "net/ops_center.h"
#include "net/rule_hooks.h"
#include "net/web_api.h"
#include "shell/header.h"
#include "shell/launch.h"
#include "shell/lobby.h"
#include "shell/lobby_menus.h"
#include "shell/tutorial_layer.h"
#include "shell/login.h"
#include "shell/msgbox_panel.h"
#include "shell/process_start.h"
#include "world/kosmos.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace moxa::app {

namespace {

using Clock = std::chrono::steady_clock;

class Job {
 public:
  explicit Job(const MainJobOptions& o) : o_(o) {}

  // A run that stops before ShowHeader still has the hook in place, and this takes it out.
  ~Job() { engine::Runtime::Get().RemoveFrameHook(tick_); }

  int Run() {
    // Script handles dropped during a frame are released at its end.
    tick_ = engine::Runtime::Get().AddFrameHook([] { Lua::Instance().env.Tick(); });
    // The scenes loaded from Boot on are built from these types, so they are registered first.
    RegisterEveryComponentType();
    Global::State().DomainURL = o_.server;
    PrepareProcess();
    RegisterHeroesLuaExports();
    // The reward screens: their script exports, and the reward page behind the game data's.
    RegisterMetaLuaExports();
    meta::RegisterRewardScreens();
    auto& api = WebAPI::Instance();
    // Nothing has been requested from the server yet, so a refused address stops the run before
    // the boot scene loads.
    if (!api.SetDomainURL(o_.server)) return Fail("the server address is refused (https, or http to a loopback host)");
    Say(fmt::format("server {}", api.DomainURL()));
    if (!Boot()) return 1;
    if (!SignIn(api)) return 1;
    if (!ShowHeader()) return 1;
    if (!Change()) return 1;
    if (!HeroTab()) return 1;
    if (!SaveUnderThePump()) return 1;
    return 0;
  }

 private:
  // The boot scene from the version gate to scene "Login", one line per step it passes.
  bool Boot() {
    auto& rt = engine::Runtime::Get();
    auto load = rt.scenes().LoadScene(std::string(kLaunchScene));
    // The lambda below runs again before every frame; these flags make each line print once.
    bool versionSaid = false, archivesSaid = false, scriptsSaid = false;
    std::string stop;
    bool done = Wait([&] {
      // Failures also return true, to end the wait at once, and leave their reason in `stop`.
      if (load->failed) return (stop = "the boot scene could not be loaded (see the log)"), true;
      const Launch* launch = Launch::Instance.Get();
      // There is no Launch object before the boot scene is up or after it is left. Only an active
      // Login scene tells the two apart, and this is the one successful way out of the wait.
      if (!launch) return IsActive(Launch::kLoginScene);
      const OpsCenter* gate = launch->opsCenter();
      // A gate that does not exist yet counts as one still waiting for its answer.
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
      // Ready alone is not enough: the launch must also have moved past its startup and patch
      // states, so the archive line can't come while the bar is still being drawn.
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
    // Ends a bar left open when the wait stopped in the middle of patching; if the line was
    // already ended, this does nothing.
    EndProgress();
    // Tested before `done`, which is true for a failure as well.
    if (!stop.empty()) return Fail(stop), false;
    if (!done) return Fail("start-up did not reach scene Login in time"), false;
    Say("scene Login");
    return true;
  }

  // Called only for outcomes other than Ready and Pending; whatever has no case of its own reads
  // as a failed request.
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
    // A table missing from the scripts is skipped, but the line below still counts it, since it
    // prints the length of the name list.
    for (const char* name : GameData::kItemTables) {
      lua::Value table = env.GetGlobal(name);
      if (!table.IsTable()) continue;
      table.AsTable().ForEach([&](const lua::Value& key, const lua::Value&) {
        // A row counts only if the sandbox has an object under its key, so a row without a
        // template lowers the number.
        templates += key.IsString() && Sandbox::Instance()->Get(key.AsString()) ? 1 : 0;
      });
    }
    Say(fmt::format("{} item templates loaded from {} tables", templates, GameData::kItemTables.size()));
    // The script's global table is scanned by name prefix: a global that is not a table, or whose
    // key is not a string, counts for neither total.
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

  // The sign-in scene signs in; a first start presses the guest button when the buttons show.
  bool SignIn(const WebAPI& api) {
    Login::SiteURL = o_.site;
    // Looked up before the wait, so the message tells what the configuration held before this
    // sign-in. A uid that is absent, not text or empty means a new guest.
    auto uid = api.Config().find(WebAPI::kConfigUid);
    const bool known = uid != api.Config().end() && uid->is_string() && !uid->get<std::string>().empty();
    bool pressed = false, signedSaid = false, loadedSaid = false;
    std::string stop;
    bool done = Wait([&] {
      // Reaching the lobby is all that counts. The two progress lines below are skipped if the
      // scene changes before they are seen.
      if (IsActive(Login::kLobbyScene)) return true;
      Login* login = Login::Instance.Get();
      if (!login) return false;
      if (login->LoginLayer && login->LoginLayer->activeSelf()) {
        // While the login layer shows, any message box is taken as a failed sign-in and its text
        // becomes the reason.
        if (auto* box = MsgboxPanel::Instance.Get()) return (stop = "signing in failed: " + box->Content), true;
        // The layer can stay up for many frames; the button is pressed in the first of them only.
        if (!pressed) {
          pressed = true;
          login->_BtnGuestLogin();
        }
      }
      if (login->loggedIn() && !signedSaid) {
        signedSaid = true;
        Say(known ? "signed in as the guest of this data folder" : "signed in as a new guest");
      }
      // The cast gives null while the sandbox has no account or holds another kind of object under
      // that key.
      auto account = std::dynamic_pointer_cast<Account>(Sandbox::Instance()->Get(Sandbox::kAccount));
      if (account && account->Persisted() && !loadedSaid) {
        loadedSaid = true;
        Say(fmt::format("account loaded: {} objects", account->Count()));
      }
      return false;
    });
    if (!stop.empty()) return Fail(stop), false;
    if (!done) return Fail("signing in did not reach scene Lobby in time"), false;
    Say("scene Lobby");
    return true;
  }

  // The lobby's header once its first refresh ran (the own public profile arrived).
  bool ShowHeader() {
    // The lobby's pump ticks the interpreter from now on.
    engine::Runtime::Get().RemoveFrameHook(tick_);
    // Cleared so the destructor doesn't hand the same token back a second time.
    tick_ = {};
    // The header asks for the news on its first frame, which comes after this.
    newsToken_ = engine::ui::Signals::Subscribe(GameData::kNewsSignal, GameData::kNoticeReady,
                                                [this](const std::string&) { noticesReady_ = true; });
    // The starting count, taken before the news is handled; NewsAndMail subtracts it to get the
    // mails this run added.
    serverMailsBefore_ = ServerMailKeys();
    auto text = [](const engine::Ref<engine::ui::Text>& t) { return t ? t->text() : std::string(); };
    bool shown = Wait([&] {
      const Header* header = Header::Instance.Get();
      // A level text that is no longer empty is the sign that the refresh ran.
      return header && !text(header->LvTxt).empty();
    });
    if (!shown) return Fail("the lobby header was not drawn in time"), false;
    const Header* header = Header::Instance.Get();
    Say(fmt::format("header: {}, {}, DIA {}, GLD {}", text(header->Username), text(header->LvTxt),
                    text(header->Diamond), text(header->Gold)));
    return true;
  }

  // The lobby's hero tab as a player taps it: the hero screen opens on its overview of the three
  // battle slots; the run prints the roster and the slots' heroes, then closes the screen.
  bool HeroTab() {
    // The overlay loop below searches again after each removal until it finds none, so the removal
    // has to be immediate: an overlay that lived on to the end of the frame would be found
    // forever.
    Lobby* lobby = Lobby::Instance.Get();
    if (!lobby || !lobby->CanvasTop) return Fail("there is no lobby for the hero tab"), false;
    // Nobody taps the newbie overlay away in a headless run, and it would take the touch.
    while (auto* overlay = lobby->CanvasTop->GetComponentInChildren<TutorialLayer>())
      engine::DestroyImmediate(overlay->gameObject());
    // Nor the popups the lobby opens by itself (the newbie quests): a player closes them first.
    lobby->CloseScreens();
    if (!engine::ui::Tap(kHeroTab)) return Fail("the hero tab could not be tapped"), false;
    HeroOverview* overview = nullptr;
    int frames = 0;
    bool shown = Wait([&] {
      HeroMain* screen = HeroMain::Instance.Get();
      overview =
          screen && screen->ContentLayer ? screen->ContentLayer->GetComponentInChildren<HeroOverview>() : nullptr;
      // The first check that finds the overview makes the count 1 and fails, a frame runs, and the
      // next makes it 2. So the overview has had at least one frame before its slots are read.
      return overview && ++frames > 1;  // its first frame filled it
    });
    if (!shown) return Fail("the hero screen did not open in time"), false;
    std::vector<std::string> slots;
    for (const auto& icon : overview->HeroIconPos) {
      // A slot's hero is read from its sprite name: "abc_art" ends in the suffix and gives "abc".
      // A missing icon, another sprite or the bare suffix gives "-".
      std::string art = icon ? icon->spriteName() : std::string();
      constexpr std::string_view kArt = "_art";
      bool isArt = art.size() > kArt.size() && art.compare(art.size() - kArt.size(), kArt.size(), kArt) == 0;
      slots.push_back(isArt ? art.substr(0, art.size() - kArt.size()) : "-");
    }
    const auto& roster = HeroData::State();
    Say(fmt::format("heroes: {} of {}; slots: {}", roster.OwnedHero.size(),
                    roster.OwnedHero.size() + roster.UnownedHero.size(), fmt::join(slots, ", ")));
    HeroMain::Instance->_BtnCloseMe();
    // Both the screen and its menu must be gone before the run goes on.
    if (!Wait([] { return !HeroMain::Instance && !HeroMenu::Instance; }))
      return Fail("the hero screen did not close in time"), false;
    return true;
  }

  // The server mails recorded in the profile ("0" is the empty list's start).
  static std::int64_t ServerMailKeys() {
    // Counts the entries of a comma-separated list. "0,12,15" gives 2, as the "0" is passed over;
    // an empty text gives 0. With "12," the second search starts exactly at the end, which `<=`
    // allows, and finds an empty key that is not counted. A key listed twice counts twice.
    std::string joined = GameData::GetProfile<std::string>(GameData::kServerMailKey);
    std::int64_t n = 0;
    std::size_t at = 0;
    while (at <= joined.size()) {
      std::size_t comma = joined.find(',', at);
      std::string key = joined.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      n += !key.empty() && key != "0" ? 1 : 0;
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
    return n;
  }

  // Makes the account's one deliberate change and leaves the saving to SaveUnderThePump. The news
  // and mail go first, so the run counter is raised only if they came through.
  bool Change() {
    auto account = std::dynamic_pointer_cast<Account>(Sandbox::Instance()->Get(Sandbox::kAccount));
    if (!account) return Fail("no account after signing in"), false;
    LoadItemsAndRoster();
    // The tutorial's total and the player's step, as the lobby's start took them.
    Say(fmt::format("tutorial: step {} of {}", Global::State().TutorailCompleteStep,
                    Global::State().TutorailCompleteStepTotal));
    if (!NewsAndMail()) return false;

    // One change, for the frame pump to save.
    auto journal = account->Journal();
    runs_ = journal->GetProperty<std::int64_t>(kRunsKey) + 1;
    journal->SetProperty(kRunsKey, runs_);
    // Kept for SaveUnderThePump, which must not run before this is set.
    account_ = account;
    return true;
  }

  // The world scene's root pumps every frame from now on: it saves what changed.
  bool SaveUnderThePump() {
    // LoadMap comes first because it waits until the world root pumps, and the save depends on
    // that pump.
    if (!LoadMap()) return false;
    bool saved = Wait([&] {
      auto* log = account_->ChangeLog();
      // An empty log is not enough while a batch is still out; only both together count as saved.
      return log && log->Empty() && !log->BatchOut();
    });
    if (!saved) return Fail("the frame pump did not save the account in time"), false;
    Say(fmt::format("account saved by the frame pump: run {}", runs_));
    return true;
  }

  // The map of the lobby's world root, once it pumps: its blocks and their navigation.
  bool LoadMap() {
    // Set again at every check, so after a successful wait it is the root of the scene active at
    // that moment. The root object carries the same name as the lobby scene.
    Kosmos* world = nullptr;
    bool started = Wait([&] {
      engine::Scene* scene = engine::Runtime::Get().scenes().GetActiveScene();
      engine::GameObject* root = scene ? scene->Find(Login::kLobbyScene) : nullptr;
      world = root ? root->GetComponent<Kosmos>() : nullptr;
      return world && world->HasStartedPumping();
    });
    if (!started) return Fail("the lobby's world root did not start in time"), false;
    world->LoadMap(kMapID);
    auto* finder = world->Pathfinder();
    // A map without a pathfinder prints 0 tiles and passes; a map without blocks fails.
    int tiles = finder ? finder->world().tileCount() : 0;
    std::size_t blocks = world->Blocks().size();
    if (blocks == 0) return Fail(fmt::format("map {} has no blocks", kMapID)), false;
    Say(fmt::format("map {} loaded: {} blocks, {} navigation tiles", kMapID, blocks, tiles));
    return true;
  }

  // The hero roster the lobby made over the account and the boot scene's item templates.
  void LoadItemsAndRoster() {
    // Loads nothing, despite the name: it prints the two counts as they stand.
    Say(fmt::format("heroes owned {}, not owned {}", HeroData::State().OwnedHero.size(),
                    HeroData::State().UnownedHero.size()));
  }

  // As the lobby does after sign-in: the own public profile published (and so cached, with the
  // play time the server mails ask for), the news fetched and processed, then the mailbox.
  bool NewsAndMail() {
    // Empty until the callback comes, which keeps "no answer yet" apart from an answer of false.
    std::optional<bool> published;
    GameData::Export([&](bool ok) { published = ok; });
    if (!Wait([&] { return published.has_value(); })) return Fail("publishing the public profile took too long"), false;
    if (!*published) return Fail("the public profile was not published"), false;
    Say("public profile published");

    // The header processed the news; the server mails it handed over are recorded once the
    // server took them.
    bool answered = Wait([&] { return noticesReady_ && engine::Http::Instance().ActiveCount() == 0; });
    // Done before the result is looked at, so the handler, which points at this object, goes on a
    // timeout too.
    engine::ui::Signals::Unsubscribe(newsToken_);
    if (!answered) return Fail("the news did not come in time"), false;
    Say(fmt::format("news: {} server mails sent, {} notices", ServerMailKeys() - serverMailsBefore_,
                    GameData::NoticeDict().size()));

    auto& hub = MailHub::Instance();
    hub.Fetch();
    hub.Update();
    if (!Wait([&] { return !hub.FetchInFlight(); })) return Fail("the mailbox did not come in time"), false;
    std::size_t mails = 0;
    // Counted per category: a mail filed under two of them would be printed and counted twice.
    for (const auto& category : hub.Categories())
      for (const auto& mail : hub.GetCategoryMail(category)) {
        ++mails;
        Say(fmt::format("mail \"{}\" in {}", mail->Title.value_or(""), category));
      }
    Say(fmt::format("mailbox: {} mails", mails));
    return true;
  }

  // Steps frames until `done`, with a real-time limit. Frames run back to back on the virtual
  // clock; only while transfers or archive loads run on other threads does a frame wait for them
  // (at most a millisecond, less when a socket wakes it).
  bool Wait(const std::function<bool()>& done) {
    auto& rt = engine::Runtime::Get();
    auto& http = engine::Http::Instance();
    // The limit holds for this one wait, not for the run, so a stage with several waits may take
    // several times as long.
    auto deadline = Clock::now() + std::chrono::duration<double>(o_.realTimeout);
    // Tested before the first step, so a condition that already holds costs no frame, and before
    // the deadline, so a condition met in the last frame still succeeds.
    while (!done()) {
      // Looked at between frames only; a single long frame can overrun the limit.
      if (Clock::now() > deadline) return false;
      rt.Step();
      if (http.ActiveCount() > 0)
        http.AwaitActivity(0.001);
      else if (engine::AssetBundle::PendingLoads() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  void DrawProgress(const Nexus& nexus) {
    if (!o_.progressBar) return;
    std::size_t total = nexus.Bundles().size(), loaded = 0;
    if (total == 0) return;  // the manifest is not in yet
    for (const auto& b : nexus.Bundles()) loaded += b.Bundle ? 1 : 0;
    // The loaded archives plus the running one's share. With 4 archives, 2 loaded and a progress
    // of 0.5 this is 2.5 / 4 = 0.625, and 0.625 * 30 + 0.5 cuts down to 19 marks and 11 dots. Once
    // all are loaded the share is left out, which keeps the fraction at 1 and the number of dots
    // from going below zero.
    double fraction = total ? (static_cast<double>(loaded) + (loaded < total ? nexus.Progress() : 0)) / total : 0;
    constexpr int kWidth = 30;
    int filled = static_cast<int>(fraction * kWidth + 0.5);
    // The carriage return draws each bar over the one before, with no line break until
    // EndProgress.
    std::string bar = fmt::format("\rmoxa-client: patching [{}{}] {}/{} archives", std::string(filled, '#'),
                                  std::string(kWidth - filled, '.'), loaded, total);
    // This is called every frame while patching, so an unchanged bar is not written again.
    if (bar == lastBar_) return;
    lastBar_ = bar;
    std::fputs(bar.c_str(), o_.out);
    std::fflush(o_.out);
  }
  void EndProgress() {
    // Breaks the line only if a bar was drawn. Clearing the text makes a second call do nothing
    // and lets a later bar start afresh.
    if (!lastBar_.empty()) std::fputc('\n', o_.out);
    lastBar_.clear();
  }

  // Steps by 1024 and keeps one decimal: 1023 gives "1023 B", 1536 gives "1.5 KiB" and 1048576
  // gives "1.0 MiB". Just below a step the rounding shows, as 1048575 gives "1024.0 KiB".
  static std::string FormatBytes(std::int64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    if (bytes < 1024 * 1024) return fmt::format("{:.1f} KiB", bytes / 1024.0);
    return fmt::format("{:.1f} MiB", bytes / (1024.0 * 1024.0));
  }

  // Goes to the log with its time and to the run's output without it.
  void Say(const std::string& line) {
    LogStep(o_.started, line);
    std::fprintf(o_.out, "moxa-client: %s\n", line.c_str());
  }
  // Returns the exit code so that Run can pass it straight on; the bool stages drop it with a
  // comma and return false instead.
  int Fail(const std::string& why) {
    std::fprintf(o_.out, "moxa-client: stopped: %s\n", why.c_str());
    return 1;
  }

  static constexpr const char* kRunsKey = "DefaultRuns";
  static constexpr const char* kHeroTab = "CanvasTopDownFixed/MenuBar/UITabHeroMenu";
  static constexpr std::string_view kLaunchScene = "Launch";
  // The content's two-block map.
  static constexpr const char* kMapID = "test";

  // A reference, not a copy: the options must outlive the job.
  const MainJobOptions& o_;
  // Null until Change has run.
  std::shared_ptr<Account> account_;
  std::int64_t runs_ = 0;
  engine::EventToken tick_;
  std::string lastBar_;
  engine::EventToken newsToken_ = 0;
  // Set by the news handler during some frame's step and read by NewsAndMail.
  bool noticesReady_ = false;
  std::int64_t serverMailsBefore_ = 0;
};

}  // namespace

void LogStep(StepClock::time_point started, std::string_view what) {
  engine::Log::Infof("<Main.Step> {:.1f} ms, frame {}: {}",
                     std::chrono::duration<double, std::milli>(StepClock::now() - started).count(),
                     engine::Runtime::Get().clock().frameCount(), what);
}

// The temporary Job lives until Run has returned, and its destructor then removes a frame hook
// that is still there.
int RunMainJob(const MainJobOptions& options) { return Job(options).Run(); }

BattleWatch::BattleWatch(std::FILE* out) : out_(out) {
  // The hook keeps a pointer to this object, so it must stay where it is until the hook is
  // removed.
  hook_ = engine::Runtime::Get().AddFrameHook([this] { Frame(); });
}

BattleWatch::~BattleWatch() {
  // Finish sets the token to 0, so this acts only when Finish was not called.
  if (hook_) engine::Runtime::Get().RemoveFrameHook(hook_);
}

// One snapshot of the figures a win or a defeat changes; Frame compares two of them to tell what
// happened.
BattleWatch::Standing BattleWatch::Read() {
  Standing s;
  s.stage = GameData::GetProfile<std::string>(GameStart::kStageKey);
  s.gold = GameData::GetWallet("GLD");
  s.exp = GameData::GetWallet("EXP");
  s.level = GameData::GetProfile<int>("LV");
  s.deaths = GameData::GetProfile<std::int64_t>("DeathCount");
  return s;
}

void BattleWatch::Frame() {
  // Without an account there is no profile or wallet to compare.
  if (!GameData::PlayerAccount()) return;
  // Nobody taps a headless run's tutorial away, and it slows the game down while it shows.
  if (Lobby* lobby = Lobby::Instance.Get(); lobby && lobby->CanvasTop) {
    // One overlay a frame is enough here, since the next frame looks again.
    if (auto* overlay = lobby->CanvasTop->GetComponentInChildren<TutorialLayer>()) overlay->DestroyMe();
  }
  Standing now = Read();
  // The first snapshot is only the base for comparison, so what was won before it is not reported.
  if (!started_) {
    last_ = now;
    started_ = true;
    return;
  }
  // The stage moving on from the last snapshot counts as a win, and the stage won is the one in
  // that older snapshot.
  if (Global::StageCompare(now.stage, last_.stage)) {
    // Experience spent on levels counts as gained.
    std::int64_t exp = now.exp - last_.exp;
    // The wallet alone can show a loss after a level-up. From level 3 with 80 EXP to level 5 with
    // 10 the difference is -70; if levels 4 and 5 cost 100 and 150, the gain is 180. Without a new
    // level the loop does not run.
    for (int level = last_.level + 1; level <= now.level; ++level) exp += GameData::GetAccountLvExp(level);
    ++won_;
    std::fprintf(out_, "moxa-client: stage %s won: +%lld GLD, +%lld EXP\n", last_.stage.c_str(),
                 static_cast<long long>(now.gold - last_.gold), static_cast<long long>(exp));
    // The base moves only on a win or a defeat, so the gains printed for a win cover everything
    // since the last such line, spending included.
    last_ = now;
  } else if (now.deaths > last_.deaths) {
    std::fprintf(out_, "moxa-client: stage %s lost\n", now.stage.c_str());
    last_ = now;
  }
}

bool BattleWatch::Finish(double realTimeout) {
  // Removed before the frames below, so a stage that moves on during the wait prints no line and
  // is not added to won_.
  if (hook_) engine::Runtime::Get().RemoveFrameHook(hook_);
  hook_ = 0;
  auto account = GameData::PlayerAccount();
  auto& rt = engine::Runtime::Get();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeout);
  bool saved = false;
  // With no account the loop is skipped and the result is the failure line. The time is tested
  // before the log, so a limit of 0 fails even if everything is already saved.
  while (account && std::chrono::steady_clock::now() < deadline) {
    auto* log = account->ChangeLog();
    if (log && log->Empty() && !log->BatchOut()) {
      saved = true;
      break;
    }
    // The save happens in the frames, so they have to go on while this waits.
    rt.Step();
    // Gives the server and the transfers real time to answer instead of racing through frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!saved) {
    std::fprintf(out_, "moxa-client: stopped: the battle's progress was not saved in time\n");
    return false;
  }
  // Read again after the save, so these are the final figures and may be ahead of the last line
  // Frame printed.
  Standing s = Read();
  std::fprintf(out_, "moxa-client: stages won: %d, saved: stage %s, GLD %lld, EXP %lld, LV %d\n", won_, s.stage.c_str(),
               static_cast<long long>(s.gold), static_cast<long long>(s.exp), s.level);
  return true;
}

}  // namespace moxa::app
