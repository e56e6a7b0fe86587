#pragma once
// The battle scenes as the game data reaches them: the stage-battle controller's dungeon level
// (GameStart.Instance.CurrentDungeonSelectLevel) and the dungeon menu (DungeonList.Instance:
// the mode chosen and the template of the win popup). The battle layer registers its link when
// its scenes start; tests register their own. Without one there is neither (nothing).
//
//   BattleLink::Register(std::make_shared<MyBattle>());
#include "gamedata/enums.h"

#include <memory>
#include <optional>

namespace engine {
class GameObject;
}

class BattleLink {
 public:
  struct DungeonMenu {
    GameMode CurrentSelectGameMode = GameMode::Normal;
    const engine::GameObject* WinPrefab = nullptr;  // may be null
  };

  class Presenter {
   public:
    virtual ~Presenter() = default;
    // The level the stage battle plays; nothing while there is no stage-battle controller.
    virtual std::optional<int> CurrentDungeonSelectLevel() = 0;
    // Nothing while there is no dungeon menu.
    virtual std::optional<DungeonMenu> DungeonList() = 0;
  };

  // nullptr unregisters. Main thread only, like every call below.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static std::optional<int> CurrentDungeonSelectLevel() {
    auto p = Slot();
    return p ? p->CurrentDungeonSelectLevel() : std::nullopt;
  }
  static std::optional<DungeonMenu> DungeonList() {
    auto p = Slot();
    return p ? p->DungeonList() : std::nullopt;
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
};
