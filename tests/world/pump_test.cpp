// The frame pump end to end: scene roots over the process's web API client, signed in to a
// real game server on 127.0.0.1, saving the player's account and counting down the sandbox's
// delayed calls, with one root loaded and with two.
#include "core/account.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/sandbox.h"
#include "net/account_store.h"
#include "tests/e2e/client_fixture.h"
#include "world/component_types.h"
#include "world/fabrik.h"
#include "world/lua_exports.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace moxa::test {
namespace {

class PumpTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    env().ResetForTests();
    RegisterCoreLuaExports();
    RegisterWorldLuaExports();
    RegisterWorldComponentTypes();
    Sandbox::Instance()->ClearForTests();
    rt().scenes().Register(std::string(Fabrik::kLaunchScene), [](engine::Scene&) {});
    rt().scenes().LoadScene(std::string(Fabrik::kLaunchScene));
    Frames(1);

    // The pump speaks through the process's client: signed in as a new guest.
    WebAPI& api = WebAPI::Instance();
    ASSERT_TRUE(api.SetDomainURL(server_->url()));
    ASSERT_EQ(AwaitCode([&](auto cb) { api.CreateUID(cb); }), RC::OK);
    std::string uid = api.Config().value(WebAPI::kConfigUid, std::string());
    ASSERT_EQ(AwaitCode([&](auto cb) { api.SetUID(uid, std::nullopt, cb); }), RC::OK);
    ASSERT_EQ(AwaitCode([&](auto cb) { api.Login(cb); }), RC::OK);
    account_ = std::make_shared<Account>();
    ASSERT_TRUE(Sandbox::Instance()->Insert(std::string(Sandbox::kAccount), account_));
    account_->SetPersisted(true);
  }
  void TearDown() override {
    Sandbox::Instance()->ClearForTests();
    env().ResetForTests();
    ClientTest::TearDown();
  }
  static lua::Env& env() { return Lua::Instance().env; }

  void LoadRoot(const std::string& name) {
    rt().scenes().Register(name, [name](engine::Scene& s) {
      engine::GameObject* root = s.CreateRoot(name);
      auto* f = root->AddComponent<Fabrik>();
      f->FX = engine::GameObject::Create("FX", root);
    });
    rt().scenes().LoadScene(name, engine::LoadSceneMode::Additive);
    Frames(2);  // loaded, then started
  }

  // Steps frames until the change log is empty with no save out, noting every save batch.
  std::set<std::uint64_t> SaveBatchesUntilSaved() {
    std::set<std::uint64_t> batches;
    EXPECT_TRUE(Drive([&] {
      const AccountChangeLog* log = account_->ChangeLog();
      if (log->Outstanding()) batches.insert(log->Outstanding()->id);
      return log->Empty() && !log->BatchOut();
    }));
    return batches;
  }

  // The pump with the roots loaded: every frame the script handles dropped in it are released
  // (the interpreter's tick), a sandbox call of one second runs after a second of frames, a
  // quiet frame sends nothing and a change is sent once and stored.
  void ExpectOnePumpPerFrame(std::int64_t runs) {
    for (int f = 0; f < 3; ++f) {
      env().NewTable();  // dropped at once
      Frames(1);
      EXPECT_EQ(env().PendingReleases(), 0u) << "frame " << f;
    }

    env().DoString("fired = nil");
    Sandbox::Instance()->ScheduleFunction(env().DoString("return function() fired = true end")[0].AsFunction(), 1);
    int frames = 0;
    while (!env().GetGlobal("fired").Truthy() && frames < 200) {
      Frames(1);
      ++frames;
    }
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);

    for (int f = 0; f < 10; ++f) {
      Frames(1);
      EXPECT_FALSE(account_->ChangeLog()->BatchOut()) << "a save with nothing to save";
    }

    account_->Journal()->SetProperty("Runs", runs);
    EXPECT_EQ(SaveBatchesUntilSaved().size(), 1u);
    // The server has it.
    auto loaded = std::make_shared<Account>();
    WebAPIAccountStore store(WebAPI::Instance());
    std::optional<bool> ok;
    loaded->Load(store, [&](bool done) { ok = done; });
    ASSERT_TRUE(Drive([&] { return ok.has_value(); }));
    ASSERT_TRUE(*ok);
    EXPECT_EQ(loaded->Journal()->GetProperty<std::int64_t>("Runs"), runs);
  }

  std::shared_ptr<Account> account_;
};

TEST_F(PumpTest, OneRootPumpsOncePerFrame) {
  LoadRoot("Lobby");
  ExpectOnePumpPerFrame(1);
}

TEST_F(PumpTest, TwoRootsStillPumpOncePerFrame) {
  LoadRoot("Lobby");
  LoadRoot("GameStart");
  ExpectOnePumpPerFrame(2);
  // Either root may go; the other pumps on.
  rt().scenes().UnloadScene("Lobby");
  Frames(1);
  ExpectOnePumpPerFrame(3);
}

}  // namespace
}  // namespace moxa::test
