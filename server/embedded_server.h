#pragma once
// The game server started inside another process (the client's default run, tests, the load
// benchmark): always on 127.0.0.1, on a free port, and quick to stop (its databases keep their
// logs for the next start instead of copying them back at the stop).
//
//   moxa::server::EmbeddedServer server(dataDir / "server.db", contentDir);
//   webApi.DomainURL = server.url();   // "http://127.0.0.1:40123"
//   ...
//   server.Stop();                     // also on destruction
#include "server/game_server.h"

#include <filesystem>
#include <string>

namespace moxa::server {

class EmbeddedServer {
 public:
  // Starts at once; throws std::runtime_error (or DbError) when it can't.
  EmbeddedServer(const std::filesystem::path& database, const std::filesystem::path& contentDir);
  // With settings of the caller's own; the address and port are replaced by 127.0.0.1 and a free port.
  explicit EmbeddedServer(Settings settings, WallClock clock = {});

  std::string url() const { return server_.url(); }
  int port() const { return server_.port(); }
  const Settings& settings() const { return server_.settings(); }
  void Stop() { server_.Stop(); }

 private:
  static Settings Loopback(Settings s);
  GameServer server_;
};

}  // namespace moxa::server
