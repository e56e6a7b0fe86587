// The client's road from exec to the lobby's first header refresh, warm cache (the archives in
// the cache, the guest and its account on the embedded server), headless: moxa-client's step
// log ("header: ...", --log-level info on stderr), beside a process that does the same work as
// direct calls without scenes (boot_to_lobby_baseline: archives, "startup", bindings, item
// templates, login, account load, own profile read) in the same run. Medians of the
// iterations. Target: the client within 1.5 times the baseline.
#include "bench/timed_process.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using moxa::bench::Median;

const std::filesystem::path kBuild = MOXA_BINARY_DIR;

// Milliseconds from exec to the first line holding the mark.
double Run(const std::vector<std::string>& args, const std::string& mark) {
  auto run = moxa::bench::RunTimed(args, {mark});
  return moxa::bench::TimedProcess::Ms(run.exec, run.first[0]);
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
