// The sign-in stand-in: each provider's face, the outcomes tests set, and the tokens it signs.
#include "engine/platform/main_thread.h"
#include "engine/platform/sign_in.h"
#include "engine/routine.h"
#include "tests/support/await.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <thread>

namespace {

using namespace engine::platform;

// Builds services with a known key pair, a clock under the test's control and one account per
// provider, so that expected tokens, names and expiry times can be written down exactly.
class SignInServiceTest : public moxa::test::RuntimeTest {
 protected:
  SignInSettings Settings() {
    SignInSettings s;
    s.privateKey = keys.privateKey;
    // The clock reads the fixture's field at the time of the call, so a test moves time forward by
    // changing now, even after the service was made.
    s.clock = [this] { return now; };
    s.apple = {"a-1", "Ann Apple", "ann@example.test"};
    s.google = {"g-1", "Gus Google", "gus@example.test"};
    s.facebook = {"f-1", "Fay Facebook", ""};
    return s;
  }
  bool Drive(const std::function<bool()>& done) { return moxa::test::DriveUntil(done); }

  IdentityKeyPair keys = GenerateIdentityKeyPair();
  std::int64_t now = 1750000000;
};

TEST_F(SignInServiceTest, TokensProveOnlyTheDevicesOwnAccountsAndExpire) {
  LocalSignInService service(Settings());
  EXPECT_EQ(service.PublicKey(), keys.publicKey);
  // Uses the same clock as the service; with real time the fixed now would make the tokens look
  // out of date.
  auto verifier = IdentityTokenVerifier::FromPublicKey(keys.publicKey, [this] { return now; });
  // The account must match the provider's own id exactly: Apple's id under Google, an empty id,
  // and "f-1 " with a trailing space all get no token.
  struct Case {
    SignInProvider provider;
    std::string account;
    bool issued;
  } cases[] = {
      {SignInProvider::Apple, "a-1", true},    {SignInProvider::Google, "g-1", true},
      {SignInProvider::Facebook, "f-1", true}, {SignInProvider::Google, "a-1", false},
      {SignInProvider::Google, "", false},     {SignInProvider::Facebook, "f-1 ", false},
  };
  for (const auto& c : cases) {
    auto token = service.IdentityToken(c.provider, c.account);
    ASSERT_EQ(token.has_value(), c.issued) << ProviderName(c.provider) << " " << c.account;
    // A refused account has no token to look into, so the claims are checked for issued ones
    // alone.
    if (!token) continue;
    auto check = verifier->Verify(*token);
    ASSERT_TRUE(check.valid());
    EXPECT_EQ(check.claims.provider, ProviderName(c.provider));
    EXPECT_EQ(check.claims.accountId, c.account);
    EXPECT_EQ(check.claims.expiresAt, now + SignInSettings::kDefaultTokenLifetimeSeconds);
  }
  auto token = service.IdentityToken(SignInProvider::Google, "g-1");
  now += SignInSettings::kDefaultTokenLifetimeSeconds;
  // The time is now equal to expiresAt, not past it: a token is already expired at that very
  // second.
  EXPECT_EQ(verifier->Verify(*token).status, IdentityTokenStatus::Expired);

  // Without a key in the settings each service makes its own; a bad key or lifetime is refused.
  LocalSignInService a, b;
  // Two services made without settings must not share a key, or a token of one would verify
  // against the other.
  EXPECT_NE(a.PublicKey(), b.PublicKey());
  EXPECT_EQ(a.AccountOf(SignInProvider::Google).id.rfind("google-", 0), 0u);
  auto bad = Settings();
  bad.privateKey = "not-a-key";
  EXPECT_THROW(LocalSignInService{bad}, std::invalid_argument);
  bad = Settings();
  bad.tokenLifetimeSeconds = 0;
  EXPECT_THROW(LocalSignInService{bad}, std::invalid_argument);
}

TEST_F(SignInServiceTest, AppleAnswersInItsUpdateAndQuickLoginNeedsAnEarlierAuthorisation) {
  LocalSignInService service(Settings());
  std::vector<std::string> heard;
  // Both callbacks write to the same list, so it shows the order of the answers as well as a
  // callback that came twice.
  auto ok = [&](const AppleCredential& c) { heard.push_back("ok " + c.user + "|" + c.fullName + "|" + c.email); };
  auto fail = [&](const AppleError& e) { heard.push_back("error " + e.code); };

  service.AppleQuickLogin(ok, fail);
  EXPECT_TRUE(heard.empty()) << "nothing is delivered outside AppleUpdate";
  service.AppleUpdate();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].rfind("error ", 0), 0u);
  // The refusal for lack of an earlier authorisation has a code other than "Canceled", so a caller
  // can tell it from a user who closed the dialog.
  EXPECT_NE(heard[0], "error Canceled");

  struct Case {
    SignInOutcome outcome;
    std::string heard;
  } cases[] = {
      {SignInOutcome::Cancelled, "error Canceled"},
      {SignInOutcome::Failed, "error Failed"},
      {SignInOutcome::Success, "ok a-1|Ann Apple|ann@example.test"},
  };
  // The order of the cases matters: Success comes last and leaves the service authorised for the
  // quick login below.
  for (const auto& c : cases) {
    heard.clear();
    service.SetOutcome(SignInProvider::Apple, c.outcome);
    service.AppleLoginWithAppleId(ok, fail);
    service.AppleUpdate();
    EXPECT_EQ(heard, std::vector<std::string>{c.heard});
  }
  // Authorised now: the quick login succeeds without asking for the name again.
  heard.clear();
  service.AppleQuickLogin(ok, fail);
  service.AppleUpdate();
  // The user id is given again, but name and email are empty, so a caller has to keep them from
  // the first login.
  EXPECT_EQ(heard, std::vector<std::string>{"ok a-1||"});

  auto unsupported = Settings();
  unsupported.appleSupported = false;
  // Authorised but unsupported: the missing support has to win, and both kinds of login still
  // answer with an error instead of staying silent.
  unsupported.appleAuthorized = true;
  LocalSignInService none(unsupported);
  EXPECT_FALSE(none.AppleIsSupported());
  heard.clear();
  none.AppleQuickLogin(ok, fail);
  none.AppleLoginWithAppleId(ok, fail);
  none.AppleUpdate();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].rfind("error", 0), 0u);
  EXPECT_EQ(heard[1].rfind("error", 0), 0u);
}

TEST_F(SignInServiceTest, GoogleContinuesOffTheMainThreadAndTheStepRunsOnItAfterTheDelay) {
  LocalSignInService service(Settings());
  service.GoogleSetConfiguration({"client-1", true, true, false});
  ASSERT_TRUE(service.GoogleConfigurationSet());
  EXPECT_EQ(service.GoogleConfigurationSet()->webClientId, "client-1");

  struct Case {
    SignInOutcome outcome;
    std::string result;
  } cases[] = {
      {SignInOutcome::Success, "g-1"},
      {SignInOutcome::Cancelled, "cancelled"},
      {SignInOutcome::Failed, "faulted"},
  };
  const auto mainThread = std::this_thread::get_id();
  // With game time standing still, a step that waited in scaled time would not come due, so the
  // result can arrive solely through the real-time wait.
  rt().clock().SetTimeScale(0);  // the step waits in real time
  for (const auto& c : cases) {
    service.SetOutcome(SignInProvider::Google, c.outcome);
    // Atomic because the sign-in callback writes it on another thread; the plain variables below
    // are written by the posted step on the main thread.
    std::atomic<bool> offMain{false};
    std::string result;
    bool onMain = false;
    double posted = -1, stepped = -1;
    // What the sign-in scene does: look at the outcome, then a 0.1 s step on the frame loop.
    service.GoogleSignIn([&](const GoogleSignInTask& task) {
      offMain = std::this_thread::get_id() != mainThread;
      // The outcome is turned into a string of its own and captured by value, since the posted
      // step runs after this callback has returned and must not touch the task reference.
      std::string r = task.isCanceled ? "cancelled" : task.isFaulted ? "faulted" : task.userId;
      MainThread::Post([&, r] {
        posted = rt().clock().unscaledTime();
        engine::Invoke(
            nullptr, 0.1f,
            [&, r] {
              stepped = rt().clock().unscaledTime();
              onMain = std::this_thread::get_id() == mainThread;
              result = r;
            },
            /*realTime=*/true);
      });
    });
    // Runs until the delayed step has set the result; all three expected results are non-empty
    // text, so an empty string can mean "not yet".
    ASSERT_TRUE(Drive([&] { return !result.empty(); }));
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(result, c.result);
    // The small tolerance absorbs rounding in the two frame times that are subtracted.
    EXPECT_GE(stepped - posted, 0.1 - 1e-6);
    EXPECT_EQ(service.GoogleSignedIn(), c.outcome == SignInOutcome::Success);
    // Signs out so that the signed-in state of the Success case does not carry over into the check
    // of the next one.
    service.GoogleSignOut();
  }
}

TEST_F(SignInServiceTest, FacebookAnswersOnLaterFrames) {
  LocalSignInService service(Settings());
  std::vector<std::string> heard;
  auto login = [&] {
    service.FacebookLogInWithReadPermissions({"public_profile", "email"}, [&](const FacebookLoginResult& r) {
      heard.push_back(r.loggedIn ? "logged in" : r.cancelled ? "cancelled" : "error " + r.error);
    });
  };
  auto graph = [&] {
    service.FacebookGraph("/me?fields=id,name,email", [&](const FacebookGraphResult& r) {
      heard.push_back(r.error.empty() ? "graph " + r.rawResult : "graph error");
    });
  };

  // Its answer is the single error expected below: logging in before FacebookInit fails, though
  // still through the callback and on a later frame.
  login();  // before the service is started
  bool started = false;
  service.FacebookInit([&] { started = true; });
  EXPECT_TRUE(heard.empty() && !started) << "nothing is delivered inside the call";
  rt().RunFrames(2);
  EXPECT_TRUE(started);
  EXPECT_TRUE(service.FacebookIsInitialized());
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].rfind("error", 0), 0u);

  // Failed means that the login itself succeeds and the profile request after it fails, so a
  // caller has to handle an error at that later point. On Success the email is missing from the
  // answer, although it was asked for, because the account's email is empty.
  struct Case {
    SignInOutcome outcome;
    std::vector<std::string> heard;
  } cases[] = {
      {SignInOutcome::Cancelled, {"cancelled"}},
      {SignInOutcome::Failed, {"logged in", "graph error"}},
      {SignInOutcome::Success, {"logged in", R"(graph {"id":"f-1","name":"Fay Facebook"})"}},
  };
  for (const auto& c : cases) {
    heard.clear();
    service.SetOutcome(SignInProvider::Facebook, c.outcome);
    login();
    rt().RunFrames(2);
    // The profile is requested after a successful login alone, so Cancelled ends with one line
    // heard.
    if (!heard.empty() && heard[0] == "logged in") graph();
    rt().RunFrames(2);
    EXPECT_EQ(heard, c.heard);
  }
}

}  // namespace
