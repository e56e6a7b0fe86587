// The scripts' side of mail on a signed-in client against the real server: an automatic mail
// the scripts define is posted by the process-wide hub, fetched back, read with its payload as
// a table, and marked collected with a script callback.
#include "core/account.h"
#include "core/lua/host.h"
#include "core/lua_exports_quest.h"
#include "core/sandbox.h"
#include "net/account_store.h"
#include "net/lua_exports.h"
#include "net/mail_hub.h"
#include "tests/e2e/client_fixture.h"

namespace moxa::test {
namespace {

class MailScriptsTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    // The client reads the server's clock.
    auto now = now_;
    rt().clock().SetUtcSource(
        [now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now->load())); });
    env().ResetForTests();
    RegisterQuestLuaExports();
    RegisterNetLuaExports();
    Sandbox::Instance()->ClearForTests();
    account_ = std::make_shared<Account>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
  }
  void TearDown() override {
    MailHub::Instance().Clear();
    account_.reset();
    Sandbox::Instance()->ClearForTests();
    env().ResetForTests();
    ClientTest::TearDown();
  }
  static lua::Env& env() { return Lua::Instance().env; }
  std::string Eval(const std::string& code) {
    std::string out;
    for (const auto& v : env().DoString(code, "test")) out += (out.empty() ? "" : " ") + v.ToString();
    return out;
  }

  std::shared_ptr<Account> account_;
};

TEST_F(MailScriptsTest, AutomaticMailIsPostedFetchedReadAndCollected) {
  ASSERT_EQ(LogIn(), RC::OK);
  // The process-wide client takes the signed-in identity, as the sign-in scene leaves it.
  WebAPI& shared = WebAPI::Instance();
  ASSERT_TRUE(shared.SetDomainURL(server_->url()));
  shared.SetIdentity(api_->UID(), *api_->PID(), *api_->CryptoKey(), *api_->Session());
  env().SetGlobal("now", kStart);
  env().SetGlobal("pid", *api_->PID());

  Eval(R"(
    hub = CS.MOXA.MailHub.Instance
    States = CS.MOXA.WebAPI.MailDesc.States
    hub.AutoMailSource = {
      {Category = "Mail/Category/System", Title = "Welcome", Content = "Hello", Start = 0, Expire = now + 600,
       Payload = {{Currency = "DIA", Amount = 5}, {Item = "hero_101", Amount = 1}},
       Requirement = {{Script = "Rules.NewPlayer"}}},
    }
    Rules = {NewPlayer = function() return true end}
    hub:Update()
  )");
  // Posted in the first pass; it comes back with a later fetch.
  ASSERT_TRUE(Drive([&] {
    Eval("hub:Fetch() hub:Update()");
    return Eval("return #hub['Mail/Category/System']") == "1";
  }));
  EXPECT_EQ(Eval(R"(
    local m = hub["Mail/Category/System"][1]
    return m.Title, m.Text, m.SenderPID == pid, m.Payload[1].Currency, m.Payload[1].Amount,
           m.Payload[2].Item, m.State == States.Unread, hub:GetMail(m.ID) == m, #hub:GetCategoryMail("Other"))"),
            "Welcome Hello true DIA 5 hero_101 true true 0");

  Eval(R"(
    marked = nil
    mail = hub["Mail/Category/System"][1]
    hub:Mark({mail.ID}, States.Collected, function(id) marked = id end)
  )");
  ASSERT_TRUE(Drive([&] { return Eval("return marked == mail.ID") == "true"; }));
  EXPECT_EQ(Eval("return mail.State == States.Collected, hub['Mail/Category/System'][1].State == States.Collected"),
            "true true");

  // A save that cannot be made takes the account away, and the cached mail with it; the next
  // fetch for the same player brings the whole mailbox back, each mail once.
  const std::optional<std::int64_t> seen = MailHub::Instance().LatestMailID();
  ASSERT_TRUE(seen.has_value());
  account_->SetPersisted(true);
  account_->Wallet()->SetProperty("DIA", std::int64_t{5});
  WebAPI signedOut;  // no player cipher: the save request cannot be built
  WebAPIAccountStore broken(signedOut);
  account_->Save(broken);
  EXPECT_EQ(Sandbox::Instance()->Get(Sandbox::kAccount), nullptr);
  EXPECT_TRUE(MailHub::Instance().Categories().empty());
  EXPECT_EQ(MailHub::Instance().LatestMailID(), std::nullopt);
  ASSERT_TRUE(Drive([&] {
    Eval("hub:Fetch() hub:Update()");
    return Eval("return #hub['Mail/Category/System']") == "1";
  }));
  for (int i = 0; i < 5; ++i) Eval("hub:Fetch() hub:Update()"), rt().RunFrames(2);
  ASSERT_TRUE(Drive([&] { return !MailHub::Instance().FetchInFlight(); }));
  EXPECT_EQ(Eval("return #hub['Mail/Category/System'], hub['Mail/Category/System'][1].State == States.Collected"),
            "1 true");
  EXPECT_EQ(MailHub::Instance().LatestMailID(), seen);

  // A script writing a payload hands over a table and reads one back.
  EXPECT_EQ(Eval(R"(
    local m = CS.MOXA.WebAPI.MailDesc()
    m.Payload = {{Currency = "GLD", Amount = 2}}
    local before = m.Payload[1].Amount
    m.Payload = nil
    return before, m.Payload, m.State == States.Unread)"),
            "2 nil true");
}

}  // namespace
}  // namespace moxa::test
