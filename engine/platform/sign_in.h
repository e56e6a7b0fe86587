#pragma once
// Sign-in with the outside providers (Apple, Google, Facebook) in the shapes the sign-in scene
// uses them, and the identity token that proves a provider account to the game server.
//
// How each provider answers:
//   Apple     callbacks run inside AppleUpdate, which the sign-in scene calls every frame.
//   Google    the continuation runs on a thread of the service, never on the main thread;
//             hand the outcome to the frame loop with MainThread::Post.
//   Facebook  callbacks run on the main thread at the start of a later frame.
//
// LocalSignInService stands in for all three on this platform: each provider "holds" one
// account of this device (a setting), an interactive sign-in gives the outcome set for it
// (success at first), and tokens are signed with an Ed25519 key from the settings (or one made
// for this process), whose public key the game server is given.
//
//   auto signIn = std::make_shared<engine::platform::LocalSignInService>();
//   serverSettings.identityPublicKey = signIn->PublicKey();
//   engine::platform::SignInService::SetInstance(signIn);
//   signIn->SetOutcome(engine::platform::SignInProvider::Google, engine::platform::SignInOutcome::Cancelled);
#include "engine/platform/identity_token.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <array>

namespace engine::platform {

enum class SignInProvider { Apple, Google, Facebook };
// The provider's name in identity tokens ("apple", "google", "facebook").
const char* ProviderName(SignInProvider provider);

enum class SignInOutcome { Success, Cancelled, Failed };

// ---- Apple ----
struct AppleCredential {
  std::string user;  // the credential's user identifier: the account id
  std::string fullName;
  std::string email;
  bool isAppleIdCredential = true;
};
struct AppleError {
  std::string code;  // "Canceled" when the player closed the dialog, else "Failed" or "Unknown"
  std::string text;
};
using AppleSuccess = std::function<void(const AppleCredential&)>;
using AppleFailure = std::function<void(const AppleError&)>;

// ---- Google ----
struct GoogleConfiguration {
  std::string webClientId;
  bool requestEmail = false;
  bool requestIdToken = false;
  bool useGameSignIn = false;
};
// The finished sign-in task as its continuation sees it.
struct GoogleSignInTask {
  bool isCanceled = false;
  bool isFaulted = false;
  std::string error;  // when faulted
  // When neither cancelled nor faulted:
  std::string userId;
  std::string email;
  std::string displayName;
};
using GoogleContinuation = std::function<void(const GoogleSignInTask&)>;

// ---- Facebook ----
struct FacebookLoginResult {
  bool cancelled = false;
  std::string error;  // empty when there is none
  bool loggedIn = false;
};
struct FacebookGraphResult {
  std::string error;      // empty when the request succeeded
  std::string rawResult;  // the answer's JSON text
};

class SignInService {
 public:
  virtual ~SignInService() = default;

  // The process-wide service: the one set with SetInstance, else a LocalSignInService with
  // default settings made on first use (main thread).
  static SignInService& Instance();
  // nullptr goes back to the default.
  static void SetInstance(std::shared_ptr<SignInService> service);

  // ---- Apple ----
  virtual bool AppleIsSupported() const = 0;
  // No dialog; succeeds only when the player authorised the game before.
  virtual void AppleQuickLogin(AppleSuccess onSuccess, AppleFailure onFailure) = 0;
  // The full sign-in, asking for the full name and the e-mail address.
  virtual void AppleLoginWithAppleId(AppleSuccess onSuccess, AppleFailure onFailure) = 0;
  // Runs the Apple callbacks that are due.
  virtual void AppleUpdate() = 0;

  // ---- Google ----
  virtual void GoogleSetConfiguration(GoogleConfiguration configuration) = 0;
  virtual void GoogleSignIn(GoogleContinuation continuation) = 0;
  virtual void GoogleSignOut() = 0;

  // ---- Facebook ----
  virtual bool FacebookIsInitialized() const = 0;
  virtual void FacebookInit(std::function<void()> onInitComplete) = 0;
  virtual void FacebookActivateApp() = 0;
  virtual void FacebookLogInWithReadPermissions(std::vector<std::string> permissions,
                                                std::function<void(const FacebookLoginResult&)> callback) = 0;
  // A GET of the graph API ("/me?fields=id,name,email").
  virtual void FacebookGraph(std::string query, std::function<void(const FacebookGraphResult&)> callback) = 0;

  // ---- proof for the game server ----
  // A fresh token naming the provider and account when this device holds that account with the
  // provider (as a provider's silent sign-in would give), otherwise nullopt.
  virtual std::optional<std::string> IdentityToken(SignInProvider provider, std::string_view accountId) = 0;
};

struct SignInSettings {
  static constexpr std::int64_t kDefaultTokenLifetimeSeconds = 300;

  // The device's account with one provider; an empty id becomes "<provider>-<device id>".
  struct Account {
    std::string id;
    std::string name;
    std::string email;
  };

  // Base64url text of the Ed25519 seed that signs the tokens: keep it secret. Empty: a new key
  // pair for this process.
  std::string privateKey;
  // Tokens expire this many seconds after they are made; at least 1.
  std::int64_t tokenLifetimeSeconds = kDefaultTokenLifetimeSeconds;
  // Unix seconds now; empty: the system clock.
  std::function<std::int64_t()> clock;
  Account apple, google, facebook;
  bool appleSupported = true;
  // The player authorised the game with Apple before (a quick login succeeds).
  bool appleAuthorized = false;
  // A quick login's credential is an Apple ID credential (else another kind, a stored password).
  bool appleQuickLoginGivesAppleId = true;
  // The text a successful graph request answers with; empty: the account as JSON.
  std::optional<std::string> facebookGraphAnswer;
};

class LocalSignInService final : public SignInService {
 public:
  // Main thread. Throws std::invalid_argument for a private key that is not one, or a token
  // lifetime below one second.
  explicit LocalSignInService(SignInSettings settings = {});
  // Waits for the Google continuations still running.
  ~LocalSignInService() override;
  LocalSignInService(const LocalSignInService&) = delete;
  LocalSignInService& operator=(const LocalSignInService&) = delete;

  // The matching public key (base64url), for the game server's settings.
  std::string PublicKey() const { return signer_.PublicKey(); }
  // What the next interactive sign-ins with the provider give. For Facebook, Cancelled leaves
  // the login unfinished and Failed lets the login through but fails the graph request.
  void SetOutcome(SignInProvider provider, SignInOutcome outcome);
  SignInOutcome Outcome(SignInProvider provider) const { return outcomes_[Index(provider)]; }
  const SignInSettings::Account& AccountOf(SignInProvider provider) const;
  // The configuration given to the Google face, when one was.
  const std::optional<GoogleConfiguration>& GoogleConfigurationSet() const { return googleConfiguration_; }
  bool GoogleSignedIn() const { return googleSignedIn_; }

  bool AppleIsSupported() const override { return settings_.appleSupported; }
  void AppleQuickLogin(AppleSuccess onSuccess, AppleFailure onFailure) override;
  void AppleLoginWithAppleId(AppleSuccess onSuccess, AppleFailure onFailure) override;
  void AppleUpdate() override;

  void GoogleSetConfiguration(GoogleConfiguration configuration) override;
  void GoogleSignIn(GoogleContinuation continuation) override;
  void GoogleSignOut() override { googleSignedIn_ = false; }

  bool FacebookIsInitialized() const override { return facebookInitialized_; }
  void FacebookInit(std::function<void()> onInitComplete) override;
  void FacebookActivateApp() override {}
  void FacebookLogInWithReadPermissions(std::vector<std::string> permissions,
                                        std::function<void(const FacebookLoginResult&)> callback) override;
  void FacebookGraph(std::string query, std::function<void(const FacebookGraphResult&)> callback) override;

  std::optional<std::string> IdentityToken(SignInProvider provider, std::string_view accountId) override;

 private:
  static IdentityTokenSigner MakeSigner(const std::string& privateKey);
  static std::size_t Index(SignInProvider provider) { return static_cast<std::size_t>(provider); }
  std::int64_t Now() const;

  SignInSettings settings_;
  IdentityTokenSigner signer_;
  std::array<SignInOutcome, 3> outcomes_{SignInOutcome::Success, SignInOutcome::Success, SignInOutcome::Success};
  bool appleAuthorized_ = false;
  std::vector<std::function<void()>> appleDue_;
  std::optional<GoogleConfiguration> googleConfiguration_;
  bool googleSignedIn_ = false;
  bool facebookInitialized_ = false;
  bool facebookLoggedIn_ = false;
  // The Google continuations run here; joined on destruction.
  std::vector<std::thread> googleThreads_;
  // Facebook callbacks run only while the service lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine::platform
