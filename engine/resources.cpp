/*
 * Loads object templates and audio clips by resource path from one root folder. Each path first
 * goes through a check that keeps it inside that folder, then the file is read under a size limit
 * and handed to the template builder or the clip registry. Built templates are cached and owned
 * here, so a pointer from Load is good only until the root is set again or the assets are
 * unloaded. Clips are held by the clip registry instead and are read from disk on each call.
 */
#include "engine/resources.h"

#include "engine/asset_bundle.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/template.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>

namespace engine {

namespace {

// 1,048,576 bytes; a file of exactly this size is still read.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

struct Library {
  std::filesystem::path root;
  std::map<std::string, std::unique_ptr<GameObject>, std::less<>> templates;
  int sweeps = 0;
};
// Never deleted, so cached objects aren't destroyed during static teardown at exit, when things
// they rely on may already be gone.
Library& Lib() {
  static auto* lib = new Library();  // lives for the process
  return *lib;
}

// The file or folder of a resource path, or nothing (logged) when the path may not be used.
std::optional<std::filesystem::path> Resolve(std::string_view path, std::string_view extension, const char* what) {
  const auto& root = Lib().root;
  if (root.empty()) {
    Log::Warningf("<Resources.{}> no resource folder is set; \"{}\" is not found", what, path);
    return std::nullopt;
  }
  if (!archive::IsSafeEntryPath(path)) {
    Log::Errorf("<Resources.{}> \"{}\" is not a plain path inside the resources; refused", what, path);
    return std::nullopt;
  }
  // The extension is appended as text, so "boss.v2" becomes "boss.v2.json"; replace_extension
  // would have dropped the ".v2".
  std::filesystem::path file = root / std::filesystem::path(std::string(path) + std::string(extension));
  std::error_code ec;
  // Follows symbolic links in the part that exists and accepts a missing tail, so an absent file
  // passes through here and is handled by the caller.
  auto base = std::filesystem::weakly_canonical(root, ec);
  auto real = std::filesystem::weakly_canonical(file, ec);
  if (ec) return std::nullopt;
  // Compared by path component, not as text: with root /data/res, the file /data/res2/a gives
  // "../res2/a" and is refused, though a plain prefix test would let it pass.
  auto rel = real.lexically_relative(base);
  if (rel.empty() || *rel.begin() == "..") {
    Log::Errorf("<Resources.{}> \"{}\" leads outside the resources; refused", what, path);
    return std::nullopt;
  }
  return real;
}

std::optional<std::string> ReadSmall(const std::filesystem::path& file) {
  std::error_code ec;
  // The size is asked for only once the file is known to be a regular one. A failed size query
  // leaves ec set and ends in nullopt too.
  if (!std::filesystem::is_regular_file(file, ec) || std::filesystem::file_size(file, ec) > kMaxFileBytes || ec)
    return std::nullopt;
  return files::Read(file);
}

}  // namespace

void Resources::SetRoot(std::filesystem::path root) {
  Lib().root = std::move(root);
  // Cache keys are relative to the root, so under a new root the same path may mean another file.
  Lib().templates.clear();
}

const std::filesystem::path& Resources::root() { return Lib().root; }

GameObject* Resources::Load(std::string_view path) {
  auto& lib = Lib();
  // A hit doesn't touch the disk, so an edited file is noticed only after the cache is cleared.
  // Failed loads aren't cached and are tried again on the next call.
  if (auto it = lib.templates.find(path); it != lib.templates.end()) return it->second.get();
  auto file = Resolve(path, ".json", "Load");
  if (!file) return nullptr;
  auto text = ReadSmall(*file);
  if (!text) {
    Log::Warningf("<Resources.Load> no template \"{}\" in the resources", path);
    return nullptr;
  }
  std::vector<DocumentError> errors;
  auto prototype = Templates::Build(path, *text, &errors);
  if (!prototype) {
    for (const auto& e : errors) Log::Error("<Resources.Load> " + e.ToString());
    return nullptr;
  }
  // Taken before the move; the object keeps its address when its ownership passes to the map.
  GameObject* out = prototype.get();
  lib.templates.emplace(std::string(path), std::move(prototype));
  return out;
}

namespace {
// Registers the clip file under the name; false (logged) when it is no clip.
bool RegisterClip(const std::filesystem::path& file, const std::string& name) {
  auto text = ReadSmall(file);
  // With exceptions off, malformed text gives a discarded value and an unreadable file a null one.
  // Neither is an object, so both end in the error below.
  auto doc = text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
  if (doc.is_object() && doc.contains("length") && doc["length"].is_number() &&
      AudioClips::Register(name, doc["length"].get<float>()))
    return true;
  Log::Errorf("<Resources> {} is not a clip ({{\"length\": seconds}})", name);
  return false;
}
}  // namespace

std::shared_ptr<const AudioClip> Resources::LoadAudioClip(std::string_view path) {
  auto file = Resolve(path, ".clip", "LoadAudioClip");
  std::error_code ec;
  // A missing clip returns null without a log line, while a file that exists but can't be
  // registered is logged by RegisterClip.
  if (!file || !std::filesystem::is_regular_file(*file, ec)) return nullptr;
  std::string name(path);
  return RegisterClip(*file, name) ? AudioClips::Find(name) : nullptr;
}

std::vector<std::shared_ptr<const AudioClip>> Resources::LoadAllAudioClips(std::string_view folder) {
  std::vector<std::shared_ptr<const AudioClip>> out;
  auto dir = Resolve(folder, "", "LoadAllAudioClips");
  if (!dir) return out;
  std::error_code ec;
  std::vector<std::filesystem::path> clips;
  // Looks at this folder alone, not its subfolders. A missing folder sets ec at once and gives an
  // empty list.
  for (auto it = std::filesystem::directory_iterator(*dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".clip" && it->is_regular_file()) clips.push_back(it->path());
  // Directory order is unspecified; sorting gives the same result order on each run.
  std::sort(clips.begin(), clips.end());
  for (const auto& file : clips) {
    // The same name LoadAudioClip would use: "hit.clip" in folder "sfx" becomes "sfx/hit".
    std::string name = std::string(folder) + "/" + file.stem().string();
    if (!RegisterClip(file, name)) continue;
    if (auto clip = AudioClips::Find(name)) out.push_back(std::move(clip));
  }
  return out;
}

void Resources::UnloadUnusedAssets() {
  // Drops every cached template without checking whether it is in use; the next Load builds a new
  // object.
  Lib().templates.clear();
  ++Lib().sweeps;
}

int Resources::unloadCount() { return Lib().sweeps; }

}  // namespace engine
