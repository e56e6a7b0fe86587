/*
 * Builds a lookup over the archives in the package after checking them. The manifest files are
 * read and verified first, then each listed archive is loaded against its CRC and SHA-256, and the
 * returned function captures the loaded set. A failure at any step ends the whole attempt with an
 * error text, so a partial set is never handed out.
 */
#include "shell/package_documents.h"

#include "core/asset_source.h"
#include "core/nexus_manifest.h"
#include "engine/application.h"
#include "engine/asset_bundle.h"
#include "engine/files.h"

#include <memory>
#include <vector>

namespace {

using Bundles = std::vector<std::shared_ptr<engine::AssetBundle>>;

std::optional<std::string> ReadPackageFile(std::string_view name, std::string& error) {
  auto path = engine::Application::packagePath() / std::string(name);
  auto text = engine::files::Read(path);
  if (!text) error = "the package has no " + path.string();
  return text;
}

}  // namespace

std::optional<engine::DocumentSource> PackageDocuments(std::string& error) {
  namespace manifest = moxa::manifest;
  // Each read runs only when the one before it succeeded, so error names the first missing file,
  // and having a signature means that all four were read.
  auto key = ReadPackageFile(manifest::kPublicKeyFile, error);
  auto list = key ? ReadPackageFile(manifest::kManifestFile, error) : std::nullopt;
  auto hashes = list ? ReadPackageFile(manifest::kHashesFile, error) : std::nullopt;
  auto signature = hashes ? ReadPackageFile(manifest::kSignatureFile, error) : std::nullopt;
  if (!signature) return std::nullopt;
  std::string why;
  auto verified = manifest::Verify(*key, *list, *hashes, *signature, why);
  if (!verified) {
    error = "the package's manifest is refused: " + why;
    return std::nullopt;
  }
  auto bundles = std::make_shared<Bundles>();
  for (const auto& archive : verified->archives) {
    const std::string sha = verified->sha256.at(archive.name);
    // Borrows sha, which lives for one pass of the loop, so the check must not be kept after the
    // load.
    auto check = [&sha](std::string_view bytes, std::string& reason) {
      if (manifest::Sha256Hex(bytes) == sha) return true;
      reason = "SHA-256 mismatch";
      return false;
    };
    std::string reason;
    auto bundle = engine::AssetBundle::LoadFromFile(engine::Application::packagePath() / archive.name, archive.crc,
                                                    check, &reason);
    if (!bundle) {
      error = "the package's archive " + archive.name + " does not load: " + reason;
      return std::nullopt;
    }
    bundles->push_back(std::move(bundle));
  }
  // The shared pointer keeps the archives loaded as long as any copy of this function exists.
  return [bundles](std::string_view name, std::string_view type) -> std::optional<std::string> {
    const bool scene = type == moxa::asset_type::kScene;
    // The first match wins: a template held by the first and third asset archives comes from the
    // first. Scene archives are searched only for scenes, and asset archives only for other types.
    for (const auto& b : *bundles)
      if (b->isStreamedSceneAssetBundle() == scene && b->Contains(name, type)) return b->LoadAsset(name, type);
    return std::nullopt;
  };
}
