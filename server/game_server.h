#pragma once
// The game server and patch server: every endpoint of the web API as a form POST under
// "/tw/", the patch files under "/patch/" and the news files under "/news/".
//
//   moxa::server::GameServer server(settings);
//   std::string error;
//   if (!server.Start(error)) ...;     // serves on threads of its own
//   ... server.url() ...               // "http://127.0.0.1:8080"
//   server.Stop();
#include "server/api.h"
#include "server/http_server.h"
#include "server/settings.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace moxa::server {

class GameServer {
 public:
  // Opens (or creates) the database; throws DbError or std::invalid_argument for a database
  // that can't be used or an identity key that is not a key.
  explicit GameServer(Settings settings, WallClock clock = {});
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds the address and port of the settings (port 0 takes a free one) and serves until
  // Stop. False with `error` when the address can't be bound or the server was started before.
  bool Start(std::string& error);
  // Stops taking requests, closes idle connections at once, lets the answers being made go out
  // and waits for the threads. Idempotent.
  void Stop();

  bool running() const;
  int port() const { return port_; }
  // "http://host:port" of the bound address (127.0.0.1 when bound to every address).
  std::string url() const { return core_->selfUrl; }
  const Settings& settings() const { return core_->settings; }

 private:
  HttpResponse Route(const HttpRequest& req);
  HttpResponse HandleApi(const std::string& path, const HttpRequest& req);

  std::unique_ptr<ServerCore> core_;
  std::unordered_map<std::string_view, Endpoint> endpoints_;
  std::unique_ptr<HttpServer> http_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace moxa::server
