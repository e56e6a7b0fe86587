/*
 * Drives a state machine that turns a checked manifest into loaded archives, then answers asset
 * lookups from them. Initialize resets a run and each Update performs the step for m_state;
 * AcceptManifest fills m_bundles, and an entry whose Bundle is still null is the work left for
 * later steps. For archives, package and patch server just put files into the cache folder and
 * lead back to LoadFromCache, so that step with its checks is the one way into memory. Request
 * handlers change the same members without a lock, so they must run on the thread that calls
 * Update.
 */
#include "core/nexus.h"

#include "core/nexus_manifest.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"

#include <algorithm>

namespace moxa {

namespace {
// The package's files: "jar:file://<package>!/assets/<name>" on a phone build, the
// application package folder here.
std::filesystem::path PackageFile(std::string_view name) {
  return engine::Application::packagePath() / std::string(name);
}

// Writes a neighbour file and renames it over the target, so a half-written archive never carries
// the real name: "a.bundle" is first "a.bundle.copy". It stays in the same folder because a rename
// can't cross file systems.
bool CopyAtomic(const std::filesystem::path& from, const std::filesystem::path& to, std::string& why) {
  auto tmp = to;
  tmp += ".copy";
  std::error_code ec;
  std::filesystem::copy_file(from, tmp, std::filesystem::copy_options::overwrite_existing, ec);
  if (!ec) std::filesystem::rename(tmp, to, ec);
  if (ec) {
    // The message is taken before the cleanup, since remove overwrites ec with its own outcome.
    why = ec.message();
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}
}  // namespace

// The three patch files of one manifest read, from the package or from the patch server.
struct Nexus::ManifestFetch {
  static constexpr std::string_view kFiles[3] = {manifest::kManifestFile, manifest::kHashesFile,
                                                 manifest::kSignatureFile};
  // Package read.
  bool done = false;
  bool ok = false;
  std::string texts[3];
  std::string why;
  // Remote read.
  std::shared_ptr<engine::HttpRequest> requests[3];
};

const char* ToString(Nexus::State s) {
  switch (s) {
    case Nexus::State::Invalid: return "Invalid";
    case Nexus::State::LoadManifest: return "LoadManifest";
    case Nexus::State::WaitForManifest: return "WaitForManifest";
    case Nexus::State::LoadFromCache: return "LoadFromCache";
    case Nexus::State::WaitForCache: return "WaitForCache";
    case Nexus::State::LoadFromStreamingAssets: return "LoadFromStreamingAssets";
    case Nexus::State::WaitForStreamingAssets: return "WaitForStreamingAssets";
    case Nexus::State::LoadCloudHeader: return "LoadCloudHeader";
    case Nexus::State::WaitForCloudHeader: return "WaitForCloudHeader";
    case Nexus::State::LoadFromCloud: return "LoadFromCloud";
    case Nexus::State::WaitForCloud: return "WaitForCloud";
    case Nexus::State::Patching: return "Patching";
    case Nexus::State::Ready: return "Ready";
    case Nexus::State::Waiting: return "Waiting";
  }
  return "?";
}

Nexus& Nexus::Instance() {
  static Nexus* nexus = [] {
    auto* n = new Nexus();  // lives for the whole process
    AssetSource::SetCurrent(n);
    return n;
  }();
  return *nexus;
}

// Defined here because m_webRequest is a unique_ptr to ManifestFetch, which the header only
// declares.
Nexus::Nexus() = default;

Nexus::~Nexus() {
  if (AssetSource::Current() == this) AssetSource::SetCurrent(nullptr);
  // Dropped before the abort, so a handler that runs during Abort finds life expired and leaves
  // this half-destroyed object alone.
  life_.reset();
  AbortRequests();
}

std::filesystem::path Nexus::CachePath() const {
  return engine::Application::persistentDataPath() / std::string(kCacheFolder);
}

std::string Nexus::RemoteUri(std::string_view name) const { return m_patchURI + "/" + std::string(name); }

Nexus::AssetbundleDesc* Nexus::Find(std::string_view name) {
  for (auto& d : m_bundles)
    if (d.Name == name) return &d;
  return nullptr;
}

// Bundle is null until a cache load succeeds, so it is tested first.
bool Nexus::Searchable(const AssetbundleDesc& d) { return d.Bundle && !d.Bundle->isStreamedSceneAssetBundle(); }

void Nexus::AbortRequests() {
  if (m_webRequest) {
    for (auto& r : m_webRequest->requests)
      if (r) r->Abort();
  }
  m_webRequest.reset();
  // Moved out first because a cloud handler erases its request from m_cloudRequests, which would
  // change the list in mid-loop.
  auto cloud = std::move(m_cloudRequests);
  m_cloudRequests.clear();
  for (auto& r : cloud) r->Abort();
}

// Starts a new run from any state. The generation is raised before the abort, so handlers of the
// old run return before they change anything. That also lets m_bundleCreateRequests restart at
// zero: a late cache load never reaches its decrement, which would wrap the unsigned counter.
// Download consent and the note that the package was already tried survive the reset.
bool Nexus::Initialize(std::string patchURI, bool localMode) {
  while (!patchURI.empty() && patchURI.back() == '/') patchURI.pop_back();
  ++generation_;
  AbortRequests();
  m_patchURI = std::move(patchURI);
  m_localMode = localMode;
  m_bundleCreateRequests = 0;
  m_cloudDownloadTotalSize = 0;
  m_cloudProgress = 0;
  failed_ = false;
  error_.clear();
  manifestAttempts_ = 0;
  downloadCycles_ = 0;
  lastFailures_.clear();
  m_state = State::LoadManifest;
  return true;
}

void Nexus::Update() {
  switch (m_state) {
    case State::LoadManifest: StepLoadManifest(); break;
    case State::WaitForManifest: StepWaitForManifest(); break;
    case State::LoadFromCache: StepLoadFromCache(); break;
    case State::WaitForCache: StepWaitForCache(); break;
    case State::LoadFromStreamingAssets: StepLoadFromStreamingAssets(); break;
    case State::WaitForStreamingAssets:
      // Package copies finish inside their step; none is left by now.
      m_streamingAssetsUsable = false;
      m_state = State::LoadFromCache;
      break;
    case State::LoadCloudHeader: StepLoadCloudHeader(); break;
    // Each HEAD handler removes its own request, failed ones included, so an empty list means none
    // is outstanding.
    case State::WaitForCloudHeader:
      if (m_cloudRequests.empty()) m_state = State::LoadFromCloud;
      break;
    case State::LoadFromCloud: StepLoadFromCloud(); break;
    case State::WaitForCloud: StepWaitForCloud(); break;
    case State::Invalid:
    case State::Patching:
    case State::Ready:
    case State::Waiting: break;
  }
}

void Nexus::Fail(std::string why) {
  failed_ = true;
  error_ = std::move(why);
  m_state = State::Waiting;
  engine::Log::Errorf("<Nexus.Update> {}", error_);
}

// A key set by the caller wins over the package's file. An unreadable file gives an empty key,
// which StepLoadManifest turns into a failure without counting an attempt.
std::string Nexus::PublicKey() const {
  if (!publicKeyPem_.empty()) return publicKeyPem_;
  return engine::files::Read(PackageFile(manifest::kPublicKeyFile)).value_or("");
}

// ---- manifest ----

void Nexus::StepLoadManifest() {
  if (PublicKey().empty()) {
    Fail("no public key to check the content with (" + PackageFile(manifest::kPublicKeyFile).string() + ")");
    return;
  }
  ++manifestAttempts_;
  m_webRequest = std::make_unique<ManifestFetch>();
  auto& fetch = *m_webRequest;
  if (m_localMode) {
    fetch.ok = true;
    for (int i = 0; i < 3; ++i) {
      auto text = engine::files::Read(PackageFile(ManifestFetch::kFiles[i]));
      if (!text) {
        fetch.ok = false;
        fetch.why = "the package has no " + std::string(ManifestFetch::kFiles[i]);
        break;
      }
      fetch.texts[i] = std::move(*text);
    }
    fetch.done = true;
  } else {
    auto gen = generation_;
    std::weak_ptr<int> life = life_;
    // All three requests are stored before the first is sent, because the handler looks at every
    // entry and would otherwise meet a null one.
    for (int i = 0; i < 3; ++i) {
      auto req = engine::HttpRequest::Get(RemoteUri(ManifestFetch::kFiles[i]));
      req->NoCache().Timeout(kRequestTimeout).MaxBodyBytes(kMaxManifestBytes);
      req->OnDone([this, life, gen](engine::HttpRequest&) {
        if (life.expired() || gen != generation_ || !m_webRequest) return;
        // The request that finishes last finds the others done and moves on; the earlier ones
        // return here.
        for (auto& r : m_webRequest->requests)
          if (!r->IsFinished()) return;
        OnRemoteManifest();
      });
      fetch.requests[i] = req;
    }
    for (auto& r : fetch.requests) r->Send();
  }
  m_state = State::WaitForManifest;
}

void Nexus::StepWaitForManifest() {
  // The remote answers move the machine on by themselves.
  if (!m_localMode || !m_webRequest || !m_webRequest->done) return;
  auto fetch = std::move(m_webRequest);
  std::string why = fetch->why;
  if (fetch->ok && AcceptManifest(fetch->texts[0], fetch->texts[1], fetch->texts[2], why)) return;
  engine::Log::Warningf("<Nexus.WaitForManifest> package manifest refused, asking the patch server: {}", why);
  // The server gets its full count after a refused package: the attempt went from 0 to 1 for the
  // package and back to 0 here, which leaves attempts 1, 2 and 3.
  m_localMode = false;
  --manifestAttempts_;  // the package read is no attempt at the server
  m_state = State::LoadManifest;
}

void Nexus::OnRemoteManifest() {
  auto fetch = std::move(m_webRequest);
  std::string texts[3];
  // One bad file fails the whole set, so texts from different attempts are never mixed.
  for (int i = 0; i < 3; ++i) {
    auto& r = *fetch->requests[i];
    if (!r.Answered()) {
      ManifestFailed(std::string(ManifestFetch::kFiles[i]) + ": no answer from " + r.url() + " (" + r.error() + ")");
      return;
    }
    if (r.status() != 200) {
      ManifestFailed(std::string(ManifestFetch::kFiles[i]) + ": the patch server answered " +
                     std::to_string(r.status()));
      return;
    }
    texts[i] = r.body();
  }
  std::string why;
  if (!AcceptManifest(texts[0], texts[1], texts[2], why)) ManifestFailed(why);
}

// Sends the next Update back to fetch all three files until the count is used up. After the first
// failure manifestAttempts_ is 1 and the log says 2 of 3; after the third, 3 < 3 is false and the
// run ends in Fail. A manifest that arrives but is refused counts too.
void Nexus::ManifestFailed(const std::string& why) {
  if (manifestAttempts_ < kManifestAttempts) {
    engine::Log::Warningf("<Nexus.LoadManifest> {}; trying again ({} of {})", why, manifestAttempts_ + 1,
                          kManifestAttempts);
    m_state = State::LoadManifest;
    return;
  }
  Fail("the manifest could not be read: " + why);
}

bool Nexus::AcceptManifest(const std::string& manifestText, const std::string& hashes, const std::string& signature,
                           std::string& why) {
  auto verified = manifest::Verify(PublicKey(), manifestText, hashes, signature, why);
  if (!verified) return false;
  // A later Initialize lists each archive once; one whose CRC or hash changed loads again.
  for (auto& a : verified->archives) {
    // The lookup can't throw, since Verify refuses a manifest that names an archive without a
    // hash.
    const std::string& sha = verified->sha256.at(a.name);
    auto sized = verified->sizes.find(a.name);
    std::optional<std::uint64_t> size;
    if (sized != verified->sizes.end()) size = sized->second;
    if (auto* d = Find(a.name)) {
      // Dropping Bundle is what makes the cache step load the archive again; an unchanged one
      // stays in memory. A size of 1000 against no size also counts as a change.
      if (d->CRC != a.crc || d->SHA256 != sha || d->Size != size) d->Bundle.reset();
      d->CRC = a.crc;
      d->SHA256 = sha;
      d->Size = size;
    } else {
      m_bundles.push_back({a.name, nullptr, a.crc, sha, size});
    }
  }
  engine::Log::Infof("<Nexus.LoadManifest> {} archives", verified->archives.size());
  m_state = State::LoadFromCache;
  return true;
}

// ---- cache ----

void Nexus::StepLoadFromCache() {
  auto dir = CachePath();
  if (!engine::files::EnsureDirectory(dir)) {
    Fail("can't create the cache folder " + dir.string());
    return;
  }
  auto gen = generation_;
  std::weak_ptr<int> life = life_;
  for (auto& d : m_bundles) {
    if (d.Bundle) continue;
    ++m_bundleCreateRequests;
    // The check owns a copy of the hash, so it doesn't depend on the entry in m_bundles staying in
    // place while the load runs.
    auto verify = [sha = d.SHA256](std::string_view bytes, std::string& why) {
      if (manifest::Sha256Hex(bytes) == sha) return true;
      why = "SHA-256 mismatch";
      return false;
    };
    engine::AssetBundle::LoadFromFileAsync(
        dir / d.Name, d.CRC, verify,
        [this, life, gen, name = d.Name](engine::AssetBundleCreateRequest& req) {
          if (life.expired() || gen != generation_) return;
          --m_bundleCreateRequests;
          auto* desc = Find(name);
          if (!desc) return;
          if (req.result()) {
            desc->Bundle = req.result();
            return;
          }
          if (req.error() == "missing")
            engine::Log::Infof("<Nexus.LoadFromCache> {} is not in the cache", name);
          else
            engine::Log::Warningf("<Nexus.LoadFromCache> {} refused: {}", name, req.error());
          // A failed download of this cycle is the better reason than the file it left.
          auto it = std::find_if(lastFailures_.begin(), lastFailures_.end(), [&](auto& f) { return f.first == name; });
          if (it == lastFailures_.end()) lastFailures_.emplace_back(name, req.error());
        },
        d.Size);
  }
  m_state = State::WaitForCache;
}

// Picks the next source once every load has called back. In a first run, cache pass one leads to
// the package, passes two to four each start a download cycle, and a fifth pass with something
// still missing fails with the collected reasons.
void Nexus::StepWaitForCache() {
  if (m_bundleCreateRequests > 0) return;
  std::vector<std::string> missing;
  for (auto& d : m_bundles)
    if (!d.Bundle) missing.push_back(d.Name);
  if (missing.empty()) {
    lastFailures_.clear();
    m_state = State::Ready;
    engine::Log::Info("<Nexus.WaitForCache> ready");
    return;
  }
  if (m_streamingAssetsUsable) {
    m_state = State::LoadFromStreamingAssets;
    return;
  }
  if (downloadCycles_ >= kDownloadCycles) {
    std::string text;
    for (auto& name : missing) {
      if (!text.empty()) text += "; ";
      text += name;
      auto it = std::find_if(lastFailures_.begin(), lastFailures_.end(), [&](auto& f) { return f.first == name; });
      if (it != lastFailures_.end()) text += " (" + it->second + ")";
    }
    Fail("archives could not be loaded after " + std::to_string(kDownloadCycles) + " downloads: " + text);
    return;
  }
  m_state = State::LoadCloudHeader;
}

// Copies archives into the cache without loading them, so they meet the same CRC and hash checks
// as a download. A bad cache file of the same name is replaced. A failed copy is just logged; the
// next cache pass reports the archive and turns to the server.
void Nexus::StepLoadFromStreamingAssets() {
  auto dir = CachePath();
  for (auto& d : m_bundles) {
    if (d.Bundle) continue;
    auto from = PackageFile(d.Name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(from, ec)) continue;  // the cache load fails again
    std::string why;
    if (!CopyAtomic(from, dir / d.Name, why))
      engine::Log::Warningf("<Nexus.LoadFromStreamingAssets> can't copy {} into the cache: {}", d.Name, why);
  }
  m_state = State::WaitForStreamingAssets;
}

// ---- patch server ----

void Nexus::StepLoadCloudHeader() {
  ++downloadCycles_;
  // The sizes are summed before any download, so the total can be shown while consent is awaited.
  // A HEAD that fails or gives no length adds nothing and doesn't stop the download.
  m_cloudDownloadTotalSize = 0;
  auto gen = generation_;
  std::weak_ptr<int> life = life_;
  // Sending walks this second list, because a handler that runs inside Send erases from
  // m_cloudRequests.
  std::vector<std::shared_ptr<engine::HttpRequest>> started;
  for (auto& d : m_bundles) {
    if (d.Bundle) continue;
    auto req = engine::HttpRequest::Head(RemoteUri(d.Name));
    req->NoCache().Timeout(kRequestTimeout);
    req->OnDone([this, life, gen](engine::HttpRequest& r) {
      if (life.expired() || gen != generation_) return;
      if (r.Answered() && r.status() == 200 && r.contentLength() > 0) m_cloudDownloadTotalSize += r.contentLength();
      std::erase_if(m_cloudRequests, [&](auto& p) { return p.get() == &r; });
    });
    m_cloudRequests.push_back(req);
    started.push_back(req);
  }
  m_state = State::WaitForCloudHeader;
  for (auto& r : started) r->Send();
}

void Nexus::StepLoadFromCloud() {
  // Without consent the state stays and this step comes round at the next Update. Nothing here
  // clears the flag, so later cycles go on without asking.
  if (!m_cloudConsent) return;
  auto dir = CachePath();
  auto gen = generation_;
  std::weak_ptr<int> life = life_;
  // Reasons of the last cache pass must go: StepLoadFromCache adds one only where the archive has
  // none, so an old "missing" would hide a later hash mismatch.
  lastFailures_.clear();
  for (auto& d : m_bundles) {
    if (d.Bundle) continue;
    // Streams into a temporary file that replaces the cache file only when whole. No flush to
    // disk: a cache file torn by a power cut fails its check and is fetched again.
    auto req = engine::HttpRequest::Get(RemoteUri(d.Name));
    req->NoCache().ToFile(dir / d.Name, false);
    req->OnProgress([this, life, gen](std::uint64_t received, std::uint64_t total) {
      if (life.expired() || gen != generation_) return;
      // Covers the request in flight, not the whole set: 512 of 2048 bytes gives 0.25. A total of
      // 0 gives 0 in place of a division by zero.
      m_cloudProgress =
          total > 0 ? std::min(1.0f, static_cast<float>(static_cast<double>(received) / static_cast<double>(total)))
                    : 0.0f;
    });
    req->OnDone([this, life, gen, name = d.Name](engine::HttpRequest& r) {
      if (life.expired() || gen != generation_) return;
      std::string why;
      if (!r.Answered()) {
        engine::Log::Warningf("<Nexus.WaitForCloud> {} error downloading! {}", name, r.error());
        why = "download failed: " + r.error();
      } else if (r.status() != 200) {
        engine::Log::Warningf(
            "<Nexus.WaitForCloud> Request finished Successfully, but the server sent an error. Status Code: {}-{} "
            "Message: {}",
            r.status(), r.statusMessage(), r.body());
        why = "the patch server answered " + std::to_string(r.status());
      }
      if (!why.empty()) {
        auto it = std::find_if(lastFailures_.begin(), lastFailures_.end(), [&](auto& f) { return f.first == name; });
        if (it == lastFailures_.end())
          lastFailures_.emplace_back(name, why);
        else
          it->second = why;
      }
      std::erase_if(m_cloudRequests, [&](auto& p) { return p.get() == &r; });
    });
    // Queued but not sent; StepWaitForCloud sends them in turn.
    m_cloudRequests.push_back(req);
  }
  m_state = State::WaitForCloud;
}

// Finished requests have erased themselves, so the front of the list is running or not yet sent.
// With two archives, one Update sends the first, later ones return while it runs, and once its
// handler has run the next Update sends the second.
void Nexus::StepWaitForCloud() {
  if (m_cloudRequests.empty()) {
    m_state = State::LoadFromCache;
    return;
  }
  for (auto& r : m_cloudRequests) {
    if (r->state() == engine::HttpState::InProgress) return;  // one download at a time
    if (r->state() == engine::HttpState::NotSent) {
      m_cloudProgress = 0;
      auto keep = r;  // Send may finish it at once and its handler drops it from the list
      keep->Send();
      // The loop must end here, since a handler run inside Send may have erased an element and
      // invalidated the iterator.
      return;
    }
  }
}

// ---- lookup ----

std::optional<std::string> Nexus::LoadAsset(std::string_view name, std::string_view type) const {
  if (name.empty()) return std::nullopt;
  for (auto& d : m_bundles) {
    // The first archive for which Contains holds decides the result; later ones are not asked.
    if (Searchable(d) && d.Bundle->Contains(name, type)) return d.Bundle->LoadAsset(name, type);
  }
  return std::nullopt;
}

void Nexus::LoadAssetAsync(std::string name, std::string type, AssetCallback callback) {
  LoadAssetAsyncHelper(std::move(name), std::move(type), std::move(callback), 0);
}

// Tries archives from startIndex without asking Contains, and goes on when a load gives nothing.
// With three archives of which the second holds scenes, a miss at 0 moves to 1, skips to 2, and a
// miss there reaches 3 and calls back with nothing.
void Nexus::LoadAssetAsyncHelper(std::string name, std::string type, AssetCallback callback, std::size_t startIndex) {
  std::size_t i = startIndex;
  if (!name.empty()) {
    while (i < m_bundles.size() && !Searchable(m_bundles[i])) ++i;
  } else {
    i = m_bundles.size();  // a missing name asks no archive
  }
  if (i >= m_bundles.size()) {
    if (callback) callback(std::nullopt);
    return;
  }
  std::weak_ptr<int> life = life_;
  auto& bundle = *m_bundles[i].Bundle;
  bundle.LoadAssetAsync(
      name, type, [this, life, name, type, callback = std::move(callback), i](engine::AssetBundleRequest& req) mutable {
        if (life.expired()) return;
        if (req.result()) {
          if (callback) callback(req.result());
          return;
        }
        // An index still fits in a later frame because entries are appended to m_bundles and never
        // removed or reordered.
        LoadAssetAsyncHelper(std::move(name), std::move(type), std::move(callback), i + 1);
      });
}

}  // namespace moxa
