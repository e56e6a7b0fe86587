#pragma once
// The real web API client against a real game server on 127.0.0.1 (its own database, wall
// clock and identity key), with the sign-in stand-in registered as the platform's service.
#include "engine/application.h"
#include "engine/platform/sign_in.h"
#include "net/web_api.h"
#include "server/embedded_server.h"
#include "tests/support/await.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace moxa::test {

using RC = WebAPI::ResultCode;

class ClientTest : public RuntimeTest {
 protected:
  static constexpr std::int64_t kStart = 1750000000;

  void SetUp() override {
    RuntimeTest::SetUp();
    engine::Application::SetDeviceUniqueIdentifier("device-e2e");
    serverDir_ = MakeTempDir("moxa-e2e-server");
    std::filesystem::create_directories(serverDir_ / "content" / "patch");
    std::filesystem::create_directories(serverDir_ / "content" / "news");
    keys_ = engine::platform::GenerateIdentityKeyPair();
    signIn_ = MakeSignIn(keys_.privateKey);
    engine::platform::SignInService::SetInstance(signIn_);
    StartServer(BaseSettings());
    MakeClient();
  }
  void TearDown() override {
    api_.reset();
    server_.reset();
    engine::platform::SignInService::SetInstance(nullptr);
    signIn_.reset();
    std::error_code ec;
    std::filesystem::remove_all(serverDir_, ec);
    RuntimeTest::TearDown();
  }

  server::Settings BaseSettings() const {
    server::Settings s;
    s.database = serverDir_ / "db" / "server.db";
    s.contentDir = serverDir_ / "content";
    s.identityPublicKey = keys_.publicKey;
    s.threads = 4;
    return s;
  }
  void StartServer(server::Settings s) {
    server_.reset();
    auto now = now_;
    server_ = std::make_unique<server::EmbeddedServer>(std::move(s), [now] { return now->load(); });
  }
  // A client as a fresh process would make it: "config.json" is read again.
  WebAPI& MakeClient() {
    api_.reset();
    WebAPI::Settings s;
    s.domainURL = server_->url();
    api_ = std::make_unique<WebAPI>(s);
    return *api_;
  }
  // A stand-in on the test clock signing with `privateKey`, `skew` seconds off the server.
  std::shared_ptr<engine::platform::LocalSignInService> MakeSignIn(const std::string& privateKey,
                                                                   std::int64_t skew = 0) {
    engine::platform::SignInSettings s;
    s.privateKey = privateKey;
    auto now = now_;
    s.clock = [now, skew] { return now->load() + skew; };
    s.google.id = "g-4711";
    s.apple.id = "a-0815";
    s.facebook.id = "f-42";
    return std::make_shared<engine::platform::LocalSignInService>(s);
  }

  void Advance(std::int64_t seconds) { *now_ += seconds; }

  bool Drive(const std::function<bool()>& done) { return DriveUntil(done); }
  template <typename... Values>
  std::tuple<RC, std::decay_t<Values>...> Await(
      const std::type_identity_t<std::function<void(std::function<void(RC, Values...)>)>>& start) {
    return AwaitOnce<RC, Values...>(start);
  }
  RC AwaitCode(const std::function<void(WebAPI::GenericCallback)>& start) {
    return std::get<0>(Await<>([&](std::function<void(RC)> cb) { start(std::move(cb)); }));
  }
  RC LogIn() {
    return AwaitCode([&](auto cb) { api_->Login(cb); });
  }

  // A form POST under "/tw/" straight to the server, as another device would send it.
  nlohmann::json Post(const std::string& endpoint, const httplib::Params& fields) {
    httplib::Client client("127.0.0.1", server_->port());
    auto res = client.Post(("/tw/" + endpoint).c_str(), fields);
    if (!res) return nullptr;
    return nlohmann::json::parse(res->body, nullptr, false);
  }

  std::filesystem::path serverDir_;
  engine::platform::IdentityKeyPair keys_;
  std::shared_ptr<engine::platform::LocalSignInService> signIn_;
  std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(kStart);
  std::unique_ptr<server::EmbeddedServer> server_;
  std::unique_ptr<WebAPI> api_;
};

}  // namespace moxa::test
