/*
 * Joins the HTTP layer to the game's endpoints and files. The constructor collects the endpoint
 * groups into one table, and Start opens an HttpServer whose handlers call Route on the server's
 * threads. Route sends POSTs under the API prefix to HandleApi and looks up GET and HEAD requests
 * among the patch, news and site files. HandleApi parses the form, runs the endpoint inside a
 * Call, commits, and wraps the outcome in JSON with a result code. An instance can be started
 * successfully once; Stop ends the threads before the shared core goes away.
 */
#include "server/game_server.h"

#include "server/static_files.h"

#include "engine/log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace moxa::server {
namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";
// HandleApi gets the path without this prefix, and that remainder is the key it looks up in
// `endpoints_`.
constexpr std::string_view kApiPrefix = "/tw/";
// An answer that does not reach its reader for this long is dropped.
constexpr std::chrono::seconds kSendTimeout{30};

using FastWriter = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                     rapidjson::CrtAllocator, rapidjson::kWriteValidateEncodingFlag>;

// False for what only nlohmann's writer is to write: a text that is not UTF-8 (which it
// replaces) or a fraction (whose form it decides).
bool WriteFast(const Json& v, FastWriter& w) {
  // Walks the value recursively and gives up at the first thing it can't write. The writer then
  // holds a partial text, which the caller has to throw away.
  switch (v.type()) {
    case Json::value_t::null: return w.Null();
    case Json::value_t::boolean: return w.Bool(v.get<bool>());
    case Json::value_t::number_integer: return w.Int64(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return w.Uint64(v.get<std::uint64_t>());
    case Json::value_t::string: {
      const auto& text = v.get_ref<const std::string&>();
      // With the validating flag this returns false for a text that is not UTF-8.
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
    // Floating-point numbers end up here, so a single 0.5 anywhere sends the whole answer to the
    // slower writer.
    default: return false;
  }
}

// Answers carrying a whole account are mostly text; nlohmann's writer looks at each byte on
// its own, rapidjson's is several times quicker.
HttpResponse Reply(int status, const Json& answer) {
  HttpResponse res;
  res.status = status;
  res.contentType = kJsonType;
  rapidjson::StringBuffer buffer;
  FastWriter writer(buffer);
  // The buffer is used only after a complete success; otherwise the answer is written again from
  // the start.
  if (WriteFast(answer, writer))
    res.body.assign(buffer.GetString(), buffer.GetSize());
  else
    res.body = answer.dump(-1, ' ', false, Json::error_handler_t::replace);
  return res;
}

Json Failure(int code, const std::string& message) { return {{"ResultCode", code}, {"Message", message}}; }

// The answers to what never reaches an endpoint still carry a result code.
HttpResponse Refusal(int status) {
  switch (status) {
    case 404: return Reply(status, Failure(code::kParamError, "no such address"));
    case 413: return Reply(status, Failure(code::kLimitReached, "the request is too large"));
    case 431: return Reply(status, Failure(code::kLimitReached, "the request's headers are too large"));
    case 500: return Reply(status, Failure(code::kUnknownError, "server failure"));
    default: return Reply(status, Failure(code::kParamError, "the request was refused"));
  }
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Turns the bind address into a host that can be connected to. A wildcard address becomes
// loopback, and an IPv6 address gets brackets, so that its colons are not taken for the port:
// "fe80::1" becomes "[fe80::1]".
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
    // emplace keeps the first entry, so if two groups had the same path the later one would be
    // dropped silently.
    for (auto& e : group()) endpoints_.emplace(e.path, e);
  }
}

// Stopping joins the server's threads, so no handler still uses `core_` when the members are
// destroyed.
GameServer::~GameServer() { Stop(); }

bool GameServer::running() const { return http_ && http_->running(); }

// Fills the HTTP options from the settings and starts listening. A failed Listen leaves `started_`
// false, so Start may be tried again; after a success it stays true, even past Stop.
bool GameServer::Start(std::string& error) {
  if (started_) {
    error = "the server was started before";
    return false;
  }
  const Settings& s = core_->settings;
  HttpOptions options;
  options.threads = s.threads;
  options.bodyLimit = s.limits.requestBytes;
  options.requestTimeout = std::chrono::seconds(s.requestSeconds);
  options.idleTimeout = std::chrono::seconds(s.keepAliveSeconds);
  options.sendTimeout = kSendTimeout;
  options.connectionsPerAddress = s.limits.connectionsPerAddress;
  http_ = std::make_unique<HttpServer>(options, HttpHandlers{[this](const HttpRequest& req) { return Route(req); },
                                                             [](int status) { return Refusal(status); }});
  if (!http_->Listen(s.bindAddress, s.port, error)) {
    http_.reset();
    return false;
  }
  // Asked of the server and not of the settings, because port 0 in the settings becomes a real
  // port only on binding.
  port_ = http_->port();
  started_ = true;
  core_->selfUrl = "http://" + HostForUrl(s.bindAddress) + ":" + std::to_string(port_);
  engine::Log::Infof("<GameServer.Start> serving {} with {}", core_->selfUrl, s.database.string());
  return true;
}

// Without a server, before Start or after an earlier Stop, this does nothing.
void GameServer::Stop() {
  if (!http_) return;
  http_->Stop();
  http_.reset();
  engine::Log::Info("<GameServer.Stop> stopped");
}

HttpResponse GameServer::Route(const HttpRequest& req) {
  if (req.method == "POST" && StartsWith(req.path, kApiPrefix))
    return HandleApi(req.path.substr(kApiPrefix.size()), req);
  if (req.method == "GET" || req.method == "HEAD") {
    // Each prefix maps to one flat folder.
    for (auto [prefix, folder] : {std::pair{std::string_view("/patch/"), core_->settings.PatchFolder()},
                                  std::pair{std::string_view("/news/"), core_->settings.NewsFolder()}}) {
      if (!StartsWith(req.path, prefix)) continue;
      std::string name = req.path.substr(prefix.size());
      // PathOf has decoded the escapes by now, so a "%2F" in the name counts as a slash here too.
      // Such a name falls through to the 404.
      if (name.find('/') != std::string::npos) break;
      if (auto file = ServeFile(folder, name)) return std::move(*file);
      break;
    }
    // The publisher's two pages the sign-in scene opens; one text for every language.
    for (std::string_view page : {"terms-of-service", "privacy-policy"})
      if (req.path.size() == page.size() + 1 && req.path[0] == '/' && req.path.substr(1) == page)
        if (auto file = ServeFile(core_->settings.SiteFolder(), std::string(page) + ".html")) return std::move(*file);
  }
  return Refusal(404);
}

// Uses HTTP status 404 for an unknown endpoint and 400 for a body that is not a form. Once a
// handler is run the status is 200, and success or failure is told by "ResultCode" alone.
HttpResponse GameServer::HandleApi(const std::string& path, const HttpRequest& req) {
  auto it = endpoints_.find(path);
  if (it == endpoints_.end()) return Reply(404, Failure(code::kParamError, "no such endpoint"));
  const Endpoint& endpoint = it->second;
  std::string error;
  auto form = Form::FromBody(req.contentType, req.body, error);
  if (!form) return Reply(400, Failure(code::kParamError, error));
  Json answer;
  try {
    Call call(*form, *core_, endpoint.access, req.peer);
    // Handlers read their fields before they look the session up, so the parsing stays out of
    // the write lock; every session endpoint must have looked.
    if (endpoint.session) call.SessionField();
    answer = endpoint.handler(call);
    // Checked before Commit, so an endpoint that forgot to look up its session fails without
    // committing.
    if (endpoint.session && !call.hasPlayer()) throw std::logic_error("the session was not checked");
    call.Commit();
    // Set after Commit, so a commit that throws is never reported as done.
    answer["ResultCode"] = code::kOk;
  } catch (const ApiError& e) {
    // An ApiError carries a code and a message meant for the client. The two handlers below log
    // the details and send a general text instead.
    answer = Failure(e.code(), e.what());
  } catch (const DbError& e) {
    engine::Log::Errorf("<GameServer.{}> storage failed: {}", endpoint.path, e.what());
    answer = Failure(code::kUnknownError, "storage failed");
  } catch (const std::exception& e) {
    engine::Log::Errorf("<GameServer.{}> failed: {}", endpoint.path, e.what());
    answer = Failure(code::kUnknownError, "server failure");
  }
  return Reply(200, answer);
}

}  // namespace moxa::server
