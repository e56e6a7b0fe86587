#pragma once
// The lobby's main-line mission as the stage battle reaches it: a kill counted in the idle
// ladder, and the kills stored to the profile. The mission panel (meta/) registers itself
// while it exists; without it (no panel yet, or between two lobbies) both calls do nothing.
//
//   MissionLink::Register(std::make_shared<MyMission>());   // the panel; tests a recorder
//   MissionLink::UpdateKillEnemy(1);
#include <memory>

class MissionLink {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    virtual void UpdateKillEnemy(int amount) = 0;
    virtual void SaveKillEnemyToServer() = 0;
  };

  // nullptr unregisters. Main thread only, like every call below.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static bool IsRegistered(const Presenter* presenter) { return Slot().get() == presenter; }
  static void UpdateKillEnemy(int amount) {
    if (auto p = Slot()) p->UpdateKillEnemy(amount);
  }
  static void SaveKillEnemyToServer() {
    if (auto p = Slot()) p->SaveKillEnemyToServer();
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
};
