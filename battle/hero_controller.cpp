/*
 * Holds the reference to the newest controller, cleared only when that same one is destroyed, and
 * answers a hero request with a log line alone.
 */
#include "battle/hero_controller.h"

#include "engine/log.h"

void HeroController::Awake() { Instance = this; }

void HeroController::OnDestroy() {
  if (Instance.Get() == this) Instance = nullptr;
}

void HeroController::Init() {}

void HeroController::SetCurrentTotalManaText() {}

void HeroController::CheckAllHeroRequiredMana(bool) {}

void HeroController::CreateHero(bool isTop, int slot) {
  engine::Log::Infof("<HeroController.CreateHero> {} slot {}: there is no hero board yet", isTop ? "Top" : "Down",
                     slot);
}
