#pragma once
// The client's endpoint operations against the real game server on 127.0.0.1 (the shared
// server fixture): players logged in over raw HTTP, each with a WebAPI client of its own.
// Server and client read one wall clock the test moves.
//
// WireTest answers every post with a fixed body from a plain HTTP peer and records what came,
// for what the client must put on the wire and for answers the real server never gives.
#include "net/web_api.h"
#include "tests/support/await.h"
#include "tests/support/game_server_fixture.h"
#include "tests/support/loopback_peer.h"

#include <gtest/gtest.h>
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

class LiveServerTest : public GameServerTest<RuntimeTest> {
 protected:
  struct Player : TestPlayer {
    std::unique_ptr<WebAPI> api;
    WebAPI& operator*() { return *api; }
    WebAPI* operator->() { return api.get(); }
  };

  void SetUp() override {
    GameServerTest::SetUp();
    auto now = now_;
    rt().clock().SetUtcSource(
        [now] { return std::chrono::system_clock::time_point(std::chrono::seconds(now->load())); });
  }
  void TearDown() override {
    players_.clear();
    GameServerTest::TearDown();
  }

  nlohmann::json PostAs(const TestPlayer& p, const std::string& endpoint, const Fields& fields) {
    return As(p, endpoint, fields).body;
  }

  // A new installation, logged in; its client holds the identity the login gave. Players live
  // until the test ends.
  Player& NewPlayer() {
    auto p = std::make_unique<Player>();
    static_cast<TestPlayer&>(*p) = GameServerTest::NewPlayer();
    WebAPI::Settings s;
    s.domainURL = server_->url();
    s.envelope = clientEnvelope_;
    p->api = std::make_unique<WebAPI>(s);
    p->api->SetIdentity(p->uid, p->pid, p->ikey, p->session);
    players_.push_back(std::move(p));
    return *players_.back();
  }
  void LogIn(Player& p) {
    ASSERT_EQ(Login(p).code(), 0);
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
    srv_.OnPost(R"(/tw/(.*))", [this](const PeerRequest& req) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.path, DecodeForm(req.body)});
      return PeerAnswer{200, answer_};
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

  LoopbackPeer srv_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::string answer_ = R"({"ResultCode":0})";
  std::unique_ptr<WebAPI> api_;
};

}  // namespace moxa::test
