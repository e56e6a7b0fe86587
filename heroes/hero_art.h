#pragma once
// Small pieces the hero screens share: sprites by name, the heroes' archive portraits, rarity
// ranks and cells of table rows.
#include "core/json.h"
#include "gamedata/enums.h"

#include <string>
#include <string_view>

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace heroes {

inline constexpr const char* kArtSuffix = "_art";

// The UI atlas's sprite of that name on the image (none when the atlas lacks it).
void SetUiSprite(engine::ui::Image* image, std::string_view name);
// The hero-icon atlas's sprite of the hero.
void SetHeroIcon(engine::ui::Image* image, std::string_view heroId);
// The archive sprite heroId + "_art"; a missing one is logged and the image keeps its sprite.
void SetHeroArt(engine::ui::Image* image, std::string_view heroId);
// The rank of a rarity name; 0, logged with the context, for an unknown one.
int RarityRank(std::string_view rarity, std::string_view context);
// The row's cell as text (numbers in their shortest form); "" when missing.
std::string Cell(const moxa::JSONNode& row, std::string_view column);
// The owned item's property as a whole number; `fallback` when unset or not a number.
int TraitInt(std::string_view identifier, std::string_view key, int fallback);
// Sets a text when there is a text component.
void SetText(engine::ui::Text* text, std::string_view value);
// Shows or hides an object when there is one.
void Show(engine::GameObject* object, bool shown);

}  // namespace heroes
