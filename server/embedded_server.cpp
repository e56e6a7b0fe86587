/*
 * Runs a game server inside the calling process: loopback settings are forced before the server is
 * built, and the constructor then validates and starts it.
 */
#include "server/embedded_server.h"

#include <stdexcept>

namespace moxa::server {

Settings EmbeddedServer::Loopback(Settings s) {
  s.bindAddress = "127.0.0.1";
  s.port = 0;
  s.checkpointOnClose = false;
  return s;
}

EmbeddedServer::EmbeddedServer(Settings settings, WallClock clock)
    : server_(Loopback(std::move(settings)), std::move(clock)) {
  std::string error;
  // Start is tried only when the settings pass; either failure throws with its message.
  if (!ValidateSettings(server_.settings(), error) || !server_.Start(error))
    throw std::runtime_error("embedded server: " + error);
}

EmbeddedServer::EmbeddedServer(const std::filesystem::path& database, const std::filesystem::path& contentDir)
    : EmbeddedServer([&] {
        Settings s;
        s.database = database;
        s.contentDir = contentDir;
        return s;
      }()) {}

}  // namespace moxa::server
