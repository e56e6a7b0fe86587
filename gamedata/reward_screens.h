#pragma once
// The reward screens as the game data reaches them: GameData makes the reward page and the
// reward icons from templates and hands each what it shows (the page's ShowReward.DataJson,
// the icon's RewardIcon fields); the reward and shell screens register the presenter that
// fills them in, tests register a recorder. Until one is registered a hand-over is logged and
// dropped.
//
//   RewardScreens::Register(std::make_shared<MyScreens>());
#include "core/json.h"
#include "engine/log.h"

#include <memory>
#include <string>

namespace engine {
class GameObject;
}

class RewardScreens {
 public:
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // The page (a copy of ShowRewardPrefab) lists the granted records when it starts.
    virtual void SetPageData(engine::GameObject* page, const moxa::JSONNode& granted) = 0;
    // The icon draws itself when it starts: itemType "Item", "Currency", "Drop" or "".
    virtual void SetIcon(engine::GameObject* icon, const std::string& itemType, const std::string& content,
                         int amount) = 0;
  };

  // nullptr unregisters. Main thread only, like every call below.
  static void Register(std::shared_ptr<Presenter> presenter) { Slot() = std::move(presenter); }
  static bool IsRegistered() { return Slot() != nullptr; }

  static void SetPageData(engine::GameObject* page, const moxa::JSONNode& granted) {
    if (auto p = Slot())
      p->SetPageData(page, granted);
    else
      Dropped("SetPageData");
  }
  static void SetIcon(engine::GameObject* icon, const std::string& itemType, const std::string& content, int amount) {
    if (auto p = Slot())
      p->SetIcon(icon, itemType, content, amount);
    else
      Dropped("SetIcon");
  }

 private:
  static std::shared_ptr<Presenter>& Slot() {
    static auto* slot = new std::shared_ptr<Presenter>();  // lives for the whole process
    return *slot;
  }
  static void Dropped(const char* operation) {
    engine::Log::Warningf("<RewardScreens.{}> no reward screens are registered; the reward was not shown", operation);
  }
};
