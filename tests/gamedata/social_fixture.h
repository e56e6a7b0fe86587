#pragma once
// The game data's server operations against moxa-server on 127.0.0.1, serving the built news
// folder: players made by the real sign-in (a fresh installation each), the process's web API
// client speaking for the one signed in, with its account as the sandbox's "Account".
#include "core/account.h"
#include "core/lua/host.h"
#include "core/profile.h"
#include "core/sandbox.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_exports.h"
#include "net/profile_service.h"
#include "net/web_api.h"
#include "tests/e2e/client_fixture.h"
#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace moxa::test {

class SocialTest : public ClientTest {
 protected:
  struct Player {
    std::string uid, pid, key, session;
  };

  void SetUp() override {
    ClientTest::SetUp();
    Lua::Instance().env.ResetForTests();
    RegisterGameDataLuaExports();
    GameContext::Reset();
    Sandbox::Instance()->ClearForTests();
    CopyBuiltNews();
    profiles_ = std::make_unique<WebAPIProfileService>(WebAPI::Instance());
    ProfileService::SetCurrent(profiles_.get());
  }
  void TearDown() override {
    ProfileService::SetCurrent(nullptr);
    profiles_.reset();
    Sandbox::Instance()->ClearForTests();
    GameContext::Reset();
    Lua::Instance().env.ResetForTests();
    ClientTest::TearDown();
  }

  std::filesystem::path NewsFolder() const { return serverDir_ / "content" / "news"; }
  // The workbooks moxa-pack wrote from content/news.
  void CopyBuiltNews() {
    for (const auto& entry : std::filesystem::directory_iterator(BinaryDir() / "news"))
      std::filesystem::copy_file(entry.path(), NewsFolder() / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }

  // A new installation signing in as a guest: a new user id and player.
  Player NewPlayer() {
    std::error_code ec;
    std::filesystem::remove(WebAPI::ConfigPath(), ec);
    WebAPI& api = MakeClient();
    EXPECT_EQ(LogIn(), RC::OK);
    return {api.UID(), api.PID().value_or(""), api.CryptoKey().value_or(""), api.Session().value_or("")};
  }
  // The player signed in on the process's client, with a new account as "Account".
  std::shared_ptr<Account> SignIn(const Player& p) {
    WebAPI& api = WebAPI::Instance();
    EXPECT_TRUE(api.SetDomainURL(server_->url()));
    api.SetIdentity(p.uid, p.pid, p.key, p.session);
    auto& sandbox = Sandbox::Instance();
    if (auto old = sandbox->PlayerAccount()) sandbox->Delete(old);
    auto account = std::make_shared<Account>();
    EXPECT_TRUE(sandbox->Insert(std::string(Sandbox::kAccount), account));
    return account;
  }
  // A restarted server (same database and folders) on a new port, which the client follows.
  void RestartServer() {
    StartServer(BaseSettings());
    EXPECT_TRUE(WebAPI::Instance().SetDomainURL(server_->url()));
  }

  // Frames for that long in real time: answers that would come have come.
  static void WaitRealTime(double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    DriveUntil([&] { return std::chrono::steady_clock::now() > until; });
  }

  // Runs an operation of a callback taking one value; the value, or nothing when no callback
  // came within the time.
  template <class T, class Start>
  std::optional<T> Collect(Start start, double seconds = 5) {
    auto got = std::make_shared<std::optional<T>>();
    start([got](T v) { *got = std::move(v); });
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    DriveUntil([&] { return got->has_value() || std::chrono::steady_clock::now() > until; });
    return *got;
  }

  std::unique_ptr<WebAPIProfileService> profiles_;
};

}  // namespace moxa::test
