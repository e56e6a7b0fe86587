#pragma once
// Where assets come from: the loaded archives in manifest order. The archive manager is the
// real source; tests plug in an in-memory one. Lookups see only searchable archives (loaded,
// and not scene archives) and the first archive that holds the name wins.
#include <optional>
#include <string>
#include <string_view>

namespace moxa {

// Asset type names as written in an archive's index.
namespace asset_type {
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kXlsx = "xlsx";
inline constexpr std::string_view kPrefab = "prefab";
inline constexpr std::string_view kSprite = "sprite";
inline constexpr std::string_view kTexture = "texture";
inline constexpr std::string_view kMaterial = "material";
inline constexpr std::string_view kLighting = "lighting";
inline constexpr std::string_view kScene = "scene";
inline constexpr std::string_view kController = "controller";  // animator state machines
}  // namespace asset_type

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // Raw bytes of the asset of this name and type, or nothing.
  virtual std::optional<std::string> LoadBytes(std::string_view name, std::string_view type) = 0;

  // The process-wide source (null until one is installed: nothing is found).
  static AssetSource* Current();
  static void SetCurrent(AssetSource* source);
};

}  // namespace moxa
