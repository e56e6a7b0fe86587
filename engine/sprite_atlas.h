#pragma once
// Sprite atlases by name and the sprites each holds. An image names its sprite, so an atlas
// only has to answer whether it holds a name. Content registers atlases (or a loader answers
// for the archives). Main thread only.
//
//   engine::SpriteAtlases::Register("UiAtlas", {"icon_gold", "bg_SS"});
//   image->SetSprite(engine::SpriteAtlases::Has("UiAtlas", name) ? name : "");
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SpriteAtlases {
 public:
  using Loader = std::function<std::optional<std::vector<std::string>>(std::string_view atlas)>;
  // Replaces what an atlas of that name held.
  static void Register(const std::string& atlas, std::vector<std::string> sprites);
  // Registered first, then the loader; false when neither knows the atlas or it lacks the sprite.
  static bool Has(std::string_view atlas, std::string_view sprite);
  static void SetLoader(Loader loader);
  static void Clear();
};

}  // namespace engine
