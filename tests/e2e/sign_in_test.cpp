// User ids, logins, sessions and provider bindings: the client's calls against the real server.
#include "tests/e2e/client_fixture.h"

#include "engine/files.h"
#include "tests/support/json_text.h"

#include <set>

namespace moxa::test {
namespace {

using engine::platform::SignInProvider;
using Provider = WebAPI::SignInProvider;
using nlohmann::json;

class SignInTest : public ClientTest {
 protected:
  // A missing file gives a null value. Calling value() on anything but an object throws, so the
  // first test checks is_object before it reads fields.
  json ConfigOnDisk() {
    auto text = engine::files::Read(WebAPI::ConfigPath());
    return text ? ParseJson(*text, false) : json();
  }
  std::tuple<RC, std::optional<std::string>> GetBindUID(const std::string& account, Provider provider) {
    return Await<std::optional<std::string>>([&](auto cb) { api_->GetBindUID(account, provider, cb); });
  }
  RC Bind(const std::string& account, Provider provider) {
    // Binds to the id of the current client, so a test has to log in before it calls this.
    return AwaitCode([&](auto cb) { api_->BindUID(api_->UID(), account, provider, cb); });
  }
};

TEST_F(SignInTest, NewInstallationCreatesAUserIdStoresItAndLogsInWithIt) {
  struct Case {
    const char* what;
    std::optional<std::string> config;
  } cases[] = {
      {"no file", std::nullopt},
      {"empty uid", R"({"uid":""})"},
      {"damaged file", "[1,2"},
  };
  // Kept across all cases, so a player id that turns up twice is noticed even between different
  // kinds of missing id.
  std::set<std::string> pids;
  for (const auto& c : cases) {
    std::error_code ec;
    // The overload with an error code doesn't throw, so the case needs no file to be there.
    std::filesystem::remove(WebAPI::ConfigPath(), ec);
    if (c.config) {
      ASSERT_TRUE(engine::files::WriteAtomic(WebAPI::ConfigPath(), *c.config));
    }
    MakeClient();
    ASSERT_EQ(LogIn(), RC::OK) << c.what;
    json config = ConfigOnDisk();
    ASSERT_TRUE(config.is_object()) << c.what;
    EXPECT_EQ(config.value("uid", ""), api_->UID()) << c.what;
    // The two fallbacks differ on purpose: if the session were missing both on disk and in the
    // client, "" and "-" would still not match.
    EXPECT_EQ(config.value("session", ""), api_->Session().value_or("-")) << c.what;
    EXPECT_FALSE(api_->UID().empty());
    ASSERT_TRUE(api_->PID() && api_->CryptoKey());
    EXPECT_TRUE(api_->Crypto_iKey() && api_->Crypto_PID() && api_->Crypto_UID()) << c.what;
    EXPECT_TRUE(pids.insert(*api_->PID()).second) << c.what << ": a new installation is a new player";

    // The next start finds the user id in the file: the same player, a new session.
    const std::string uid = api_->UID(), pid = *api_->PID(), session = *api_->Session();
    MakeClient();
    // The id is there before any login, so it can only have come from the file. The session, in
    // contrast, is new with each login.
    EXPECT_EQ(api_->UID(), uid);
    ASSERT_EQ(LogIn(), RC::OK);
    EXPECT_EQ(api_->PID(), pid) << c.what;
    EXPECT_NE(api_->Session(), session) << c.what;
  }
}

TEST_F(SignInTest, ValidateAndSetUserIds) {
  ASSERT_EQ(LogIn(), RC::OK);
  const std::string mine = api_->UID();
  const std::string unknown = "0123456789abcdef0123456789abcdef";
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->ValidateUID(mine, std::nullopt, cb); }), RC::OK);
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->ValidateUID(unknown, std::nullopt, cb); }), RC::InvalidUID);

  // Another installation's id replaces "uid" only when the server knows it.
  auto other = Post("Loginapi/CreateUID", {{"Platform", "3"}, {"DeviceID", "other"}});
  const std::string theirs = other.body.value("UID", "");
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->SetUID(unknown, std::nullopt, cb); }), RC::InvalidUID);
  // The refused id left the file alone: SetUID writes only after the server has confirmed the id.
  EXPECT_EQ(ConfigOnDisk().value("uid", ""), mine);
  EXPECT_EQ(AwaitCode([&](auto cb) { api_->SetUID(theirs, std::nullopt, cb); }), RC::OK);
  EXPECT_EQ(ConfigOnDisk().value("uid", ""), theirs);
  EXPECT_EQ(api_->UID(), mine) << "only a login changes the identity";
  ASSERT_EQ(LogIn(), RC::OK);
  // The login took up the id that SetUID had stored, so a change of user takes two steps, SetUID
  // and then LogIn.
  EXPECT_EQ(api_->UID(), theirs);
}

TEST_F(SignInTest, EachProviderBindsLooksUpAndUnbindsWithItsToken) {
  struct Case {
    Provider provider;
    SignInProvider platform;
  } cases[] = {
      {Provider::Apple, SignInProvider::Apple},
      {Provider::Google, SignInProvider::Google},
      {Provider::Facebook, SignInProvider::Facebook},
  };
  // One login serves all three providers, since they are bound to the same user id in turn.
  ASSERT_EQ(LogIn(), RC::OK);
  for (const auto& c : cases) {
    const std::string account = signIn_->AccountOf(c.platform).id;
    const char* name = engine::platform::ProviderName(c.platform);
    auto [before, none] = GetBindUID(account, c.provider);
    // NotExist means that the token was accepted and no user is bound to the account. A token that
    // is refused answers InvalidPassword instead, as the next test shows.
    EXPECT_EQ(before, RC::NotExist) << name;
    EXPECT_FALSE(none) << name;

    ASSERT_EQ(Bind(account, c.provider), RC::OK) << name;
    auto [found, uid] = GetBindUID(account, c.provider);
    EXPECT_EQ(found, RC::OK) << name;
    EXPECT_EQ(uid, api_->UID()) << name;

    EXPECT_EQ(AwaitCode([&](auto cb) { api_->UnbindUID(api_->UID(), c.provider, cb); }), RC::OK) << name;
    // The lookup after unbinding answers as it did before the binding, so the account is free to
    // be bound again.
    EXPECT_EQ(std::get<0>(GetBindUID(account, c.provider)), RC::NotExist) << name;
  }
}

TEST_F(SignInTest, TokensThatProveNothingAreRefusedAndBindNothing) {
  ASSERT_EQ(LogIn(), RC::OK);
  const std::string account = signIn_->AccountOf(SignInProvider::Google).id;
  // Keeps the fixture's own service, because the loop puts others in its place and the last lookup
  // needs a token that the server accepts.
  auto valid = signIn_;
  // In the expired case the lifetime is -3600 seconds, so the token has run out when it is made
  // although its key is right. The provider None is turned down as a wrong parameter, not as a
  // wrong password.
  struct Case {
    const char* what;
    std::shared_ptr<engine::platform::LocalSignInService> service;
    std::string account;
    Provider provider;
    RC code;
  } cases[] = {
      {"forged: signed with a key the server does not know",
       MakeSignIn(engine::platform::GenerateIdentityKeyPair().privateKey), account, Provider::Google,
       RC::InvalidPassword},
      {"expired", MakeSignIn(keys_.privateKey, -3600), account, Provider::Google, RC::InvalidPassword},
      {"an account this device does not hold", valid, "g-someone-else", Provider::Google, RC::InvalidPassword},
      {"no provider", valid, account, Provider::None, RC::ParamError},
  };
  for (const auto& c : cases) {
    engine::platform::SignInService::SetInstance(c.service);
    EXPECT_EQ(Bind(c.account, c.provider), c.code) << c.what;
    // The lookup is refused with the same code as the binding, so a bad token can't be used to
    // find out which user an account belongs to.
    auto [code, uid] = GetBindUID(c.account, c.provider);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_FALSE(uid) << c.what;
  }
  engine::platform::SignInService::SetInstance(valid);
  // With a good token the answer is NotExist and not OK, which shows that none of the refused
  // calls left a binding behind.
  EXPECT_EQ(std::get<0>(GetBindUID(account, Provider::Google)), RC::NotExist);
}

TEST_F(SignInTest, ARevokedSessionIsAnsweredInvalidSessionAndOneLoginRestoresIt) {
  struct Case {
    const char* what;
    // Stored as a function because it has to run later, after the case has logged in and written a
    // value.
    std::function<void()> revoke;
  } cases[] = {
      {"expired", [&] { Advance(server_->settings().sessionTtlSeconds); }},
      {"replaced by a login elsewhere",
       [&] {
         // A login for the same user from another device gives that user a new session on the
         // server, while the client under test still holds the old one.
         auto a = Post("Loginapi/Login", {{"Platform", "3"},
                                          {"DeviceID", "elsewhere"},
                                          {"UID", api_->UID()},
                                          {"LoginType", "0"},
                                          {"CreateUID", "0"}});
         ASSERT_EQ(a.code(), 0);
       }},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(LogIn(), RC::OK) << c.what;
    // Gives the account one key, so that the read after the second login can show that the data
    // outlived the session.
    ASSERT_EQ(AwaitCode([&](auto cb) { api_->SetData({{"Wallet", "{\"GLD\":5}"}}, cb); }), RC::OK) << c.what;
    c.revoke();

    auto getKeys = [&] { return Await<std::vector<WebAPI::KeyInfo>>([&](auto cb) { api_->GetKeys(cb); }); };
    // The client learns of the revocation from this answer and then counts as not connected.
    EXPECT_EQ(std::get<0>(getKeys()), RC::InvalidSession) << c.what;
    EXPECT_FALSE(api_->IsConnected()) << c.what;
    // The code tells the two situations apart: InvalidSession comes from the server, Failed from a
    // client that has no session to send with.
    EXPECT_EQ(AwaitCode([&](auto cb) {
                api_->SetData({{"Wallet", "{}"}}, cb);
              }),
              RC::Failed)
        << c.what << ": not sent without a session";

    ASSERT_EQ(LogIn(), RC::OK) << c.what;
    auto [code, keys] = getKeys();
    EXPECT_EQ(code, RC::OK) << c.what;
    ASSERT_EQ(keys.size(), 1u) << c.what;
    EXPECT_EQ(keys[0].key, "Wallet");
  }
}

}  // namespace
}  // namespace moxa::test
