// The player's account loaded from and saved to the real server store, through the web API
// client: round trips, failures on the way and the fatal path.
#include "tests/e2e/client_fixture.h"

#include "core/account.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/msgbox.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/log.h"
#include "net/account_store.h"
#include "net/lua_exports.h"

#include <chrono>
#include <set>
#include <thread>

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
  ASSERT_EQ(a.value("ResultCode", -1), 0);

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
    ASSERT_EQ(answer.value("ResultCode", -1), 0) << c.what;

    auto account = std::make_shared<Account>();
    EXPECT_EQ(Load(*account), std::optional<bool>(c.loads)) << c.what;
    EXPECT_EQ(account->Count(), c.loads ? 1 : 0) << c.what << ": nothing is taken from a failed load";
  }
}

// One key per object: a renamed object is saved under its new name, with its change, and its
// old key goes.
TEST_F(AccountTest, ARenamedObjectIsSavedUnderItsNewNameOnly) {
  auto account = SignInAccount();
  auto sword = Item("Sword [1]", 1);
  account->Insert(sword);
  ASSERT_TRUE(SaveAll(*account));

  sword->SetIdentifier(std::string("Sword [2]"));
  sword->SetProperty("QTY", std::int64_t{3});
  ASSERT_TRUE(SaveAll(*account));
  EXPECT_EQ(ServerKeys(), std::set<std::string>{"Sword [2]"});

  auto again = std::make_shared<Account>();
  ASSERT_TRUE(LoadInto(*again));
  EXPECT_EQ(again->Get("Sword [1]"), nullptr);
  auto back = std::dynamic_pointer_cast<Trait>(again->Get("Sword [2]"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetProperty<std::int64_t>("QTY"), 3);
}

// A table too sparse to write refuses the object's form: the save logs it and sends the rest,
// and the server keeps the form it had.
TEST_F(AccountTest, AnObjectThatCannotBeWrittenKeepsItsStoredForm) {
  lua::Env& env = Lua::Instance().env;
  auto account = SignInAccount();
  auto bag = Item("Bag [1]", 1);
  bag->SetProperty("Slots", env.DoString("return {'a', 'b'}")[0].AsTable());
  account->Insert(bag);
  ASSERT_TRUE(SaveAll(*account));

  engine::LogCapture log;
  bag->SetProperty("Slots", env.DoString("return {[1] = 'a', [100000] = 'b'}")[0].AsTable());
  account->Wallet()->SetProperty("GLD", std::int64_t{7});
  ASSERT_TRUE(SaveAll(*account));
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Bag [1] cannot be written and is not saved"));

  auto again = std::make_shared<Account>();
  ASSERT_TRUE(LoadInto(*again));
  auto stored = std::dynamic_pointer_cast<Trait>(again->Get("Bag [1]"));
  ASSERT_NE(stored, nullptr);
  lua::Table slots = stored->GetProperty<lua::Table>("Slots");
  EXPECT_EQ(slots.Length(), 2);
  EXPECT_EQ(slots.Get<std::string>(2), "b");
  EXPECT_EQ(again->Wallet()->GetProperty<std::int64_t>("GLD"), 7);
}

// A failed save waits in real time before it is tried again, however fast the game's frames
// go: a headless run steps a second of game time in a few milliseconds.
TEST_F(AccountTest, AFailedSaveWaitsInRealTime) {
  auto account = SignInAccount();
  account->Insert(Item("Potion [1]", 3));
  account->Save(*link_);
  server_.reset();
  ASSERT_TRUE(Drive([&] { return !account->ChangeLog()->BatchOut(); })) << "the failed save comes back";

  auto& rt = engine::Runtime::Get();
  int tries = 0;
  auto started = std::chrono::steady_clock::now();
  for (int frame = 0; frame < 180; ++frame) {  // three seconds of game time
    account->Save(*link_);
    if (account->ChangeLog()->BatchOut()) ++tries;
    rt.Step();
  }
  ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900)) << "the machine is too slow";
  EXPECT_EQ(tries, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  account->Save(*link_);
  EXPECT_TRUE(account->ChangeLog()->BatchOut()) << "tried again once the second has passed";
}

// Scripts load and save an account through the client's own web API client.
TEST_F(AccountTest, ScriptsLoadAndSaveThroughTheClientsOwnWebAPI) {
  WebAPI& shared = WebAPI::Instance();
  ASSERT_TRUE(shared.SetDomainURL(server_->url()));
  shared.SetIdentity(api_->UID(), *api_->PID(), *api_->CryptoKey(), *api_->Session());
  auto stored = SignInAccount();
  stored->Insert(Item("Potion [1]", 3));
  ASSERT_TRUE(SaveAll(*stored));

  lua::Env& env = Lua::Instance().env;
  env.ResetForTests();
  RegisterCoreLuaExports();
  RegisterNetLuaExports();
  auto eval = [&](const std::string& code) {
    try {
      std::string out;
      for (const auto& v : env.DoString(code, "test")) out += (out.empty() ? "" : " ") + v.ToString();
      return out;
    } catch (const lua::Error& e) {
      return "error: " + e.message();
    }
  };
  eval(R"(
    acc, other = CS.MOXA.Account(), CS.MOXA.Account()
    acc:Load(nil, function(ok) loaded = ok end)
    other:Load(function(ok) otherLoaded = ok end)
  )");
  ASSERT_TRUE(Drive([&] { return eval("return loaded ~= nil and otherLoaded ~= nil") == "true"; }));
  EXPECT_EQ(eval("return loaded, otherLoaded, acc:Get('Potion [1]'):GetValue('QTY'), other.Count"), "true true 3 1");

  auto acc = env.GetGlobal("acc").As<std::shared_ptr<Account>>();
  auto saveAll = [&](const char* call) {
    return Drive([&] {
      eval(call);
      auto* log = acc->ChangeLog();
      return log && log->Empty() && !log->BatchOut();
    });
  };
  eval("acc.Persisted = true acc.Wallet:SetProperty('GLD', 7)");
  ASSERT_TRUE(saveAll("acc:Save()"));
  eval("acc.Wallet:SetProperty('DIA', 2)");
  ASSERT_TRUE(saveAll("acc:Save(nil)"));
  auto again = std::make_shared<Account>();
  ASSERT_TRUE(LoadInto(*again));
  EXPECT_EQ(again->Wallet()->GetProperty<std::int64_t>("GLD"), 7);
  EXPECT_EQ(again->Wallet()->GetProperty<std::int64_t>("DIA"), 2);

  // The web API argument is the client's own: anything but nil is an error.
  for (const char* call : {"acc:Save({})", "acc:Save(42)", "acc:Load('api', function() end)"})
    EXPECT_NE(eval(call).find("the client's own"), std::string::npos) << call;
  env.ResetForTests();

  // The process-wide client leaves signed out, as a fresh process has it: the server refuses a
  // stale session and the client drops it, so the frame pumps of later tests find nobody to
  // fetch mail for.
  shared.SetIdentity(api_->UID(), *api_->PID(), *api_->CryptoKey(), "stale");
  AwaitCode([&](auto cb) { shared.Ping(cb); });
  EXPECT_FALSE(shared.IsConnected());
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
