/*
 * Takes the player from the sign-in screen to the lobby as a state machine that Update advances
 * frame by frame. Decide reads the stored sign-in choice and either logs in, asks the server for
 * the user id bound to a provider account, or shows the buttons. A successful login loads the
 * account; an unbound provider account is then bound, and Ready opens the lobby scene. LoginWait
 * covers the time a request is out or the player is choosing. Web requests capture a weak
 * reference to alive_, so answers that come after the Login object is gone are dropped.
 */
#include "shell/login.h"

#include "core/account.h"
#include "core/nexus_manifest.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/adverts.h"
#include "engine/platform/analytics.h"
#include "engine/platform/main_thread.h"
#include "engine/platform/sign_in.h"
#include "engine/preferences.h"
#include "engine/routine.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "engine/tween/tween.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "net/account_store.h"
#include "shell/msgbox_panel.h"
#include "shell/script_calls.h"
#include "shell/services.h"
#include "shell/sounds.h"
#include "shell/web_view_show.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

using RC = moxa::WebAPI::ResultCode;
using engine::Preferences;
namespace platform = engine::platform;

constexpr float kLogoDelay = 0.5f;
constexpr float kLogoDuration = 1;

// Remembers whether a request of the load failed, to tell an unreachable server from data
// that does not read.
class LoadLink final : public moxa::AccountStoreLink {
 public:
  explicit LoadLink(moxa::WebAPI& api) : store_(api) {}
  // The outcome is noted before it is passed on, so requestFailed is already right when the load's
  // final callback reads it. The wrapper captures this, which is why the link has to stay alive
  // until the request has answered.
  void GetKeys(KeysCallback callback) override {
    store_.GetKeys([this, callback = std::move(callback)](Outcome o, std::vector<std::string> keys) {
      Note(o);
      callback(o, std::move(keys));
    });
  }
  void GetValues(const std::vector<std::string>& keys, ValuesCallback callback) override {
    store_.GetValues(keys, [this, callback = std::move(callback)](Outcome o, std::vector<Value> values) {
      Note(o);
      callback(o, std::move(values));
    });
  }
  // Writes and reconnects pass straight through: the flag speaks only for the requests that read
  // the account.
  void SetValues(const std::vector<Row>& rows, DoneCallback callback) override {
    store_.SetValues(rows, std::move(callback));
  }
  void Reconnect(DoneCallback callback) override { store_.Reconnect(std::move(callback)); }
  bool requestFailed = false;

 private:
  // Once set, the flag stays set, so a later success does not hide an earlier failure. OnLogin
  // makes a new link for each load, which starts at false.
  void Note(Outcome o) { requestFailed = requestFailed || o != Outcome::OK; }
  moxa::WebAPIAccountStore store_;
};

// The load outlives the scene when the scene goes first; the next load replaces it.
std::unique_ptr<LoadLink>& CurrentLoad() {
  static auto* link = new std::unique_ptr<LoadLink>();  // lives for the whole process
  return *link;
}

// A reference that leads to no object is passed over, so callers need not test the scene's
// optional objects themselves.
void SetActive(const engine::Ref<engine::GameObject>& obj, bool active) {
  if (auto* g = obj.Get()) g->SetActive(active);
}

}  // namespace

// Copies only the references to scene objects. The state, the flags and alive_ start afresh, so a
// copy does not share the lifetime mark of its source. A new scene reference has to be added here,
// or copies lose it.
Login::Login(const Login& o)
    : Component(o),
      LogoTw(o.LogoTw),
      LogoEn(o.LogoEn),
      LoginLayer(o.LoginLayer),
      AppleSignInObj(o.AppleSignInObj),
      AgreeLayer(o.AgreeLayer),
      WebViewPrefab(o.WebViewPrefab),
      canvas(o.canvas) {}

Login::~Login() = default;

std::string Login::Site() { return SiteURL.empty() ? Global::State().DomainURL : SiteURL; }

// The match is exact, including case. Decide deals with the guest choice before it asks here, so
// None means a stored name that cannot be used.
Login::Provider Login::ProviderNamed(const std::string& name) {
  if (name == "Apple") return Provider::Apple;
  if (name == "Facebook") return Provider::Facebook;
  if (name == "Google") return Provider::Google;
  return Provider::None;
}

std::string Login::Text(const char* key) { return GameData::GetTrans(key, kTextTable); }

void Login::ShowLayer(bool shown) { SetActive(LoginLayer, shown); }

void Login::Awake() {
  Instance = this;
  if (!Global::State().isLandingLoaded) {
    // Not through the boot scene: it is loaded instead.
    stopped_ = true;
    // With stopped_ set, Start and Update do nothing while the other scene loads.
    engine::Runtime::Get().scenes().LoadScene(kLaunchScene);
    return;
  }
  const std::string& lang = Global::State().Lang;
  const bool chinese = lang == "TW" || lang == "CN";
  SetActive(LogoTw, chinese);
  SetActive(LogoEn, !chinese);
  if (engine::Application::platform() == "Android") SetActive(AppleSignInObj, false);
  ShowLayer(false);
  SetActive(AgreeLayer, Preferences::GetInt(kPrefAgree) != 1);

  // The Facebook service outlives this scene, so on a return to the login it may be initialized
  // already and is only activated.
  auto& signIn = platform::SignInService::Instance();
  if (!signIn.FacebookIsInitialized())
    signIn.FacebookInit([] { platform::SignInService::Instance().FacebookActivateApp(); });
  else
    signIn.FacebookActivateApp();

  if (Preferences::GetString(Global::kPrefLoginApp).empty() && Preferences::GetString(Global::kPrefEmail).empty()) {
    // First start on this device: the logos grow in.
    for (auto* logo : {LogoTw.Get(), LogoEn.Get()}) {
      if (!logo) continue;
      engine::Transform* t = logo->transform();
      // The scale set in the scene is read before it is zeroed, because it is the target the tween
      // grows back to.
      engine::Vector3 scale = t->localScale;
      t->localScale = engine::Vector3(0);
      engine::Tweens::Scale(t, scale, kLogoDuration).SetDelay(kLogoDelay);
    }
  }
}

void Login::Start() {
  if (stopped_) return;
  m_state = State::Prelaunch;
  m_webAPI = &ShellServices::WebAPI();
  if (!m_webAPI->SetDomainURL(Global::State().DomainURL))
    engine::Log::Error("<Login.Start> the server address is refused (https, or http to a loopback host)");
  appleManager_ = platform::SignInService::Instance().AppleIsSupported();
  if (!appleManager_) SetActive(AppleSignInObj, false);
  auto& sandbox = moxa::Sandbox::Instance();
  // An account left from an earlier session is taken out, so that nothing finds it while the
  // player signs in anew.
  if (auto old = std::dynamic_pointer_cast<moxa::Account>(sandbox->Get(moxa::Sandbox::kAccount))) sandbox->Delete(old);
}

void Login::OnDestroy() {
  *alive_ = false;
  // Another Login may have put itself here in its Awake already; clearing without the test would
  // wipe that one out.
  if (Instance.Get() == this) Instance = nullptr;
}

void Login::Update() {
  if (stopped_) return;
  // Runs in every state, LoginWait included, because that is where an Apple sign-in waits for its
  // answer.
  if (appleManager_) platform::SignInService::Instance().AppleUpdate();
  switch (m_state) {
    // One state per frame: the first update leaves Prelaunch, the second leaves Launching, and
    // Decide runs in the third.
    case State::Prelaunch: m_state = State::Launching; return;
    case State::Launching: m_state = State::Prelogin; return;
    case State::Prelogin: return Decide();
    case State::LoginStart: return StartLogin();
    case State::Ready: return EnterReady();
    case State::Binding: {
      // The state changes before the request goes out. Otherwise the next frame would send it
      // again, and setting it afterwards could overwrite what an immediate answer had chosen.
      m_state = State::LoginWait;
      const std::string& email = Global::State().MyEmail;
      if (email.empty()) {
        engine::Log::Error("<Login.Binding> no provider account to bind the user id to");
        ShowLayer(true);
        return;
      }
      std::weak_ptr<bool> alive = alive_;
      m_webAPI->BindUID(m_webAPI->UID(), email, currentSignInProvider_, [this, alive](RC code) {
        if (!alive.expired()) OnBind(code);
      });
      return;
    }
    // Both values come from the preferences, where Decide has just saved them.
    case State::GetBindUID:
      m_state = State::LoginWait;
      GetBindUID(Preferences::GetString(Global::kPrefEmail),
                 ProviderNamed(Preferences::GetString(Global::kPrefLoginApp)));
      return;
    // LoginWait and Limbo end up here: the next move comes from a callback or a button, or not at
    // all once the lobby is loading.
    default: return;
  }
}

void Login::Decide() {
  // Set first, so that the branches that only show the buttons leave the machine waiting; the
  // other branches replace it.
  m_state = State::LoginWait;
  const std::string app = Preferences::GetString(Global::kPrefLoginApp);
  const std::string email = Preferences::GetString(Global::kPrefEmail);
  if (app == kGuest) {
    m_state = State::LoginStart;
    return;
  }
  // Half a stored choice is treated as none: without the account id there is nothing to ask the
  // server about.
  if (app.empty() || email.empty()) return ShowLayer(true);
  Provider provider = ProviderNamed(app);
  if (provider == Provider::None) {
    engine::Log::Warningf("<Login.Prelogin> the stored sign-in choice \"{}\" names no provider", app);
    // Forgotten, so that the next start goes directly to the buttons instead of meeting the same
    // name again.
    Global::ClearLoginInfo();
    return ShowLayer(true);
  }
  currentSignInProvider_ = provider;
  // Recorded on both paths, so an account found unbound reaches Binding with its id.
  Global::SaveLoginInfo(email, provider);
  // A configuration file on this device is taken to mean the user id is known and bound, so the
  // login follows at once. Without it, the id has to be fetched from the server by the provider
  // account.
  if (std::filesystem::exists(moxa::WebAPI::ConfigPath())) {
    isBind_ = true;
    m_state = State::LoginStart;
  } else {
    m_state = State::GetBindUID;
  }
}

void Login::GetBindUID(const std::string& accountId, Provider provider) {
  ShowLayer(false);
  currentSignInProvider_ = provider;
  std::weak_ptr<bool> alive = alive_;
  m_webAPI->GetBindUID(accountId, provider, [this, alive](RC code, std::optional<std::string> uid) {
    if (alive.expired()) return;
    // An OK answer with an empty id counts as not bound.
    if (code == RC::OK && uid && !uid->empty()) {
      isBind_ = true;
      // The login starts only after the fetched id has been accepted; if it is refused, isBind_ is
      // taken back and the player can choose again.
      m_webAPI->SetUID(*uid, std::nullopt, [this, alive](RC validated) {
        if (alive.expired()) return;
        if (validated == RC::OK) {
          m_state = State::LoginStart;
          return;
        }
        engine::Log::Errorf("<Login.GetBindUID> the bound user id was refused ({})",
                            moxa::webapi::ResultCodeName(validated));
        isBind_ = false;
        MsgboxPanel::Show(Text(kDataError));
        ShowLayer(true);
      });
      return;
    }
    // Not bound (or not known): a new user id is made by the login and bound after the load.
    std::error_code ec;
    // The error code keeps a failing removal from throwing, and a file that is not there is no
    // problem. The configuration is read again afterwards so that the login does not go on with
    // the id held from the old file.
    std::filesystem::remove(moxa::WebAPI::ConfigPath(), ec);
    m_webAPI->LoadConfiguration();
    isBind_ = false;
    m_state = State::LoginStart;
  });
}

void Login::StartLogin() {
  ShowLayer(false);
  m_state = State::LoginWait;
  std::weak_ptr<bool> alive = alive_;
  m_webAPI->Login([this, alive](RC code) {
    if (!alive.expired()) OnLogin(code);
  });
}

void Login::OnLogin(RC code) {
  if (code != RC::OK) {
    // The user id is a credential: the texts name the failure only.
    switch (code) {
      case RC::InvalidUID:
        tmpString_ = "Invalid UID! ";
        MsgboxPanel::Next("Login Error: " + tmpString_);
        break;
      case RC::InvalidSession:
        tmpString_ = "Invalid Session! ";
        MsgboxPanel::Show("Login Error: " + tmpString_);
        break;
      default:
        tmpString_ = "ResultCode: " + moxa::webapi::ResultCodeName(code);
        MsgboxPanel::Show("Login Error: " + tmpString_);
        break;
    }
    // The state is still LoginWait, so nothing is retried until the player presses a button.
    ShowLayer(true);
    return;
  }
  auto account = std::make_shared<moxa::Account>();
  auto& sandbox = moxa::Sandbox::Instance();
  // The sandbox keeps the account under one fixed key, so the old one is removed before the new
  // one goes in.
  if (auto old = sandbox->Get(moxa::Sandbox::kAccount)) sandbox->Delete(old);
  sandbox->Insert(std::string(moxa::Sandbox::kAccount), account);
  auto& link = CurrentLoad();
  link = std::make_unique<LoadLink>(*m_webAPI);
  // The raw pointer holds until the next login replaces the link in CurrentLoad. The callback
  // reads it only after the alive check.
  LoadLink* current = link.get();
  std::weak_ptr<bool> alive = alive_;
  account->Load(*current, [this, alive, current](bool ok) {
    if (!alive.expired()) OnAccountLoaded(ok, current->requestFailed);
  });
  loggedIn_ = true;
}

void Login::OnAccountLoaded(bool ok, bool requestFailed) {
  if (!ok) {
    engine::Log::Error("<Login.OnAccountLoaded> the account could not be loaded");
    // A partly loaded account must not stay where the rest of the program looks for the signed-in
    // one.
    if (auto old = moxa::Sandbox::Instance()->Get(moxa::Sandbox::kAccount)) moxa::Sandbox::Instance()->Delete(old);
    // A failed request is reported as a network problem; if the requests went through and the load
    // still failed, the data is at fault.
    MsgboxPanel::Show(Text(requestFailed ? kNetworkError : kDataError));
    ShowLayer(true);
    return;
  }
  if (auto account = std::dynamic_pointer_cast<moxa::Account>(moxa::Sandbox::Instance()->Get(moxa::Sandbox::kAccount)))
    account->SetPersisted(true);
  // Guests have no provider account to bind, and a bound account needs no second binding, so both
  // go to Ready. Only a provider account the server did not know goes through Binding.
  m_state = Preferences::GetString(Global::kPrefLoginApp) == kGuest || isBind_ ? State::Ready : State::Binding;
  if (!engine::Application::isEditor()) platform::RewardedAds::Instance().Initialize();
  StartAnalytics();
}

void Login::StartAnalytics() {
  // The player id, hashed: the service never sees the user id.
  std::string pid = m_webAPI->PID().value_or("");
  std::string app = Preferences::GetString(Global::kPrefLoginApp);
  // The callback captures copies of the texts and not this, so it can run after the scene has
  // gone.
  platform::Analytics::Instance().CheckAndFixDependencies([pid, app](bool available) {
    auto& analytics = platform::Analytics::Instance();
    if (!available) {
      engine::Log::Error("<Login.StartAnalytics> the analytics service's dependencies are missing; it stays off");
      return;
    }
    analytics.SetAnalyticsCollectionEnabled(true);
    analytics.SetUserProperty(platform::Analytics::kUserPropertySignUpMethod, app);
    analytics.SetUserId(moxa::manifest::Sha256Hex(pid));
    analytics.SetSessionTimeoutDuration(kAnalyticsSessionSeconds);
    engine::Log::Info("<Login.StartAnalytics> analytics started");
    // Logged last, after the user id and the sign-up method are set, so that the login event is
    // counted under them.
    analytics.LogEvent(platform::Analytics::kEventLogin);
  });
}

// The login itself has worked by now, but without the binding another device could not find this
// user id through the provider account, so a failure sends the player back to the buttons.
void Login::OnBind(RC code) {
  if (code == RC::OK) {
    m_state = State::Ready;
    return;
  }
  MsgboxPanel::Show("Bind UID Error: " + moxa::webapi::ResultCodeName(code));
  // The next start must not claim a binding the server lacks.
  Global::ClearLoginInfo();
  ShowLayer(true);
}

void Login::EnterReady() {
  // Leaving Ready first makes this run once, although Update goes on while the lobby scene loads.
  m_state = State::Limbo;
  auto& g = Global::State();
  // The flags live in the global state, so a second pass through the login does not run the script
  // start-up again. The first is set before the call and bars a repeat; the second is set after it
  // and tells that the scripts have finished starting.
  if (!g.gamestart_startup_lua_loaded) {
    g.gamestart_startup_lua_loaded = true;
    ScriptCalls::gamestart_init();
    g.gamestart_startup_lua_ready = true;
  }
  shell::LoadSceneSingle(kLobbyScene);
}

// The Apple, Google and Facebook paths meet here. The choice is saved before the server is asked,
// because the later Binding step takes the account id from what was saved.
void Login::ProviderSignedIn(const std::string& accountId, Provider provider) {
  if (accountId.empty()) {
    engine::Log::Error("<Login.SignIn> the provider gave no account id");
    ShowLayer(true);
    return;
  }
  Global::SaveLoginInfo(accountId, provider);
  GetBindUID(accountId, provider);
}

// ---- buttons ----

void Login::_BtnGuestLogin() {
  shell::ButtonClick();
  // The stored choice lets the next start log in without showing the buttons, and tells
  // OnAccountLoaded to leave out the binding.
  Preferences::SetString(Global::kPrefLoginApp, kGuest);
  m_state = State::LoginStart;
}

// Tries the quick login first and falls back to the full Apple sign-in when that fails, so the
// player sees an error only if the second attempt fails as well.
void Login::_BtnAppleSignIn() {
  shell::ButtonClick();
  ShowLayer(false);
  std::weak_ptr<bool> alive = alive_;
  platform::SignInService::Instance().AppleQuickLogin(
      [this, alive](const platform::AppleCredential& credential) {
        if (alive.expired()) return;
        // Another kind of credential counts as a failed quick login.
        if (!credential.isAppleIdCredential) return AppleFullSignIn();
        ProviderSignedIn(credential.user, Provider::Apple);
      },
      [this, alive](const platform::AppleError&) {
        if (!alive.expired()) AppleFullSignIn();
      });
}

void Login::AppleFullSignIn() {
  std::weak_ptr<bool> alive = alive_;
  platform::SignInService::Instance().AppleLoginWithAppleId(
      [this, alive](const platform::AppleCredential& credential) {
        if (!alive.expired()) ProviderSignedIn(credential.user, Provider::Apple);
      },
      [this, alive](const platform::AppleError& error) {
        if (alive.expired()) return;
        str_ = "Sign in with Apple failed: " + error.code + " === " + error.text;
        MsgboxPanel::Show(str_);
        ShowLayer(true);
        // Cancelling is the player's own choice and no data error, so it gets no second message.
        if (error.code != "Canceled") MsgboxPanel::Show(Text(kDataError));
      });
}

void Login::_BtnGoogleSignIn() {
  shell::ButtonClick();
  ShowLayer(false);
  auto& signIn = platform::SignInService::Instance();
  if (!googleConfigured_) {
    googleConfigured_ = true;
    platform::GoogleConfiguration configuration;
    configuration.requestEmail = true;
    configuration.requestIdToken = true;
    configuration.useGameSignIn = false;
    configuration.webClientId = Global::State().GoogleClientId;
    signIn.GoogleSetConfiguration(configuration);
  }
  // Has to be in place before the sign-in starts, because the answer is handed over through it.
  platform::MainThread::Install();
  signIn.GoogleSignIn([](const platform::GoogleSignInTask& task) {
    // Off the frame loop: only the outcome crosses over.
    bool cancelled = task.isCanceled, faulted = task.isFaulted;
    std::string userId = task.userId;
    platform::MainThread::Post([cancelled, faulted, userId] {
      // Runs on real time, so a paused or slowed game clock does not hold it up.
      engine::Invoke(
          nullptr, kGoogleHandOverSeconds,
          [cancelled, faulted, userId] {
            // Login is looked up when the delay ends instead of being captured, so the result goes
            // to the instance on screen then, or nowhere if there is none.
            if (auto* login = Instance.Get()) login->OnGoogleFinished(cancelled, faulted, userId);
          },
          /*realTime=*/true);
    });
  });
}

void Login::OnGoogleFinished(bool cancelled, bool faulted, const std::string& userId) {
  if (cancelled || faulted) return ShowLayer(true);
  ProviderSignedIn(userId, Provider::Google);
}

void Login::GoogleSignOutBtn() { platform::SignInService::Instance().GoogleSignOut(); }

// Needs two answers in a row: the login only grants access, and the account id comes from the
// graph query sent afterwards. Alive is checked again in each, since the scene can go in between.
void Login::_BtnFacebookSignIn() {
  shell::ButtonClick();
  ShowLayer(false);
  std::weak_ptr<bool> alive = alive_;
  platform::SignInService::Instance().FacebookLogInWithReadPermissions(
      {"public_profile", "email"}, [this, alive](const platform::FacebookLoginResult& result) {
        if (alive.expired()) return;
        if (!result.loggedIn) return ShowLayer(true);
        platform::SignInService::Instance().FacebookGraph(
            kFacebookQuery, [this, alive](const platform::FacebookGraphResult& graph) {
              if (alive.expired()) return;
              if (!graph.error.empty()) {
                str_ = graph.error;
                ShowLayer(true);
                MsgboxPanel::Show(Text(kDataError));
                return;
              }
              // With exceptions turned off, malformed text gives a discarded value, which is no
              // object either, so the one test below catches both cases.
              auto answer = nlohmann::json::parse(graph.rawResult, nullptr, false);
              if (!answer.is_object()) {
                engine::Log::Error("<Login.Facebook> the graph answer is not a JSON object");
                return ShowLayer(true);
              }
              auto id = answer.find("id");
              // A missing or non-text id is passed on as empty; ProviderSignedIn logs it and shows
              // the buttons again.
              ProviderSignedIn(id != answer.end() && id->is_string() ? id->get<std::string>() : "", Provider::Facebook);
            });
      });
}

void Login::_BtnAgree() {
  shell::ButtonClick();
  Preferences::SetInt(kPrefAgree, 1);
  SetActive(AgreeLayer, false);
}

void Login::ShowWebPage(const char* path) {
  shell::ButtonClick();
  std::string lang = Global::State().Lang;
  // The cast to unsigned char matters, as tolower is undefined for negative values. With the
  // language "TW" the page address ends in "tw".
  std::transform(lang.begin(), lang.end(), lang.begin(), [](unsigned char c) { return std::tolower(c); });
  engine::GameObject* page = Global::LoadPrefab(WebViewPrefab.Get(), canvas.Get());
  auto* view = page ? page->GetComponent<WebViewShow>() : nullptr;
  if (!view) {
    engine::Log::Error("<Login.ShowWebPage> the web page template has no WebViewShow");
    return;
  }
  view->URL = Site() + path + lang;
}

void Login::_BtnShowTermsofService() { ShowWebPage(kTermsPath); }
void Login::_BtnShowPrivacyPolicy() { ShowWebPage(kPrivacyPath); }
