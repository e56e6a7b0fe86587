// moxa-client: the game client. Headless by default: it steps a virtual clock as fast as the
// machine goes and prints what it did.
#include "app/main_job.h"
#include "engine/application.h"
#include "engine/audio.h"
#include "engine/resources.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "server/embedded_server.h"
#include "world/layers.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>

int main(int argc, char** argv) {
  // Taken before the options are parsed, so the step times include everything main does.
  const auto started = moxa::app::StepClock::now();
  CLI::App cli{"moxa-client: the game client (headless)"};
  std::string dataDir = (std::filesystem::temp_directory_path() / "moxa-data").string();
  std::string server;
  std::int64_t frames = 0;
  double seconds = 3.0;
  std::string logLevel = "warning";
  cli.add_option("--data-dir", dataDir, "Persistent data folder (preferences, config, archive cache)");
  cli.add_option("--server", server, "Game server address; empty starts the embedded server");
  std::string site;
  cli.add_option("--site", site, "The publisher's web site (terms and privacy pages); empty: the game server");
  cli.add_option("--frames", frames, "Run this many frames (overrides --seconds)");
  cli.add_option("--seconds", seconds, "Run this many seconds of virtual time");
  cli.add_option("--log-level", logLevel, "info, warning, error or off")
      ->check(CLI::IsMember({"info", "warning", "error", "off"}));
  bool noProgress = false;
  std::string package = (std::filesystem::path(MOXA_BUILD_DIR) / "package").string();
  cli.add_option("--package", package, "Application package folder (the bundled archives)");
  cli.add_flag("--no-progress", noProgress, "Don't draw the patch progress bar");
  // A device's platform patches from the patch server; any other reads the bundled archives.
  std::string platform = "Android";
  cli.add_option("--platform", platform, "Platform the client runs as (Android, IPhonePlayer, LinuxPlayer)");
  bool developer = false;
  cli.add_flag("--developer", developer, "The developer configuration: free grants and the test screens");
  // Returns from main by itself on --help or a bad option; nothing below has run by then.
  CLI11_PARSE(cli, argc, argv);

  engine::LogLevel level = engine::LogLevel::Warning;
  // The check on the option lets only the four names get this far.
  engine::Log::ParseLevel(logLevel, level);
  engine::Log::SetLevel(level);
  engine::Application::SetPersistentDataPath(dataDir);
  engine::Application::SetPackagePath(package);
  // The built-in resources ship in the package; templates name their sound clips by path there.
  engine::Resources::SetRoot(std::filesystem::path(package) / "Resources");
  // The loader looks clips up under the root set just above, at the time a clip is asked for.
  engine::AudioClips::SetLoader([](std::string_view name) { return engine::Resources::LoadAudioClip(name); });
  engine::Application::SetPlatform(platform);
  engine::Application::SetDeveloperMode(developer);

  // No server given: run the reference server in-process, its database in the data folder and
  // the patch files where the build puts them.
  std::unique_ptr<moxa::server::EmbeddedServer> embedded;
  if (server.empty()) {
    try {
      embedded = std::make_unique<moxa::server::EmbeddedServer>(std::filesystem::path(dataDir) / "server" / "server.db",
                                                                MOXA_BUILD_DIR);
      // From here on the address is never empty: the job gets the embedded server's URL just as it
      // would get one from --server.
      server = embedded->url();
      moxa::app::LogStep(started, "embedded server at " + server);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "moxa-client: can't start the embedded server: %s\n", e.what());
      return 1;
    }
  }

  auto& rt = engine::Runtime::Get();
  moxa::InstallLayers(rt.physics());
  moxa::app::MainJobOptions job;
  job.started = started;
  job.server = server;
  job.site = site;
  job.progressBar = !noProgress;
  // On failure main returns without the battle or the summary; `embedded` is destroyed on the way
  // out.
  int code = moxa::app::RunMainJob(job);
  if (code != 0) return code;

  bool first = true;
  // The job has already stepped many frames, so "first frame" means the first one after it. The
  // hook holds references to locals of main and is removed before they go.
  auto hook = rt.AddFrameHook([&] {
    if (first) moxa::app::LogStep(started, "first frame");
    first = false;
  });
  bool battleSaved = true;
  {
    moxa::app::BattleWatch battle(stdout);
    // A positive --frames wins; zero or a negative number falls back to --seconds.
    if (frames > 0)
      rt.RunFrames(frames);
    else
      rt.RunSeconds(seconds);
    // Removed before Finish, which steps more frames while it waits.
    rt.RemoveFrameHook(hook);
    // The embedded server must still be running here, because the save being waited for goes to
    // it. That is why Stop comes after this block.
    battleSaved = battle.Finish(job.realTimeout);
  }
  moxa::app::LogStep(started, "last frame");
  // The count is the runtime's own, so it includes the frames of the job and of Finish, not just
  // those asked for with --frames.
  std::printf("moxa-client: %lld frames, %.2f s of game time, scene '%s'\n",
              static_cast<long long>(rt.clock().frameCount()), rt.clock().time(),
              rt.scenes().GetActiveScene() ? rt.scenes().GetActiveScene()->name().c_str() : "");
  std::fflush(stdout);
  if (embedded) {
    embedded->Stop();
    moxa::app::LogStep(started, "embedded server stopped");
  }
  // An unsaved battle gives 1 whatever the runtime's own exit code is.
  return battleSaved ? rt.exitCode() : 1;
}
