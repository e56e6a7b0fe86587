#pragma once
// Small pieces the hero screens share: sprites by name, the heroes' archive portraits, rarity
// ranks, cells of table rows, and the free grants of development builds.
#include "core/json.h"
#include "gamedata/enums.h"
#include "gamedata/game_data.h"

#include <functional>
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
inline constexpr const char* kSucceededText = "succeeded";  // "loca_system"

// The UI atlas's sprite of that name on the image (none when the atlas lacks it).
void SetUiSprite(engine::ui::Image* image, std::string_view name);
// The hero-icon atlas's sprite of the hero.
void SetHeroIcon(engine::ui::Image* image, std::string_view heroId);
// The archive sprite heroId + "_art"; a missing one is logged and the image keeps its sprite.
void SetHeroArt(engine::ui::Image* image, std::string_view heroId);
// The rank of a rarity name; 0, logged with the context, for an unknown one.
int RarityRank(std::string_view rarity, std::string_view context);
using gamedata::Cell;
using gamedata::TraitInt;
// Sets a text when there is a text component.
void SetText(engine::ui::Text* text, std::string_view value);
// Shows or hides an object when there is one.
void Show(engine::GameObject* object, bool shown);

// Developer mode (moxa-client --developer), where free grants exist.
bool DeveloperMode();
// The free grant of the list and the panel: `copies` more of the hero (a new hero starts at its
// rarity's level, an owned one keeps its level), then the "succeeded" box, whose confirmation
// redraws what depends on the roster and runs `after`. Outside developer mode it refuses
// (logged, false).
bool GrantFree(std::string_view who, const std::string& heroId, int copies, std::function<void()> after);
// The free grant of the item lists: a new item of the kind ("QTY" 1, "LV" 1); an owned one
// keeps its copies and its level. Then the "succeeded" box as above.
bool GrantItemFree(std::string_view who, const std::string& id, std::string_view type, std::function<void()> after);

}  // namespace heroes
