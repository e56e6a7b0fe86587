#pragma once
// The sign-in scene's controller (scene "Login"): decides how the player signs in (a returning
// guest, a returning provider player, or the buttons), signs in as a guest or through a
// provider, finds the user id bound to a provider account, logs in, loads the account into
// the sandbox, binds a new user id to the provider account, starts adverts and analytics,
// runs the script global gamestart_init once per process and loads scene "Lobby".
//
// The choice survives restarts in the preferences "MyLoginApp" and "MyEmail" and in
// "config.json" (the user id). Every failure ends with a message and the sign-in buttons,
// so a box never closes onto a dead screen; no log line carries a user id or a session.
#include "engine/component.h"
#include "shell/scene_state.h"
#include "engine/game_object.h"
#include "net/web_api.h"

#include <memory>
#include <string>

namespace engine::platform {
struct GoogleSignInTask;
}

class Login : public engine::Component {
  ENGINE_COMPONENT(Login)
 public:
  using State = shell::SceneState;
  using Provider = moxa::WebAPI::SignInProvider;

  static constexpr const char* kLobbyScene = "Lobby";
  static constexpr const char* kLaunchScene = "Launch";
  static constexpr const char* kGuest = "Guest";
  static constexpr const char* kPrefAgree = "Agree";
  static constexpr const char* kTermsPath = "/terms-of-service?lang=";
  static constexpr const char* kPrivacyPath = "/privacy-policy?lang=";
  static constexpr const char* kFacebookQuery = "/me?fields=id,name,email";
  static constexpr const char* kTextTable = "loca_system";
  static constexpr const char* kDataError = "data_error";
  static constexpr const char* kNetworkError = "network_error";
  static constexpr float kGoogleHandOverSeconds = 0.1f;
  static constexpr int kAnalyticsSessionSeconds = 30 * 60;

  static inline engine::Ref<Login> Instance;
  // The publisher's web site (the terms and privacy pages); empty: the game server's address.
  static inline std::string SiteURL;
  static std::string Site();

  Login() = default;
  // A copy has the scene fields only.
  Login(const Login& o);
  ~Login() override;

  // ---- set in the scene ----
  engine::Ref<engine::GameObject> LogoTw, LogoEn, LoginLayer, AppleSignInObj, AgreeLayer, WebViewPrefab, canvas;

  // ---- buttons ----
  void _BtnGuestLogin();
  void _BtnAppleSignIn();
  void _BtnGoogleSignIn();
  void _BtnFacebookSignIn();
  void GoogleSignOutBtn();
  void _BtnAgree();
  void _BtnShowTermsofService();
  void _BtnShowPrivacyPolicy();

  // Asks the server for the user id bound to the provider account, then logs in.
  void GetBindUID(const std::string& accountId, Provider provider);

  State state() const { return m_state; }
  bool isBind() const { return isBind_; }
  bool loggedIn() const { return loggedIn_; }
  // The last login error text and the last provider diagnostic.
  const std::string& tmpString() const { return tmpString_; }
  const std::string& str() const { return str_; }
  Provider CurrentSignInProvider() const { return currentSignInProvider_; }

  // The provider of a "MyLoginApp" value; None for any other text.
  static Provider ProviderNamed(const std::string& name);

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void Decide();
  void StartLogin();
  void OnLogin(moxa::WebAPI::ResultCode code);
  void OnAccountLoaded(bool ok, bool requestFailed);
  void OnBind(moxa::WebAPI::ResultCode code);
  void EnterReady();
  void StartAnalytics();
  // A provider's sign-in gave this account id.
  void ProviderSignedIn(const std::string& accountId, Provider provider);
  void AppleFullSignIn();
  void OnGoogleFinished(bool cancelled, bool faulted, const std::string& userId);
  void ShowLayer(bool shown);
  void ShowWebPage(const char* path);
  static std::string Text(const char* key);

  moxa::WebAPI* m_webAPI = nullptr;
  State m_state = State::Startup;
  bool stopped_ = false;
  bool isBind_ = false;
  bool loggedIn_ = false;
  bool appleManager_ = false;
  bool googleConfigured_ = false;
  Provider currentSignInProvider_ = Provider::None;
  std::string tmpString_;
  std::string str_;
  // Answers that come after the scene went find it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
