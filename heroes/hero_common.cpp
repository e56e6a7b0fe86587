/*
 * Puts sprites, texts and visibility on screen objects that may be absent, ranks rarities, and
 * hands out heroes and items in developer mode. The setters do nothing for a null target, so
 * screens can pass unassigned references straight through. Both grants change the data first and
 * then open a message box, whose callback refreshes the game data before it runs the caller's
 * follow-up.
 */
#include "heroes/hero_common.h"

#include "core/asset_source.h"
#include "core/msgbox.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/ui/graphic.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/parse.h"

namespace heroes {

namespace {
// Without a Global instance the atlas name is empty, and the sprite call still goes ahead with
// that empty name.
std::string AtlasName(bool heroIcons) {
  Global* g = Global::State().Instance.Get();
  if (!g) return {};
  return heroIcons ? g->HeroIconAtlas.name : g->UiAtlas.name;
}
}  // namespace

void SetUiSprite(engine::ui::Image* image, std::string_view name) {
  if (image) Global::UpdateSprite(name, image, AtlasName(false));
}

void SetHeroIcon(engine::ui::Image* image, std::string_view heroId) {
  if (image) Global::UpdateSprite(heroId, image, AtlasName(true));
}

void SetHeroArt(engine::ui::Image* image, std::string_view heroId) {
  if (!image) return;
  std::string name = std::string(heroId) + kArtSuffix;
  moxa::AssetSource* source = moxa::AssetSource::Current();
  // The bytes are loaded here as an existence test, so that a missing portrait ends in the log
  // before SetSprite is reached.
  if (!source || !source->LoadBytes(name, moxa::asset_type::kSprite)) {
    engine::Log::Errorf("<HeroArt> the archives have no sprite \"{}\"", name);
    return;
  }
  image->SetSprite(name);
}

int RarityRank(std::string_view rarity, std::string_view context) {
  auto grade = ParseNormalRarity(rarity);
  // A rarity that parses to None is treated like an unreadable one, so a rank above 0 comes from a
  // real grade's enum value.
  if (!grade || *grade == NormalRarity::None) {
    engine::Log::Errorf("<HeroRarity> {}: \"{}\" is no rarity; it ranks 0", context, rarity);
    return 0;
  }
  return static_cast<int>(*grade);
}

void SetText(engine::ui::Text* text, std::string_view value) {
  if (text) text->SetText(std::string(value));
}

void Show(engine::GameObject* object, bool shown) {
  if (object) object->SetActive(shown);
}

bool DeveloperMode() { return engine::Application::developerMode(); }

bool GrantFree(std::string_view who, const std::string& heroId, int copies, std::function<void()> after) {
  if (!DeveloperMode()) {
    engine::Log::Warningf("<{}> free grants exist only in developer mode", who);
    return false;
  }
  if (heroId.empty()) return false;
  HeroData::UpdateHero(heroId, copies, 0, -1, -1);
  // The roster has already changed when the box opens; the refresh and `after` wait for its
  // callback. Callers that redraw in `after` must therefore allow for their screen being gone by
  // then.
  Msgbox::Show(
      [after = std::move(after)] {
        GameData::UpdateInfo();
        if (after) after();
      },
      GameData::GetTrans(kSucceededText, GameData::kSystemTexts));
  return true;
}

bool GrantItemFree(std::string_view who, const std::string& id, std::string_view type, std::function<void()> after) {
  if (!DeveloperMode()) {
    engine::Log::Warningf("<{}> free grants exist only in developer mode", who);
    return false;
  }
  if (id.empty()) return false;
  // An item that exists already skips the write, yet the box still appears and the result is still
  // true.
  if (!GameData::CheckExistingFromId(id)) GameData::UpdateTrait(id, 0, 1, type);
  Msgbox::Show(
      [after = std::move(after)] {
        GameData::UpdateInfo();
        if (after) after();
      },
      GameData::GetTrans(kSucceededText, GameData::kSystemTexts));
  return true;
}

}  // namespace heroes
