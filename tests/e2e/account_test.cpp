// The player's account loaded from and saved to the real server store, through the web API
// client: round trips, failures on the way and the fatal path.
#include "tests/e2e/client_fixture.h"

#include "core/account.h"
#include "core/msgbox.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "net/account_store.h"

#include <set>

namespace moxa::test {
namespace {

using nlohmann::json;

class RecordingBox : public Msgbox::Presenter {
 public:
  void Show(const std::string& text) override { texts.push_back(text); }
  void Show(std::function<void()> action, const std::string& text) override {
    texts.push_back(text);
    ok = std::move(action);
  }
  void Next(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
  std::function<void()> ok;
};

class AccountTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_EQ(LogIn(), RC::OK);
    link_ = std::make_unique<WebAPIAccountStore>(*api_);
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    Msgbox::Register(nullptr);
    link_.reset();
    ClientTest::TearDown();
  }

  // As the sign-in flow does it: a new account registered as "Account", loaded, then persisted.
  std::shared_ptr<Account> SignInAccount() {
    Sandbox::Instance()->ClearForTests();
    auto account = std::make_shared<Account>();
    Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account);
    EXPECT_TRUE(LoadInto(*account));
    account->SetPersisted(true);
    return account;
  }
  std::optional<bool> Load(Account& account) {
    std::optional<bool> result;
    int calls = 0;
    account.Load(*link_, [&](bool ok) {
      ++calls;
      result = ok;
    });
    EXPECT_TRUE(Drive([&] { return calls > 0; }));
    engine::Runtime::Get().RunFrames(2);
    EXPECT_EQ(calls, 1);
    return result;
  }
  bool LoadInto(Account& account) { return Load(account).value_or(false); }

  // The frame pump's save, pass after pass, until nothing is left to send.
  bool SaveAll(Account& account) {
    return Drive([&] {
      account.Save(*link_);
      auto* log = account.ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    });
  }
  // The held objects' forms, whatever their order.
  static json Stored(const std::shared_ptr<Account>& account) {
    return json::parse(account->Serialize()["Objects"].dump());
  }

  static std::shared_ptr<Trait> Item(const std::string& id, std::int64_t qty) {
    auto t = std::make_shared<Trait>();
    t->SetIdentifier(id);
    t->SetProperty("QTY", qty);
    return t;
  }
  std::set<std::string> ServerKeys() {
    auto [code, keys] = Await<std::vector<WebAPI::KeyInfo>>([&](auto cb) { api_->GetKeys(cb); });
    EXPECT_EQ(code, RC::OK);
    std::set<std::string> out;
    for (auto& k : keys) out.insert(k.key);
    return out;
  }

  std::unique_ptr<WebAPIAccountStore> link_;
};

TEST_F(AccountTest, ANewPlayerLoadsEmptyAndWhatIsSavedComesBackEqual) {
  auto account = SignInAccount();
  EXPECT_EQ(account->Count(), 0);

  account->Wallet()->SetProperty("GLD", std::int64_t{250});
  account->Insert(Item("Sword [1]", 1));
  auto potion = Item("Potion [1]", 5);
  account->Insert(potion);
  ASSERT_TRUE(SaveAll(*account));
  EXPECT_EQ(ServerKeys(), (std::set<std::string>{"Wallet", "Sword [1]", "Potion [1]"}));

  // Two changes of one item and the deletion of another in one frame: one save.
  potion->SetProperty("QTY", std::int64_t{4});
  potion->SetProperty("Seen", true);
  account->Delete(account->Get("Sword [1]"));
  ASSERT_TRUE(SaveAll(*account));
  EXPECT_EQ(ServerKeys(), (std::set<std::string>{"Wallet", "Potion [1]"}));

  auto again = std::make_shared<Account>();
  ASSERT_TRUE(LoadInto(*again));
  EXPECT_EQ(Stored(again), Stored(account));
  EXPECT_FALSE(again->Persisted()) << "the load itself logs nothing";
}

TEST_F(AccountTest, NothingChangedSendsNothing) {
  auto account = SignInAccount();
  account->Insert(Item("Potion [1]", 1));
  ASSERT_TRUE(SaveAll(*account));
  // Deleting the key behind the client's back shows whether a later pass wrote it again.
  ASSERT_EQ(AwaitCode([&](auto cb) { api_->SetData({{"Potion [1]", ""}}, cb); }), RC::OK);
  for (int i = 0; i < 30; ++i) {
    account->Save(*link_);
    engine::Runtime::Get().Step();
  }
  EXPECT_EQ(ServerKeys(), std::set<std::string>{});
}

TEST_F(AccountTest, ASaveCutOffByTheServerGoingDownIsSentAgainWhenItIsBack) {
  auto account = SignInAccount();
  account->Insert(Item("Potion [1]", 3));
  account->Save(*link_);  // on its way...
  ASSERT_TRUE(account->ChangeLog()->BatchOut());
  server_.reset();  // ...and the server goes down under it
  ASSERT_TRUE(Drive([&] { return !account->ChangeLog()->BatchOut(); })) << "the failed save comes back";
  account->Insert(Item("Shield [1]", 1));  // a change made while the server is away
  for (int i = 0; i < 10; ++i) {
    account->Save(*link_);
    engine::Runtime::Get().Step();
  }

  StartServer(BaseSettings());  // same database, new port
  ASSERT_TRUE(api_->SetDomainURL(server_->url()));
  ASSERT_TRUE(SaveAll(*account));

  auto again = std::make_shared<Account>();
  ASSERT_TRUE(LoadInto(*again));
  EXPECT_EQ(Stored(again), Stored(account));
  EXPECT_NE(again->Get("Potion [1]"), nullptr);
  EXPECT_NE(again->Get("Shield [1]"), nullptr);
}

TEST_F(AccountTest, ALostSessionIsRenewedAndTheSaveGoesThrough) {
  auto account = SignInAccount();
  account->Insert(Item("Potion [1]", 3));
  ASSERT_TRUE(SaveAll(*account));

  // Another device logs in with this user id: the client's session is no longer accepted.
  auto a = Post(
      "Loginapi/Login",
      {{"Platform", "3"}, {"DeviceID", "elsewhere"}, {"UID", api_->UID()}, {"LoginType", "0"}, {"CreateUID", "0"}});
  ASSERT_EQ(a.code(), 0);

  std::dynamic_pointer_cast<Trait>(account->Get("Potion [1]"))->SetProperty("QTY", std::int64_t{2});
  ASSERT_TRUE(SaveAll(*account));
  EXPECT_TRUE(api_->IsConnected());

  auto again = std::make_shared<Account>();
  ASSERT_TRUE(LoadInto(*again));
  EXPECT_EQ(std::dynamic_pointer_cast<Trait>(again->Get("Potion [1]"))->GetProperty<std::int64_t>("QTY"), 2);
}

TEST_F(AccountTest, AValueThatDoesNotReadFailsTheWholeLoad) {
  auto good = api_->Crypto_iKey()->Encrypt(R"({"Type":"Trait","Identifier":"Wallet"})", false);
  auto notJson = api_->Crypto_iKey()->Encrypt("{not json", false);
  auto jsonNull = api_->Crypto_iKey()->Encrypt("null", false);
  struct Case {
    const char* what;
    std::string value;
    bool loads;
  } cases[] = {
      {"an envelope that does not decipher", "AAAAbm90IGFuIGVudmVsb3Bl", false},
      {"text that is not JSON", notJson, false},
      {"the JSON null, skipped", jsonNull, true},
  };
  for (const auto& c : cases) {
    json rows = json::array({json::array({"2", "Wallet", good, ""}), json::array({"2", "Odd", c.value, ""})});
    auto answer = Post("accountapi/SetDataEx", {{"SessionID", *api_->Session()}, {"Data", rows.dump()}});
    ASSERT_EQ(answer.code(), 0) << c.what;

    auto account = std::make_shared<Account>();
    EXPECT_EQ(Load(*account), std::optional<bool>(c.loads)) << c.what;
    EXPECT_EQ(account->Count(), c.loads ? 1 : 0) << c.what << ": nothing is taken from a failed load";
  }
}

TEST_F(AccountTest, ASaveThatCannotBeMadeStopsTheGameWithTheDataErrorMessage) {
  auto box = std::make_shared<RecordingBox>();
  Msgbox::Register(box);
  Account::SaveFatalTextSource() = [] { return std::string("Your data could not be saved."); };
  int fatal = 0;
  auto token = Account::OnSaveFatal().Subscribe([&] { ++fatal; });

  auto account = SignInAccount();
  account->Insert(Item("Potion [1]", 3));
  WebAPI signedOut;  // no player cipher: the request cannot be built
  WebAPIAccountStore broken(signedOut);
  account->Save(broken);

  auto& rt = engine::Runtime::Get();
  EXPECT_EQ(rt.clock().timeScale(), 0.0f);
  EXPECT_EQ(Sandbox::Instance()->Get(Sandbox::kAccount), nullptr);
  EXPECT_EQ(fatal, 1);
  ASSERT_EQ(box->texts, std::vector<std::string>{"Your data could not be saved."});
  ASSERT_TRUE(box->ok);
  box->ok();
  EXPECT_EQ(rt.clock().timeScale(), 1.0f);
  EXPECT_TRUE(rt.quitRequested());

  Account::OnSaveFatal().Unsubscribe(token);
  Account::SaveFatalTextSource() = nullptr;
}

}  // namespace
}  // namespace moxa::test
