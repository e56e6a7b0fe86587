// Archives: loading the packed content from a warm cache, finding 1,000 assets by name, and
// patching 50 MB from a loopback server next to `curl` fetching the same files.
#include "core/nexus.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "tools/packer.h"
#include "tools/signing.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path Scratch(const std::string& name) {
  auto dir = fs::temp_directory_path() / ("moxa-bench-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Runs the manager to the end, one Update per frame, consent given at once.
bool Drive(moxa::Nexus& n) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    engine::Runtime::Get().Step();
    if (n.WaitingForConsent()) n.ConsentToDownload();
    n.Update();
    if (n.Ready()) return true;
    if (n.state() == moxa::Nexus::State::Waiting) return false;
  }
  return false;
}

std::string Noise(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::string s(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    auto v = gen();
    std::memcpy(s.data() + i, &v, 8);
  }
  return s;
}

// Runs curl with these arguments (args[0] is "curl", found on the PATH) and waits for it; true
// when it exits 0.
bool RunCurl(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The build's own packed content, from the application package into a warm cache.
void BM_LoadPackedContentFromCache(benchmark::State& state) {
  engine::Log::SetLevel(engine::LogLevel::Off);
  auto build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  auto data = Scratch("content");
  engine::Application::SetPackagePath(build / "package");
  engine::Application::SetPersistentDataPath(data);
  {
    moxa::Nexus warm;
    warm.Initialize("http://127.0.0.1:9", true);
    if (!Drive(warm)) {
      state.SkipWithError(("the packed content did not load: " + warm.Error()).c_str());
      return;
    }
  }
  for (auto _ : state) {
    moxa::Nexus n;
    n.Initialize("http://127.0.0.1:9", true);
    if (!Drive(n)) state.SkipWithError(n.Error().c_str());
    benchmark::DoNotOptimize(n.LoadAsset("startup", "text"));
  }
  fs::remove_all(data);
}
BENCHMARK(BM_LoadPackedContentFromCache)->Unit(benchmark::kMillisecond);

// Four archives of 250 modules each; every iteration finds all 1,000 by name.
void BM_Find1000AssetsByName(benchmark::State& state) {
  engine::Log::SetLevel(engine::LogLevel::Off);
  auto root = Scratch("find");
  auto key = moxa::pack::GenerateKeyPair();
  std::vector<moxa::pack::BuiltArchive> built;
  std::vector<std::string> names;
  for (int a = 0; a < 4; ++a) {
    std::vector<moxa::pack::Asset> assets;
    for (int i = 0; i < 250; ++i) {
      std::string name = "module_" + std::to_string(a) + "_" + std::to_string(i);
      names.push_back(name);
      assets.push_back({name, "text", "scripts/" + name + ".lua", "return {" + std::string(200 + i, 'x') + "}"});
    }
    built.push_back({"archive" + std::to_string(a), moxa::pack::BuildArchive(assets, false)});
  }
  moxa::pack::WriteOutput(root / "package", built, moxa::pack::MakePatchFiles(built, key.privatePem));
  engine::Application::SetPackagePath(root / "package");
  engine::Application::SetPersistentDataPath(root / "data");
  moxa::Nexus n;
  n.SetPublicKeyPem(key.publicPem);
  n.Initialize("http://127.0.0.1:9", true);
  if (!Drive(n)) {
    state.SkipWithError(n.Error().c_str());
    return;
  }
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (auto& name : names) bytes += n.LoadAsset(name, "text").value_or("").size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
  fs::remove_all(root);
}
BENCHMARK(BM_Find1000AssetsByName)->Unit(benchmark::kMillisecond);

// 50 MB in five archives, patched into an empty cache; curl fetches the same five files in the
// same iteration. Time is the manager's; "curl_s" (the mean) and "ratio" (the median of each
// iteration's manager time over curl's) compare the two.
void BM_Patch50MBFromLoopback(benchmark::State& state) {
  engine::Log::SetLevel(engine::LogLevel::Off);
  auto root = Scratch("patch");
  auto key = moxa::pack::GenerateKeyPair();
  std::vector<moxa::pack::BuiltArchive> built;
  for (int a = 0; a < 5; ++a) {
    std::vector<moxa::pack::Asset> assets = {{"blob", "texture", "art/blob.bin", Noise(10'000'000, 7 + a)}};
    built.push_back({"art" + std::to_string(a), moxa::pack::BuildArchive(assets, false)});
  }
  moxa::pack::WriteOutput(root / "patch", built, moxa::pack::MakePatchFiles(built, key.privatePem));
  fs::create_directories(root / "package");
  engine::Application::SetPackagePath(root / "package");

  httplib::Server server;
  server.set_mount_point("/", (root / "patch").string());
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string base = "http://127.0.0.1:" + std::to_string(port);

  // curl started straight from an argument vector, as a user's script would, with no shell.
  std::vector<std::string> curlArgs = {"curl", "-s", "-f"};
  for (auto& b : built) {
    curlArgs.push_back("-o");
    curlArgs.push_back((root / "curl" / b.name).string());
    curlArgs.push_back(base + "/" + b.name);
  }

  double curlTotal = 0;
  std::vector<double> ratios;
  std::uint64_t total = 0;
  for (auto& b : built) total += b.bytes.size();
  for (auto _ : state) {
    fs::remove_all(root / "data");
    fs::remove_all(root / "curl");
    fs::create_directories(root / "curl");
    engine::Application::SetPersistentDataPath(root / "data");

    auto t0 = std::chrono::steady_clock::now();
    {
      moxa::Nexus n;
      n.SetPublicKeyPem(key.publicPem);
      n.Initialize(base, false);
      if (!Drive(n)) state.SkipWithError(n.Error().c_str());
    }
    auto t1 = std::chrono::steady_clock::now();
    if (!RunCurl(curlArgs)) state.SkipWithError("curl failed");
    auto t2 = std::chrono::steady_clock::now();
    double nexusS = std::chrono::duration<double>(t1 - t0).count();
    double curlS = std::chrono::duration<double>(t2 - t1).count();
    curlTotal += curlS;
    ratios.push_back(curlS > 0 ? nexusS / curlS : 0);
    state.SetIterationTime(nexusS);
  }
  state.counters["curl_s"] = benchmark::Counter(curlTotal / static_cast<double>(state.iterations()));
  // The median of the iterations' own ratios: one stall of either side moves it little.
  state.counters["ratio"] = benchmark::Counter(Median(ratios));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(total));
  server.stop();
  thread.join();
  fs::remove_all(root);
}
BENCHMARK(BM_Patch50MBFromLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
