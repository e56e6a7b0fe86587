#pragma once
// moxa-pack's work: content/ -> asset archives and the patch files (core/nexus_manifest.h).
//
// content/archives.json says which folders go into which archive, in manifest order:
//   {"archives": [
//     {"name": "scripts", "folders": [{"path": "scripts", "type": "text"}]},
//     {"name": "scenes", "scenes": true, "folders": [{"path": "scenes", "type": "scene"}]}]}
// Every file under a folder (recursively, hidden files skipped) is one asset of the folder's
// type, named by its path below the folder without the extension, "/" written as ".":
// scripts/battle/stage.lua is the text asset "battle.stage". Each piece of a name is
// `[A-Za-z0-9._-]+`, not starting with ".". Archive bytes depend on the
// content only (sorted entries, fixed time stamps and attributes), so a rebuild of the same
// content gives the same CRC.
//
// Template ("prefab") and scene documents are checked before anything is written: an unknown
// component or field, a bad value or a dangling reference refuses the whole pack, each error
// naming the content file and the object path inside it.
//
// Map blocks get their navigation baked (BakeNavData): a template carrying a "Tag.NavData"
// component gets the nav data of its colliders, put into its archive under the name the tag
// gives.
#include "engine/physics/physics_world.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxa::pack {

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kLayoutFile = "archives.json";

struct FolderLayout {
  std::string path;
  std::string type;
};
struct ArchiveLayout {
  std::string name;
  bool scenes = false;
  std::vector<FolderLayout> folders;
};

// Reads and checks archives.json (names, duplicates, folder paths, types); throws PackError.
std::vector<ArchiveLayout> ReadLayout(const std::filesystem::path& contentRoot);

struct Asset {
  std::string name;
  std::string type;
  std::string path;  // entry inside the zip
  std::string bytes;
};
// The assets of one archive, read from the content folder; throws PackError.
std::vector<Asset> CollectAssets(const std::filesystem::path& contentRoot, const ArchiveLayout& archive);
// Every error of the template, scene and animator-controller documents among these assets, one line each:
// "templates/Msgbox.json: Msgbox/Panel/Yes: unknown component 'Buton'". Templates that a
// document names as assets are looked up among the same assets.
std::vector<std::string> ValidateDocuments(const std::vector<Asset>& assets);

// The nav data (engine/navigation/nav_data.h) of every template among `archive` that carries a
// "Tag.NavData" component, on its root or below: the tiles of its colliders on `walkable` layers
// as the block stands at the origin, with the tile size of its "Tag.NavConfig" (10 without one),
// as the text asset the tag's `navData` names. Templates the documents name are looked up among
// `all`. Throws PackError, naming the file, when the tag names no asset or a bad or taken name.
std::vector<Asset> BakeNavData(const std::vector<Asset>& archive, const std::vector<Asset>& all,
                               engine::physics::LayerMask walkable);

// The zip bytes of an archive of these assets; throws PackError on duplicate or unsafe entries.
std::string BuildArchive(std::vector<Asset> assets, bool scenes);
// A zip of these (entry path, bytes) in this order, with fixed time stamps and attributes;
// throws PackError when libzip refuses an entry (a repeated path).
std::string ZipFiles(const std::vector<std::pair<std::string, std::string>>& files);

struct BuiltArchive {
  std::string name;
  std::string bytes;
};
struct PatchFiles {
  std::string manifest;
  std::string hashes;
  std::string signature;
};
// The manifest, hash list and signature of these archives, in this order; throws PackError on
// an invalid or repeated archive name.
PatchFiles MakePatchFiles(const std::vector<BuiltArchive>& archives, std::string_view privateKeyPem);
// Writes the archives and the patch files into `dir` (each file replaced atomically).
void WriteOutput(const std::filesystem::path& dir, const std::vector<BuiltArchive>& archives, const PatchFiles& files);

struct PackOptions {
  // The layers whose colliders make map blocks' navigation.
  engine::physics::LayerMask navigationLayers = engine::physics::kAllLayers;
};

struct PackResult {
  std::vector<std::pair<std::string, std::uint32_t>> archives;  // name, CRC-32, manifest order
};
// Everything above for a content folder; nothing is written when anything is refused.
PackResult Pack(const std::filesystem::path& contentRoot, std::string_view privateKeyPem,
                const std::vector<std::filesystem::path>& outDirs, const PackOptions& options = {});

}  // namespace moxa::pack
