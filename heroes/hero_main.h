#pragma once
// The lobby's hero screen: four tabs (overview, heroes, gear, towers) sharing one content
// area. A tab's template replaces whatever the area held; a tab without a template logs and
// does nothing.
#include "engine/component.h"
#include "engine/game_object.h"

#include <string_view>

namespace engine::ui {
class Toggle;
class ToggleGroup;
}  // namespace engine::ui

class HeroMain : public engine::Component {
  ENGINE_COMPONENT(HeroMain)
 public:
  static constexpr const char* kLobbyTag = "Lobby";
  static inline engine::Ref<HeroMain> Instance;

  engine::Ref<engine::GameObject> ContentLayer;
  engine::Ref<engine::GameObject> HeroOverview, HeroList, GearList, TowerList;  // templates
  engine::Ref<engine::ui::ToggleGroup> heroToggleGroup;
  engine::Ref<engine::ui::Toggle> Overview, Hero, Gear, Tower;

  void _BtnHeroOverviewClick();
  void _BtnLoadHeroPrefab();
  void _BtnLoadGearPrefab();
  void _BtnLoadTowerPrefab();
  void _BtnCloseMe();
  // The tab toggles: a tab that turns on opens its screen.
  void _ToggleOverview(bool on);
  void _ToggleHero(bool on);
  void _ToggleGear(bool on);
  void _ToggleTower(bool on);
  // How other screens open a tab: the toggle's handler runs and the toggle turns on.
  static void OpenTab(engine::ui::Toggle* tab);

  bool WantsUpdate() const override { return false; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  void Load(engine::GameObject* prefab, std::string_view tab);
};
