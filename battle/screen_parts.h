#pragma once
// Small pieces the dungeon, team and co-op screens share: texts, sprites and buttons that may
// be unset, the lobby's top canvas, table cells and the developer switch.
#include "core/json.h"
#include "engine/component.h"
#include "gamedata/enums.h"
#include "gamedata/game_data.h"

#include <string>
#include <string_view>

namespace engine {
class GameObject;
}
namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

namespace battle {

inline constexpr const char* kArtSuffix = "_art";

void SetText(engine::ui::Text* text, std::string_view value);
void Show(engine::GameObject* object, bool shown);
template <class T>
void Show(const engine::Ref<T>& c, bool shown) {
  if (c) Show(c->gameObject(), shown);
}
// The UI atlas's (or the hero-icon atlas's) sprite of that name on the image.
void SetUiSprite(engine::ui::Image* image, std::string_view name);
void SetHeroIcon(engine::ui::Image* image, std::string_view name);
// The archive sprite of that name; a missing one is logged and the image keeps its sprite.
void SetArchiveSprite(engine::ui::Image* image, std::string_view name);
// The state of the object's button; nothing without one.
void SetButton(engine::GameObject* object, BtnState state);
bool ButtonEnabled(const engine::GameObject* object);
// A copy of the template on the lobby's top canvas, named when a name is given; null (logged
// for `who`) without the template or the canvas.
engine::GameObject* PlaceOnTop(const engine::GameObject* prefab, std::string_view name, std::string_view who);
using gamedata::Cell;
using gamedata::TraitInt;
bool IsElemental(GameMode mode);
// Developer mode: the client's developer setting.
bool DeveloperMode();
// The script global function, its errors logged.
void CallScriptFunction(const char* function);

}  // namespace battle
