#pragma once
// Asset archives: zip files (libzip) with an "index.json" that names each asset, its type and
// its entry inside the zip. A scene archive holds scenes rather than assets.
//
//   index.json = {"format": 1, "scenes": false,
//                 "assets": [{"name": "startup", "type": "text", "path": "scripts/startup.lua"}]}
//
// An archive is opened from a file together with the CRC-32 (zlib) its manifest gives for the
// whole file (and, where known, its size); a missing or unreadable file, a size or CRC mismatch,
// an unsafe entry path or a bad index gives nothing. The checked bytes are the bytes used: the file is read once and
// kept in memory for the archive's lifetime. An archive is used from the main thread only; asynchronous loads read and
// check files on worker threads and complete on the main thread in a later frame.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

namespace archive {
inline constexpr std::string_view kIndexName = "index.json";
inline constexpr int kFormat = 1;
// The type name under which a scene archive lists its scenes.
inline constexpr std::string_view kSceneType = "scene";

// A relative path of plain components: no "..", ".", empty component, leading "/", backslash,
// drive colon or control character.
bool IsSafeEntryPath(std::string_view path);
std::uint32_t Crc32(std::string_view bytes);
}  // namespace archive

class AssetBundle;

// One queued load; `done` is called once, in a later frame, unless the request was cancelled.
template <typename Result>
class AssetLoadRequest {
 public:
  bool isDone() const { return done_; }
  const Result& result() const { return result_; }
  // Why a load gave nothing (empty when it gave something or is not done).
  const std::string& error() const { return error_; }
  void Cancel() {
    cancelled_ = true;
    onDone_ = nullptr;
  }
  bool cancelled() const { return cancelled_; }

 private:
  friend class AssetBundle;
  bool done_ = false;
  bool cancelled_ = false;
  Result result_{};
  std::string error_;
  std::function<void(AssetLoadRequest&)> onDone_;
};

using AssetBundleCreateRequest = AssetLoadRequest<std::shared_ptr<AssetBundle>>;
using AssetBundleRequest = AssetLoadRequest<std::optional<std::string>>;

class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
 public:
  // Extra check of the whole file's bytes after the CRC passed; false refuses it, with `why`.
  using Verifier = std::function<bool(std::string_view bytes, std::string& why)>;

  struct Entry {
    std::string name;
    std::string type;
    std::string path;
  };

  // With a size, a file of any other size is refused without being read.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path, std::uint32_t crc,
                                                   const Verifier& verify = {}, std::string* error = nullptr,
                                                   std::optional<std::uint64_t> size = std::nullopt);
  // Opens archive bytes that were checked elsewhere.
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string* error = nullptr);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(
      std::filesystem::path path, std::uint32_t crc, Verifier verify,
      std::function<void(AssetBundleCreateRequest&)> done, std::optional<std::uint64_t> size = std::nullopt);

  ~AssetBundle();
  AssetBundle(const AssetBundle&) = delete;
  AssetBundle& operator=(const AssetBundle&) = delete;

  bool isStreamedSceneAssetBundle() const { return scenes_; }
  bool Contains(std::string_view name, std::string_view type) const;
  // The asset's bytes, or nothing when the archive has no asset of that name and type.
  std::optional<std::string> LoadAsset(std::string_view name, std::string_view type) const;
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string name, std::string type,
                                                     std::function<void(AssetBundleRequest&)> done) const;
  // Names of every indexed asset, in index order (scenes included in a scene archive).
  std::vector<std::string> GetAllAssetNames() const;
  // Names of the scenes of a scene archive; empty for an asset archive.
  std::vector<std::string> GetAllScenePaths() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t sizeBytes() const { return bytes_.size(); }

  // Loads queued but not yet run (the runtime runs them at the start of the next frame).
  static std::size_t PendingLoads();

 private:
  friend struct LoadQueue;  // delivers asynchronous loads
  struct Zip;
  AssetBundle();
  static void Complete(AssetBundleCreateRequest& req, std::shared_ptr<AssetBundle> bundle, std::string error);
  bool Open(std::string bytes, std::string& error);
  const Entry* Find(std::string_view name, std::string_view type) const;

  std::string bytes_;
  std::unique_ptr<Zip> zip_;
  bool scenes_ = false;
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> entryIndex_;  // zip index of each entry
};

}  // namespace engine
