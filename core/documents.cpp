#include "core/documents.h"

namespace moxa {

engine::DocumentSource ArchiveDocuments(const Nexus& nexus) {
  return [&nexus](std::string_view name, std::string_view type) -> std::optional<std::string> {
    if (type != asset_type::kScene) return nexus.LoadAsset(name, type);
    for (const auto& d : nexus.Bundles())
      if (d.Bundle && d.Bundle->isStreamedSceneAssetBundle() && d.Bundle->Contains(name, type))
        return d.Bundle->LoadAsset(name, type);
    return std::nullopt;
  };
}

}  // namespace moxa
