#include "net/web_api.h"

#include "engine/application.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "tests/support/loopback_peer.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/json_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using moxa::WebAPI;
using RC = moxa::WebAPI::ResultCode;
using nlohmann::json;

TEST(WebApiResultCode, ServerCodesMapOntoClientCodes) {
  struct Case {
    std::int64_t server;
    RC client;
  } cases[] = {
      {0, RC::OK},
      {1, RC::InvalidSession},
      {2, RC::KeyError},
      {3, RC::ParamError},
      {4, RC::Unprocessed},
      {5, RC::Unprocessed},
      {6, RC::Unprocessed},
      {7, RC::Unprocessed},
      {8, RC::AlreadyDone},
      {9, RC::UnknownError},
      {10, RC::NotExist},
      {11, RC::Unprocessed},
      {12, RC::Unprocessed},
      {13, RC::Unprocessed},
      {14, RC::Unprocessed},
      {15, RC::DataError},
      {16, RC::WritingRejected},
      {17, RC::Unprocessed},
      {18, RC::Unprocessed},
      {19, RC::VersionError},
      {20, RC::InvalidUID},
      {21, RC::LimitReached},
      {22, RC::BannedUID},
      {23, RC::InvalidPassword},
      {24, RC::InvalidPassword},
      {25, RC::Unprocessed},
      {26, RC::Unprocessed},
      {27, RC::Unprocessed},
      {28, RC::Unprocessed},
      {29, RC::UnknownError},
      {30, RC::Unprocessed},
      {31, RC::Unprocessed},
      {-1, RC::Unprocessed},
      {INT64_MIN, RC::Unprocessed},
      {INT64_MAX, RC::Unprocessed},
      {0x100000000LL, RC::Unprocessed},  // would be 0 if cut to 32 bits
  };
  for (const auto& c : cases) EXPECT_EQ(WebAPI::ParseResult(c.server), c.client) << c.server;

  EXPECT_EQ(moxa::webapi::ResultCodeName(RC::InvalidSession), "InvalidSession");
  EXPECT_EQ(moxa::webapi::ResultCodeName(RC::Unprocessed), "Unprocessed");
  EXPECT_EQ(moxa::webapi::ResultCodeName(static_cast<RC>(16)), "16");
}

TEST(WebApiAddress, HttpOnlyForLoopbackHosts) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.9.8.7", true},
      {"http://localhost:1", true},
      {"http://[::1]:9000", true},
      {"http://[::ffff:127.0.0.1]", true},
      {"https://game.example.com", true},
      {"HTTPS://Game.Example.com:443/base", true},
      {"https://10.1.2.3:8443", true},
      {"http://game.example.com", false},
      {"http://10.0.0.1", false},
      {"http://128.0.0.1", false},
      {"http://127.0.0.1.example.com", false},
      {"http://localhost.example.com", false},
      {"http://[::2]", false},
      {"http://0x7f.1", false},
      {"http://2130706433", false},
      {"ftp://127.0.0.1", false},
      {"127.0.0.1:8080", false},
      {"https://user@game.example.com", false},
      {"http://127.0.0.1@game.example.com", false},
      {"https://game.example.com?x=1", false},
      {"https://game.example.com#top", false},
      {"https://", false},
      {"https://:443", false},
      {"https://game.example.com:", false},
      {"https://game.example.com:0", false},
      {"https://game.example.com:65536", false},
      {"https://ga me.example.com", false},
      {"https://game.example.com\n", false},
      {"https://[zz]", false},
      {"https://[::1", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WebAPI::IsAcceptableServerAddress(c.url), c.accepted) << c.url;
}

class WebApiTest : public moxa::test::RuntimeTest {
 protected:
  static constexpr const char* kSession = "sess-SECRET-4711";
  static constexpr const char* kUid = "uid-SECRET-0815";
  static constexpr const char* kKey = "ikey-SECRET-0042";

  struct Seen {
    std::string path, body;
  };

  void SetUp() override {
    RuntimeTest::SetUp();
    srv.OnPost(R"(/tw/(.*))", [this](const moxa::test::PeerRequest& req) {
      std::lock_guard lock(mutex);
      seen.push_back({req.path, req.body});
      return moxa::test::PeerAnswer{status, answer};
    });
  }

  void TearDown() override {
    api.reset();
    srv.Stop();
    // Whatever a test did, no secret reached the log.
    for (const auto& e : log.Entries()) EXPECT_EQ(e.text.find("SECRET"), std::string::npos) << e.text;
    RuntimeTest::TearDown();
  }

  WebAPI& Make(std::string url = {}) {
    WebAPI::Settings s;
    s.domainURL = url.empty() ? srv.Url("") : url;
    api = std::make_unique<WebAPI>(s);
    return *api;
  }

  void Answer(int st, std::string body) {
    std::lock_guard lock(mutex);
    status = st;
    answer = std::move(body);
  }

  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex);
    return seen;
  }

  // Steps frames (answers arrive only inside frames) until `done` or ten seconds pass.
  bool Drive(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      rt().Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  struct Outcome {
    int calls = 0;
    RC code = RC::OK;
    json answer;
  };
  WebAPI::RequestCallback Record(Outcome& out) {
    return [&out](RC code, const json& a) {
      ++out.calls;
      out.code = code;
      out.answer = a;
    };
  }
  // Sends one request and drives frames until it completed.
  Outcome Call(std::string_view endpoint, engine::FormFields fields = {}) {
    Outcome out;
    auto req = api->CreateRequest(endpoint, Record(out));
    for (auto& [k, v] : fields) req.AddField(k, v);
    req.Send();
    EXPECT_EQ(out.calls, 0) << "completed inside the call";
    EXPECT_TRUE(Drive([&] { return out.calls > 0; }));
    rt().Step();  // a second completion would show up here
    EXPECT_EQ(out.calls, 1);
    return out;
  }

  void WriteConfig(const std::string& text) { ASSERT_TRUE(engine::files::WriteAtomic(WebAPI::ConfigPath(), text)); }

  engine::LogCapture log;
  moxa::test::LoopbackPeer srv;
  std::mutex mutex;
  std::vector<Seen> seen;
  int status = 200;
  std::string answer = R"({"ResultCode":0})";
  std::unique_ptr<WebAPI> api;
};

TEST_F(WebApiTest, PostsFormToEndpointWithSessionFirst) {
  Make(srv.Url("/"));  // the trailing "/" is dropped
  EXPECT_EQ(api->DomainURL(), srv.Url(""));
  api->SetIdentity(kUid, "pid-1", kKey, kSession);
  Answer(200, R"({"ResultCode":0,"Data":[["Wallet",3]]})");

  Outcome out = Call("accountapi/GetKeysList", {{"Keys", "[\"a b\",\"c&d\"]"}, {"Extra", "1"}});
  EXPECT_EQ(out.code, RC::OK);
  EXPECT_EQ(out.answer["Data"][0][0], "Wallet");
  auto reqs = Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/tw/accountapi/GetKeysList");
  EXPECT_EQ(reqs[0].body, "SessionID=sess-SECRET-4711&Keys=%5B%22a+b%22%2C%22c%26d%22%5D&Extra=1");

  // An endpoint without the session rule sends only its own fields.
  Call("accountapi/GetVersion", {{"Platform", "3"}});
  EXPECT_EQ(Requests().at(1).body, "Platform=3");
}

TEST_F(WebApiTest, UnusableAnswersEndAsFailed) {
  Make();
  struct Case {
    int status;
    std::string body;
    RC code;
  } cases[] = {
      {200, R"({"ResultCode":0})", RC::OK},
      {200, R"({"ResultCode":17,"x":1})", RC::Unprocessed},
      {200, R"({"ResultCode":-1})", RC::Unprocessed},
      {200, R"({"ResultCode":29})", RC::UnknownError},
      {200, R"({"ResultCode":2.0})", RC::KeyError},
      {200, R"({"ResultCode":18446744073709551615})", RC::Unprocessed},
      {200, R"({"ResultCode":1e300})", RC::Unprocessed},
      {500, R"({"ResultCode":0})", RC::Failed},
      {404, "", RC::Failed},
      {201, R"({"ResultCode":0})", RC::Failed},
      {200, "", RC::Failed},
      {200, "<html>gateway</html>", RC::Failed},
      {200, R"({"ResultCode":0)", RC::Failed},
      {200, R"([{"ResultCode":0}])", RC::Failed},
      {200, R"("ResultCode")", RC::Failed},
      {200, R"({})", RC::Failed},  // no code is not a success
      {200, R"({"resultcode":0})", RC::Failed},
      {200, R"({"ResultCode":"0"})", RC::Failed},
      {200, R"({"ResultCode":0.5})", RC::Failed},
      {200, R"({"ResultCode":true})", RC::Failed},
      {200, R"({"ResultCode":null})", RC::Failed},
      {200, R"({"ResultCode":[0]})", RC::Failed},
      {200, "{\"ResultCode\":0,\"n\":\"\xff\"}", RC::Failed},  // not UTF-8
  };
  for (const auto& c : cases) {
    Answer(c.status, c.body);
    Outcome out = Call("accountapi/GetVersion");
    EXPECT_EQ(out.code, c.code) << c.status << " " << c.body;
    EXPECT_EQ(out.answer.is_object(), c.code != RC::Failed) << c.body;
  }
}

TEST_F(WebApiTest, InvalidSessionClearsTheSessionAndLaterSessionCallsAreNotSent) {
  Make();
  api->SetIdentity(kUid, "pid-1", kKey, kSession);

  Answer(500, "oops");
  EXPECT_EQ(Call("mailapi/FetchMail").code, RC::Failed);
  EXPECT_TRUE(api->IsConnected());  // a transport failure keeps it

  Answer(200, R"({"ResultCode":1})");
  EXPECT_EQ(Call("toolapi/GetNewsInfo").code, RC::InvalidSession);
  EXPECT_FALSE(api->IsConnected());
  EXPECT_EQ(api->UID(), kUid);
  EXPECT_EQ(api->PID(), "pid-1");

  const auto sent = Requests().size();
  EXPECT_EQ(Call("accountapi/GetKeysList").code, RC::Failed);
  EXPECT_EQ(Call("logapi/ActionLog").code, RC::Failed);
  EXPECT_EQ(Requests().size(), sent);
  // Endpoints without the session still go out.
  Answer(200, R"({"ResultCode":0})");
  EXPECT_EQ(Call("Loginapi/Login").code, RC::OK);
  EXPECT_EQ(Requests().size(), sent + 1);
}

TEST_F(WebApiTest, NoServerGivesFailedAndKeepsTheSession) {
  std::string url;
  {
    moxa::test::LoopbackPeer gone;
    url = gone.Url("");
  }
  Make(url);
  api->SetIdentity(kUid, "pid-1", kKey, kSession);
  EXPECT_EQ(Call("accountapi/SetDataEx", {{"Data", "[]"}}).code, RC::Failed);
  EXPECT_TRUE(api->IsConnected());
}

TEST_F(WebApiTest, EveryCallEndsInExactlyOneCallback) {
  Make();
  engine::LogCapture quiet;
  struct Case {
    const char* name;
    std::function<void(WebAPI::RequestCallback)> start;
  } cases[] = {
      {"not in the catalogue",
       [&](WebAPI::RequestCallback cb) { api->CreateRequest("../admin", std::move(cb)).Send(); }},
      {"needs a session",
       [&](WebAPI::RequestCallback cb) { api->CreateRequest("mailapi/SendMail", std::move(cb)).Send(); }},
      {"dropped unsent",
       [&](WebAPI::RequestCallback cb) { auto r = api->CreateRequest("accountapi/GetVersion", std::move(cb)); }},
      {"sent twice",
       [&](WebAPI::RequestCallback cb) {
         auto r = api->CreateRequest("accountapi/GetVersion", std::move(cb));
         r.Send();
         r.Send();
       }},
      {"handler throws",
       [&](WebAPI::RequestCallback cb) {
         api->CreateRequest("accountapi/GetVersion",
                            [cb](RC code, const json& a) {
                              cb(code, a);
                              throw std::runtime_error("handler bug");
                            })
             .Send();
       }},
  };
  for (const auto& c : cases) {
    Outcome out;
    c.start(Record(out));
    EXPECT_EQ(out.calls, 0) << c.name;
    EXPECT_TRUE(Drive([&] { return out.calls > 0; })) << c.name;
    rt().RunFrames(3);
    EXPECT_EQ(out.calls, 1) << c.name;
  }
  EXPECT_TRUE(quiet.Contains(engine::LogLevel::Error, "handler bug"));
  EXPECT_TRUE(quiet.Contains(engine::LogLevel::Error, "not an endpoint"));
  EXPECT_EQ(Requests().size(), 2u);  // "sent twice" and "handler throws" only
}

TEST_F(WebApiTest, ClientDestroyedWithACallInFlightStillCallsBackOnce) {
  Make();
  Outcome out;
  api->CreateRequest("accountapi/GetVersion", Record(out)).Send();
  api.reset();
  EXPECT_TRUE(Drive([&] { return out.calls > 0; }));
  rt().Step();
  EXPECT_EQ(out.calls, 1);
  EXPECT_EQ(out.code, RC::Failed);
}

TEST_F(WebApiTest, ReplyTurnsUnreadableAnswersIntoFailed) {
  Make();
  struct Case {
    std::string body;
    RC code;
    std::string uid;
  } cases[] = {
      {R"({"ResultCode":0,"UID":"u-77"})", RC::OK, "u-77"},
      {R"({"ResultCode":0,"UID":77})", RC::Failed, ""},
      {R"({"ResultCode":0})", RC::Failed, ""},
      {R"({"ResultCode":0,"UID":"{\"a\":"})", RC::Failed, ""},    // nested text that does not parse
      {R"({"ResultCode":20,"UID":"u-77"})", RC::InvalidUID, ""},  // only OK answers are read
  };
  for (const auto& c : cases) {
    Answer(200, c.body);
    int calls = 0;
    RC code = RC::OK;
    std::string uid = "unset";
    auto read = [nested = c.body.find("{\\\"") != std::string::npos](const json& a) {
      std::string v = a.at("UID").get<std::string>();
      if (nested) moxa::test::ParseJson(v).dump();
      return std::tuple{v};
    };
    api->CreateRequest("Loginapi/GetBindUID", WebAPI::Reply(
                                                  [&](RC rc, std::string u) {
                                                    ++calls;
                                                    code = rc;
                                                    uid = std::move(u);
                                                  },
                                                  read))
        .AddField("AccountID", "acc")
        .Send();
    EXPECT_TRUE(Drive([&] { return calls > 0; }));
    rt().Step();
    EXPECT_EQ(calls, 1) << c.body;
    EXPECT_EQ(code, c.code) << c.body;
    EXPECT_EQ(uid, c.uid) << c.body;
  }
  EXPECT_FALSE(log.Contains("{\"a\":"));  // the parser's quote of the text stays out of the log
}

TEST_F(WebApiTest, HeartbeatAtMostOnceAMinute) {
  Make();
  auto t0 = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
  auto now = t0;
  rt().clock().SetUtcSource([&] { return now; });
  api->SetIdentity(kUid, "pid-1", kKey, kSession);
  auto pings = [&] {
    Drive([&] { return engine::Http::Instance().ActiveCount() == 0; });
    return Requests().size();
  };

  EXPECT_FALSE(api->Ping());  // starts the clock only
  EXPECT_EQ(api->LastPingTime(), 1'700'000'000);
  now = t0 + std::chrono::seconds(60);
  EXPECT_FALSE(api->Ping());
  now = t0 + std::chrono::seconds(61);
  EXPECT_TRUE(api->Ping());
  EXPECT_FALSE(api->Ping());  // twice in one frame
  EXPECT_EQ(pings(), 1u);
  EXPECT_EQ(Requests()[0].path, "/tw/logapi/ActionLog");
  EXPECT_EQ(Requests()[0].body, "SessionID=sess-SECRET-4711&PF=3");

  // A failed heartbeat is not repeated before the next minute.
  Answer(500, "");
  now = t0 + std::chrono::seconds(122);
  EXPECT_TRUE(api->Ping());
  EXPECT_EQ(pings(), 2u);
  now = t0 + std::chrono::seconds(123);
  EXPECT_FALSE(api->Ping());

  // Without a session nothing goes out, and the clock still moves on.
  Answer(200, R"({"ResultCode":1})");
  api->Ping(nullptr);
  EXPECT_EQ(pings(), 3u);
  EXPECT_FALSE(api->IsConnected());
  now = t0 + std::chrono::seconds(200);
  EXPECT_FALSE(api->Ping());
  EXPECT_EQ(api->LastPingTime(), 1'700'000'200);
  EXPECT_EQ(pings(), 3u);
}

TEST_F(WebApiTest, ConfigurationFileCases) {
  struct Case {
    const char* name;
    std::function<void()> prepare;  // runs with a client whose UID is kUid
    std::string uid;                // UID after loading again
    json config;
    bool warned;
  } cases[] = {
      {"missing", [&] { std::filesystem::remove(WebAPI::ConfigPath()); }, kUid, json::object(), false},
      {"valid", [&] { WriteConfig(R"({"uid":"uid-SECRET-2","session":"s"})"); }, "uid-SECRET-2",
       json{{"uid", "uid-SECRET-2"}, {"session", "s"}}, false},
      {"no uid member", [&] { WriteConfig(R"({"session":"s"})"); }, "", json{{"session", "s"}}, false},
      {"not JSON", [&] { WriteConfig("{\"uid\":\"uid-SECRET-3\""); }, kUid, json::object(), true},
      {"an array", [&] { WriteConfig(R"(["uid-SECRET-3"])"); }, kUid, json::object(), true},
      {"uid not text", [&] { WriteConfig(R"({"uid":12})"); }, kUid, json::object(), true},
      {"empty file", [&] { WriteConfig(""); }, kUid, json::object(), true},
      {"unreadable",
       [&] {
         std::filesystem::remove(WebAPI::ConfigPath());
         std::filesystem::create_directory(WebAPI::ConfigPath());
       },
       kUid, json::object(), true},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    std::filesystem::remove_all(WebAPI::ConfigPath(), ec);
    WriteConfig(std::string(R"({"uid":")") + kUid + "\"}");
    Make();
    ASSERT_EQ(api->UID(), kUid);
    ASSERT_TRUE(api->Crypto_UID().has_value());
    c.prepare();
    engine::LogCapture capture;
    api->LoadConfiguration();
    EXPECT_EQ(api->UID(), c.uid) << c.name;
    EXPECT_EQ(api->Config(), c.config) << c.name;
    EXPECT_EQ(capture.Contains(engine::LogLevel::Warning, "config.json"), c.warned) << c.name;
    // A fresh client over the same file starts as a new installation when the file is bad.
    Make();
    EXPECT_EQ(api->UID(), c.config.value("uid", "")) << c.name;
  }
}

TEST_F(WebApiTest, ConfigurationIsWrittenCompactAndOwnerOnly) {
  Make();
  EXPECT_EQ(api->UID(), "");
  EXPECT_FALSE(api->Crypto_UID().has_value());
  // An older file readable by others is replaced by an owner-only one.
  WriteConfig("{}");
  ::chmod(WebAPI::ConfigPath().c_str(), 0644);
  EXPECT_TRUE(api->StoreConfig("uid", kUid));
  EXPECT_TRUE(api->StoreConfig("session", kSession));
  EXPECT_EQ(engine::files::Read(WebAPI::ConfigPath()),
            std::string(R"({"session":")") + kSession + R"(","uid":")" + kUid + "\"}\n");
  struct stat st {};
  ASSERT_EQ(::stat(WebAPI::ConfigPath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  EXPECT_FALSE(api->SaveConfiguration(json::array()));
  EXPECT_EQ(api->Config()["uid"], kUid);

  // The next client reads the uid back; the session is never read back.
  Make();
  EXPECT_EQ(api->UID(), kUid);
  EXPECT_FALSE(api->Session().has_value());

  // A folder that cannot be written: false, and the values stay in memory.
  std::filesystem::path blocked = dataDir_ / "blocked";
  engine::files::WriteAtomic(blocked, "a file, not a folder");
  engine::Application::SetPersistentDataPath(blocked);
  engine::LogCapture quiet;
  EXPECT_FALSE(api->StoreConfig("uid", "uid-SECRET-9"));
  EXPECT_EQ(api->Config()["uid"], "uid-SECRET-9");
  engine::Application::SetPersistentDataPath(dataDir_);
}

TEST_F(WebApiTest, CiphersFollowTheIdentity) {
  WriteConfig(std::string(R"({"uid":")") + kUid + "\"}");
  Make();
  const moxa::Crypto::EnvelopeSettings defaults;
  ASSERT_TRUE(api->Crypto_UID() && api->Crypto_Plain());
  EXPECT_FALSE(api->Crypto_PID() || api->Crypto_iKey());
  const std::string sealed = moxa::Crypto::Aes::FromKeyText(kUid, defaults).Encrypt("pw", false);
  EXPECT_TRUE(api->Crypto_UID()->Decrypt(sealed, false).has_value());
  EXPECT_EQ(api->Crypto_Plain()->Decrypt(moxa::Crypto::Aes::Plain(defaults).Encrypt("p", true), true), "p");

  api->SetIdentity("uid-SECRET-new", "pid-SECRET-1", kKey, kSession);
  ASSERT_TRUE(api->Crypto_PID() && api->Crypto_iKey());
  EXPECT_EQ(api->Crypto_iKey()->Decrypt(api->GenerateCrypto(kKey).Encrypt("v", false), false), "v               ");
  EXPECT_EQ(api->Crypto_PID()->Decrypt(api->GenerateCrypto("pid-SECRET-1").Encrypt("m", false), false),
            "m               ");
  engine::LogCapture quiet;
  EXPECT_FALSE(api->Crypto_UID()->Decrypt(sealed, false).has_value());  // rebuilt for the new uid

  // An empty text keeps the cipher there is.
  api->SetIdentity("uid-SECRET-new", "", kKey, kSession);
  EXPECT_TRUE(api->Crypto_PID().has_value());

  // New shared values rebuild every cipher, the public one too.
  moxa::Crypto::EnvelopeSettings other;
  other.plainKey = "1111222233334444";
  api->SetEnvelopeSettings(other);
  EXPECT_EQ(api->Crypto_Plain()->Decrypt(moxa::Crypto::Aes::Plain(other).Encrypt("p", true), true), "p");
  other.iv = "too short";
  EXPECT_THROW(api->SetEnvelopeSettings(other), std::invalid_argument);
}

TEST_F(WebApiTest, RefusedAddressKeepsThePreviousOne) {
  Make();
  const std::string before = api->DomainURL();
  EXPECT_FALSE(api->SetDomainURL("http://game.example.com"));
  EXPECT_EQ(api->DomainURL(), before);
  EXPECT_FALSE(api->SetDomainURL("https://player:pw-SECRET@game.example.com"));
  EXPECT_TRUE(api->SetDomainURL("https://game.example.com/"));
  EXPECT_EQ(api->DomainURL(), "https://game.example.com");
  // A refused address at construction falls back to the built-in one.
  Make("http://game.example.com");
  EXPECT_EQ(api->DomainURL(), WebAPI::kDefaultDomainURL);
}

TEST(WebApiPlatform, PlatformIds) {
  const std::string saved = engine::Application::platform();
  for (auto [name, id] : {std::pair{"Android", 1}, {"IPhonePlayer", 2}, {"LinuxPlayer", 3}, {"WindowsPlayer", 3}}) {
    engine::Application::SetPlatform(name);
    EXPECT_EQ(WebAPI::GetPlatformID(), id) << name;
  }
  engine::Application::SetPlatform(saved);
}

}  // namespace
