#pragma once
// MOXA.Nexus: brings every archive of the manifest into memory before the game starts. It reads
// the manifest (from the application package or the patch server), loads each archive from
// the cache folder, fills the cache from the package once, downloads the rest one at a time,
// and is Ready when every archive is loaded. A state machine: one step per Update.
//
// Downloaded content is checked before use: the manifest comes with a SHA-256 per archive and
// an Ed25519 signature (core/nexus_manifest.h), checked with the public key of the settings
// (SetPublicKeyPem, else the key file in the application package). An archive that fails its
// CRC or hash is never loaded. Failures end in Waiting with Failed() and Error() set, after a
// bounded number of attempts.
//
// Asset lookup (LoadAsset, LoadAssetAsync) asks the loaded, non-scene archives in manifest
// order; the first that holds the name serves it.
#include "core/asset_source.h"
#include "engine/asset_bundle.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class HttpRequest;
}

namespace moxa {

class Nexus final : public AssetSource {
 public:
  enum class State {
    Invalid = 0,
    LoadManifest = 1,
    WaitForManifest = 2,
    LoadFromCache = 3,
    WaitForCache = 4,
    LoadFromStreamingAssets = 5,
    WaitForStreamingAssets = 6,
    LoadCloudHeader = 7,
    WaitForCloudHeader = 8,
    LoadFromCloud = 9,
    WaitForCloud = 10,
    Patching = 11,
    Ready = 12,
    Waiting = 13,
  };

  struct AssetbundleDesc {
    std::string Name;
    std::shared_ptr<engine::AssetBundle> Bundle;
    std::uint32_t CRC = 0;
    std::string SHA256;                 // hex, from the signed hash list
    std::optional<std::uint64_t> Size;  // bytes, from the signed hash list where it gives them
  };

  using AssetCallback = std::function<void(std::optional<std::string>)>;

  // A manifest fetch is tried this often before the manager gives up.
  static constexpr int kManifestAttempts = 3;
  // Header-and-download cycles for archives that keep failing their checks.
  static constexpr int kDownloadCycles = 3;
  static constexpr double kRequestTimeout = 30;
  static constexpr std::uint64_t kMaxManifestBytes = 1u << 20;
  static constexpr std::string_view kCacheFolder = "Cache";

  // The process-wide manager; made on first use and installed as the asset source.
  static Nexus& Instance();

  Nexus();
  ~Nexus() override;
  Nexus(const Nexus&) = delete;
  Nexus& operator=(const Nexus&) = delete;

  // Stores the patch address (a trailing "/" is dropped) and the package mode and starts
  // reading the manifest. Archives already listed stay listed; loaded ones stay loaded.
  bool Initialize(std::string patchURI, bool localMode);
  void Update();

  bool Ready() const { return m_state == State::Ready; }
  bool WaitingForConsent() const { return m_state == State::LoadFromCloud && !m_cloudConsent; }
  void ConsentToDownload() { m_cloudConsent = true; }
  // Fraction done of the download in flight, 0 to 1.
  float Progress() const { return m_cloudProgress; }
  std::filesystem::path CachePath() const;

  State state() const { return m_state; }
  // Set when the manager stopped in Waiting because something could not be had.
  bool Failed() const { return failed_; }
  const std::string& Error() const { return error_; }
  const std::vector<AssetbundleDesc>& Bundles() const { return m_bundles; }
  std::int64_t CloudDownloadTotalSize() const { return m_cloudDownloadTotalSize; }
  bool localMode() const { return m_localMode; }

  // The Ed25519 public key (PEM) that signs the content; empty: the package's key file.
  void SetPublicKeyPem(std::string pem) { publicKeyPem_ = std::move(pem); }

  // The bytes of the asset of this name and type from the first searchable archive that
  // holds it, or nothing (an empty name asks no archive).
  std::optional<std::string> LoadAsset(std::string_view name, std::string_view type) const;
  // Calls back exactly once: with nothing at once when no searchable archive is left to try,
  // otherwise after each archive's load in a later frame.
  void LoadAssetAsync(std::string name, std::string type, AssetCallback callback);
  void LoadAssetAsyncHelper(std::string name, std::string type, AssetCallback callback, std::size_t startIndex);

  std::optional<std::string> LoadBytes(std::string_view name, std::string_view type) override {
    return LoadAsset(name, type);
  }

 private:
  struct ManifestFetch;
  void StepLoadManifest();
  void StepWaitForManifest();
  void OnRemoteManifest();
  bool AcceptManifest(const std::string& manifest, const std::string& hashes, const std::string& signature,
                      std::string& why);
  void ManifestFailed(const std::string& why);
  void StepLoadFromCache();
  void StepWaitForCache();
  void StepLoadFromStreamingAssets();
  void StepLoadCloudHeader();
  void StepLoadFromCloud();
  void StepWaitForCloud();
  void Fail(std::string why);
  void AbortRequests();
  std::string PublicKey() const;
  std::string RemoteUri(std::string_view name) const;
  AssetbundleDesc* Find(std::string_view name);
  static bool Searchable(const AssetbundleDesc& d);

  std::string m_patchURI;
  bool m_localMode = false;
  State m_state = State::Waiting;
  bool m_streamingAssetsUsable = true;
  bool m_cloudConsent = false;
  std::unique_ptr<ManifestFetch> m_webRequest;
  std::vector<AssetbundleDesc> m_bundles;
  std::size_t m_bundleCreateRequests = 0;  // cache loads still running
  std::vector<std::shared_ptr<engine::HttpRequest>> m_cloudRequests;
  std::int64_t m_cloudDownloadTotalSize = 0;
  float m_cloudProgress = 0;

  std::string publicKeyPem_;
  bool failed_ = false;
  std::string error_;
  int manifestAttempts_ = 0;
  int downloadCycles_ = 0;
  // Why each archive last failed to load or download, for the final message.
  std::vector<std::pair<std::string, std::string>> lastFailures_;
  // Bumped by Initialize: answers of an earlier run are ignored.
  std::uint64_t generation_ = 0;
  // Callbacks hold it weakly, so they do nothing once the manager is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

const char* ToString(Nexus::State state);

}  // namespace moxa
