// The client's road from exec to the lobby's first header refresh, warm cache (the archives in
// the cache, the guest and its account on the embedded server), headless: moxa-client's step
// log ("header: ...", --log-level info on stderr), beside a process that does the same work as
// direct calls without scenes (boot_to_lobby_baseline: archives, "startup", bindings, item
// templates, login, account load, own profile read) in the same run. Medians of the
// iterations. Target: the client within 1.5 times the baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kBuild = MOXA_BINARY_DIR;

// Runs the program to its end with its standard error on a pipe: the milliseconds from exec to
// the first line holding the mark.
double Run(const std::vector<std::string>& args, const std::string& mark) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const auto exec = Clock::now();
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    throw std::runtime_error("can't start " + args[0]);
  }
  Clock::time_point at{};
  std::string line, log;
  char c;
  while (read(fds[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (at == Clock::time_point{} && line.find(mark) != std::string::npos) at = Clock::now();
    log += line + "\n";
    line.clear();
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == Clock::time_point{})
    throw std::runtime_error(args[0] + " failed:\n" + log);
  return std::chrono::duration<double, std::milli>(at - exec).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_BootToLobbyHeader(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / ("moxa-lobby-" + std::to_string(std::random_device{}()));
  const std::vector<std::string> client = {(kBuild / "app" / "moxa-client").string(),
                                           "--data-dir",
                                           data.string(),
                                           "--frames",
                                           "1",
                                           "--no-progress",
                                           "--log-level",
                                           "info"};
  const std::vector<std::string> baseline = {(kBuild / "bench" / "boot_to_lobby_baseline").string(), data.string(),
                                             kBuild.string()};
  try {
    Run(client, "header: ");  // the cache filled, the guest and its starting state made
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  std::vector<double> lobby, base;
  for (auto _ : state) {
    lobby.push_back(Run(client, "header: "));
    base.push_back(Run(baseline, "profile read"));
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  state.counters["header_ms"] = Median(lobby);
  state.counters["baseline_ms"] = Median(base);
  state.counters["ratio"] = Median(base) > 0 ? Median(lobby) / Median(base) : 0;
}
BENCHMARK(BM_BootToLobbyHeader)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
