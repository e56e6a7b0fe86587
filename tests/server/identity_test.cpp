// User ids, logins, sessions and provider bindings over raw HTTP.
#include "tests/support/game_server_fixture.h"

namespace moxa::test {
namespace {

class IdentityTest : public ServerTest {};

// Follows one user id from creation through validation to repeated log-ins. A well-formed id that
// CreateUID did not hand out gets code 20 from ValidateUID.
TEST_F(IdentityTest, CreateValidateAndLogIn) {
  auto created = Post("Loginapi/CreateUID", {{"Platform", "1"}, {"DeviceID", "d"}});
  ASSERT_EQ(created.status, 200);
  ASSERT_EQ(created.code(), 0);
  // Only the user id is known here. Login takes the player by reference and fills in pid, ikey and
  // session, which is why the checks below read them from p after the call.
  TestPlayer p{created.body["UID"].get<std::string>(), "", "", ""};
  EXPECT_EQ(Post("Loginapi/ValidateUID", {{"UID", p.uid}}).code(), 0);
  EXPECT_EQ(Post("Loginapi/ValidateUID", {{"UID", "0123456789abcdef0123456789abcdef"}}).code(), 20);

  ASSERT_EQ(Login(p).code(), 0);
  EXPECT_FALSE(p.pid.empty());
  EXPECT_EQ(p.ikey.size(), 16u);
  EXPECT_EQ(p.session.size(), 32u);

  // Each login: a new session, the same player id and key.
  TestPlayer again = p;
  // Login writes into the copy, so p still holds the first session to compare with.
  ASSERT_EQ(Login(again).code(), 0);
  EXPECT_NE(again.session, p.session);
  EXPECT_EQ(again.pid, p.pid);
  EXPECT_EQ(again.ikey, p.ikey);

  // Two installations are two players.
  TestPlayer other = NewPlayer();
  EXPECT_NE(other.pid, p.pid);
  EXPECT_NE(other.uid, p.uid);
  EXPECT_NE(other.ikey, p.ikey);
}

TEST_F(IdentityTest, LoginWithUnknownUserIdIsRefused) {
  // The refusal travels in the body: the HTTP status stays 200 and the code is 20. The check for
  // Session makes sure no session is handed out beside the error.
  auto a = Post("Loginapi/Login", {{"Platform", "3"},
                                   {"DeviceID", "d"},
                                   {"UID", "ffffffffffffffffffffffffffffffff"},
                                   {"LoginType", "0"},
                                   {"CreateUID", "0"}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.code(), 20);
  EXPECT_FALSE(a.body.contains("Session"));
}

TEST_F(IdentityTest, SessionsTheServerNoLongerAcceptsGetCodeOne) {
  TestPlayer p = NewPlayer();
  EXPECT_EQ(As(p, "accountapi/GetKeysList").code(), 0);

  // The copy has to come before the log-in, because Login overwrites p.session with the new one.
  TestPlayer stale = p;
  ASSERT_EQ(Login(p).code(), 0);  // a new login replaces the old session
  EXPECT_EQ(As(stale, "accountapi/GetKeysList").code(), 1);
  EXPECT_EQ(As(p, "accountapi/GetKeysList").code(), 0);

  struct Case {
    const char* what;
    std::string session;
  } forged[] = {
      {"empty", ""},
      {"unknown", "00000000000000000000000000000000"},
      {"upper case copy",
       [&] {
         // The cast to unsigned char is needed because std::toupper is undefined for negative
         // values, which a plain char can hold.
         std::string s = p.session;
         for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return s;
       }()},
      {"the user id", p.uid},
      {"SQL", "' OR '1'='1"},
      {"prefix", p.session.substr(0, 31)},
  };
  // Only the session differs from the live player, so code 1 can come from nothing else. The
  // nearest miss is the prefix, the first 31 of the 32 characters.
  for (const auto& c : forged) {
    TestPlayer f = p;
    f.session = c.session;
    if (f.session == p.session) continue;  // a session of digits only has no upper case
    EXPECT_EQ(As(f, "accountapi/GetKeysList").code(), 1) << c.what;
  }
  EXPECT_EQ(Post("accountapi/GetKeysList", {}).code(), 1);

  // Moves the clock to exactly 86,400 seconds after the last log-in. The session is already
  // refused at that second, so its life excludes the end.
  Advance(86400);  // the session's life
  EXPECT_EQ(As(p, "accountapi/GetKeysList").code(), 1);
  ASSERT_EQ(Login(p).code(), 0);
  EXPECT_EQ(As(p, "accountapi/GetKeysList").code(), 0);
}

TEST_F(IdentityTest, BindingNeedsATokenProvingTheAccount) {
  TestPlayer p = NewPlayer();
  // Binds for p with p's own user id. A token of nullopt leaves the IdentityToken field out of the
  // request altogether, which is a different case from sending a bad one.
  auto bind = [&](const std::string& type, const std::string& account, const std::optional<std::string>& token) {
    Fields f = {{"AccountID", account}, {"Type", type}, {"UID", p.uid}};
    if (token) f.emplace_back("IdentityToken", *token);
    return As(p, "Loginapi/Bind", f);
  };
  // The claims are right and good for 600 seconds, but the key pair is not the one the server
  // knows. Only the signature can be the reason for the refusal.
  auto other = engine::platform::GenerateIdentityKeyPair();
  std::string forged =
      engine::platform::IdentityTokenSigner::FromPrivateKey(other.privateKey)->Sign({"google", "g-1", Now() + 600});
  // Type 1 goes with the provider google and type 3 with apple. Each token here differs in one
  // respect from the one that binds g-1 further down.
  struct Case {
    const char* what;
    std::string type;
    std::optional<std::string> token;
  } refused[] = {
      {"no token", "1", std::nullopt},
      {"forged token", "1", forged},
      {"expired token", "1", Token("google", "g-1", -1)},
      {"token of another provider", "1", Token("apple", "g-1")},
      {"token of another account", "1", Token("google", "g-2")},
      {"token text garbage", "1", std::string("garbage")},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(bind(c.type, "g-1", c.token).code(), 23) << c.what;
    // GetBindUID is posted without a session, so the token is the only proof the caller brings. It
    // has to be refused for the same reasons as in Bind, with the same code 23.
    EXPECT_EQ(Post("Loginapi/GetBindUID",
                   c.token ? Fields{{"AccountID", "g-1"}, {"Type", c.type}, {"IdentityToken", *c.token}}
                           : Fields{{"AccountID", "g-1"}, {"Type", c.type}})
                  .code(),
              23)
        << c.what;
  }
  // Nothing was bound by the refused attempts.
  EXPECT_EQ(
      Post("Loginapi/GetBindUID", {{"AccountID", "g-1"}, {"Type", "1"}, {"IdentityToken", Token("google", "g-1")}})
          .code(),
      10);

  ASSERT_EQ(bind("1", "g-1", Token("google", "g-1")).code(), 0);
  EXPECT_EQ(bind("1", "g-1", Token("google", "g-1")).code(), 0);  // again: nothing to do
  auto found =
      Post("Loginapi/GetBindUID", {{"AccountID", "g-1"}, {"Type", "1"}, {"IdentityToken", Token("google", "g-1")}});
  ASSERT_EQ(found.code(), 0);
  EXPECT_EQ(found.body["UID"], p.uid);

  // The same account for another player, or a second account of the provider: refused.
  TestPlayer q = NewPlayer();
  EXPECT_EQ(As(q, "Loginapi/Bind",
               {{"AccountID", "g-1"}, {"Type", "1"}, {"UID", q.uid}, {"IdentityToken", Token("google", "g-1")}})
                .code(),
            8);
  // The token for g-9 is good, so code 8 comes from p already holding an account of this provider.
  EXPECT_EQ(bind("1", "g-9", Token("google", "g-9")).code(), 8);
  // A user id that is not the session's own.
  EXPECT_EQ(As(q, "Loginapi/Bind",
               {{"AccountID", "a-1"}, {"Type", "3"}, {"UID", p.uid}, {"IdentityToken", Token("apple", "a-1")}})
                .code(),
            20);

  // The two refusals come before the real unbind on purpose: the third call still finds the
  // binding, which shows they left it alone. Code 20 is for a user id that is not the session's
  // own, code 10 for a provider with nothing bound.
  EXPECT_EQ(As(q, "Loginapi/Unbind", {{"Type", "1"}, {"UID", p.uid}}).code(), 20);
  EXPECT_EQ(As(p, "Loginapi/Unbind", {{"Type", "3"}, {"UID", p.uid}}).code(), 10);
  EXPECT_EQ(As(p, "Loginapi/Unbind", {{"Type", "1"}, {"UID", p.uid}}).code(), 0);
  EXPECT_EQ(
      Post("Loginapi/GetBindUID", {{"AccountID", "g-1"}, {"Type", "1"}, {"IdentityToken", Token("google", "g-1")}})
          .code(),
      10);
}

TEST_F(IdentityTest, WithoutAnIdentityKeyNoProviderAccountIsBound) {
  auto s = BaseSettings();
  s.identityPublicKey.clear();
  // Starts the server anew with the changed settings; the player is made afterwards, on that
  // server. The same token binds g-1 in the test above, so code 23 here comes from the missing
  // key.
  StartServer(s);
  TestPlayer p = NewPlayer();
  EXPECT_EQ(As(p, "Loginapi/Bind",
               {{"AccountID", "g-1"}, {"Type", "1"}, {"UID", p.uid}, {"IdentityToken", Token("google", "g-1")}})
                .code(),
            23);
}

}  // namespace
}  // namespace moxa::test
