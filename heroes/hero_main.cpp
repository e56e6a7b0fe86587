/*
 * Shows the hero screen's tabs by swapping their templates in one shared content area. A toggle
 * that turns on calls its button handler, and the handlers all go through Load, which empties the
 * area and instantiates the new template. Awake publishes the live screen in Instance, through
 * which other code can reach the toggles it hands to OpenTab.
 */
#include "heroes/hero_main.h"

#include "engine/log.h"
#include "engine/ui/selectable.h"
#include "gamedata/global.h"
#include "shell/common_widgets.h"
#include "shell/lobby.h"

void HeroMain::Awake() {
  Instance = engine::Ref<HeroMain>(this);
  Global::DestroyGameObjectWithTag(kLobbyTag, gameObject()->name);
}

void HeroMain::Start() {
  // The screen opens on its overview.
  if (Overview) Overview->SetIsOnWithoutNotify(true);
  // The toggle was set without notifying, so its handler did not run and the first tab has to be
  // loaded here.
  _BtnHeroOverviewClick();
}

void HeroMain::Load(engine::GameObject* prefab, std::string_view tab) {
  Global::ButtonClick();
  if (!prefab) {
    engine::Log::Warningf("<HeroMain> the {} tab has no screen yet", tab);
    return;
  }
  if (!ContentLayer) {
    engine::Log::Error("<HeroMain> no ContentLayer");
    return;
  }
  // Cleared only after both checks, so a missing template leaves the previous tab's content in
  // place.
  TransformEx::Clear(ContentLayer->transform());
  Global::LoadPrefab(prefab, ContentLayer.Get());
}

void HeroMain::_BtnHeroOverviewClick() { Load(HeroOverview.Get(), "overview"); }
void HeroMain::_BtnLoadHeroPrefab() { Load(HeroList.Get(), "hero"); }
void HeroMain::_BtnLoadGearPrefab() { Load(GearList.Get(), "gear"); }
void HeroMain::_BtnLoadTowerPrefab() { Load(TowerList.Get(), "tower"); }

void HeroMain::_ToggleOverview(bool on) {
  if (on) _BtnHeroOverviewClick();
}
void HeroMain::_ToggleHero(bool on) {
  if (on) _BtnLoadHeroPrefab();
}
void HeroMain::_ToggleGear(bool on) {
  if (on) _BtnLoadGearPrefab();
}
void HeroMain::_ToggleTower(bool on) {
  if (on) _BtnLoadTowerPrefab();
}

void HeroMain::OpenTab(engine::ui::Toggle* tab) {
  if (!tab) {
    engine::Log::Warning("<HeroMain.OpenTab> no hero screen tab");
    return;
  }
  if (tab->isOn())
    tab->onValueChanged.Invoke(true);  // already on: setting it again would not run its handler
  else
    tab->SetIsOn(true);
}

void HeroMain::_BtnCloseMe() {
  Global::ButtonClose();
  if (!Lobby::CloseThroughTab(&Lobby::UITabHeroMenu, gameObject())) Global::DestroyMe(gameObject());
}
