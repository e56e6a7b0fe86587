// The boot scene end to end: the version gate against a real server, patching from its patch
// files or the package, and the start-up sequence on scripts of the content or of the test.
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "net/ops_center.h"
#include "tests/shell/launch_fixture.h"

#include <fstream>
#include <regex>
#include <set>

namespace moxa::test {
namespace {

using State = Launch::State;

// Taps the centre of a live box's button.
void TapButton(const engine::Ref<engine::GameObject>& button) {
  // A failed assertion here leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(button);
  // A box created in this frame may not be laid out yet, and its centre would be read from stale
  // rectangles.
  engine::ui::Canvas::ForceUpdateCanvases();
  auto centre = engine::ui::ScreenCenter(button->GetPath());
  ASSERT_TRUE(centre.has_value());
  // Taps the screen point instead of calling the button's handler, so the press takes the path of
  // a real touch.
  engine::ui::TapAt(*centre);
}

// Each row starts a fresh server with its own version answer, boots the scene as a given platform
// and version, and waits for the answer. It then checks where the state stopped, whether the
// archive manager started, and which box stands open.
TEST_F(LaunchTest, TheVersionGateDecidesWhetherPatchingStarts) {
  // Show is a box with a confirm button, and Next is one without; neither has a refusal.
  enum class Box { None, Show, Next };
  // The order of the decisions shows in the rows. A minimum of 1.0.1 against our 1.0.0 sends the
  // player to the store even during maintenance. Maintenance then stops everybody else, a
  // pre-release included, and a server that does not answer looks the same as maintenance. Past
  // the gate, patching runs in local mode off a device, or when our 1.0.1 is newer than the latest
  // 1.0.0.
  struct Case {
    const char* name;
    const char* platform;
    const char* version;
    const char* minimum;
    const char* latest;
    bool maintenance, listening;
    State state;
    Box box;
    const char* term;
    bool patching, localMode;
    const char* opened;  // what confirming the box opens
  } cases[] = {
      {"minimum equal to ours", "Android", "1.0.0", "1.0.0", "1.0.0", false, true, State::Patching, Box::None, "", true,
       false, ""},
      {"minimum equal, off a device", "LinuxPlayer", "1.0.0", "1.0.0", "1.0.0", false, true, State::Patching, Box::None,
       "", true, true, ""},
      {"our version + 1 required", "Android", "1.0.0", "1.0.1", "1.0.1", false, true, State::Startup, Box::Show,
       Launch::kNewVersionTerm, false, false, "http://127.0.0.1:9/store/moxa"},
      {"obsolete in maintenance", "Android", "1.0.0", "1.0.1", "1.0.1", true, true, State::Startup, Box::Show,
       Launch::kNewVersionTerm, false, false, "http://127.0.0.1:9/store/moxa"},
      {"maintenance", "Android", "1.0.0", "1.0.0", "1.0.0", true, true, State::Startup, Box::Next,
       Launch::kMaintenanceTerm, false, false, ""},
      {"pre-release", "Android", "1.0.1", "1.0.0", "1.0.0", false, true, State::Patching, Box::None, "", true, true,
       ""},
      {"pre-release in maintenance", "Android", "1.0.1", "1.0.0", "1.0.0", true, true, State::Startup, Box::Next,
       Launch::kMaintenanceTerm, false, false, ""},
      {"no server listening", "Android", "1.0.0", "1.0.0", "1.0.0", false, false, State::Startup, Box::Next,
       Launch::kMaintenanceTerm, false, false, ""},
  };
  for (const auto& c : cases) {
    auto s = BaseSettings();
    s.minVersion = c.minimum;
    s.latestVersion = c.latest;
    s.maintenance = c.maintenance;
    s.storeUri = "http://127.0.0.1:9/store/moxa";
    Restart(s);
    // Stopped after the client was made for it, so the client asks an address where nothing
    // answers any more.
    if (!c.listening) server_->Stop();
    engine::Application::SetPlatform(c.platform);
    engine::Application::SetVersion(c.version);
    // A new browser for each row, so that pages opened by an earlier row are not counted.
    browser_ = std::make_shared<engine::platform::LocalBrowser>();
    engine::platform::Browser::SetInstance(browser_);

    Launch* launch = Boot();
    ASSERT_TRUE(launch) << c.name;
    // Waits for the outcome first: until it arrives, the state is the same Startup that a refused
    // gate stays in.
    EXPECT_TRUE(Drive([&] { return launch->opsCenter()->outcome() != OpsCenter::Outcome::Pending; })) << c.name;
    Frames(12);  // the next state step, and a further gate step that asks nothing
    EXPECT_EQ(launch->state(), c.state) << c.name;
    // The archive manager stays in Waiting until patching starts it, so this shows that a closed
    // gate never touched it.
    EXPECT_EQ(nexus_->state() != Nexus::State::Waiting, c.patching) << c.name << ": the archive manager started";
    if (c.patching) {
      EXPECT_EQ(nexus_->localMode(), c.localMode) << c.name;
    }

    // A Ref, because the box may be destroyed while frames run.
    engine::Ref<MsgboxPanel> box = MsgboxPanel::Instance;
    if (c.box == Box::None) {
      EXPECT_FALSE(box) << c.name;
      continue;
    }
    ASSERT_TRUE(box) << c.name;
    EXPECT_EQ(box->Content, Term(c.term)) << c.name;
    EXPECT_FALSE(box->Content.empty()) << c.name;
    EXPECT_EQ(static_cast<bool>(box->YesBtn), c.box == Box::Show) << c.name;
    EXPECT_FALSE(box->NoBtn) << c.name;
    if (c.box == Box::Show) TapButton(box->YesBtn);
    Frames(2);
    // An empty list is an expectation too: boxes without a store address must open nothing.
    std::vector<std::string> opened;
    if (*c.opened) opened.push_back(c.opened);
    EXPECT_EQ(browser_->Opened(), opened) << c.name;
    // Nothing retries: the gate asked once.
    Frames(30);
    EXPECT_EQ(launch->state(), c.state) << c.name;
  }
}

TEST_F(LaunchTest, TheStorePageOpensOnlyForAWebAddress) {
  // Only http and https pass, in either letter case. Other schemes and an empty address are
  // refused with a warning, and the box has no further effect.
  struct Case {
    const char* store;
    bool opens;
  } cases[] = {
      {"https://127.0.0.1/store/moxa", true},
      {"HTTP://127.0.0.1/store", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto s = BaseSettings();
    // A minimum above our version forces the box with the store button in every row.
    s.minVersion = "2.0.0";
    s.latestVersion = "2.0.0";
    s.storeUri = c.store;
    Restart(s);
    browser_ = std::make_shared<engine::platform::LocalBrowser>();
    engine::platform::Browser::SetInstance(browser_);
    Launch* launch = Boot();
    ASSERT_TRUE(Drive([&] { return static_cast<bool>(MsgboxPanel::Instance); })) << c.store;
    Frames(1);
    // Opened just before the tap, so the warning can only come from confirming the box.
    engine::LogCapture log;
    TapButton(MsgboxPanel::Instance->YesBtn);
    Frames(1);
    EXPECT_EQ(browser_->Opened().size(), c.opens ? 1u : 0u) << c.store;
    if (!c.opens) {
      EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "<Browser.OpenURL>")) << c.store;
    }
    EXPECT_EQ(launch->state(), State::Startup);
  }
}

TEST_F(LaunchTest, ConsentIsGivenOnceAndTheDownloadShowsItsProgress) {
  // A package without archives: everything comes from the patch server.
  auto package = MakeTempDir("moxa-thin-package");
  // Copies the manifests, the .pem files and the .csv sheets, and leaves the archives out, so that
  // each of them has to be downloaded.
  for (auto& e : std::filesystem::directory_iterator(BinaryDir() / "package"))
    if (e.path().filename().string().starts_with("manifest") || e.path().extension() == ".pem" ||
        e.path().extension() == ".csv")
      std::filesystem::copy_file(e.path(), package / e.path().filename());
  engine::Application::SetPackagePath(package);
  engine::Application::SetPlatform("Android");
  ServePatch();

  Launch* launch = Boot();
  std::set<std::string> texts;
  bool barShown = false, messageHiddenWithBar = true;
  int waitingFrames = 0;
  // The check runs again and again while the scene works, so it samples the widgets on the way and
  // returns true only at the login scene.
  ASSERT_TRUE(Drive([&] {
    // The plain pointer is valid only while Instance is set. Once the login scene has replaced the
    // boot scene, nothing below may touch it.
    if (!Launch::Instance) return IsActive(Launch::kLoginScene);
    waitingFrames += nexus_->WaitingForConsent() ? 1 : 0;
    if (launch->progressBar->activeSelf()) {
      barShown = true;
      // Once false it stays false, so a single frame with both bar and message fails the test.
      messageHiddenWithBar = messageHiddenWithBar && !launch->launchMessage->activeSelf();
      texts.insert(launch->progressText->GetComponent<engine::ui::Text>()->text());
    }
    // By the time the state is Limbo, patching is over and the bar with its text has to be hidden
    // again.
    if (launch->state() == State::Limbo) {
      EXPECT_FALSE(launch->progressBar->activeSelf());
      EXPECT_FALSE(launch->progressText->activeSelf());
    }
    EXPECT_LE(launch->consentsGiven(), 1);
    return false;
  }));
  EXPECT_GT(nexus_->CloudDownloadTotalSize(), 0);
  EXPECT_TRUE(barShown);
  EXPECT_TRUE(messageHiddenWithBar);
  ASSERT_FALSE(texts.empty());
  // Every text seen was a whole percentage, including the first one shown.
  for (const auto& t : texts) EXPECT_TRUE(std::regex_match(t, std::regex("[0-9]{1,3}%"))) << t;
  // The bar stays up long enough to show the full value before it is hidden.
  EXPECT_TRUE(texts.count("100%"));

  // Everything in the cache now: no download, no bar, and the message stays.
  Leave();
  engine::Application::SetPackagePath(BinaryDir() / "package");
  // The server and its patch files stay, but the archive manager is new, so the download size of 0
  // below belongs to this boot alone.
  UseClient();
  launch = Boot();
  bool anyBar = false, messageStayed = true;
  ASSERT_TRUE(Drive([&] {
    if (!Launch::Instance) return IsActive(Launch::kLoginScene);
    anyBar = anyBar || launch->progressBar->activeSelf();
    messageStayed = messageStayed && launch->launchMessage->activeSelf();
    return false;
  }));
  EXPECT_FALSE(anyBar);
  EXPECT_TRUE(messageStayed);
  EXPECT_EQ(nexus_->CloudDownloadTotalSize(), 0);
  std::filesystem::remove_all(package);
}

// The module is put into package.preload, where require looks first, so the content's own start-up
// script does not run. The order table records each call. Payload.Resolve and the hero rows appear
// only inside Startup, so binding or template loading that ran earlier would find nothing.
TEST_F(LaunchTest, TheStartupSequenceRunsOnceInOrderThenLoginLoads) {
  // Scripts of the test's own: each step leaves what the next one needs.
  env().DoString(R"(
    order = {}
    package.preload.startup = function()
      order[#order + 1] = 'require'
      function Startup()
        order[#order + 1] = 'Startup'
        Payload = {Resolve = function() end}
        tbl_hero_base = {hero_t1 = {id = 'hero_t1', Stackable = true}, hero_t2 = {Stackable = true}}
      end
    end
  )");
  auto loginLoads = std::make_shared<int>(0);  // outlives the test: the scene manager holds it
  rt().scenes().sceneLoaded.Subscribe([loginLoads](engine::Scene* s, engine::LoadSceneMode) {
    *loginLoads += s->name() == Launch::kLoginScene ? 1 : 0;
  });
  engine::LogCapture log;
  Launch* launch = Boot();
  ASSERT_TRUE(Drive([&] { return launch->startupDone(); }));
  EXPECT_EQ(launch->state(), State::Limbo);
  // A row without an id is passed over, and the rest goes on.
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<GameData.TraitLoad>"));
  EXPECT_EQ(Eval("return table.concat(order, ' ')"), "require Startup");
  // The function did not exist before Startup ran, so the bindings were resolved after it.
  EXPECT_TRUE(game::Bindings::IsBound("Payload.Resolve"));
  // The row with an id became a template although the other row of its table was rejected.
  EXPECT_TRUE(Sandbox::Instance()->Get("hero_t1"));
  // The scene's name is recorded before the scene itself becomes active.
  EXPECT_EQ(::Global::State().LastOpenScene, Launch::kLoginScene);
  EXPECT_FALSE(IsActive(Launch::kLoginScene));  // a moment later

  ASSERT_TRUE(Drive([] { return IsActive(Launch::kLoginScene); }));
  // Further frames give a second load the chance to happen, and the count and the call order show
  // that it did not.
  Frames(30);
  EXPECT_EQ(*loginLoads, 1);
  EXPECT_EQ(Eval("return table.concat(order, ' ')"), "require Startup");
  // The patched archives serve the templates from now on.
  EXPECT_NE(engine::Templates::Load("Msgbox"), nullptr);
}

TEST_F(LaunchTest, TheContentsStartupMakesATemplateOfEveryItemRow) {
  Launch* launch = Boot();
  // Waits for either end, so a failed start is reported by the next line instead of by a wait that
  // runs out.
  ASSERT_TRUE(Drive([&] { return launch->startupDone() || launch->startupFailed(); }));
  ASSERT_TRUE(launch->startupDone());
  std::size_t rows = 0;
  for (const char* table : GameData::kItemTables) {
    lua::Value t = env().GetGlobal(table);
    ASSERT_TRUE(t.IsTable()) << table;
    t.AsTable().ForEach([&](const lua::Value& key, const lua::Value&) {
      ++rows;
      // Templates are looked up by the row's key in its table.
      auto trait = Sandbox::Instance()->Get(key.AsString());
      EXPECT_TRUE(trait) << table << " " << key.AsString();
    });
  }
  // Guards against empty tables, for which the loop above would pass without checking anything.
  EXPECT_GE(rows, 22u);
}

TEST_F(LaunchTest, ScriptsThatDoNotStartStopWithTheStartupBox) {
  // Three places where scripts can stop: the module loads but defines no Startup, the module
  // raises an error while it is required, or Startup itself raises one. All three must end in the
  // same box.
  struct Case {
    const char* what;
    const char* scripts;
    const char* logged;
  } cases[] = {
      {"no Startup", "package.preload.startup = function() end", "<ScriptCalls.Startup>"},
      {"the module fails", "package.preload.startup = function() error('syntax of the rules') end",
       "syntax of the rules"},
      {"Startup fails", "package.preload.startup = function() function Startup() error('no tables') end end",
       "no tables"},
  };
  for (const auto& c : cases) {
    // The order matters: the boot scene goes before the script state is reset under it, and the
    // new scripts are in place before the next boot requires them.
    Leave();
    env().ResetForTests();
    env().DoString(c.scripts);
    UseClient();
    engine::LogCapture log;
    Launch* launch = Boot();
    ASSERT_TRUE(Drive([&] { return launch->startupFailed() || launch->startupDone(); })) << c.what;
    EXPECT_TRUE(launch->startupFailed()) << c.what;
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.logged)) << c.what;
    ASSERT_TRUE(MsgboxPanel::Instance) << c.what;
    EXPECT_EQ(MsgboxPanel::Instance->Content, Term(Launch::kStartupFailedTerm)) << c.what;
    // Time for a login load that was scheduled despite the failure to show itself.
    rt().RunSeconds(1);
    EXPECT_FALSE(IsActive(Launch::kLoginScene)) << c.what;
    // Limbo is reached after success and failure alike, so only startupDone and startupFailed tell
    // them apart.
    EXPECT_EQ(launch->state(), State::Limbo) << c.what;
  }
}

TEST_F(LaunchTest, AnUnreadableTermSheetLeavesTheKeysInTheBoxes) {
  auto package = MakeTempDir("moxa-package-bad-terms");
  for (auto& e : std::filesystem::directory_iterator(BinaryDir() / "package"))
    if (e.is_regular_file()) std::filesystem::copy_file(e.path(), package / e.path().filename());
  {
    // Overwrites the copy in the temporary package with a sheet whose quoted field never closes.
    // The stream closes with its block, so the text is on disk before the import reads it.
    std::ofstream terms(package / kPackageTermSheet, std::ios::trunc);
    terms << "Key,EN,TW\nNewVersionAvailable,\"unterminated\n";
  }
  engine::Application::SetPackagePath(package);
  // Terms imported earlier would otherwise still be there to answer.
  LocalizationTerms::Instance().Clear();
  engine::LogCapture log;
  EXPECT_FALSE(ImportPackageTerms());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, kPackageTermSheet));

  auto s = BaseSettings();
  // Forces the new-version box, whose term is known, as a place to see what an absent translation
  // looks like.
  s.minVersion = "2.0.0";
  s.latestVersion = "2.0.0";
  Restart(s);
  // Cleared after Restart, because that prepares the process again.
  LocalizationTerms::Instance().Clear();  // as a process whose sheet did not import
  Boot();
  ASSERT_TRUE(Drive([] { return static_cast<bool>(MsgboxPanel::Instance); }));
  // The box shows the key itself, so the player still gets a box and not an empty one.
  EXPECT_EQ(MsgboxPanel::Instance->Content, Launch::kNewVersionTerm);
  std::filesystem::remove_all(package);
}

TEST_F(LaunchTest, AFailedDownloadAsksAndItsConfirmStartsThePatchAgain) {
  engine::Application::SetPlatform("Android");  // the patch server has nothing yet
  Launch* launch = Boot();
  ASSERT_TRUE(Drive([] { return static_cast<bool>(MsgboxPanel::Instance); }));
  // Keeps hold of the first box, to compare with whatever is open after the wait.
  engine::Ref<MsgboxPanel> box = MsgboxPanel::Instance;
  EXPECT_EQ(box->Content, Term(Launch::kDownloadFailedTerm));
  EXPECT_TRUE(nexus_->Failed());
  // No quiet retries while the box waits, and no second box.
  Frames(60);
  EXPECT_TRUE(nexus_->Failed());
  EXPECT_EQ(MsgboxPanel::Instance, box);
  // A failed download does not leave the patching state, which is why the confirm can start the
  // patch again from here.
  EXPECT_EQ(launch->state(), State::Patching);

  // The files appear while the box is still open; nothing picks them up until it is confirmed.
  ServePatch();
  Frames(1);
  TapButton(box->YesBtn);
  ASSERT_TRUE(Drive([] { return IsActive(Launch::kLoginScene); }));
  EXPECT_TRUE(nexus_->Ready());
}

}  // namespace
}  // namespace moxa::test
