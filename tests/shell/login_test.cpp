// The sign-in scene end to end: booted through "Launch" on the bundled content against a real
// server on 127.0.0.1, seen through a recording front that notes every request path (and,
// for the answers no server state gives, answers one path itself).
#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "engine/platform/adverts.h"
#include "engine/platform/analytics.h"
#include "engine/preferences.h"
#include "gamedata/game_data.h"
#include "shell/login.h"
#include "tests/shell/launch_fixture.h"
#include "tests/support/paths.h"

#include <httplib.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace moxa::test {
namespace {

using State = ::Login::State;
using Provider = WebAPI::SignInProvider;
using engine::Preferences;

// Passes every POST on to the server and records its path; a path given an answer of its own
// is answered here instead.
class RecordingFront {
 public:
  // The system picks a free port, so several fronts can exist side by side. The constructor
  // returns only when the server runs, so the first request finds it listening and a quick stop()
  // in the destructor takes effect.
  explicit RecordingFront(int backend) : backend_(backend) {
    svr_.Post(R"(/.*)",
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                std::string body;
                // The body comes in pieces and is gathered here. Returning true asks for the next
                // piece.
                read([&](const char* data, std::size_t n) {
                  body.append(data, n);
                  return true;
                });
                // Cuts the four characters of a leading "/tw/", so "/tw/Loginapi/Login" is
                // recorded as "Loginapi/Login". A path without that prefix keeps its leading
                // slash.
                std::string path = req.path.substr(req.path.rfind("/tw/") == 0 ? 4 : 0);
                // A copy is taken under the lock and used after it is released, so the test may
                // change the answers meanwhile and the lock is not held during the forwarding.
                std::optional<std::pair<int, std::string>> fake;
                {
                  std::lock_guard lock(m_);
                  // Recorded before any answer is sent, so a test that has seen the effect of an
                  // answer also finds its path in the list.
                  paths_.push_back(path);
                  if (auto it = answers_.find(path); it != answers_.end()) fake = it->second;
                }
                if (fake) {
                  res.status = fake->first;
                  res.set_content(fake->second, "application/json");
                  return;
                }
                // The full path goes on, prefix included, as the real server expects what the
                // client sent. Of the headers only the content type is passed on in either
                // direction.
                httplib::Client client("127.0.0.1", backend_);
                auto answer = client.Post(req.path, body, req.get_header_value("Content-Type"));
                // No answer from the server at all becomes a 502, as a gateway would report it.
                // Errors the server does answer with keep their own status.
                if (!answer) {
                  res.status = 502;
                  return;
                }
                res.status = answer->status;
                res.set_content(answer->body, answer->get_header_value("Content-Type"));
              });
    port_ = svr_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::yield();
  }
  ~RecordingFront() {
    // The thread is inside the listening loop until stop() ends it, so joining first would wait
    // forever. After the join no handler can touch the members that are destroyed next.
    svr_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Paths() {
    std::lock_guard lock(m_);
    return paths_;
  }
  void Clear() {
    std::lock_guard lock(m_);
    paths_.clear();
  }
  // Keyed by the path without its prefix, as it is recorded. An answer stays in force for all
  // later requests until it is overwritten or the front is replaced. Clear() forgets the recorded
  // paths but not the answers.
  void Answer(const std::string& path, int status, std::string body) {
    std::lock_guard lock(m_);
    answers_[path] = {status, std::move(body)};
  }

 private:
  int backend_;
  int port_ = 0;
  httplib::Server svr_;
  std::thread thread_;
  // Guards paths_ and answers_, which the server's threads use while the test reads or changes
  // them.
  std::mutex m_;
  std::vector<std::string> paths_;
  std::map<std::string, std::pair<int, std::string>> answers_;
};

using Paths = std::vector<std::string>;

// Each test runs against the client and server of LaunchTest with a front between them.
// FreshServer() replaces the server and the front, NewProcess() replaces only the client, and
// ToLogin() then boots it. Whatever a start should find, such as the stored choice or the config
// file, has to be arranged before ToLogin().
class LoginTest : public LaunchTest {
 protected:
  void SetUp() override {
    // The base comes first, since it makes the server, the client and the runtime used below. The
    // front comes last because it needs the server's port.
    LaunchTest::SetUp();
    engine::platform::Analytics::SetInstance(analytics_);
    engine::platform::RewardedAds::SetInstance(ads_);
    // These tests end where the lobby begins; its own tests start it.
    rt().scenes().Register(::Login::kLobbyScene, [](engine::Scene&) {});
    Front();
  }
  void TearDown() override {
    // The client leaves before the front is taken away, so that its requests do not run into a
    // closed port. The services are reset because they are global and would carry over into the
    // next test.
    Leave();
    front_.reset();
    engine::platform::Analytics::SetInstance(nullptr);
    engine::platform::RewardedAds::SetInstance(nullptr);
    Login::SiteURL.clear();
    LaunchTest::TearDown();
  }

  // A new server on a database of its own, with its front.
  void FreshServer() {
    auto s = BaseSettings();
    // The counter gives each server a file name of its own, server-1.db, then server-2.db. User
    // ids and bindings from an earlier case are therefore unknown to the next.
    s.database = serverDir_ / "db" / ("server-" + std::to_string(++servers_) + ".db");
    Restart(s);
    Front();
  }
  // A front for the current server, the boot and sign-in scenes pointed at it.
  void Front() {
    // The new front replaces the old one together with its recorded paths and its prepared
    // answers. The address is set in two places, the global state for the boot and the client for
    // requests made before it.
    front_ = std::make_unique<RecordingFront>(server_->port());
    ::Global::State().DomainURL = front_->url();
    api_->SetDomainURL(front_->url());
  }
  // A fresh process on the same data folder: "config.json" read again, the front kept.
  void NewProcess() {
    // The new client does not know the front, so its address is set again. Prepared answers and
    // recorded paths are kept, since the front itself is not replaced.
    Leave();
    MakeClient();
    UseClient();
    ::Global::State().DomainURL = front_->url();
    api_->SetDomainURL(front_->url());
  }
  // Boots to the sign-in scene and runs its first frame; the boot's requests are forgotten.
  ::Login* ToLogin() {
    Boot();
    EXPECT_TRUE(Drive([] { return ::Login::Instance && ::Login::Instance->HasStarted(); }));
    // Only what the sign-in scene asks for should remain in the list, so tests can compare it as a
    // whole.
    front_->Clear();
    return ::Login::Instance.Get();
  }
  bool ToLobby() {
    return Drive([] { return IsActive(Login::kLobbyScene); });
  }
  // Also false when there is no sign-in scene or no layer, so it can be polled during a scene
  // change.
  static bool LayerShown() {
    auto* login = ::Login::Instance.Get();
    return login && login->LoginLayer && login->LoginLayer->activeSelf();
  }
  // Waits until the buttons show again (after a box) or the lobby loads.
  bool Settled() {
    // One of the two must come about after any attempt. If neither does, the player is stuck, and
    // the wait ends with false.
    return Drive([] { return LayerShown() || IsActive(Login::kLobbyScene); });
  }
  static std::string Stored(const char* key) { return Preferences::GetString(key); }
  static void Choose(const std::string& app, const std::string& email) {
    Preferences::SetString(::Global::kPrefLoginApp, app);
    Preferences::SetString(::Global::kPrefEmail, email);
  }
  static bool ConfigExists() { return std::filesystem::exists(WebAPI::ConfigPath()); }
  std::string ConfigUid() {
    // A new object is used instead of the client under test, so the value comes from the stored
    // configuration and not from what that client remembers.
    WebAPI probe;
    return probe.Config().value(WebAPI::kConfigUid, std::string());
  }
  // A user id bound to the stand-in's Google account, made by another sign-in of this device.
  std::string BoundGoogleUid() {
    // Logging in also leaves the user id in the config file. A test that wants the binding without
    // the file has to delete it afterwards.
    EXPECT_EQ(LogIn(), RC::OK);
    std::string uid = api_->UID();
    EXPECT_EQ(AwaitCode([&](auto cb) {
                api_->BindUID(uid, signIn_->AccountOf(engine::platform::SignInProvider::Google).id, Provider::Google,
                              cb);
              }),
              RC::OK);
    return uid;
  }
  int InitCalls() { return std::stoi(Eval("return gamestart_init_calls")); }

  // Number of servers made so far, used only for the names of their databases.
  int servers_ = 0;
  std::unique_ptr<RecordingFront> front_;
  std::shared_ptr<engine::platform::LocalAnalytics> analytics_ = std::make_shared<engine::platform::LocalAnalytics>();
  std::shared_ptr<engine::platform::LocalRewardedAds> ads_ = std::make_shared<engine::platform::LocalRewardedAds>();
};

TEST_F(LoginTest, TheStoredChoiceDecidesThePathInTheThirdFrame) {
  const std::string google = signIn_->AccountOf(engine::platform::SignInProvider::Google).id;
  // The flag email says whether an account id is stored with the choice, file whether the config
  // file with its user id is kept, and bound whether the server already ties the account to a
  // user. The guest needs none of them. A provider choice without an account id sends nothing,
  // even with the file and the binding present.
  struct Case {
    const char* what;
    const char* app;
    bool email, file, bound;
    Paths paths;
    bool lobby;
  } cases[] = {
      {"guest", "Guest", false, false, false, {"Loginapi/CreateUID", "Loginapi/Login", "accountapi/GetKeysList"}, true},
      {"provider with the file", "Google", true, true, true, {"Loginapi/Login", "accountapi/GetKeysList"}, true},
      {"provider without the file, bound",
       "Google",
       true,
       false,
       true,
       {"Loginapi/GetBindUID", "Loginapi/ValidateUID", "Loginapi/Login", "accountapi/GetKeysList"},
       true},
      {"provider without the file, unbound",
       "Google",
       true,
       false,
       false,
       {"Loginapi/GetBindUID", "Loginapi/CreateUID", "Loginapi/Login", "accountapi/GetKeysList", "Loginapi/Bind"},
       true},
      {"provider without an account id", "Google", false, true, true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // The user id left by the case before belongs to another database and must not reach the new
    // server. The error code keeps a failed removal from throwing.
    std::filesystem::remove(WebAPI::ConfigPath(), ec);
    FreshServer();
    std::string uid;
    if (c.bound) uid = BoundGoogleUid();
    // Creating the binding wrote the file again, so it is deleted here once more. That has to
    // happen before the new process, which reads it.
    if (!c.file) std::filesystem::remove(WebAPI::ConfigPath(), ec);
    NewProcess();
    Choose(c.app, c.email ? google : "");

    ::Login* login = ToLogin();
    ASSERT_TRUE(login);
    // ToLogin() has already run the scene's first frame. One more frame brings it to Prelogin, and
    // the third leaves that state, with no request having reached the front yet.
    EXPECT_EQ(login->state(), State::Launching);
    Frames(1);
    EXPECT_EQ(login->state(), State::Prelogin);
    Frames(1);  // the third frame decides
    EXPECT_NE(login->state(), State::Prelogin);
    EXPECT_TRUE(front_->Paths().empty());
    if (!c.lobby) {
      Frames(30);
      EXPECT_TRUE(LayerShown());
      EXPECT_TRUE(front_->Paths().empty());
      continue;
    }
    ASSERT_TRUE(ToLobby());
    // The store's value fetch follows the key list only when there are values.
    Paths seen;
    // Fetching and saving values and writing the action log depend on stored data and timing, so
    // these three are left out. The rest must match in number and order.
    for (auto& p : front_->Paths())
      if (p != "accountapi/GetDataEx" && p != "accountapi/SetDataEx" && p != "logapi/ActionLog") seen.push_back(p);
    EXPECT_EQ(seen, c.paths);
    // For a bound account the file must name the bound user id again, even where it was deleted.
    // The id then comes back from the server through GetBindUID.
    if (!uid.empty()) {
      EXPECT_EQ(ConfigUid(), uid);
    }
    EXPECT_EQ(api_->UID(), ConfigUid());
  }
}

TEST_F(LoginTest, AProviderButtonForAnUnknownAccountBindsANewUserId) {
  const std::string google = signIn_->AccountOf(engine::platform::SignInProvider::Google).id;
  ::Login* login = ToLogin();
  ASSERT_TRUE(Drive([] { return LayerShown(); }));
  EXPECT_EQ(login->state(), State::LoginWait);
  login->_BtnGoogleSignIn();
  ASSERT_TRUE(ToLobby());
  // The order matters: the server is asked for a bound user first, a new one is made when there is
  // none, and the binding comes last, after the login and the key list have worked.
  EXPECT_EQ(front_->Paths(), (Paths{"Loginapi/GetBindUID", "Loginapi/CreateUID", "Loginapi/Login",
                                    "accountapi/GetKeysList", "Loginapi/Bind"}));
  EXPECT_EQ(Stored(::Global::kPrefLoginApp), "Google");
  EXPECT_EQ(Stored(::Global::kPrefEmail), google);
  // Rules out an empty id, since the comparison at the end would also hold between two empty
  // strings.
  ASSERT_FALSE(ConfigUid().empty());
  // The server now names that user id for the account.
  auto [code, bound] =
      Await<std::optional<std::string>>([&](auto cb) { api_->GetBindUID(google, Provider::Google, cb); });
  EXPECT_EQ(code, RC::OK);
  EXPECT_EQ(bound.value_or(""), ConfigUid());
}

TEST_F(LoginTest, ATokenSignedWithAnotherKeyBindsNothing) {
  const std::string google = signIn_->AccountOf(engine::platform::SignInProvider::Google).id;
  // This service offers the same kind of account but signs with a newly made key, so its tokens do
  // not match the key the fixture works with. It is installed before the scene starts, so the
  // button uses it.
  auto stranger = MakeSignIn(engine::platform::GenerateIdentityKeyPair().privateKey);
  engine::platform::SignInService::SetInstance(stranger);
  ::Login* login = ToLogin();
  ASSERT_TRUE(Drive([] { return LayerShown(); }));
  login->_BtnGoogleSignIn();
  ASSERT_TRUE(Drive([] { return MsgboxPanel::Instance && LayerShown(); }));
  EXPECT_EQ(MsgboxPanel::Instance->Content, "Bind UID Error: InvalidPassword");
  EXPECT_FALSE(IsActive(Login::kLobbyScene));
  // The choice is forgotten, so the next start asks again.
  EXPECT_EQ(Stored(::Global::kPrefLoginApp), "");
  EXPECT_EQ(Stored(::Global::kPrefEmail), "");
  engine::platform::SignInService::SetInstance(signIn_);
  // The error box alone would not prove that the server refused. Asking it directly shows that it
  // has no user for this account.
  auto [code, bound] =
      Await<std::optional<std::string>>([&](auto cb) { api_->GetBindUID(google, Provider::Google, cb); });
  EXPECT_NE(code, RC::OK);
}

TEST_F(LoginTest, ALoginErrorShowsItsBoxAndTheButtons) {
  // An empty answer leaves the request to the real server, which does not know the stored id. The
  // other rows fake the reply: a status of 500 becomes Failed whatever the body says, and with
  // status 200 the number in ResultCode decides. Only the invalid user id gives a box without a
  // confirm button.
  struct Case {
    const char* what;
    int status;
    const char* answer;  // of the front; empty: the real server's
    const char* text;
    bool buttons;  // the box has its confirm button
  } cases[] = {
      {"InvalidUID", 200, "", "Login Error: Invalid UID! ", false},
      {"InvalidSession", 200, R"({"ResultCode": 1})", "Login Error: Invalid Session! ", true},
      {"Failed", 500, "{}", "Login Error: ResultCode: Failed", true},
      {"BannedUID", 200, R"({"ResultCode": 22})", "Login Error: ResultCode: BannedUID", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FreshServer();
    // A user id this server never made.
    api_->StoreConfig(WebAPI::kConfigUid, "nobody-here");
    NewProcess();
    if (*c.answer) front_->Answer("Loginapi/Login", c.status, c.answer);
    Choose("Guest", "");
    // The capture starts before the scene so that it covers the whole sign-in. The user id must
    // not appear in the log, neither as information nor as a warning.
    engine::LogCapture log;
    ToLogin();
    ASSERT_TRUE(Drive([] { return MsgboxPanel::Instance && LayerShown(); }));
    EXPECT_EQ(MsgboxPanel::Instance->Content, c.text);
    auto& yes = MsgboxPanel::Instance->YesBtn;
    EXPECT_EQ(yes && yes->activeSelf(), c.buttons);
    EXPECT_FALSE(log.Contains(engine::LogLevel::Info, "nobody-here"));
    EXPECT_FALSE(log.Contains(engine::LogLevel::Warning, "nobody-here"));
    EXPECT_EQ(::Login::Instance->state(), State::LoginWait);
    // The box is removed because the next case waits for one to exist and would otherwise take
    // this one for its own.
    engine::Destroy(MsgboxPanel::Instance->gameObject());
  }
}

TEST_F(LoginTest, NoFailureEndsOnADeadScreen) {
  const std::string google = signIn_->AccountOf(engine::platform::SignInProvider::Google).id;
  struct Case {
    const char* what;
    // Runs after the fresh server and the stored Google choice are in place, so a case can
    // overwrite either. The third case binds an account, deletes the file, starts a new process
    // and then has the user id refused with code 20.
    std::function<void()> arrange;
    const char* text;  // of the box; empty: none
    bool lobby;
  } cases[] = {
      {"server gone before the load", [&] { front_->Answer("accountapi/GetKeysList", 502, ""); }, "network_error",
       false},
      {"a tampered stored choice", [&] { Choose("Myspace", google); }, "", false},
      {"the bound user id refused",
       [&] {
         BoundGoogleUid();
         std::filesystem::remove(WebAPI::ConfigPath());
         NewProcess();
         front_->Answer("Loginapi/ValidateUID", 200, R"({"ResultCode": 20})");
       },
       "data_error", false},
      {"the stored choice of an unbound account", [&] { std::filesystem::remove(WebAPI::ConfigPath()); }, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    std::filesystem::remove(WebAPI::ConfigPath(), ec);
    FreshServer();
    Choose("Google", google);
    c.arrange();
    ToLogin();
    // This is the heart of the test: each failure must end with the buttons back or in the lobby.
    // A screen with neither would make this wait fail.
    ASSERT_TRUE(Settled());
    if (*c.text) {
      ASSERT_TRUE(MsgboxPanel::Instance);
      EXPECT_EQ(MsgboxPanel::Instance->Content, GameData::GetTrans(c.text, "loca_system"));
      engine::Destroy(MsgboxPanel::Instance->gameObject());
    }
    EXPECT_EQ(IsActive(Login::kLobbyScene), c.lobby);
    if (!c.lobby) {
      EXPECT_TRUE(LayerShown());
    }
  }
}

TEST_F(LoginTest, GooglesOutcomeComesOverInRealTime) {
  using engine::platform::SignInOutcome;
  // Success stands last because it stores the choice. With a stored choice the next start would
  // sign in by itself and the wait for the buttons would fail.
  struct Case {
    SignInOutcome outcome;
    bool lobby;
  } cases[] = {{SignInOutcome::Cancelled, false}, {SignInOutcome::Failed, false}, {SignInOutcome::Success, true}};
  for (const auto& c : cases) {
    FreshServer();
    signIn_->SetOutcome(engine::platform::SignInProvider::Google, c.outcome);
    ::Login* login = ToLogin();
    ASSERT_TRUE(Drive([] { return LayerShown(); }));
    // Game time stands still while the provider answers, so the outcome must not depend on it. It
    // runs again before the next case boots.
    engine::Time::SetTimeScale(0);
    login->_BtnGoogleSignIn();
    EXPECT_FALSE(LayerShown());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(IsActive(Login::kLobbyScene), c.lobby);
    // Neither a cancelled nor a failed attempt opens a box here. The player simply gets the
    // buttons back.
    EXPECT_FALSE(MsgboxPanel::Instance);
    engine::Time::SetTimeScale(1);
    ASSERT_TRUE(signIn_->GoogleConfigurationSet());
    EXPECT_TRUE(signIn_->GoogleConfigurationSet()->requestIdToken);
    EXPECT_FALSE(signIn_->GoogleConfigurationSet()->useGameSignIn);
  }
}

TEST_F(LoginTest, GamestartInitRunsOncePerProcessAndAnalyticsNeverSeesTheUserId) {
  Choose("Guest", "");
  ToLogin();
  ASSERT_TRUE(ToLobby());
  EXPECT_EQ(InitCalls(), 1);
  EXPECT_TRUE(::Global::State().gamestart_startup_lua_ready);
  // Back to the sign-in scene, as the lobby's restart does.
  rt().scenes().LoadScene("Login");
  ASSERT_TRUE(Drive([] { return ::Login::Instance && ::Login::Instance->HasStarted(); }));
  ASSERT_TRUE(ToLobby());
  // The count stays at 1 on the second visit because the script's start-up belongs to the process,
  // while the adverts on the next line are initialised once for each visit to the scene.
  EXPECT_EQ(InitCalls(), 1);
  EXPECT_EQ(ads_->InitializeCount(), 2);

  // The calls come in over time, so the test waits until enough are recorded. Searching a list
  // that is still nearly empty would prove little.
  ASSERT_TRUE(Drive([&] { return analytics_->Calls().size() >= 12; }));
  const std::string uid = api_->UID();
  // Each recorded call is searched for the user id. An empty id would be found at position 0 of
  // any call, so the loop would fail then too instead of passing unnoticed.
  for (const auto& call : analytics_->Calls()) EXPECT_EQ(call.find(uid), std::string::npos) << call;
  EXPECT_NE(std::find(analytics_->Calls().begin(), analytics_->Calls().end(), "LogEvent login"),
            analytics_->Calls().end());
  EXPECT_NE(std::find(analytics_->Calls().begin(), analytics_->Calls().end(), "SetUserProperty sign_up_method Guest"),
            analytics_->Calls().end());
}

TEST_F(LoginTest, AnalyticsStaysOffWithoutItsDependencies) {
  analytics_->SetDependenciesAvailable(false);
  Choose("Guest", "");
  engine::LogCapture log;
  ToLogin();
  ASSERT_TRUE(ToLobby());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "<Login.StartAnalytics>"));
  // After the failed check no other call may follow. The sign-in itself does not depend on
  // analytics and still reaches the lobby.
  EXPECT_EQ(analytics_->Calls(), (std::vector<std::string>{"CheckAndFixDependencies"}));
}

TEST_F(LoginTest, EachProviderEndsInTheLobbyOrWithTheButtons) {
  using engine::platform::SignInOutcome;
  using P = engine::platform::SignInProvider;
  // Only the last text in boxes is compared with the box on screen. The failed Apple sign-in opens
  // two, and the empty first entry just marks the earlier one, whose text is checked through the
  // scene's str(). In the first case the outcome is Failed and the lobby still opens, so an
  // earlier authorisation does not pass through that outcome.
  struct Case {
    const char* what;
    P provider;
    std::function<void(engine::platform::SignInSettings&)> settings;
    SignInOutcome outcome;
    std::vector<std::string> boxes;  // texts, oldest first; "data_error" stands for its text
    bool lobby;
    const char* stored;  // "MyLoginApp" afterwards
  } cases[] = {
      {"Apple, authorised before",
       P::Apple,
       [](auto& s) { s.appleAuthorized = true; },
       SignInOutcome::Failed,
       {},
       true,
       "Apple"},
      {"Apple, a quick login of another credential",
       P::Apple,
       [](auto& s) {
         s.appleAuthorized = true;
         s.appleQuickLoginGivesAppleId = false;
       },
       SignInOutcome::Success,
       {},
       true,
       "Apple"},
      {"Apple, cancelled",
       P::Apple,
       [](auto&) {},
       SignInOutcome::Cancelled,
       {"Sign in with Apple failed: Canceled === The user canceled the authorization attempt."},
       false,
       ""},
      {"Apple, failed", P::Apple, [](auto&) {}, SignInOutcome::Failed, {"", "data_error"}, false, ""},
      {"Facebook", P::Facebook, [](auto&) {}, SignInOutcome::Success, {}, true, "Facebook"},
      {"Facebook, cancelled", P::Facebook, [](auto&) {}, SignInOutcome::Cancelled, {}, false, ""},
      {"Facebook, the graph failed", P::Facebook, [](auto&) {}, SignInOutcome::Failed, {"data_error"}, false, ""},
      {"Facebook, an answer that is not JSON",
       P::Facebook,
       [](auto& s) { s.facebookGraphAnswer = "<html>"; },
       SignInOutcome::Success,
       {},
       false,
       ""},
      {"Facebook, an answer without an id",
       P::Facebook,
       [](auto& s) { s.facebookGraphAnswer = R"({"name": "x"})"; },
       SignInOutcome::Success,
       {},
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    std::filesystem::remove(WebAPI::ConfigPath(), ec);
    // Clears what a successful case stored, since the next start would otherwise sign in by itself
    // and show no buttons.
    Choose("", "");
    FreshServer();
    engine::platform::SignInSettings settings;
    settings.privateKey = keys_.privateKey;
    // A copy of the pointer lets the clock follow the fixture's time without holding on to the
    // test object.
    auto now = now_;
    settings.clock = [now] { return now->load(); };
    settings.apple.id = "a-0815";
    settings.facebook.id = "f-42";
    settings.google.id = "g-4711";
    // Applied after the common values, so a case can change any of them, and before the service is
    // made from them.
    c.settings(settings);
    auto service = std::make_shared<engine::platform::LocalSignInService>(settings);
    service->SetOutcome(c.provider, c.outcome);
    engine::platform::SignInService::SetInstance(service);

    ::Login* login = ToLogin();
    ASSERT_TRUE(Drive([] { return LayerShown(); }));
    if (c.provider == P::Apple)
      login->_BtnAppleSignIn();
    else
      login->_BtnFacebookSignIn();
    EXPECT_FALSE(LayerShown());
    ASSERT_TRUE(Settled());
    Frames(5);
    EXPECT_EQ(IsActive(Login::kLobbyScene), c.lobby);
    EXPECT_EQ(Stored(::Global::kPrefLoginApp), c.stored);
    if (!c.boxes.empty()) {
      ASSERT_TRUE(MsgboxPanel::Instance);
      const std::string& last = c.boxes.back();
      EXPECT_EQ(MsgboxPanel::Instance->Content, last == "data_error" ? GameData::GetTrans(last, "loca_system") : last);
      // With two boxes the first is already covered, but the scene still holds its message. Only
      // the beginning is compared, because the rest is the provider's own wording.
      if (c.boxes.size() > 1) {
        EXPECT_EQ(login->str().rfind("Sign in with Apple failed: Failed === ", 0), 0u);
      }
    } else if (!c.lobby) {
      EXPECT_FALSE(MsgboxPanel::Instance);
    }
    // Puts the fixture's service back, because the one of this case is installed globally.
    engine::platform::SignInService::SetInstance(signIn_);
  }
}

TEST_F(LoginTest, AFirstStartShowsTheTermsWhosePagesTheServerServes) {
  std::filesystem::copy(SourceDir() / "content" / "site", serverDir_ / "content" / "site",
                        std::filesystem::copy_options::recursive);
  // The pages are fetched with GET and the front passes on only POST, so the site address names
  // the server itself.
  Login::SiteURL = server_->url();
  ::Global::State().Lang = "EN";
  ::Login* login = ToLogin();
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->AgreeLayer->activeSelf());
  EXPECT_EQ(login->LogoEn->transform()->localScale.x, 0);  // grows in after half a second
  // Enough frames for the half second of waiting and the growth after it to finish. The tolerance
  // allows for rounding in the animation.
  Frames(120);
  EXPECT_NEAR(login->LogoEn->transform()->localScale.x, 1, 1e-4);

  // Each button is paired with the page it must open. The language is set as "EN" above but
  // appears in lower case in the address.
  for (auto [press, path] : {std::pair{&Login::_BtnShowTermsofService, "/terms-of-service?lang=en"},
                             std::pair{&Login::_BtnShowPrivacyPolicy, "/privacy-policy?lang=en"}}) {
    SCOPED_TRACE(path);
    (login->*press)();
    Frames(2);
    ASSERT_FALSE(browser_->Opened().empty());
    EXPECT_EQ(browser_->Opened().back(), server_->url() + path);
    // The page is requested here as well, since a correct address in the browser does not show
    // that the server has anything to serve there.
    httplib::Client site("127.0.0.1", server_->port());
    auto page = site.Get(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/html", 0), 0u);
  }
  login->_BtnAgree();
  EXPECT_FALSE(login->AgreeLayer->activeSelf());
  EXPECT_EQ(Preferences::GetInt(Login::kPrefAgree), 1);

  // The next start on this device shows neither.
  Choose("Guest", "");
  // The preferences outlive the process, so the agreement is remembered. The terms stay closed,
  // and the logo has its full size from the first frame instead of growing in.
  NewProcess();
  login = ToLogin();
  ASSERT_TRUE(login);
  EXPECT_FALSE(login->AgreeLayer->activeSelf());
  EXPECT_EQ(login->LogoEn->transform()->localScale.x, 1);
}

}  // namespace
}  // namespace moxa::test
