#pragma once
// A real game server on 127.0.0.1 for each test: its own database and content folder, a wall
// clock the test moves, an identity key for provider accounts; spoken to with raw HTTP (form
// posts, as another device would send them). Put it over the base the suite needs:
//
//   class StoreTest : public GameServerTest<> {};               // the server alone
//   class ClientTest : public GameServerTest<RuntimeTest> {};   // with the client's runtime
//
// Link moxa_test_support and moxa_server into the suite that uses it.
#include "engine/platform/identity_token.h"
#include "net/envelope.h"
#include "server/embedded_server.h"
#include "tests/support/http_client.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace moxa::test {

struct Answer {
  int status = 0;  // 0: no answer at all
  nlohmann::json body;
  int code() const { return body.is_object() && body.contains("ResultCode") ? body["ResultCode"].get<int>() : -999; }
};

// A player made and logged in over raw HTTP.
struct TestPlayer {
  std::string uid, pid, ikey, session;
};

template <typename Base = ::testing::Test>
class GameServerTest : public Base {
 protected:
  static constexpr std::int64_t kStart = 1'750'000'000;

  void SetUp() override {
    Base::SetUp();
    serverDir_ = MakeTempDir("moxa-server-test");
    std::filesystem::create_directories(serverDir_ / "content" / "patch");
    std::filesystem::create_directories(NewsFolder());
    keys_ = engine::platform::GenerateIdentityKeyPair();
    StartServer(BaseSettings());
  }
  void TearDown() override {
    server_.reset();
    std::error_code ec;
    std::filesystem::remove_all(serverDir_, ec);
    Base::TearDown();
  }

  server::Settings BaseSettings() const {
    server::Settings s;
    s.database = serverDir_ / "db" / "server.db";
    s.contentDir = serverDir_ / "content";
    s.identityPublicKey = keys_.publicKey;
    s.threads = 4;
    return s;
  }
  // Stops the server (when running) and starts one with these settings, on the test's clock.
  void StartServer(server::Settings s) {
    server_.reset();
    auto now = now_;
    server_ = std::make_unique<server::EmbeddedServer>(std::move(s), [now] { return now->load(); });
  }
  // A new server over the same database.
  void Restart() { StartServer(BaseSettings()); }

  void Advance(std::int64_t seconds) { *now_ += seconds; }
  std::int64_t Now() const { return *now_; }
  std::filesystem::path NewsFolder() const { return serverDir_ / "content" / "news"; }

  // A form POST under "/tw/": URL-encoded, or multipart when asked.
  Answer Post(const std::string& endpoint, const Fields& fields, bool multipart = false) {
    return ToAnswer(HttpClient(server_->port()).PostForm("/tw/" + endpoint, fields, multipart));
  }
  // A POST with a body of the caller's making.
  Answer PostRaw(const std::string& path, const std::string& body, const std::string& contentType) {
    return ToAnswer(HttpClient(server_->port()).Post(path, body, contentType));
  }
  static Answer ToAnswer(const std::optional<HttpReply>& reply) {
    Answer a;
    if (!reply) return a;
    a.status = reply->status;
    a.body = ParseJson(reply->body, false);
    return a;
  }

  TestPlayer NewPlayer() {
    TestPlayer p;
    auto created = Post("Loginapi/CreateUID", {{"Platform", "3"}, {"DeviceID", "device"}});
    EXPECT_EQ(created.code(), 0);
    p.uid = created.body.value("UID", "");
    EXPECT_EQ(Login(p).code(), 0);
    return p;
  }
  Answer Login(TestPlayer& p) {
    auto a = Post("Loginapi/Login",
                  {{"Platform", "3"}, {"DeviceID", "device"}, {"UID", p.uid}, {"LoginType", "0"}, {"CreateUID", "0"}});
    if (a.code() == 0) {
      p.pid = a.body.value("PID", "");
      p.ikey = a.body.value("iKey", "");
      p.session = a.body.value("Session", "");
    }
    return a;
  }
  // A call with the player's "SessionID" first.
  Answer As(const TestPlayer& p, const std::string& endpoint, Fields fields = {}, bool multipart = false) {
    fields.insert(fields.begin(), {"SessionID", p.session});
    return Post(endpoint, fields, multipart);
  }

  // An identity token signed with the test's key, as the sign-in stand-in makes them.
  std::string Token(const std::string& provider, const std::string& account, std::int64_t lifetime = 600) {
    auto signer = engine::platform::IdentityTokenSigner::FromPrivateKey(keys_.privateKey);
    return signer->Sign({provider, account, Now() + lifetime});
  }

  Crypto::Aes Cipher(const std::string& keyText) const {
    return Crypto::Aes::FromKeyText(keyText, Crypto::EnvelopeSettings{});
  }

  std::filesystem::path serverDir_;
  engine::platform::IdentityKeyPair keys_;
  std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(kStart);
  std::unique_ptr<server::EmbeddedServer> server_;
};

using ServerTest = GameServerTest<>;

}  // namespace moxa::test
