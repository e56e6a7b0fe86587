#pragma once
// The one context of game state and data: every static of Global, GameData and HeroData
// (reached through Global::State(), GameData::State(), HeroData::State()) and the state of
// further families of operations, each a type of its own:
//
//   struct ChestState { std::map<std::string, ChestInfo> owned; };   // in the family's .cpp
//   auto& chests = GameContext::Family<ChestState>().owned;           // made on first use
//
// Reset() puts all of it back to the start values, as a new process would have them; tests
// call it. Main thread only.
#include <memory>
#include <typeindex>

class GameContext {
 public:
  static void Reset();

  template <class T>
  static T& Family() {
    std::shared_ptr<void>& slot = FamilySlot(typeid(T));
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  static std::shared_ptr<void>& FamilySlot(std::type_index type);
};
