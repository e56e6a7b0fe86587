// moxa-server: the reference game server and patch server.
#include "server/game_server.h"

#include "engine/log.h"

#include <CLI/CLI.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>

int main(int argc, char** argv) {
  CLI::App cli{"moxa-server: the game server and patch server"};
  std::string settingsFile;
  std::string bind, database, contentDir, patchDir, newsDir, identityKey, logLevel = "info";
  // Values that mean "not given". Port 0 is a real choice, so its mark has to be negative; for the
  // threads 0 will do.
  int port = -1, threads = 0;
  cli.add_option("--settings", settingsFile, "Settings file (JSON); the options below override it");
  cli.add_option("--bind", bind, "Address to listen on (default 127.0.0.1)");
  cli.add_option("--port", port, "Port to listen on (default 8080; 0 takes a free one)");
  cli.add_option("--database", database,
                 "Main SQLite database file (default moxa-server.db; the account stores go beside it)");
  cli.add_option("--content-dir", contentDir, "Folder holding patch/ and news/ (default .)");
  cli.add_option("--patch-dir", patchDir, "Folder of the patch files (default <content-dir>/patch)");
  cli.add_option("--news-dir", newsDir, "Folder of the news files (default <content-dir>/news)");
  cli.add_option("--identity-public-key", identityKey,
                 "Ed25519 public key (base64url) of the identity tokens; without it no provider account is bound");
  cli.add_option("--threads", threads, "Request threads (default 16)");
  cli.add_option("--log-level", logLevel, "info, warning, error or off")
      ->check(CLI::IsMember({"info", "warning", "error", "off"}));
  CLI11_PARSE(cli, argc, argv);

  engine::LogLevel level = engine::LogLevel::Info;
  engine::Log::ParseLevel(logLevel, level);
  engine::Log::SetLevel(level);

  moxa::server::Settings settings;
  std::string error;
  // The file is read first so that the options can override it. Exit code 2 stands for bad
  // settings, 1 for a server that failed.
  if (!settingsFile.empty() && !moxa::server::LoadSettingsFile(settingsFile, settings, error)) {
    std::fprintf(stderr, "moxa-server: %s\n", error.c_str());
    return 2;
  }
  // Only options that were given replace a setting, so an empty text on the command line can't
  // clear a value from the file.
  if (!bind.empty()) settings.bindAddress = bind;
  // Lets --port 0 through, while the untouched -1 keeps the file's port or the default.
  if (port >= 0) settings.port = port;
  if (!database.empty()) settings.database = database;
  if (!contentDir.empty()) settings.contentDir = contentDir;
  if (!patchDir.empty()) settings.patchDir = patchDir;
  if (!newsDir.empty()) settings.newsDir = newsDir;
  if (!identityKey.empty()) settings.identityPublicKey = identityKey;
  if (threads > 0) settings.threads = threads;
  // Checked after the merge, so the rules apply to the values the server will really use, wherever
  // they came from.
  if (!moxa::server::ValidateSettings(settings, error)) {
    std::fprintf(stderr, "moxa-server: %s\n", error.c_str());
    return 2;
  }

  // Thousands of open connections take as many descriptors: the soft limit goes up to the hard one.
  rlimit files{};
  // Best effort: if the limit can't be read or raised, the server runs on with the one it has.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // The signals are taken by sigwait below, so every thread started from here on blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Must stay ahead of the server's construction, because a new thread inherits the mask of the
  // one that starts it. A thread with these signals unblocked could receive one, and its default
  // action would end the process without Stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    moxa::server::GameServer server(settings);
    if (!server.Start(error)) {
      std::fprintf(stderr, "moxa-server: %s\n", error.c_str());
      return 1;
    }
    // Printed only once Start has succeeded, and flushed at once, so a script reading the output
    // through a pipe can wait for this line.
    std::printf("moxa-server: serving %s\n", server.url().c_str());
    std::fflush(stdout);
    int signal = 0;
    // The main thread sleeps here for the server's whole life; the requests are served on other
    // threads.
    sigwait(&stopSignals, &signal);
    // The set holds just two signals, so whatever is not SIGINT is SIGTERM.
    std::printf("moxa-server: stopping (%s)\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    server.Stop();
  } catch (const std::exception& e) {
    // Catches what the constructor, Start or Stop may throw; a plain failure to start is reported
    // above through `error`.
    std::fprintf(stderr, "moxa-server: %s\n", e.what());
    return 1;
  }
  return 0;
}
