// Start-up and exit of the whole moxa-client process, warm cache (the archives in the cache,
// the guest and its account on the embedded server): from exec to its first headless frame
// ("playable") and from its last frame to the process's end. Beside it, in the same run, a
// baseline process that only starts and stops the embedded server (startup_baseline). Times
// are taken here, as the marks of each process's step log (--log-level info, on stderr) come
// in; medians of the iterations. Target: under 100 ms to playable and under 100 ms to exit.
#include "bench/timed_process.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using moxa::bench::Median;

const std::filesystem::path kBuild = MOXA_BINARY_DIR;

struct Times {
  double playableMs = 0, exitMs = 0;
};

// From exec to the first line holding "first frame", and from the last line holding "last
// frame" to the process's end.
Times Run(const std::vector<std::string>& args) {
  auto run = moxa::bench::RunTimed(args, {"first frame", "last frame"});
  using T = moxa::bench::TimedProcess;
  return {T::Ms(run.exec, run.first[0]), T::Ms(run.last[1], run.end)};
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
