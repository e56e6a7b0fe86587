/*
 * Wraps text, visibility, sprite, button, prefab and script calls so that a screen can pass a
 * reference that was left unset and get no effect. Atlas sprites go through Global with an atlas
 * name looked up at the moment of the call, while archive sprites are first looked for in the
 * current asset source. A missing archive sprite, a failed placement or a script error ends in the
 * log.
 */
#include "battle/screen_parts.h"

#include "core/asset_source.h"
#include "core/lua/host.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"

#include <exception>

namespace battle {

namespace {
// Without a Global instance the name is empty, and UpdateSprite is still called with it.
std::string AtlasName(bool heroIcons) {
  Global* g = Global::State().Instance.Get();
  if (!g) return {};
  return heroIcons ? g->HeroIconAtlas.name : g->UiAtlas.name;
}
}  // namespace

void SetText(engine::ui::Text* text, std::string_view value) {
  if (text) text->SetText(std::string(value));
}

void Show(engine::GameObject* object, bool shown) {
  if (object) object->SetActive(shown);
}

void SetUiSprite(engine::ui::Image* image, std::string_view name) {
  if (image) Global::UpdateSprite(name, image, AtlasName(false));
}

void SetHeroIcon(engine::ui::Image* image, std::string_view name) {
  if (image) Global::UpdateSprite(name, image, AtlasName(true));
}

void SetArchiveSprite(engine::ui::Image* image, std::string_view name) {
  if (!image || name.empty()) return;
  moxa::AssetSource* source = moxa::AssetSource::Current();
  // The loaded bytes are only tested, not kept: the image is given the name, and the test stops a
  // missing sprite from replacing the one shown.
  if (!source || !source->LoadBytes(name, moxa::asset_type::kSprite)) {
    engine::Log::Warningf("<Sprite> the archives have no sprite \"{}\"", name);
    return;
  }
  image->SetSprite(std::string(name));
}

void SetButton(engine::GameObject* object, BtnState state) {
  if (!object) return;
  if (auto* button = object->GetComponent<engine::ui::Selectable>()) Global::SetBtnState(button, state);
}

bool ButtonEnabled(const engine::GameObject* object) {
  if (!object) return false;
  auto* button = object->GetComponent<engine::ui::Selectable>();
  return button && button->interactable();
}

engine::GameObject* PlaceOnTop(const engine::GameObject* prefab, std::string_view name, std::string_view who) {
  engine::GameObject* top = LobbyLink::CanvasTop();
  if (!top || !prefab) {
    // A missing canvas is named first, so the log says "template" only when the canvas exists.
    engine::Log::Warningf("<{}> no {} to open {}; nothing happens", who, top ? "template" : "lobby canvas",
                          name.empty() ? "the screen" : name);
    return nullptr;
  }
  engine::GameObject* made = Global::LoadPrefab(prefab, top);
  if (made && !name.empty()) made->name = std::string(name);
  return made;
}

bool IsElemental(GameMode mode) {
  return mode == GameMode::dungeon_element_fire || mode == GameMode::dungeon_element_water ||
         mode == GameMode::dungeon_element_wind;
}

bool DeveloperMode() { return engine::Application::developerMode(); }

void CallScriptFunction(const char* function) {
  try {
    moxa::Lua::Instance().env.CallPath(function);
  } catch (const std::exception& e) {
    // The error stops here, and the caller carries on.
    engine::Log::Errorf("<Script> {}: {}", function, e.what());
  }
}

}  // namespace battle
