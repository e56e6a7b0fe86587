/*
 * Serves template, scene and controller bytes through two callables that search afresh on every
 * call, so archives added after installation are found too.
 */
#include "core/documents.h"

#include "core/asset_source.h"
#include "engine/log.h"

namespace moxa {

engine::DocumentSource ArchiveDocuments(const Nexus& nexus) {
  return [&nexus](std::string_view name, std::string_view type) -> std::optional<std::string> {
    // Anything but a scene goes through the nexus's own lookup. A scene is sought here, in
    // streamed scene bundles only, and the first one containing the name wins.
    if (type != asset_type::kScene) return nexus.LoadAsset(name, type);
    for (const auto& d : nexus.Bundles())
      if (d.Bundle && d.Bundle->isStreamedSceneAssetBundle() && d.Bundle->Contains(name, type))
        return d.Bundle->LoadAsset(name, type);
    return std::nullopt;
  };
}

engine::AnimatorController::Loader ArchiveControllers() {
  return [](std::string_view name) -> std::shared_ptr<const engine::AnimatorController> {
    AssetSource* source = AssetSource::Current();
    if (!source) return nullptr;
    auto bytes = source->LoadBytes(name, asset_type::kController);
    if (!bytes) return nullptr;
    std::string error;
    auto controller = engine::AnimatorController::Parse(*bytes, error);
    if (!controller) engine::Log::Errorf("<ArchiveControllers> Controller {} does not load: {}", name, error);
    return controller;
  };
}

}  // namespace moxa
