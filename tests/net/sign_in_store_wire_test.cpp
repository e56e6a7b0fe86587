// What the sign-in, store and version calls put on the wire and how they read answers the
// reference server never gives, against a scripted HTTP server on 127.0.0.1.
#include "core/msgbox.h"
#include "engine/application.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/platform/sign_in.h"
#include "net/ops_center.h"
#include "net/web_api.h"
#include "tests/support/await.h"
#include "tests/support/loopback_server.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/version_codes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

namespace {

using moxa::OpsCenter;
using moxa::WebAPI;
using RC = WebAPI::ResultCode;
using nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Runs a WebAPI against a local HTTP server that records what it receives and answers from a
// script kept per endpoint. The server handles requests on threads of its own, so the recorded
// requests, the answers and their counters are touched under the mutex.
class WireTest : public moxa::test::RuntimeTest {
 protected:
  struct Seen {
    std::string path;
    bool multipart = false;
    Fields fields;  // in the order sent
    // Returns "<absent>" for a field that was not sent, so the tests can tell it from one sent
    // with empty text.
    std::string Field(const std::string& name) const {
      for (auto& [k, v] : fields)
        if (k == name) return v;
      return "<absent>";
    }
    std::vector<std::string> Names() const {
      std::vector<std::string> out;
      for (auto& f : fields) out.push_back(f.first);
      return out;
    }
  };

  void SetUp() override {
    RuntimeTest::SetUp();
    engine::Application::SetDeviceUniqueIdentifier("device-1");
    // Installed as the global service before the calls are made, since binding sends an identity
    // token for the provider's account.
    signIn = std::make_shared<engine::platform::LocalSignInService>();
    engine::platform::SignInService::SetInstance(signIn);
    srv.server().Post(R"(/tw/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      Seen s{req.path, req.is_multipart_form_data(), {}};
      if (req.is_multipart_form_data()) {
        for (auto& [name, file] : req.files) s.fields.emplace_back(name, file.content);
      } else {
        // Splits the form body by hand to keep the order of the fields, which the Names checks
        // depend on. "a=1&b" gives a with "1" and b with empty text. An empty body gives no
        // fields, and a trailing "&" gives one with an empty name, so it would not go unnoticed.
        std::size_t start = 0;
        while (start <= req.body.size() && !req.body.empty()) {
          std::size_t amp = req.body.find('&', start);
          std::string pair = req.body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
          std::size_t eq = pair.find('=');
          // The flag true also turns "+" into a space, as form encoding requires.
          s.fields.emplace_back(httplib::detail::decode_url(pair.substr(0, eq), true),
                                eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
          if (amp == std::string::npos) break;
          start = amp + 1;
        }
      }
      seen.push_back(s);
      // Drops the four characters of "/tw/", so "/tw/Loginapi/Login" is looked up as
      // "Loginapi/Login".
      std::string endpoint = req.path.substr(4);
      auto it = answers.find(endpoint);
      std::size_t n = ++answered[endpoint];
      // n counts from 1. With two answers, requests 1, 2 and 3 get the entries 0, 1 and 1. A
      // scripted list must therefore hold at least one body. An endpoint without a script is
      // answered with a bare ResultCode 0.
      res.set_content(it != answers.end() ? it->second[std::min(n, it->second.size()) - 1] : R"({"ResultCode":0})",
                      "application/json");
    });
    WebAPI::Settings settings;
    settings.domainURL = srv.Url("");
    api = std::make_unique<WebAPI>(settings);
  }
  void TearDown() override {
    // The client goes first, while the server it may still be talking to is up; the global sign-in
    // service is taken out before the base class ends the runtime.
    api.reset();
    srv.Stop();
    engine::platform::SignInService::SetInstance(nullptr);
    RuntimeTest::TearDown();
  }

  void Answer(const std::string& endpoint, std::string body) { Answers(endpoint, {std::move(body)}); }
  // The n-th request to the endpoint gets the n-th answer; the last one repeats.
  void Answers(const std::string& endpoint, std::vector<std::string> bodies) {
    std::lock_guard lock(mutex);
    answers[endpoint] = std::move(bodies);
    // Starts the count again, so a new script for an endpoint begins with its first answer,
    // however many requests came before.
    answered[endpoint] = 0;
  }
  void ForgetRequests() {
    std::lock_guard lock(mutex);
    // Forgets the recorded requests but leaves the answers and their counts as they are.
    seen.clear();
  }
  std::vector<Seen> Requests() {
    std::lock_guard lock(mutex);
    // Returns a copy made under the lock, so a test can walk through it while the server thread
    // goes on recording.
    return seen;
  }
  bool Drive(const std::function<bool()>& done) { return moxa::test::DriveUntil(done); }
  template <typename... Values>
  std::tuple<RC, std::decay_t<Values>...> Await(
      const std::type_identity_t<std::function<void(std::function<void(RC, Values...)>)>>& start) {
    return moxa::test::AwaitOnce<RC, Values...>(start);
  }
  // For calls whose callback brings a result code and nothing else; unwraps the tuple that Await
  // returns.
  RC AwaitCode(const std::function<void(WebAPI::GenericCallback)>& start) {
    return std::get<0>(Await<>([&](std::function<void(RC)> cb) { start(std::move(cb)); }));
  }
  // Puts an identity in place without a request. Calls that need a session work from here on, and
  // stored values are enciphered under the text "player-key-0001".
  void LoggedIn() { api->SetIdentity("uid-1", "100001", "player-key-0001", "session-1"); }

  std::shared_ptr<engine::platform::LocalSignInService> signIn;
  moxa::test::LoopbackServer srv;
  std::mutex mutex;
  std::vector<Seen> seen;
  std::map<std::string, std::vector<std::string>> answers;
  std::map<std::string, std::size_t> answered;
  std::unique_ptr<WebAPI> api;
};

TEST_F(WireTest, EachCallSendsItsFieldsInOrder) {
  LoggedIn();
  const std::string google = signIn->AccountOf(engine::platform::SignInProvider::Google).id;
  // Pairs a call with the endpoint it must reach and the exact names of its fields. Values are
  // checked after the loop.
  struct Case {
    std::string endpoint;
    std::function<void(WebAPI::GenericCallback)> call;
    std::vector<std::string> names;
  } cases[] = {
      {"Loginapi/CreateUID", [&](auto cb) { api->CreateUID(cb); }, {"Platform", "DeviceID"}},
      {"Loginapi/ValidateUID", [&](auto cb) { api->ValidateUID("u", std::nullopt, cb); }, {"UID"}},
      {"Loginapi/ValidateUID", [&](auto cb) { api->ValidateUID("u", "pw", cb); }, {"UID", "Password"}},
      {"Loginapi/Login",
       [&](auto cb) { api->Login("u", "", cb); },
       {"Platform", "DeviceID", "UID", "LoginType", "CreateUID"}},
      {"Loginapi/Bind",
       [&](auto cb) { api->BindUID("uid-1", google, WebAPI::SignInProvider::Google, cb); },
       {"SessionID", "AccountID", "Type", "UID", "IdentityToken"}},
      {"Loginapi/GetBindUID",
       [&](auto cb) { api->GetBindUID(google, WebAPI::SignInProvider::Google, [cb](RC c, auto) { cb(c); }); },
       {"AccountID", "Type", "IdentityToken"}},
      {"Loginapi/Unbind",
       [&](auto cb) { api->UnbindUID("uid-1", WebAPI::SignInProvider::Apple, cb); },
       {"SessionID", "Type", "UID"}},
      {"accountapi/GetKeysList", [&](auto cb) { api->GetKeys([cb](RC c, auto) { cb(c); }); }, {"SessionID"}},
      {"accountapi/GetDataEx",
       [&](auto cb) { api->GetData({"a"}, [cb](RC c, auto) { cb(c); }); },
       {"SessionID", "Keys"}},
      {"accountapi/SetDataEx",
       [&](auto cb) {
         api->SetData({{"a", "b"}}, cb);
       },
       {"SessionID", "Data"}},
      {"accountapi/GetVersion",
       [&](auto cb) { api->GetVersion([cb](RC c, auto, auto, auto) { cb(c); }); },
       {"Platform"}},
  };
  // These two get full answers because a bare ResultCode 0, without an id or a session, counts as
  // a failed creation or login.
  Answer("Loginapi/CreateUID", R"({"ResultCode":0,"UID":"new"})");
  Answer("Loginapi/Login", R"({"ResultCode":0,"UID":"u","PID":"1","iKey":"k","Session":"s"})");
  for (const auto& c : cases) {
    // Set again for each case, because the successful Login case replaces the session with "s",
    // while the Bind check below expects "session-1".
    LoggedIn();
    const auto before = Requests().size();
    AwaitCode(c.call);
    auto reqs = Requests();
    // One request per call: nothing is repeated and nothing extra is sent along the way.
    ASSERT_EQ(reqs.size(), before + 1) << c.endpoint;
    EXPECT_EQ(reqs.back().path, "/tw/" + c.endpoint);
    EXPECT_EQ(reqs.back().Names(), c.names) << c.endpoint;
  }
  auto reqs = Requests();
  // From here on reqs[i] belongs to case i of the table above, for example 2 to the ValidateUID
  // with a password and 5 to GetBindUID. A case added in the middle shifts these numbers.
  EXPECT_EQ(reqs[0].Field("Platform"), "3");
  EXPECT_EQ(reqs[0].Field("DeviceID"), "device-1");
  // The password travels enciphered under the key of the user id it goes with.
  auto pw = moxa::Crypto::Aes::FromKeyText("u", api->EnvelopeSettings()).Decrypt(reqs[2].Field("Password"), false);
  ASSERT_TRUE(pw);
  // Compares the start alone, so whatever may follow the password in the decrypted text does not
  // matter.
  EXPECT_EQ(pw->substr(0, 2), "pw");
  // An empty password sends no Password field at all, as the names in the table show, and goes
  // with LoginType 0.
  EXPECT_EQ(reqs[3].Field("LoginType"), "0");
  EXPECT_EQ(reqs[3].Field("CreateUID"), "0");
  EXPECT_EQ(reqs[4].Field("Type"), "1");
  EXPECT_EQ(reqs[4].Field("SessionID"), "session-1");
  // The token names the provider and the account and verifies with the stand-in's public key.
  auto verifier = engine::platform::IdentityTokenVerifier::FromPublicKey(signIn->PublicKey());
  auto check = verifier->Verify(reqs[5].Field("IdentityToken"));
  ASSERT_TRUE(check.valid());
  EXPECT_EQ(check.claims.provider, "google");
  EXPECT_EQ(check.claims.accountId, google);
  EXPECT_EQ(reqs[6].Field("Type"), "3");
  // The keys travel as the text of a JSON array, not as repeated fields.
  EXPECT_EQ(reqs[8].Field("Keys"), R"(["a"])");
}

TEST_F(WireTest, LongValuesGoAsMultipartFormData) {
  // The limit lies between 256 and 257 characters: up to 256 the body is form-encoded, and from
  // 257 on it is multipart. 300000 shows that a large value arrives whole.
  struct Case {
    std::size_t length;
    bool multipart;
  } cases[] = {{0, false}, {256, false}, {257, true}, {300000, true}};
  for (const auto& c : cases) {
    const std::string uid(c.length, 'u');
    AwaitCode([&](auto cb) { api->ValidateUID(uid, std::nullopt, cb); });
    auto last = Requests().back();
    EXPECT_EQ(last.multipart, c.multipart) << c.length;
    // For length 0 the expected text is empty and not "<absent>", so an empty id is still sent as
    // a field.
    EXPECT_EQ(last.Field("UID"), uid) << c.length;
  }
}

TEST_F(WireTest, ProviderCodes) {
  struct Case {
    WebAPI::SignInProvider provider;
    const char* type;
  } cases[] = {
      {WebAPI::SignInProvider::None, "0"},           {WebAPI::SignInProvider::Apple, "3"},
      {WebAPI::SignInProvider::Facebook, "2"},       {WebAPI::SignInProvider::Google, "1"},
      {static_cast<WebAPI::SignInProvider>(7), "0"},
  };
  // The value 7 is outside the enumeration and falls back to "0", the same code as None.
  for (const auto& c : cases) EXPECT_EQ(WebAPI::FromSignInProvider(c.provider), c.type);
}

TEST_F(WireTest, ALoginAnsweredInvalidSessionIsSentAgainABoundedNumberOfTimes) {
  // InvalidSession is the one answer here that leads to another attempt. A refusal with code 20
  // ends after one request, and so does an accepted login that brings no session, which is
  // reported as Failed.
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // one per attempt; the last repeats
    RC outcome;
    std::size_t requests;
  } cases[] = {
      {"always InvalidSession", {R"({"ResultCode":1})"}, RC::InvalidSession, WebAPI::kMaxLoginAttempts},
      {"once, then accepted",
       {R"({"ResultCode":1})", R"({"ResultCode":0,"UID":"u-2","PID":"7","iKey":"key-of-seven","Session":"s-2"})"},
       RC::OK,
       2},
      {"refused otherwise", {R"({"ResultCode":20})"}, RC::InvalidUID, 1},
      {"accepted without a session in the answer",
       {R"({"ResultCode":0,"UID":"u","PID":"7","iKey":"k"})"},
       RC::Failed,
       1},
  };
  for (const auto& c : cases) {
    Answers("Loginapi/Login", c.answers);
    // Cleared for each case so that reqs[0] is the first attempt of this login.
    ForgetRequests();
    // The second case leaves "s-2" behind, so the failing cases after it also show that a failed
    // login keeps an existing session.
    const auto sessionBefore = api->Session();
    RC code = AwaitCode([&](auto cb) { api->Login("u-2", "secret", cb); });
    EXPECT_EQ(code, c.outcome) << c.what;
    auto reqs = Requests();
    ASSERT_EQ(reqs.size(), c.requests) << c.what;
    EXPECT_NE(reqs[0].Field("Password"), "<absent>") << c.what;
    for (std::size_t i = 1; i < reqs.size(); ++i) {
      // The password goes out with the first attempt alone; the repeats identify themselves by the
      // user id without it.
      EXPECT_EQ(reqs[i].Field("Password"), "<absent>") << c.what << ": repeats carry none";
      EXPECT_EQ(reqs[i].Field("UID"), "u-2") << c.what;
    }
    if (c.outcome == RC::OK) {
      EXPECT_EQ(api->UID(), "u-2");
      EXPECT_EQ(api->Session(), "s-2");
      // The new session has to reach the saved configuration as well as the object in memory.
      EXPECT_EQ(api->Config().value("session", ""), "s-2");
    } else {
      EXPECT_EQ(api->Session(), sessionBefore) << c.what << ": nothing changes";
    }
  }
}

// Login without a user id first creates one, so a failed creation must stop there and pass its own
// code on.
TEST_F(WireTest, AFailedCreationEndsTheLoginWithItsOutcome) {
  struct Case {
    const char* answer;
    RC outcome;
    std::size_t requests;
  } cases[] = {
      {R"({"ResultCode":22})", RC::BannedUID, 1},
      {R"({"ResultCode":0,"UID":""})", RC::Failed, 1},  // no id to log in with
      {R"({"ResultCode":0})", RC::Failed, 1},
  };
  for (const auto& c : cases) {
    const auto before = Requests().size();
    Answer("Loginapi/CreateUID", c.answer);
    EXPECT_EQ(AwaitCode([&](auto cb) { api->Login(cb); }), c.outcome) << c.answer;
    // One request means that Loginapi/Login was not contacted after the creation failed, even when
    // the server said 0 but gave no usable id.
    EXPECT_EQ(Requests().size() - before, c.requests) << c.answer;
    // No id may be kept from a failed creation.
    EXPECT_FALSE(api->Config().contains("uid")) << c.answer;
  }
}

TEST_F(WireTest, StoreCallsReadTheirAnswersStrictly) {
  // Before a login nothing is sent.
  auto [early, none] = Await<std::vector<WebAPI::KeyInfo>>([&](auto cb) { api->GetKeys(cb); });
  // Without a session the two calls differ: GetKeys reports InvalidSession, SetData reports
  // Failed.
  EXPECT_EQ(early, RC::InvalidSession);
  EXPECT_EQ(AwaitCode([&](auto cb) { api->SetData({{"k", "v"}}, cb); }), RC::Failed);
  EXPECT_TRUE(Requests().empty());

  LoggedIn();
  // The same key text as in LoggedIn, so the test can read what the client enciphers and prepare
  // values that the client can read.
  const auto cipher = moxa::Crypto::Aes::FromKeyText("player-key-0001", api->EnvelopeSettings());
  // An empty value is a deletion: sent as empty text, not enciphered.
  ASSERT_EQ(AwaitCode([&](auto cb) { api->SetData({{"gone", ""}, {"kept", "v"}}, cb); }), RC::OK);
  json rows = json::parse(Requests().back().Field("Data"));
  ASSERT_EQ(rows.size(), 2u);
  // A row holds four texts, with the key second and the value third. The deletion keeps its empty
  // value in the clear, which is how it differs from the enciphered row after it.
  EXPECT_EQ(rows[0], json::array({"2", "gone", "", ""}));
  EXPECT_EQ(rows[1][0], "2");
  EXPECT_EQ(rows[1][1], "kept");
  EXPECT_EQ(rows[1][3], "");
  EXPECT_EQ(cipher.Decrypt(rows[1][2].get<std::string>(), false).value_or("").substr(0, 1), "v");

  // A missing Data counts as an empty list, but a row of the wrong shape, or an object in place of
  // the array, fails the whole answer. Codes other than 0 are mapped, here 10 to NotExist.
  struct KeysCase {
    std::string answer;
    RC code;
    std::size_t keys;
  } keyCases[] = {
      {R"({"ResultCode":0,"Data":[]})", RC::OK, 0},
      {R"({"ResultCode":0})", RC::OK, 0},
      {R"({"ResultCode":0,"Data":[["Wallet",3],["Profile",1]]})", RC::OK, 2},
      {R"({"ResultCode":0,"Data":[["Wallet"]]})", RC::Failed, 0},
      {R"({"ResultCode":0,"Data":[[3,3]]})", RC::Failed, 0},
      {R"({"ResultCode":0,"Data":{"Wallet":3}})", RC::Failed, 0},
      {R"({"ResultCode":10})", RC::NotExist, 0},
  };
  for (const auto& c : keyCases) {
    Answer("accountapi/GetKeysList", c.answer);
    auto [code, keys] = Await<std::vector<WebAPI::KeyInfo>>([&](auto cb) { api->GetKeys(cb); });
    EXPECT_EQ(code, c.code) << c.answer;
    EXPECT_EQ(keys.size(), c.keys) << c.answer;
  }

  const std::string a = cipher.Encrypt("value of a", false), b = cipher.Encrypt("b", false);
  // Rows belong to the requested keys by position, here "a" then "b", and carry no key themselves.
  // That is why a surplus row can be ignored while a missing one makes the answer useless. One bad
  // row fails the call and yields no entries, not even the good first one.
  struct DataCase {
    const char* what;
    json values;
    RC code;
    std::size_t entries;
  } dataCases[] = {
      {"a row per key", json::array({json::array({0, a, 1}), json::array({10, "", 0})}), RC::OK, 2},
      {"rows beyond the keys are ignored",
       json::array({json::array({0, a, 1}), json::array({0, b, 2}), json::array({0, b, 3})}), RC::OK, 2},
      {"fewer rows than keys", json::array({json::array({0, a, 1})}), RC::Failed, 0},
      {"a row that is not one", json::array({json::array({0, a, 1}), json::array({0, b})}), RC::Failed, 0},
      {"a value that is not text", json::array({json::array({0, a, 1}), json::array({0, 5, 2})}), RC::Failed, 0},
      {"no rows at all", json(), RC::Failed, 0},
  };
  for (const auto& c : dataCases) {
    json answer = {{"ResultCode", 0}};
    // A null here stands for leaving "Values" out of the answer altogether.
    if (!c.values.is_null()) answer["Values"] = c.values;
    Answer("accountapi/GetDataEx", answer.dump());
    auto [code, list] = Await<std::vector<WebAPI::DataEntry>>([&](auto cb) { api->GetData({"a", "b"}, cb); });
    EXPECT_EQ(code, c.code) << c.what;
    ASSERT_EQ(list.size(), c.entries) << c.what;
    // Checks the pairing of rows and keys; the second value differs between the two cases that
    // succeed, so its key alone is compared.
    if (c.entries == 2) {
      EXPECT_EQ(list[0].key, "a");
      EXPECT_EQ(list[0].value, "value of a") << c.what;
      EXPECT_EQ(list[1].key, "b");
    }
  }
  // The per-key status is the server's number as it is, not mapped.
  Answer("accountapi/GetDataEx", json({{"ResultCode", 0}, {"Values", json::array({json::array({20, "", 0})})}}).dump());
  auto [code, list] = Await<std::vector<WebAPI::DataEntry>>([&](auto cb) { api->GetData({"x"}, cb); });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(static_cast<int>(list[0].status), 20);
  // Empty text from the server becomes an entry without a value, not one with an empty string.
  EXPECT_FALSE(list[0].value);

  // A key that is not UTF-8 text is refused here, without a request.
  const auto sent = Requests().size();
  // The byte 0xff cannot occur in UTF-8, and JSON text has to be UTF-8, so such a key could not be
  // put into the request.
  EXPECT_EQ(AwaitCode([&](auto cb) { api->SetData({{"bad\xff", "v"}}, cb); }), RC::ParamError);
  EXPECT_EQ(std::get<0>(Await<std::vector<WebAPI::DataEntry>>([&](auto cb) { api->GetData({"bad\xff"}, cb); })),
            RC::ParamError);
  // The count is unchanged after both calls, so the refusal happened before anything was sent.
  EXPECT_EQ(Requests().size(), sent);
}

// Stands in for the app shell's message box: records what would be shown.
struct RecordingBox : Msgbox::Presenter {
  std::vector<std::string> shown;
  void Show(const std::string& text) override { shown.push_back("Show " + text); }
  // The callback is dropped, so the box records the text and no confirmation is played back to the
  // caller.
  void Show(std::function<void()>, const std::string& text) override { shown.push_back("Show " + text); }
  void Next(const std::string& text) override { shown.push_back("Next " + text); }
};

TEST_F(WireTest, VersionAnswersTheServerMightGive) {
  auto box = std::make_shared<RecordingBox>();
  Msgbox::Register(box);
  // Equal to the versions in the answers that carry proper ones, so the version comparison lets
  // the gate through and the flag decides the outcome.
  engine::Application::SetVersion("1.0.0");
  // The maintenance flag follows script truth, with additions for text: the number 0 is on, as in
  // Lua, while false, a missing flag, empty text and "FALSE" are off. Other text such as "soon" is
  // on. An answer without usable versions, or with an Extrainfo that is no object, ends as
  // RequestFailed.
  struct Case {
    const char* what;
    std::string answer;
    OpsCenter::Outcome outcome;
    std::string patch;
  } cases[] = {
      {"flag 0 is a number",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":0}})",
       OpsCenter::Outcome::Maintenance, ""},
      {"flag false",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":false}})",
       OpsCenter::Outcome::Ready, ""},
      {"flag text FALSE",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":"FALSE"}})",
       OpsCenter::Outcome::Ready, ""},
      {"flag text True",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":"True"}})",
       OpsCenter::Outcome::Maintenance, ""},
      {"flag other text",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":"soon"}})",
       OpsCenter::Outcome::Maintenance, ""},
      {"flag empty text",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":""}})",
       OpsCenter::Outcome::Ready, ""},
      {"flag null, no extra", R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0"})",
       OpsCenter::Outcome::Ready, ""},
      {"only patch_uri",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"flag_maintain":null,"var":{"patch_uri":"http://127.0.0.1:1/p"}}})",
       OpsCenter::Outcome::Ready, "http://127.0.0.1:1/p"},
      {"the Android address first",
       R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":{"var":{"patch_uri":"http://127.0.0.1:1/p","patch_uri_android":"http://127.0.0.1:1/a"}}})",
       OpsCenter::Outcome::Ready, "http://127.0.0.1:1/a"},
      {"no versions", R"({"ResultCode":0,"Extrainfo":{}})", OpsCenter::Outcome::RequestFailed, ""},
      {"a version that is a number", R"({"ResultCode":0,"LastVersion":1,"MinVersion":"1.0.0"})",
       OpsCenter::Outcome::RequestFailed, ""},
      {"extra that is not an object", R"({"ResultCode":0,"LastVersion":"1.0.0","MinVersion":"1.0.0","Extrainfo":[]})",
       OpsCenter::Outcome::RequestFailed, ""},
      {"a server error", R"({"ResultCode":9})", OpsCenter::Outcome::RequestFailed, ""},
  };
  for (const auto& c : cases) {
    Answer("accountapi/GetVersion", c.answer);
    box->shown.clear();
    // A new gate for each case starts at Pending again; Update sets the request going, and Drive
    // then runs until an outcome is there.
    OpsCenter gate(*api);
    gate.Update();
    EXPECT_TRUE(Drive([&] { return gate.outcome() != OpsCenter::Outcome::Pending; })) << c.what;
    EXPECT_EQ(gate.outcome(), c.outcome) << c.what << ": " << moxa::OutcomeName(gate.outcome());
    // Some failing answers leave the gate without extra information, and there is no patch address
    // to compare then.
    if (gate.ExtraInfo()) {
      EXPECT_EQ(gate.PatchURI(), c.patch) << c.what;
    }
    // A failed request shows one message through Next. Maintenance shows none here, even though
    // the text of that message speaks of it.
    const bool boxed = c.outcome == OpsCenter::Outcome::RequestFailed;
    EXPECT_EQ(box->shown, boxed ? std::vector<std::string>{"Next MaintenanceInProgress"} : std::vector<std::string>{})
        << c.what;
  }
  // The presenter is registered globally, so it is taken out again before the next test.
  Msgbox::Register(nullptr);
}

// The gate reads versions as the scripts do: a text that is no version stops it.
TEST_F(WireTest, TheGateReadsTheApplicationsVersionLikeTheScripts) {
  auto box = std::make_shared<RecordingBox>();
  Msgbox::Register(box);
  // Both server versions are a plain "0", which leaves the application's own text as the one thing
  // that can be malformed.
  Answer("accountapi/GetVersion", R"({"ResultCode":0,"LastVersion":"0","MinVersion":"0"})");
  for (const auto& c : moxa::test::VersionCases()) {
    engine::Application::SetVersion(c.text);
    OpsCenter gate(*api);
    gate.Update();
    EXPECT_TRUE(Drive([&] { return gate.outcome() != OpsCenter::Outcome::Pending; })) << c.text;
    // A case without a code is a text that does not read as a version. Those must end as
    // MalformedVersion, and the readable ones must not, whatever other outcome they reach.
    EXPECT_EQ(gate.outcome() == OpsCenter::Outcome::MalformedVersion, !c.code)
        << '"' << c.text << "\": " << moxa::OutcomeName(gate.outcome());
  }
  // Version and message box are global state, so both are put back for the tests that follow.
  engine::Application::SetVersion("");
  Msgbox::Register(nullptr);
}

}  // namespace
