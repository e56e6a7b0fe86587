// Start-up and exit of the whole moxa-client process, warm cache (the archives in the cache,
// the guest and its account on the embedded server): from exec to its first headless frame
// ("playable") and from its last frame to the process's end. Beside it, in the same run, a
// baseline process that only starts and stops the embedded server (startup_baseline). Times
// are taken here, as the marks of each process's step log (--log-level info, on stderr) come
// in; medians of the iterations. Target: under 100 ms to playable and under 100 ms to exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kBuild = MOXA_BINARY_DIR;

struct Times {
  double playableMs = 0, exitMs = 0;
};

// Runs the program to its end, with its standard error on a pipe read line by line: the time
// from exec to the line holding "first frame", and from the line holding "last frame" to exit.
Times Run(const std::vector<std::string>& args) {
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
  Clock::time_point first{}, last{};
  std::string line, log;
  char c;
  while (read(fds[0], &c, 1) == 1) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (first == Clock::time_point{} && line.find("first frame") != std::string::npos) first = Clock::now();
    if (line.find("last frame") != std::string::npos) last = Clock::now();
    log += line + "\n";
    line.clear();
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto end = Clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || first == Clock::time_point{} || last == Clock::time_point{})
    throw std::runtime_error(args[0] + " failed:\n" + log);
  return {std::chrono::duration<double, std::milli>(first - exec).count(),
          std::chrono::duration<double, std::milli>(end - last).count()};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_ClientStartAndExit(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / ("moxa-startup-" + std::to_string(std::random_device{}()));
  const std::vector<std::string> client = {(kBuild / "app" / "moxa-client").string(),
                                           "--data-dir",
                                           data.string(),
                                           "--frames",
                                           "2",
                                           "--no-progress",
                                           "--log-level",
                                           "info"};
  const std::vector<std::string> baseline = {(kBuild / "bench" / "startup_baseline").string(), data.string(),
                                             kBuild.string()};
  try {
    Run(client);  // the cache filled, the guest made
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  std::vector<double> playable, exit, basePlayable, baseExit;
  for (auto _ : state) {
    Times c = Run(client), b = Run(baseline);
    playable.push_back(c.playableMs);
    exit.push_back(c.exitMs);
    basePlayable.push_back(b.playableMs);
    baseExit.push_back(b.exitMs);
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  state.counters["playable_ms"] = Median(playable);
  state.counters["exit_ms"] = Median(exit);
  state.counters["baseline_playable_ms"] = Median(basePlayable);
  state.counters["baseline_exit_ms"] = Median(baseExit);
}
BENCHMARK(BM_ClientStartAndExit)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
