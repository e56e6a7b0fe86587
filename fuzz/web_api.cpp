// A web API answer through the client's answer handling: a plain HTTP peer on 127.0.0.1 (the
// fake transport) answers the call the input's first byte picks with the rest of the input, and
// the client reads it as it reads any answer: the result code, then the operation's reader
// (with the envelopes inside). The call must end in exactly one callback.
#include "fuzz/web_api.h"

#include "engine/http.h"
#include "engine/runtime.h"
#include "fuzz/harness.h"
#include "tests/support/loopback_server.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace moxa::fuzz {
namespace webapi_answer {
namespace {

using RC = WebAPI::ResultCode;

template <typename... Values>
auto Once(std::function<void()> done) {
  return [done = std::move(done)](RC, Values...) { done(); };
}

}  // namespace

const std::vector<Operation>& Operations() {
  using Api = WebAPI;
  static const std::vector<Operation> ops = {
      {"CreateUID", [](Api& a, auto d) { a.CreateUID(Once(d)); }},
      {"ValidateUID", [](Api& a, auto d) { a.ValidateUID("uid-1", "pw", Once(d)); }},
      {"Login", [](Api& a, auto d) { a.Login("uid-1", std::nullopt, Once(d)); }},
      {"GetBindUID",
       [](Api& a, auto d) {
         a.GetBindUID("account-1", Api::SignInProvider::Google, Once<std::optional<std::string>>(d));
       }},
      {"GetKeys", [](Api& a, auto d) { a.GetKeys(Once<std::vector<Api::KeyInfo>>(d)); }},
      {"GetData",
       [](Api& a, auto d) {
         a.GetData({"Wallet", "Heroes"}, Once<std::vector<Api::DataEntry>>(d));
       }},
      {"GetVersion",
       [](Api& a, auto d) {
         a.GetVersion(Once<std::optional<std::string>, std::optional<std::string>, nlohmann::json>(d));
       }},
      {"GetProfile",
       [](Api& a, auto d) {
         a.GetProfile({"100001", "100002"}, true, Once<Api::List<Api::Profile>>(d));
       }},
      {"GetFriends",
       [](Api& a, auto d) {
         a.GetFriends(true,
                      Once<Api::List<Api::FriendDesc>, Api::List<Api::FriendDesc>, Api::List<Api::FriendDesc>>(d));
       }},
      {"GetStrangers", [](Api& a, auto d) { a.GetStrangers("Ann", true, Once<Api::List<Api::FriendDesc>>(d)); }},
      {"ReadRank",
       [](Api& a, auto d) {
         Api::RankReadDesc desc;
         desc.Name = "stage";
         desc.IDs = std::vector<std::string>{"100001"};
         a.ReadRank(desc, Once<std::int32_t, std::int64_t, std::int32_t, Api::List<Api::RankRow>>(d));
       }},
      {"SaveRank",
       [](Api& a, auto d) {
         Api::RankSaveDesc desc;
         desc.Name = "stage";
         desc.Score = 7;
         a.SaveRank({desc}, Once<Api::List<std::tuple<std::int32_t, std::int32_t, std::int32_t>>>(d));
       }},
      {"GetNews", [](Api& a, auto d) { a.GetNews(Once<Api::List<Api::NewsFile>>(d)); }},
      {"UpdateGlobalKeyValue", [](Api& a, auto d) { a.UpdateGlobalKeyValue("visits", 1, Once<double>(d)); }},
      {"GetMail", [](Api& a, auto d) { a.GetMail(std::nullopt, std::nullopt, Once<Api::List<Api::MailDesc>>(d)); }},
      {"MarkMail",
       [](Api& a, auto d) {
         a.MarkMail({{1, Api::MailDesc::States::Read}}, Once<Api::List<std::pair<std::int64_t, RC>>>(d));
       }},
      {"SetData",
       [](Api& a, auto d) {
         a.SetData({{"Wallet", "{\"Gold\":1}"}}, Once(d));
       }},
      {"Ping", [](Api& a, auto d) { a.Ping(Once(d)); }},
  };
  return ops;
}

}  // namespace webapi_answer

namespace {

// The fake transport: answers every post with the body of the moment.
class Peer {
 public:
  Peer() {
    server_.server().Post(R"(/tw/(.*))", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      res.status = 200;
      res.set_content(body_, "application/json");
    });
  }
  void Answer(std::string_view body) {
    std::lock_guard lock(mutex_);
    body_.assign(body);
  }
  std::string Url() const { return server_.Url(""); }

 private:
  test::LoopbackServer server_;
  std::mutex mutex_;
  std::string body_;
};

}  // namespace

void WebApiAnswer(std::string_view input) {
  using namespace webapi_answer;
  if (input.empty()) return;
  ScratchDir();
  static Peer* peer = new Peer();  // serves until the process ends
  static WebAPI* api = [] {
    WebAPI::Settings settings;
    settings.domainURL = peer->Url();
    return new WebAPI(settings);
  }();
  const auto& ops = Operations();
  const Operation& op = ops[static_cast<unsigned char>(input[0]) % ops.size()];
  peer->Answer(input.substr(1));
  // A login answer replaces the identity; every call starts from the same one.
  api->SetIdentity(kUid, "100001", kIkey, kSession);

  auto calls = std::make_shared<int>(0);
  op.start(*api, [calls] { ++*calls; });
  MOXA_FUZZ_CHECK(*calls == 0);  // never inside the call
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (*calls == 0) {
    MOXA_FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    engine::Http::Instance().Wait(0.01);
    engine::Runtime::Get().Step();
  }
  engine::Runtime::Get().Step();  // a second callback would come here
  MOXA_FUZZ_CHECK(*calls == 1);
}

}  // namespace moxa::fuzz
