#pragma once
// The real web API client against a real game server on 127.0.0.1 (the shared server fixture),
// with the sign-in stand-in registered as the platform's service.
#include "engine/application.h"
#include "engine/platform/sign_in.h"
#include "net/web_api.h"
#include "tests/support/await.h"
#include "tests/support/game_server_fixture.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace moxa::test {

using RC = WebAPI::ResultCode;

class ClientTest : public GameServerTest<RuntimeTest> {
 protected:
  void SetUp() override {
    GameServerTest::SetUp();
    engine::Application::SetDeviceUniqueIdentifier("device-e2e");
    signIn_ = MakeSignIn(keys_.privateKey);
    engine::platform::SignInService::SetInstance(signIn_);
    MakeClient();
  }
  void TearDown() override {
    api_.reset();
    engine::platform::SignInService::SetInstance(nullptr);
    signIn_.reset();
    GameServerTest::TearDown();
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

  std::shared_ptr<engine::platform::LocalSignInService> signIn_;
  std::unique_ptr<WebAPI> api_;
};

}  // namespace moxa::test
