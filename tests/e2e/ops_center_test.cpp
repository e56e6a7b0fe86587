// The version gate against the real server's version answer.
#include "tests/e2e/client_fixture.h"

#include "core/msgbox.h"
#include "engine/http.h"
#include "engine/log.h"
#include "net/ops_center.h"

namespace moxa::test {
namespace {

using Outcome = OpsCenter::Outcome;
using Stage = OpsCenter::Stage;

using Shown = std::pair<std::string, std::string>;

// Stands in for the app shell's message box: records what would be shown.
struct RecordingBox : Msgbox::Presenter {
  std::vector<std::pair<std::string, std::string>> shown;  // (kind, text)
  void Show(const std::string& text) override { shown.emplace_back("Show", text); }
  // The action is dropped and not run, so a test sees that a box with an action was shown but
  // nothing that the action would do.
  void Show(std::function<void()>, const std::string& text) override { shown.emplace_back("Show+action", text); }
  void Next(const std::string& text) override { shown.emplace_back("Next", text); }
};

// Each test gets its own recording box as the process's presenter, and runs gates against the
// fixture's client through Start. Start handles the path up to an outcome; ExpectStopsForGood
// handles what a failed gate does afterwards.
class OpsCenterTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    Msgbox::Register(box_);
  }
  void TearDown() override {
    // Presenter and application version are process-wide, so both are put back here; otherwise the
    // next test would start with this test's box and version.
    Msgbox::Register(nullptr);
    engine::Application::SetVersion("");
    ClientTest::TearDown();
  }

  // A snapshot taken once the gate has an outcome, so the checks don't depend on later Updates.
  // The event counters are the exception: they go on counting as long as the gate lives.
  struct Run {
    Outcome outcome = Outcome::Pending;
    Stage stage = Stage::Startup;
    bool preRelease = false;
    int obsolete = 0, maintenance = 0;
    std::string patch, store;
  };

  // One gate from its first Update until the answer is handled.
  std::unique_ptr<OpsCenter> Start(const std::string& appVersion, Run& run) {
    // Set before the gate exists, so the gate compares this version and not one left by an earlier
    // case.
    engine::Application::SetVersion(appVersion);
    auto gate = std::make_unique<OpsCenter>(*api_);
    gate->SetLocalizer([](std::string_view key) { return "localised " + std::string(key); });
    // Both handlers hold a reference to run, so the Run must outlive the gate. The tests declare
    // it before the gate, which destroys it after.
    gate->OnClientObsolete.Subscribe([&run] { ++run.obsolete; });
    gate->OnMaintenanceInProgress.Subscribe([&run] { ++run.maintenance; });
    gate->Update();
    // The first Update only sends the question: the stage is Waiting at once, and the outcome
    // stays Pending until Drive has let the answer in.
    EXPECT_EQ(gate->stage(), Stage::Waiting);
    EXPECT_TRUE(Drive([&] { return gate->outcome() != Outcome::Pending; }));
    run.outcome = gate->outcome();
    run.stage = gate->stage();
    run.preRelease = gate->IsPreReleaseClient();
    // Without extra info the two addresses keep what run held before, which matters when a Run is
    // used for a second Start.
    if (gate->ExtraInfo()) {
      run.patch = gate->PatchURI();
      run.store = gate->StoreURI();
    }
    return gate;
  }

  // After a failure: the next Update logs once and goes to Waiting; later ones are silent.
  void ExpectStopsForGood(OpsCenter& gate) {
    engine::LogCapture log;
    // Three Updates and three frames give a repeated log line or a second change of stage the
    // chance to appear; the count must still be exactly one.
    for (int i = 0; i < 3; ++i) gate.Update();
    rt().RunFrames(3);
    std::size_t lines = 0;
    for (const auto& e : log.Entries()) lines += e.text == "<MOXA.OpsCenter> Failed to initialize." ? 1 : 0;
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(gate.stage(), Stage::Waiting);
    EXPECT_FALSE(gate.Ready());
  }

  std::shared_ptr<RecordingBox> box_ = std::make_shared<RecordingBox>();
};

// Parts are compared as numbers: 1.9.99 is older than 1.10.0 because 9 < 10, though as text it
// would sort after it. An obsolete client is reported even during maintenance, and a malformed
// version from either side comes before maintenance too. A client newer than the latest version is
// a pre-release, whether or not maintenance then stops it.
TEST_F(OpsCenterTest, VersionsAndMaintenanceDecideTheOutcome) {
  struct Case {
    std::string app, latest, minimum;
    bool maintenance;
    Outcome outcome;
    bool preRelease;
    int obsolete, maintenanceEvents;
  } cases[] = {
      {"1.2.3", "1.2.9", "1.2.4", true, Outcome::ClientObsolete, false, 1, 0},
      {"1.9.99", "1.10.0", "1.10.0", false, Outcome::ClientObsolete, false, 1, 0},
      {"1.3.0", "1.2.9", "1.0.0", false, Outcome::Ready, true, 0, 0},
      {"1.3.0", "1.2.9", "1.0.0", true, Outcome::Maintenance, true, 0, 1},
      {"1.0.0", "1.0.0", "1.0.0", false, Outcome::Ready, false, 0, 0},
      {"1.0.0", "1.0.0", "1.0.0", true, Outcome::Maintenance, false, 0, 1},
      {"1.10.0", "1.10.0", "1.9.99", false, Outcome::Ready, false, 0, 0},
      {"1.0.0", "1.0.0", "1..0", false, Outcome::MalformedVersion, false, 0, 0},
      {"1.0.0", "1.0.x", "1.0.0", true, Outcome::MalformedVersion, false, 0, 0},
      {"dev-build", "1.0.0", "1.0.0", false, Outcome::MalformedVersion, false, 0, 0},
      {"", "1.0.0", "1.0.0", false, Outcome::MalformedVersion, false, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string what =
        c.app + " against " + c.latest + "/" + c.minimum + (c.maintenance ? " in maintenance" : "");
    auto s = BaseSettings();
    s.latestVersion = c.latest;
    s.minVersion = c.minimum;
    s.maintenance = c.maintenance;
    // The settings are fixed when the server starts, so each case starts a server and then a
    // client for it.
    StartServer(s);
    MakeClient();
    // The box lives for the whole test, so it is emptied to make the later size check count this
    // case's messages alone.
    box_->shown.clear();

    Run run;
    auto gate = Start(c.app, run);
    EXPECT_EQ(run.outcome, c.outcome) << what << ": " << OutcomeName(run.outcome);
    EXPECT_EQ(run.preRelease, c.preRelease) << what;
    EXPECT_EQ(run.obsolete, c.obsolete) << what;
    EXPECT_EQ(run.maintenance, c.maintenanceEvents) << what;
    const bool ready = c.outcome == Outcome::Ready;
    EXPECT_EQ(run.stage, ready ? Stage::Ready : Stage::Failed) << what;
    // Only a check that could not be made shows the gate's own box; the events are the boot
    // scene's to answer.
    if (c.outcome == Outcome::MalformedVersion) {
      ASSERT_EQ(box_->shown.size(), 1u) << what;
      EXPECT_EQ(box_->shown[0], Shown("Next", "localised MaintenanceInProgress"));
    } else {
      EXPECT_TRUE(box_->shown.empty()) << what;
    }
    if (ready) {
      // Ready() is asked only after one more Update past the outcome.
      gate->Update();
      EXPECT_TRUE(gate->Ready()) << what;
    } else {
      ExpectStopsForGood(*gate);
    }
  }
}

TEST_F(OpsCenterTest, PatchAndStoreAddressesComeFromTheServersSettings) {
  Run run;
  auto gate = Start("1.0.0", run);
  ASSERT_EQ(run.outcome, Outcome::Ready);
  EXPECT_EQ(run.patch, server_->url() + "/patch");
  // With no store address in the settings the client gets an empty string, while the patch address
  // falls back to a path under the server's own URL.
  EXPECT_EQ(run.store, "");

  auto s = BaseSettings();
  s.patchUri = "http://127.0.0.1:9/archives";
  s.storeUri = "http://127.0.0.1:9/store/moxa";
  StartServer(s);
  MakeClient();
  gate = Start("1.0.0", run);
  EXPECT_EQ(run.patch, "http://127.0.0.1:9/archives");
  EXPECT_EQ(run.store, "http://127.0.0.1:9/store/moxa");
}

TEST_F(OpsCenterTest, NoServerEndsTheGateWithTheMaintenanceBox) {
  server_->Stop();
  Run run;
  auto gate = Start("1.0.0", run);
  EXPECT_EQ(run.outcome, Outcome::RequestFailed);
  EXPECT_EQ(run.stage, Stage::Failed);
  // A failed request raises neither event, so the gate's own box is the only thing the player
  // would see.
  EXPECT_EQ(run.obsolete + run.maintenance, 0);
  ASSERT_EQ(box_->shown.size(), 1u);
  EXPECT_EQ(box_->shown[0], Shown("Next", "localised MaintenanceInProgress"));
  ExpectStopsForGood(*gate);

  // A gate dropped while its request is out is simply not called.
  engine::Application::SetVersion("1.0.0");
  auto dropped = std::make_unique<OpsCenter>(*api_);
  dropped->Update();
  dropped.reset();
  // No active request means the dropped gate's call has ended; the extra frames then let a late
  // callback arrive. The box count stays at the one message from the first gate.
  EXPECT_TRUE(Drive([] { return engine::Http::Instance().ActiveCount() == 0; }));
  rt().RunFrames(3);
  EXPECT_EQ(box_->shown.size(), 1u);
}

}  // namespace
}  // namespace moxa::test
