// The baseline of bench/startup: a process that only starts the embedded server as moxa-client
// starts it (the same database and content), then stops it and exits, logging the same two
// marks as the client ("first frame" once the server serves, "last frame" before it stops).
//   startup_baseline DATA_DIR CONTENT_DIR
#include "server/embedded_server.h"

#include "engine/log.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_baseline DATA_DIR CONTENT_DIR\n");
    return 2;
  }
  engine::Log::SetLevel(engine::LogLevel::Info);
  auto mark = [&](const char* what) {
    engine::Log::Infof("<Main.Step> {:.1f} ms: {}",
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
                       what);
  };
  try {
    moxa::server::EmbeddedServer server(std::filesystem::path(argv[1]) / "server" / "server.db", argv[2]);
    mark("first frame");
    mark("last frame");
    server.Stop();
    mark("embedded server stopped");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "startup_baseline: %s\n", e.what());
    return 1;
  }
  return 0;
}
