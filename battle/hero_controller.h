#pragma once
// HeroController of the merge-defense battle, as far as the waves and the start-up need it:
// both sides' mana, the mana a summon step costs, and the two line-ups of five hero ids.
// The boards themselves (summons, merges, level-ups) come with the hero board; until then
// Init, the mana text, the mana check and CreateHero do nothing.
#include "engine/component.h"

#include <string>
#include <vector>

namespace engine::ui {
class Selectable;
class Text;
}  // namespace engine::ui

class HeroController : public engine::Component {
  ENGINE_COMPONENT(HeroController)
 public:
  static inline engine::Ref<HeroController> Instance;

  // ---- set in the scene ----
  engine::Ref<engine::ui::Selectable> DownCreateHeroBtn;

  // ---- state ----
  int TopCurrentTotalMana = 0;
  int DownCurrentTotalMana = 0;
  int DefaultStepMana = 0;
  std::vector<std::string> TopHeroIdList, DownHeroIdList;
  int TopTotalHero = 0;
  int DownTotalHero = 0;

  void Init();
  void SetCurrentTotalManaText();
  void CheckAllHeroRequiredMana(bool isTop);
  void CreateHero(bool isTop, int slot);
  int& CurrentTotalMana(bool isTop) { return isTop ? TopCurrentTotalMana : DownCurrentTotalMana; }

 protected:
  void Awake() override;
  void OnDestroy() override;
  bool WantsUpdate() const override { return false; }
};
