// The server's endpoints without sockets: the input's first byte picks an endpoint, the rest is
// its URL-encoded form, handled as the server handles a post (fields read, session looked up,
// committed or rolled back) against a real database. "@S", "@U" and "@P" in a field stand for
// the session, user id and player id of a signed-in player, "@Q" for a second player's id, so
// an input reaches past the session check. Refusals must be result codes: an exception other
// than ApiError is a fault (the server would answer "server failure").
#include "fuzz/harness.h"
#include "net/web_api_wire.h"
#include "server/api.h"

#include <cstdio>
#include <memory>

namespace moxa::fuzz {
namespace {

using server::ApiError;
using server::Json;

struct Signed {
  std::string uid, pid, session;
};

class Api {
 public:
  Api() {
    server::Settings settings;
    settings.database = std::string(ScratchDir()) + "/server.db";
    settings.contentDir = ScratchDir();
    core_ = std::make_unique<server::ServerCore>(settings, [] { return std::int64_t{1767225600}; });
    for (auto list : {server::IdentityEndpoints, server::StoreEndpoints, server::ProfileEndpoints,
                      server::FriendEndpoints, server::RankEndpoints, server::MailEndpoints, server::ServiceEndpoints})
      for (const auto& e : list()) endpoints_.push_back(e);
    me_ = SignUp();
    other_ = SignUp();
  }

  const std::vector<server::Endpoint>& endpoints() const { return endpoints_; }

  // Every request comes from one loopback client, as the per-address bounds see it.
  inline static const std::string kPeer = "127.0.0.1";

  // What the server answers to this form at this endpoint; a fault stops the process.
  Json Answer(const server::Endpoint& endpoint, const server::Form& form) {
    Json answer;
    try {
      server::Call call(form, *core_, endpoint.access, kPeer);
      if (endpoint.session) call.SessionField();
      answer = endpoint.handler(call);
      MOXA_FUZZ_CHECK(!endpoint.session || call.hasPlayer());
      call.Commit();
      answer["ResultCode"] = server::code::kOk;
    } catch (const ApiError& e) {
      answer = {{"ResultCode", e.code()}, {"Message", e.what()}};
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", std::string(endpoint.path).c_str(), e.what());
      Broken(__FILE__, __LINE__, "an input refused with an exception, not a result code");
    }
    return answer;
  }

  // The form with the placeholders replaced.
  server::Form Substituted(const server::Form& form) const {
    server::Form out;
    for (auto [name, value] : form.fields()) {
      for (auto [mark, with] : {std::pair{"@S", &me_.session}, std::pair{"@U", &me_.uid}, std::pair{"@P", &me_.pid},
                                std::pair{"@Q", &other_.pid}})
        for (std::size_t at; (at = value.find(mark)) != std::string::npos;) value.replace(at, 2, *with);
      out.Add(std::move(name), std::move(value));
    }
    return out;
  }

  // A login of the harness's player ends the session the inputs use: sign in again.
  void Refresh() { me_ = Login(me_.uid); }

 private:
  const server::Endpoint& Find(std::string_view path) const {
    for (const auto& e : endpoints_)
      if (e.path == path) return e;
    std::abort();
  }
  Json Post(std::string_view path, std::vector<std::pair<std::string, std::string>> fields) {
    server::Form form;
    for (auto& [n, v] : fields) form.Add(std::move(n), std::move(v));
    Json answer = Answer(Find(path), form);
    MOXA_FUZZ_CHECK(answer["ResultCode"] == server::code::kOk);
    return answer;
  }
  Signed Login(const std::string& uid) {
    Json in = Post(webapi::endpoint::Login, {{"UID", uid}, {"Platform", "1"}, {"DeviceID", "fuzz"}});
    return {uid, in["PID"], in["Session"]};
  }
  Signed SignUp() {
    Json made = Post(webapi::endpoint::CreateUID, {{"Platform", "1"}, {"DeviceID", "fuzz"}});
    return Login(made["UID"]);
  }

  std::unique_ptr<server::ServerCore> core_;
  std::vector<server::Endpoint> endpoints_;
  Signed me_, other_;
};

Api& TheApi() {
  static Api* api = new Api();  // the database stays open until the process ends
  return *api;
}

}  // namespace

const std::vector<std::string_view>& ServerApiPaths() {
  static const std::vector<std::string_view> paths = [] {
    std::vector<std::string_view> out;
    for (const auto& e : TheApi().endpoints()) out.push_back(e.path);
    return out;
  }();
  return paths;
}

// Input: the endpoint's index (first byte, modulo the count), then the form body.
void ServerApi(std::string_view input) {
  if (input.empty()) return;
  Api& api = TheApi();
  const auto& endpoint = api.endpoints()[static_cast<unsigned char>(input[0]) % api.endpoints().size()];
  std::string error;
  auto form = server::Form::ParseUrlEncoded(input.substr(1), error);
  if (!form) return;
  Json answer = api.Answer(endpoint, api.Substituted(*form));
  MOXA_FUZZ_CHECK(answer["ResultCode"].is_number_integer());
  MOXA_FUZZ_CHECK(!answer.dump(-1, ' ', false, Json::error_handler_t::replace).empty());
  if (endpoint.path == webapi::endpoint::Login) api.Refresh();
}

}  // namespace moxa::fuzz
