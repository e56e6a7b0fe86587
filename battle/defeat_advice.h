#pragma once
// The popups after a defeat on the stage ladder, on the lobby's top canvas. DeathReward grants
// the "tbl_death_reward" row of the death count when it starts (payload, training levels and
// their quests) and shows its message; closing it may open a follow-up template. LoseAdvise
// only points to the training, talent and summon screens through tutorial overlays.
//
// One death reward is open at a time: a row that comes while one is open waits, and its popup
// opens when the open one closes.
#include "core/json.h"
#include "engine/component.h"
#include "engine/object.h"

#include <deque>

namespace engine {
class GameObject;
namespace ui {
class Text;
}
}  // namespace engine

class DeathReward : public engine::Component {
  ENGINE_COMPONENT(DeathReward)
 public:
  static constexpr const char* kName = "DeathReward";

  engine::Ref<engine::GameObject> Btn;
  engine::Ref<engine::ui::Text> Content;
  moxa::JSONNode DataJson;

  // Opens the popup of the row from the lobby's template, or queues the row while one is
  // open. The popup made, or null.
  static engine::GameObject* Offer(const moxa::JSONNode& row);
  static std::size_t Pending() { return pending_.size(); }
  static void ClearPending() { pending_.clear(); }
  // Training levels the row adds, as far as the cap allows: the levels actually added.
  static int Train(const std::string& type, int amount);
  void _BtnClick();

 protected:
  void Awake() override;
  void Start() override;

 private:
  static inline std::deque<moxa::JSONNode> pending_;
  bool closed_ = false;
};

class LoseAdvise : public engine::Component {
  ENGINE_COMPONENT(LoseAdvise)
 public:
  engine::Ref<engine::GameObject> TutorialTrain, TutorialTalent, TutorialSummon;

  void _BtnTrain();
  void _BtnTalent();
  void _BtnSummon();
  void _BtnCloseMe();

 private:
  void CloseAndOpen(const engine::Ref<engine::GameObject>& overlay);
};
