/*
 * Plays the part of three sign-in providers with accounts and outcomes taken from settings, and
 * signs identity tokens for those accounts. The result of a request is settled when it is made, on
 * the calling thread; only its delivery differs. Apple answers wait in a list until AppleUpdate,
 * Google answers go out on a new thread, and Facebook answers pass through the MainThread queue.
 * FacebookInit has to come before a login, and a login before a graph request, or the answer is an
 * error.
 */
#include "engine/platform/sign_in.h"

#include "engine/application.h"
#include "engine/log.h"
#include "engine/platform/main_thread.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>

namespace engine::platform {
namespace {

std::shared_ptr<SignInService>& Registered() {
  static auto* service = new std::shared_ptr<SignInService>();  // lives for the whole process
  return *service;
}

std::int64_t SystemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Leaves a configured id alone; otherwise a Google account on device "abc" becomes "google-abc",
// or "google-local" when the device has no id. No account is left with the empty id that
// IdentityToken refuses.
void FillAccount(SignInSettings::Account& account, SignInProvider provider) {
  if (!account.id.empty()) return;
  std::string device = Application::deviceUniqueIdentifier();
  account.id = std::string(ProviderName(provider)) + "-" + (device.empty() ? "local" : device);
}

// Runs `fn` at the start of a later frame, unless the service is gone by then.
void Later(const std::shared_ptr<bool>& alive, std::function<void()> fn) {
  // Only a weak pointer is captured, so queued work doesn't keep the flag alive: once the service
  // has released it, lock gives null and the callback is dropped.
  MainThread::Post([weak = std::weak_ptr<bool>(alive), fn = std::move(fn)] {
    if (weak.lock()) fn();
  });
}

}  // namespace

const char* ProviderName(SignInProvider provider) {
  switch (provider) {
    case SignInProvider::Apple: return kProviderApple;
    case SignInProvider::Google: return kProviderGoogle;
    case SignInProvider::Facebook: return kProviderFacebook;
  }
  return "";
}

SignInService& SignInService::Instance() {
  auto& service = Registered();
  if (!service) service = std::make_shared<LocalSignInService>();
  return *service;
}

void SignInService::SetInstance(std::shared_ptr<SignInService> service) { Registered() = std::move(service); }

// ---- LocalSignInService ----

IdentityTokenSigner LocalSignInService::MakeSigner(const std::string& privateKey) {
  // A generated key belongs to this one service, so a verifier must be given the public key of
  // this very instance.
  std::string key = privateKey.empty() ? GenerateIdentityKeyPair().privateKey : privateKey;
  auto signer = IdentityTokenSigner::FromPrivateKey(key);
  if (!signer) throw std::invalid_argument("the sign-in private key is not a base64url Ed25519 seed");
  return *signer;
}

// settings_ is declared before signer_ in the class, and members are built in that order, so
// MakeSigner reads the key after the settings have been moved in and before the body clears it.
LocalSignInService::LocalSignInService(SignInSettings settings)
    : settings_(std::move(settings)), signer_(MakeSigner(settings_.privateKey)) {
  settings_.privateKey.clear();  // the signer holds it; no second copy
  if (settings_.tokenLifetimeSeconds < 1) throw std::invalid_argument("the token lifetime must be at least 1 second");
  FillAccount(settings_.apple, SignInProvider::Apple);
  FillAccount(settings_.google, SignInProvider::Google);
  FillAccount(settings_.facebook, SignInProvider::Facebook);
  appleAuthorized_ = settings_.appleAuthorized;
  MainThread::Install();
}

LocalSignInService::~LocalSignInService() {
  *alive_ = false;
  // A thread whose function has finished is still joinable, and destroying a joinable std::thread
  // ends the process, so each one is joined here. A slow continuation holds up the destruction.
  for (auto& t : googleThreads_)
    if (t.joinable()) t.join();
}

std::int64_t LocalSignInService::Now() const { return settings_.clock ? settings_.clock() : SystemNow(); }

void LocalSignInService::SetOutcome(SignInProvider provider, SignInOutcome outcome) {
  outcomes_[Index(provider)] = outcome;
}

const SignInSettings::Account& LocalSignInService::AccountOf(SignInProvider provider) const {
  switch (provider) {
    case SignInProvider::Apple: return settings_.apple;
    case SignInProvider::Google: return settings_.google;
    case SignInProvider::Facebook: break;
  }
  return settings_.facebook;
}

std::optional<std::string> LocalSignInService::IdentityToken(SignInProvider provider, std::string_view accountId) {
  const auto& account = AccountOf(provider);
  if (accountId.empty() || accountId != account.id) return std::nullopt;
  // With the clock at 1000 and the default lifetime of 300 the token carries exp 1300.
  return signer_.Sign({ProviderName(provider), account.id, Now() + settings_.tokenLifetimeSeconds});
}

// ---- Apple ----

void LocalSignInService::AppleQuickLogin(AppleSuccess onSuccess, AppleFailure onFailure) {
  // A quick login ignores the outcome set for Apple; it depends only on support and on an earlier
  // authorisation, either from the settings or from a successful full login.
  if (!settings_.appleSupported || !appleAuthorized_) {
    appleDue_.push_back([onFailure = std::move(onFailure)] {
      if (onFailure) onFailure({"Unknown", "no credential of this game is stored"});
    });
    return;
  }
  // A quick login gives no name or e-mail.
  AppleCredential credential{settings_.apple.id, "", "", settings_.appleQuickLoginGivesAppleId};
  appleDue_.push_back([onSuccess = std::move(onSuccess), credential] {
    if (onSuccess) onSuccess(credential);
  });
}

void LocalSignInService::AppleLoginWithAppleId(AppleSuccess onSuccess, AppleFailure onFailure) {
  if (!settings_.appleSupported) {
    appleDue_.push_back([onFailure = std::move(onFailure)] {
      if (onFailure) onFailure({"NotHandled", "Sign in with Apple is not supported here"});
    });
    return;
  }
  switch (Outcome(SignInProvider::Apple)) {
    case SignInOutcome::Success: {
      appleAuthorized_ = true;
      AppleCredential credential{settings_.apple.id, settings_.apple.name, settings_.apple.email, true};
      appleDue_.push_back([onSuccess = std::move(onSuccess), credential] {
        if (onSuccess) onSuccess(credential);
      });
      return;
    }
    case SignInOutcome::Cancelled:
      appleDue_.push_back([onFailure = std::move(onFailure)] {
        if (onFailure) onFailure({"Canceled", "The user canceled the authorization attempt."});
      });
      return;
    case SignInOutcome::Failed:
      appleDue_.push_back([onFailure = std::move(onFailure)] {
        if (onFailure) onFailure({"Failed", "The authorization attempt failed."});
      });
      return;
  }
}

void LocalSignInService::AppleUpdate() {
  if (appleDue_.empty()) return;
  // The list is emptied before any callback runs, so a callback may start another Apple sign-in
  // without disturbing this loop; its answer comes with the next AppleUpdate.
  auto due = std::move(appleDue_);
  appleDue_.clear();
  for (auto& fn : due) fn();
}

// ---- Google ----

void LocalSignInService::GoogleSetConfiguration(GoogleConfiguration configuration) {
  googleConfiguration_ = std::move(configuration);
}

void LocalSignInService::GoogleSignIn(GoogleContinuation continuation) {
  // Decided here, on the main thread; the continuation thread gets only the finished task.
  GoogleSignInTask task;
  switch (Outcome(SignInProvider::Google)) {
    case SignInOutcome::Success:
      task.userId = settings_.google.id;
      task.email = settings_.google.email;
      task.displayName = settings_.google.name;
      googleSignedIn_ = true;
      break;
    case SignInOutcome::Cancelled: task.isCanceled = true; break;
    case SignInOutcome::Failed:
      task.isFaulted = true;
      task.error = "sign-in failed";
      break;
  }
  // The thread owns its continuation and task and touches no member of the service. Its handle
  // stays in the list until the destructor joins it.
  googleThreads_.emplace_back([continuation = std::move(continuation), task = std::move(task)] {
    if (!continuation) return;
    // An exception leaving a thread's function would end the process, so it is caught and logged
    // here.
    try {
      continuation(task);
    } catch (const std::exception& e) {
      Log::Errorf("<SignIn.Google> continuation failed: {}", e.what());
    } catch (...) {
      Log::Error("<SignIn.Google> continuation failed");
    }
  });
}

// ---- Facebook ----

void LocalSignInService::FacebookInit(std::function<void()> onInitComplete) {
  facebookInitialized_ = true;
  Later(alive_, [onInitComplete = std::move(onInitComplete)] {
    if (onInitComplete) onInitComplete();
  });
}

void LocalSignInService::FacebookLogInWithReadPermissions(std::vector<std::string>,
                                                          std::function<void(const FacebookLoginResult&)> callback) {
  FacebookLoginResult result;
  if (!facebookInitialized_) {
    result.error = "the service is not initialised";
  } else if (Outcome(SignInProvider::Facebook) == SignInOutcome::Cancelled) {
    result.cancelled = true;
  } else {
    result.loggedIn = true;
    facebookLoggedIn_ = true;
  }
  Later(alive_, [callback = std::move(callback), result] {
    if (callback) callback(result);
  });
}

void LocalSignInService::FacebookGraph(std::string query, std::function<void(const FacebookGraphResult&)> callback) {
  FacebookGraphResult result;
  // The first check that fails decides the error, so a player who isn't logged in gets "not logged
  // in" whatever the query is.
  if (!facebookLoggedIn_) {
    result.error = "not logged in";
  } else if (Outcome(SignInProvider::Facebook) == SignInOutcome::Failed) {
    result.error = "the graph request failed";
  } else if (query.rfind("/me", 0) != 0) {
    result.error = "unsupported graph query";
  } else {
    const auto& a = settings_.facebook;
    // The id is always present, while an empty name or e-mail is left out of the object. A
    // configured answer replaces all of this and goes out as it stands, even if it isn't JSON.
    nlohmann::json me = {{"id", a.id}};
    if (!a.name.empty()) me["name"] = a.name;
    if (!a.email.empty()) me["email"] = a.email;
    result.rawResult = settings_.facebookGraphAnswer
                           ? *settings_.facebookGraphAnswer
                           : me.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  Later(alive_, [callback = std::move(callback), result] {
    if (callback) callback(result);
  });
}

}  // namespace engine::platform
