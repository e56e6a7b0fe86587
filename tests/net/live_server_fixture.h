#pragma once
// The client's endpoint operations against the real game server on 127.0.0.1: each test gets
// its own server (own database and content folder) and players logged in over raw HTTP, each
// with a WebAPI client of its own. Server and client read one wall clock the test moves.
//
// WireTest answers every post with a fixed body from a plain HTTP peer and records what came,
// for what the client must put on the wire and for answers the real server never gives.
#include "net/web_api.h"
#include "server/embedded_server.h"
#include "tests/support/await.h"
#include "tests/support/loopback_server.h"
#include "tests/support/runtime_fixture.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace moxa::test {

using RC = WebAPI::ResultCode;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Steps frames (answers arrive only inside frames) until `done`, for at most ten seconds.
inline bool DriveFrames(const std::function<bool()>& done) { return DriveUntil(done); }

// Starts an operation with a callback that keeps its arguments, drives frames until it ran,
// and checks that it ran exactly once and not inside the call.
//   auto [code, list] = Await<RC, WebAPI::List<WebAPI::Profile>>([&](auto cb) { api.GetProfile(ids, true, cb); });
template <typename... Args, typename Start>
std::tuple<Args...> Await(Start&& start) {
  struct State {
    int calls = 0;
    std::optional<std::tuple<Args...>> values;
  };
  auto state = std::make_shared<State>();
  start([state](Args... a) {
    ++state->calls;
    state->values.emplace(std::move(a)...);
  });
  EXPECT_EQ(state->calls, 0) << "called back inside the call";
  EXPECT_TRUE(DriveFrames([&] { return state->calls > 0; })) << "no callback";
  engine::Runtime::Get().Step();  // a second callback would show up here
  EXPECT_EQ(state->calls, 1);
  return state->values ? std::move(*state->values) : std::tuple<Args...>{};
}

inline RC AwaitCode(const std::function<void(WebAPI::GenericCallback)>& start) { return std::get<0>(Await<RC>(start)); }

// Splits a URL-encoded form body into its fields, in order.
inline Fields DecodeForm(const std::string& body) {
  auto decode = [](std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out += ' ';
      } else if (s[i] == '%' && i + 2 < s.size()) {
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        out += s[i];
      }
    }
    return out;
  };
  Fields fields;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    std::string_view pair(body.data() + start, end - start);
    std::size_t eq = pair.find('=');
    fields.emplace_back(decode(pair.substr(0, eq)), eq == std::string_view::npos ? "" : decode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return fields;
}

class LiveServerTest : public RuntimeTest {
 protected:
  static constexpr std::int64_t kStart = 1'750'000'000;

  struct Player {
    std::string uid, pid, ikey, session;
    std::unique_ptr<WebAPI> api;
    WebAPI& operator*() { return *api; }
    WebAPI* operator->() { return api.get(); }
  };

  void SetUp() override {
    RuntimeTest::SetUp();
    std::filesystem::create_directories(NewsFolder());
    std::filesystem::create_directories(dataDir_ / "content" / "patch");
    auto now = now_;
    rt().clock().SetUtcSource(
        [now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now->load())); });
    server::Settings s;
    s.database = dataDir_ / "db" / "server.db";
    s.contentDir = dataDir_ / "content";
    s.threads = 4;
    server_ = std::make_unique<server::EmbeddedServer>(std::move(s), [now] { return now->load(); });
  }
  void TearDown() override {
    players_.clear();
    server_.reset();
    RuntimeTest::TearDown();
  }

  std::filesystem::path NewsFolder() const { return dataDir_ / "content" / "news"; }
  void Advance(std::int64_t seconds) { *now_ += seconds; }
  std::int64_t Now() const { return *now_; }

  // A raw form POST under "/tw/".
  nlohmann::json Post(const std::string& endpoint, const Fields& fields) {
    httplib::Client client("127.0.0.1", server_->port());
    httplib::Params params;
    for (auto& [k, v] : fields) params.emplace(k, v);
    auto result = client.Post(("/tw/" + endpoint).c_str(), params);
    if (!result || result->status != 200) return nullptr;
    return nlohmann::json::parse(result->body, nullptr, false);
  }
  nlohmann::json PostAs(const Player& p, const std::string& endpoint, Fields fields) {
    fields.insert(fields.begin(), {"SessionID", p.session});
    return Post(endpoint, fields);
  }

  // A new installation, logged in; its client holds the identity the login gave. Players live
  // until the test ends.
  Player& NewPlayer() {
    auto created = Post("Loginapi/CreateUID", {{"Platform", "3"}, {"DeviceID", "test-device"}});
    EXPECT_EQ(created.value("ResultCode", -1), 0);
    auto p = std::make_unique<Player>();
    p->uid = created.value("UID", "");
    WebAPI::Settings s;
    s.domainURL = server_->url();
    s.envelope = clientEnvelope_;
    p->api = std::make_unique<WebAPI>(s);
    LogIn(*p);
    players_.push_back(std::move(p));
    return *players_.back();
  }
  void LogIn(Player& p) {
    auto a =
        Post("Loginapi/Login",
             {{"Platform", "3"}, {"DeviceID", "test-device"}, {"UID", p.uid}, {"LoginType", "0"}, {"CreateUID", "0"}});
    ASSERT_EQ(a.value("ResultCode", -1), 0);
    p.pid = a.value("PID", "");
    p.ikey = a.value("iKey", "");
    p.session = a.value("Session", "");
    p.api->SetIdentity(p.uid, p.pid, p.ikey, p.session);
  }
  // A player with a public profile of that name (strangers are found by it).
  Player& NewNamedPlayer(const std::string& name) {
    Player& p = NewPlayer();
    WebAPI::Profile profile;
    profile.Name = name;
    EXPECT_EQ(AwaitCode([&](auto cb) { p->SetProfile(profile, cb); }), RC::OK);
    return p;
  }
  void MakeFriends(Player& a, Player& b) {
    ASSERT_EQ(AwaitCode([&](auto cb) { a->InviteFriend(b.pid, 3600, cb); }), RC::OK);
    ASSERT_EQ(AwaitCode([&](auto cb) { b->AcceptFriend(a.pid, cb); }), RC::OK);
  }

  // Envelope settings of the clients made after this is set (the server keeps the defaults).
  Crypto::EnvelopeSettings clientEnvelope_;
  std::shared_ptr<std::atomic<std::int64_t>> now_ = std::make_shared<std::atomic<std::int64_t>>(kStart);
  std::unique_ptr<server::EmbeddedServer> server_;
  std::vector<std::unique_ptr<Player>> players_;
};

class WireTest : public RuntimeTest {
 protected:
  static constexpr const char* kSession = "wire-session";
  static constexpr const char* kPid = "100042";
  static constexpr const char* kUid = "wire-uid-0123456789";
  static constexpr const char* kKey = "wire-ikey-abcdef";

  struct Seen {
    std::string path;
    Fields fields;
  };

  void SetUp() override {
    RuntimeTest::SetUp();
    srv_.server().Post(R"(/tw/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.path, DecodeForm(req.body)});
      res.status = 200;
      res.set_content(answer_, "application/json");
    });
    WebAPI::Settings s;
    s.domainURL = srv_.Url("");
    api_ = std::make_unique<WebAPI>(s);
    api_->SetIdentity(kUid, kPid, kKey, kSession);
  }
  void TearDown() override {
    api_.reset();
    srv_.Stop();
    RuntimeTest::TearDown();
  }

  void Answer(std::string body) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(body);
  }
  void AnswerJson(const nlohmann::json& body) { Answer(body.dump()); }
  // The fields of the last request, "SessionID" included.
  Seen Last() {
    std::lock_guard lock(mutex_);
    return seen_.empty() ? Seen{} : seen_.back();
  }
  std::optional<std::string> Field(const std::string& name) {
    for (auto& [k, v] : Last().fields)
      if (k == name) return v;
    return std::nullopt;
  }

  LoopbackServer srv_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::string answer_ = R"({"ResultCode":0})";
  std::unique_ptr<WebAPI> api_;
};

}  // namespace moxa::test
