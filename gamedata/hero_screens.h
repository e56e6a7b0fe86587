#pragma once
// The hero screens as the game data reaches them: HeroData makes the hero tile and the hero
// panel from Global's templates and hands each its hero (the tile's and the panel's HeroId);
// the hero and growth screens register the presenter that fills them in, tests register a
// recorder. Until one is registered a hand-over is logged and dropped.
//
//   HeroScreens::Register(std::make_shared<MyScreens>());
#include "engine/log.h"

#include <memory>
#include <string>

namespace engine {
class GameObject;
}

class HeroScreens {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // The tile (a copy of HeroIconPrefab) shows this hero when it starts.
    virtual void SetTileHero(engine::GameObject* tile, const std::string& heroId) = 0;
    // The panel (a copy of HeroProfilePrefab) fills itself with this hero when it starts.
    virtual void SetPanelHero(engine::GameObject* panel, const std::string& heroId) = 0;
  };

  // nullptr unregisters. Main thread only, like every call below.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static bool IsRegistered() { return Slot() != nullptr; }

  static void SetTileHero(engine::GameObject* tile, const std::string& heroId) {
    if (auto p = Slot())
      p->SetTileHero(tile, heroId);
    else
      Dropped("SetTileHero");
  }
  static void SetPanelHero(engine::GameObject* panel, const std::string& heroId) {
    if (auto p = Slot())
      p->SetPanelHero(panel, heroId);
    else
      Dropped("SetPanelHero");
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
  static void Dropped(const char* operation) {
    engine::Log::Warningf("<HeroScreens.{}> no hero screens are registered; the hero was not shown", operation);
  }
};
