/*
 * Lets a test publish signed archives into a folder, serve that folder over loopback HTTP and step
 * an archive manager through loading them. Publish and PublishManifestText write the folder,
 * PatchServer reads it when a request comes in, and NexusTest::Drive runs frames until the manager
 * settles. Handler threads and the test thread share the recorded hits, the fault and the chunked
 * name under one mutex, plus two atomic counters. Files and faults should be in place before the
 * manager is initialised and driven.
 */
#pragma once
// Archives and patch servers for the archive manager's tests: archives are built and signed by
// moxa-pack's own code, served by a real HTTP server on 127.0.0.1.
#include "core/nexus.h"
#include "core/nexus_manifest.h"
#include "engine/files.h"
#include "engine/http.h"
#include "tests/support/loopback_server.h"
#include "tests/support/runtime_fixture.h"
#include "tools/packer.h"
#include "tools/signing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

namespace moxa::test {

// The static local makes one key pair per process, on first use. Publish signs with it by default
// and MakeNexus trusts its public half, so both must get the same pair.
inline const pack::KeyPair& TestKey() {
  static const pack::KeyPair key = pack::GenerateKeyPair();
  return key;
}

struct ArchiveDef {
  std::string name;
  std::vector<pack::Asset> assets;
  bool scenes = false;
};

inline pack::Asset TextAsset(const std::string& name, const std::string& body) {
  return {name, "text", "scripts/" + name + ".lua", body};
}

// Builds the archives and writes them with their signed patch files into `dir`.
inline std::vector<pack::BuiltArchive> Publish(const std::filesystem::path& dir, const std::vector<ArchiveDef>& defs,
                                               const pack::KeyPair& key = TestKey()) {
  std::vector<pack::BuiltArchive> built;
  // The order of `defs` carries through to the manifest, and tests rely on it for download and
  // lookup order.
  for (auto& d : defs) built.push_back({d.name, pack::BuildArchive(d.assets, d.scenes)});
  engine::files::EnsureDirectory(dir);
  pack::WriteOutput(dir, built, pack::MakePatchFiles(built, key.privatePem));
  return built;
}

// Validly signed patch files around a manifest text of the test's choosing.
inline void PublishManifestText(const std::filesystem::path& dir, const std::string& manifestText,
                                const std::vector<std::pair<std::string, std::string>>& archiveHashes = {}) {
  manifest::Hashes hashes{manifest::Sha256Hex(manifestText), archiveHashes, {}};
  // The trust chain is signature, then hash file, then manifest. The hash text is made once
  // because the signature must cover exactly the bytes written to manifest.sha256.json.
  auto hashText = manifest::WriteHashes(hashes);
  engine::files::EnsureDirectory(dir);
  engine::files::WriteAtomic(dir / "manifest.json", manifestText);
  engine::files::WriteAtomic(dir / "manifest.sha256.json", hashText);
  engine::files::WriteAtomic(dir / "manifest.sig", pack::SignHex(TestKey().privatePem, hashText));
}

// Four bytes that, appended to `data`, make its CRC-32 `wanted`: a change the CRC cannot see.
inline std::string ForgeCrcSuffix(std::string_view data, std::uint32_t wanted) {
  // `table` is the usual byte-wise table of the reflected CRC-32. The top bytes of its 256 entries
  // are all different, so `rev` can tell from a register's top byte which entry was last mixed in.
  std::uint32_t table[256], rev[256];
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
    rev[c >> 24] = i;
  }
  // CRC-32 inverts its register at the end, so inverting both values gives the raw registers to
  // start from and to reach.
  std::uint32_t reg = ~engine::archive::Crc32(data);
  std::uint32_t x = ~wanted;
  // Undoes four CRC steps as if four zero bytes had been fed, which leaves in `x` the register
  // that would lead to the wanted one.
  for (int k = 0; k < 4; ++k) {
    std::uint32_t idx = rev[x >> 24];
    x = ((x ^ table[idx]) << 8) | idx;
  }
  // Feeding four bytes into `reg` equals feeding zeros into `reg` XOR those bytes, so the XOR of
  // both registers is the suffix, lowest byte first.
  std::uint32_t b = x ^ reg;
  return std::string{static_cast<char>(b & 0xff), static_cast<char>((b >> 8) & 0xff),
                     static_cast<char>((b >> 16) & 0xff), static_cast<char>(b >> 24)};
}

// Serves the files of a folder (GET and HEAD), records every request and lets a test answer
// any request itself.
class PatchServer {
 public:
  using Fault = std::function<bool(const httplib::Request&, httplib::Response&)>;
  struct Hit {
    std::string method;
    std::string path;
  };

  explicit PatchServer(std::filesystem::path dir) : dir_(std::move(dir)) {
    // The pattern takes a single path segment, so "//rules" finds no handler. httplib routes HEAD
    // requests through Get handlers as well.
    srv_.server().Get(R"(/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
  }
  // The mutex, fault and hit list are declared after `srv_` and so are destroyed before it;
  // stopping here keeps handlers from using them by then.
  ~PatchServer() { Stop(); }
  void Stop() { srv_.Stop(); }
  httplib::Server& server() { return srv_.server(); }
  std::string Url() const { return srv_.Url(""); }

  void SetFault(Fault fault) {
    std::lock_guard lock(mu_);
    fault_ = std::move(fault);
  }
  // Archives (by name) sent chunked, without a length.
  void SetChunked(std::string name) {
    std::lock_guard lock(mu_);
    chunked_ = std::move(name);
  }
  std::vector<Hit> Hits() {
    std::lock_guard lock(mu_);
    return hits_;
  }
  int Count(const std::string& method, const std::string& path) {
    int n = 0;
    for (auto& h : Hits()) n += h.method == method && h.path == path;
    return n;
  }
  void ClearHits() {
    std::lock_guard lock(mu_);
    hits_.clear();
  }
  // Most archive bodies being sent at one time.
  int MaxInFlight() const { return maxInFlight_; }

 private:
  void Serve(const httplib::Request& req, httplib::Response& res) {
    Fault fault;
    std::string chunked;
    {
      // Records the request before the fault sees it, so refused requests count too. The fault is
      // copied out and called without the lock, which lets it run long or use this object.
      std::lock_guard lock(mu_);
      hits_.push_back({req.method, req.path});
      fault = fault_;
      chunked = chunked_;
    }
    if (fault && fault(req, res)) return;
    auto body = engine::files::Read(dir_ / req.path.substr(1));
    if (!body) {
      res.status = 404;
      res.set_content("no such file", "text/plain");
      return;
    }
    if (req.method == "HEAD" || req.path.rfind("/manifest", 0) == 0) {
      res.set_content(*body, "application/octet-stream");
      return;
    }
    // The body is sent after Serve has returned, so the provider lambdas share ownership of the
    // bytes.
    auto data = std::make_shared<std::string>(std::move(*body));
    int now = ++inFlight_;
    int seen = maxInFlight_.load();
    // Atomic maximum: a failed exchange reloads `seen`, and the loop ends once the stored peak is
    // at least `now`.
    while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
    }
    auto release = [this](bool) { --inFlight_; };
    auto provide = [data](size_t offset, size_t length, httplib::DataSink& sink) {
      sink.write(data->data() + offset, std::min<size_t>(length, 64 * 1024));
      return true;
    };
    if (chunked == req.path.substr(1)) {
      res.set_chunked_content_provider(
          "application/octet-stream",
          [data](size_t offset, httplib::DataSink& sink) {
            if (offset >= data->size()) {
              sink.done();
              return true;
            }
            sink.write(data->data() + offset, std::min<size_t>(data->size() - offset, 64 * 1024));
            return true;
          },
          release);
    } else {
      res.set_content_provider(data->size(), "application/octet-stream", provide, release);
    }
  }

  std::filesystem::path dir_;
  LoopbackServer srv_;
  std::mutex mu_;
  Fault fault_;
  std::string chunked_;
  std::vector<Hit> hits_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> maxInFlight_{0};
};

class NexusTest : public RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    patchDir_ = dataDir_ / "patch";
    packageDir_ = dataDir_ / "package";
    engine::files::EnsureDirectory(packageDir_);
    engine::Application::SetPackagePath(packageDir_);
    server_ = std::make_unique<PatchServer>(patchDir_);
  }
  void TearDown() override {
    // The server goes first, then requests still open are aborted and given time to finish before
    // the runtime under them is torn down.
    server_.reset();
    engine::Http::Instance().AbortAll();
    engine::Http::Instance().Wait(1);
    RuntimeTest::TearDown();
  }

  std::unique_ptr<Nexus> MakeNexus() {
    auto n = std::make_unique<Nexus>();
    n->SetPublicKeyPem(TestKey().publicPem);
    return n;
  }

  // Steps frames, with one Update each, until the manager is Ready or stopped in Waiting.
  // Grants download consent at once unless told not to; checks Progress on every step.
  Nexus::State Drive(Nexus& n, bool consent = true, double seconds = 30) {
    // On a timeout the current state is returned without a failure of its own, so callers have to
    // check the result.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
      rt().Step();
      if (consent && n.WaitingForConsent()) n.ConsentToDownload();
      n.Update();
      float p = n.Progress();
      EXPECT_TRUE(std::isfinite(p) && p >= 0 && p <= 1) << p;
      if (n.Ready() || n.state() == Nexus::State::Waiting) break;
      // Sleeps just while requests are open, to leave time to the network; other steps run at full
      // speed.
      if (engine::Http::Instance().ActiveCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return n.state();
  }

  std::filesystem::path CacheFile(const std::string& name) const { return dataDir_ / "Cache" / name; }
  // Files the downloads or copies left half-done in the cache folder.
  std::vector<std::string> LeftoverTemps() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a missing Cache folder yields an empty list instead of an exception.
    for (auto& e : std::filesystem::directory_iterator(dataDir_ / "Cache", ec)) {
      auto name = e.path().filename().string();
      if (name.find(".part") != std::string::npos || name.find(".copy") != std::string::npos ||
          name.find(".tmp") != std::string::npos)
        out.push_back(name);
    }
    return out;
  }

  std::filesystem::path patchDir_;
  std::filesystem::path packageDir_;
  std::unique_ptr<PatchServer> server_;
};

}  // namespace moxa::test
