#include "server/game_server.h"

#include "server/static_files.h"

#include "engine/log.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace moxa::server {
namespace {

// httplib listens with a backlog of 5, fixed when the library was built: players reconnecting
// together would see their connections dropped and retried a second later. Listening again on
// the bound socket raises it.
class Listener : public httplib::Server {
 public:
  void RaiseBacklog(int backlog) { ::listen(svr_sock_, backlog); }
};
constexpr int kListenBacklog = 1024;

constexpr std::size_t kKeepAliveRequests = 100;

using FastWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                     rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// False for what only nlohmann's writer is to write: a text that is not UTF-8 (which it
// replaces) or a fraction (whose form it decides).
bool WriteFast(const Json& v, FastWriter& w) {
  switch (v.type()) {
    case Json::value_t::null: return w.Null();
    case Json::value_t::boolean: return w.Bool(v.get<bool>());
    case Json::value_t::number_integer: return w.Int64(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return w.Uint64(v.get<std::uint64_t>());
    case Json::value_t::string: {
      const auto& text = v.get_ref<const std::string&>();
      return w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    }
    case Json::value_t::array:
      if (!w.StartArray()) return false;
      for (const auto& item : v)
        if (!WriteFast(item, w)) return false;
      return w.EndArray();
    case Json::value_t::object:
      if (!w.StartObject()) return false;
      for (const auto& [key, item] : v.items())
        if (!w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size())) || !WriteFast(item, w)) return false;
      return w.EndObject();
    default: return false;
  }
}

// Answers carrying a whole account are mostly text; nlohmann's writer looks at each byte on
// its own, rapidjson's is several times quicker.
void Reply(httplib::Response& res, const Json& answer) {
  rapidjson::StringBuffer buffer;
  FastWriter writer(buffer);
  if (WriteFast(answer, writer)) {
    res.set_content(buffer.GetString(), buffer.GetSize(), "application/json; charset=utf-8");
    return;
  }
  res.set_content(answer.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json; charset=utf-8");
}

Json Failure(int code, const std::string& message) { return {{"ResultCode", code}, {"Message", message}}; }

std::string HostForUrl(const std::string& bind) {
  if (bind.empty() || bind == "0.0.0.0") return "127.0.0.1";
  if (bind == "::") return "[::1]";
  if (bind.find(':') != std::string::npos) return "[" + bind + "]";
  return bind;
}

}  // namespace

GameServer::GameServer(Settings settings, WallClock clock)
    : core_(std::make_unique<ServerCore>(std::move(settings), std::move(clock))) {
  for (auto group : {IdentityEndpoints, StoreEndpoints, ProfileEndpoints, FriendEndpoints, RankEndpoints, MailEndpoints,
                     ServiceEndpoints}) {
    for (auto& e : group()) endpoints_.emplace(e.path, e);
  }
}

GameServer::~GameServer() { Stop(); }

bool GameServer::running() const { return http_ && http_->is_running(); }

bool GameServer::Start(std::string& error) {
  if (started_) {
    error = "the server was started before";
    return false;
  }
  const Settings& s = core_->settings;
  http_ = std::make_unique<Listener>();
  auto& http = *http_;
  int threads = s.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  http.set_payload_max_length(s.limits.requestBytes);
  http.set_keep_alive_max_count(kKeepAliveRequests);
  http.set_keep_alive_timeout(s.keepAliveSeconds);
  http.set_tcp_nodelay(true);
  // httplib's default also sets SO_REUSEPORT, which lets a second server share the port
  // unnoticed; only the quick rebind after a restart is wanted.
  http.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });

  // The body is read here rather than by httplib, whose own reading refuses URL-encoded forms
  // longer than 8 KiB whatever the payload limit says.
  http.Post(R"(/tw/(.*))",
            [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
              httplib::Request withBody = req;
              bool read;
              if (req.is_multipart_form_data()) {
                std::vector<httplib::MultipartFormData> parts;
                read = content(
                    [&](const httplib::MultipartFormData& part) {
                      parts.push_back(part);
                      return true;
                    },
                    [&](const char* data, std::size_t n) {
                      parts.back().content.append(data, n);
                      return true;
                    });
                for (auto& part : parts) withBody.files.emplace(part.name, std::move(part));
              } else {
                read = content([&](const char* data, std::size_t n) {
                  withBody.body.append(data, n);
                  return true;
                });
              }
              if (!read) {
                if (res.status == 413) {
                  Reply(res, Failure(code::kLimitReached, "the request is too large"));
                } else {
                  res.status = 400;
                  Reply(res, Failure(code::kParamError, "the request was refused"));
                }
                return;
              }
              HandleApi(withBody, res);
            });
  http.Get(R"(/patch/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
    ServeFile(core_->settings.PatchFolder(), req.matches[1], res);
  });
  http.Get(R"(/news/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) {
    ServeFile(core_->settings.NewsFolder(), req.matches[1], res);
  });
  // The publisher's two pages the sign-in scene opens; one text for every language.
  http.Get(R"(/(terms-of-service|privacy-policy))", [this](const httplib::Request& req, httplib::Response& res) {
    ServeFile(core_->settings.SiteFolder(), std::string(req.matches[1]) + ".html", res);
  });
  // Refusals of httplib itself (a body too large, a broken multipart body, no such path) still
  // answer with a result code.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 413)
      Reply(res, Failure(code::kLimitReached, "the request is too large"));
    else if (res.status == 404)
      Reply(res, Failure(code::kParamError, "no such address"));
    else
      Reply(res, Failure(code::kParamError, "the request was refused"));
  });
  http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    Reply(res, Failure(code::kUnknownError, "server failure"));
  });

  if (s.port == 0) {
    port_ = http.bind_to_any_port(s.bindAddress);
    if (port_ <= 0) port_ = 0;
  } else if (http.bind_to_port(s.bindAddress, s.port)) {
    port_ = s.port;
  }
  if (port_ == 0) {
    error = "can't listen on " + s.bindAddress + ":" + std::to_string(s.port);
    http_.reset();
    return false;
  }
  static_cast<Listener&>(*http_).RaiseBacklog(kListenBacklog);
  started_ = true;
  core_->selfUrl = "http://" + HostForUrl(s.bindAddress) + ":" + std::to_string(port_);
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  while (!http_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  engine::Log::Infof("<GameServer.Start> serving {} with {}", core_->selfUrl, s.database.string());
  return true;
}

void GameServer::Stop() {
  if (!http_) return;
  http_->stop();
  if (thread_.joinable()) thread_.join();
  http_.reset();
  engine::Log::Info("<GameServer.Stop> stopped");
}

void GameServer::HandleApi(const httplib::Request& req, httplib::Response& res) {
  std::string path = req.matches[1];
  auto it = endpoints_.find(path);
  if (it == endpoints_.end()) {
    res.status = 404;
    Reply(res, Failure(code::kParamError, "no such endpoint"));
    return;
  }
  const Endpoint& endpoint = it->second;
  std::string error;
  auto form = Form::FromRequest(req, error);
  if (!form) {
    res.status = 400;
    Reply(res, Failure(code::kParamError, error));
    return;
  }
  Json answer;
  try {
    Call call(*form, *core_, endpoint.access);
    // Handlers read their fields before they look the session up, so the parsing stays out of
    // the write lock; every session endpoint must have looked.
    if (endpoint.session) call.SessionField();
    answer = endpoint.handler(call);
    if (endpoint.session && !call.hasPlayer()) throw std::logic_error("the session was not checked");
    call.Commit();
    answer["ResultCode"] = code::kOk;
  } catch (const ApiError& e) {
    answer = Failure(e.code(), e.what());
  } catch (const DbError& e) {
    engine::Log::Errorf("<GameServer.{}> storage failed: {}", endpoint.path, e.what());
    answer = Failure(code::kUnknownError, "storage failed");
  } catch (const std::exception& e) {
    engine::Log::Errorf("<GameServer.{}> failed: {}", endpoint.path, e.what());
    answer = Failure(code::kUnknownError, "server failure");
  }
  res.status = 200;
  Reply(res, answer);
}

}  // namespace moxa::server
