/*
 * Holds the state of the three components and of the type-keyed families in one heap object, which
 * the State() accessors and FamilySlot reach through Current().
 */
#include "gamedata/context.h"

#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"

#include <unordered_map>

namespace {

struct Context {
  Global::Statics global;
  GameData::Statics gameData;
  HeroData::Statics heroData;
  std::unordered_map<std::type_index, std::shared_ptr<void>> families;
};

std::unique_ptr<Context>& Current() {
  static auto* current = new std::unique_ptr<Context>(std::make_unique<Context>());  // lives for the process
  return *current;
}

}  // namespace

// The old context is destroyed, so references taken earlier from State() or Family() dangle
// afterwards.
void GameContext::Reset() { Current() = std::make_unique<Context>(); }

// A type not seen yet gets an empty pointer here, which Family() then fills.
std::shared_ptr<void>& GameContext::FamilySlot(std::type_index type) { return Current()->families[type]; }

Global::Statics& Global::State() { return Current()->global; }
GameData::Statics& GameData::State() { return Current()->gameData; }
HeroData::Statics& HeroData::State() { return Current()->heroData; }
