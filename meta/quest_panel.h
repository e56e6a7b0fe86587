#pragma once
// The quest panel: one row per segmented quest of "tbl_quest" (its integer-keyed rows), each a
// ladder of thresholds collected in turn; an advert doubles one step's reward. A step's mark
// is profile <name>_<max>.
#include "core/json.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "meta/rewarded_ad_flow.h"

#include <string>

class QuestItem : public engine::Component {
  ENGINE_COMPONENT(QuestItem)
 public:
  static constexpr float kRefreshDelay = 0.5f;

  QuestItem() = default;
  QuestItem(const QuestItem& o)
      : Component(o),
        Name(o.Name),
        Title(o.Title),
        Amount(o.Amount),
        CurrentProgress(o.CurrentProgress),
        CurrencyIcon(o.CurrencyIcon),
        Progress(o.Progress),
        ClaimBtn(o.ClaimBtn),
        ClaimAdBtn(o.ClaimAdBtn) {}

  std::string Name;
  engine::Ref<engine::ui::Text> Title, Amount, CurrentProgress;
  engine::Ref<engine::ui::Image> CurrencyIcon;
  engine::Ref<engine::ui::Slider> Progress;
  moxa::JSONNode ItemJson;
  engine::Ref<engine::GameObject> ClaimBtn, ClaimAdBtn;
  int RewardMaxValue = 0;
  moxa::JSONNode RewardPayload;

  void Init();
  void _BtnClaim();
  // Grants RewardPayload once for the step RewardMaxValue, judged again on its mark.
  void Claim();
  void _BtnClaimWithAd();
  void CompleteMethod(bool completed);
  bool WantsUpdate() const override { return false; }

 private:
  void SetButtons(bool on);
  bool claimable_ = false;
  meta::RewardedAdFlow flow_;
};

class Quest : public engine::Component {
  ENGINE_COMPONENT(Quest)
 public:
  Quest() = default;
  Quest(const Quest& o) : Component(o), QuestItemLayer(o.QuestItemLayer), QuestItemPrefab(o.QuestItemPrefab) {}
  engine::Ref<engine::GameObject> QuestItemLayer, QuestItemPrefab;

  bool CreateQuest();
  void _BtnCloseMe();
  bool WantsUpdate() const override { return false; }

 protected:
  void Start() override { CreateQuest(); }
};
