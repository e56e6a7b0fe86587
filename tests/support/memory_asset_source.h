#pragma once
// An in-memory stand-in for the loaded asset archives: named archives in manifest order,
// each loaded or not and a scene archive or not, holding assets by name and type. Lookups
// follow the archive manager's rule: only loaded, non-scene archives, first one wins.
#include "core/asset_source.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxa::test {

class MemoryAssetSource : public AssetSource {
 public:
  struct Archive {
    std::string name;
    bool scene = false;
    bool loaded = true;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> assets;
  };

  // Appends an archive (after the ones already added).
  Archive& AddArchive(std::string name, bool scene = false) {
    archives_.push_back(Archive{std::move(name), scene, true, {}});
    return archives_.back();
  }
  Archive* Find(std::string_view name) {
    for (auto& a : archives_)
      if (a.name == name) return &a;
    return nullptr;
  }
  // Puts an asset into the named archive, adding the archive when it is new.
  MemoryAssetSource& Put(std::string_view archive, std::string_view name, std::string_view type, std::string bytes) {
    Archive* a = Find(archive);
    if (!a) a = &AddArchive(std::string(archive));
    a->assets[{std::string(name), std::string(type)}] = std::move(bytes);
    return *this;
  }
  MemoryAssetSource& PutText(std::string_view archive, std::string_view name, std::string text) {
    return Put(archive, name, asset_type::kText, std::move(text));
  }

  std::optional<std::string> LoadBytes(std::string_view name, std::string_view type) override {
    for (const auto& a : archives_) {
      if (!a.loaded || a.scene) continue;
      auto it = a.assets.find(std::pair<std::string, std::string>(name, type));
      if (it != a.assets.end()) return it->second;
    }
    return std::nullopt;
  }

 private:
  std::vector<Archive> archives_;
};

// Installs a source for a scope and puts the previous one back.
class ScopedAssetSource {
 public:
  explicit ScopedAssetSource(AssetSource* source) : previous_(AssetSource::Current()) {
    AssetSource::SetCurrent(source);
  }
  ~ScopedAssetSource() { AssetSource::SetCurrent(previous_); }
  ScopedAssetSource(const ScopedAssetSource&) = delete;
  ScopedAssetSource& operator=(const ScopedAssetSource&) = delete;

 private:
  AssetSource* previous_;
};

}  // namespace moxa::test
