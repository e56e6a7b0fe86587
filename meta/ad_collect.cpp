/*
 * Shows the advert counter as a bar, a text and a row of marks, and exchanges 20 adverts for the
 * bonus. Start reads the counter once for display and subscribes the popup to its close signal;
 * OnDestroy gives the token back. A claim that succeeds sends that signal, so the popup goes away
 * through its own subscription, while the close button destroys it directly.
 */
#include "meta/ad_collect.h"

#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "meta/purchase.h"

#include <algorithm>
#include <string>

void AdCollectItem::Start() {
  if (auto* c = Completed.Get()) c->SetActive(isCompleted);
}

void AdCollect::Start() {
  AdCollectTotal = GameData::GetProfile<std::int64_t>(kTotalKey);
  if (auto* p = Progress.Get()) {
    p->SetMinValue(0);
    p->SetMaxValue(kMarks);
    p->SetValueWithoutNotify(static_cast<float>(AdCollectTotal));
  }
  // The text shows the whole counter, so 23 adverts read "23/20".
  if (auto* t = ProgressTxt.Get()) t->SetText(std::to_string(AdCollectTotal) + "/" + std::to_string(kMarks));
  for (int i = 1; i <= kMarks; ++i) {
    auto* mark = Global::LoadPrefab(AdCollectPrefab.Get(), AdCollectLayer.Get());
    // With a counter of 7, marks 1 to 7 are completed and 8 to 20 are not. The flag has to be set
    // before the mark's Start, which reads it once.
    if (auto* item = mark ? mark->GetComponent<AdCollectItem>() : nullptr) item->isCompleted = AdCollectTotal >= i;
  }
  if (AdCollectTotal < kMarks)
    if (auto* b = ClaimBtn.Get() ? ClaimBtn->GetComponent<engine::ui::Selectable>() : nullptr)
      Global::SetBtnState(b, BtnState::Disable);
  engine::Ref<engine::GameObject> self(gameObject());
  closeToken_ = engine::ui::Signals::Subscribe(kSignalCategory, kCloseSignal, [self](const std::string&) {
    if (self) Global::DestroyMe(self.Get());
  });
}

void AdCollect::OnDestroy() {
  if (closeToken_) engine::ui::Signals::Unsubscribe(closeToken_);
  closeToken_ = 0;
}

void AdCollect::_BtnCollect() {
  // Judged on the counter now, not as it was at opening: adverts counted meanwhile stay.
  std::int64_t before = GameData::GetProfile<std::int64_t>(kTotalKey);
  // A counter of 23 is recorded as 3, and undo writes back 23. A null result leaves the popup
  // open.
  moxa::JSONNode granted = meta::Claim({
      .recheck = [before] { return before >= kMarks; },
      .record = [before] { GameData::SetProfile(kTotalKey, std::max<std::int64_t>(before - kMarks, 0)); },
      .undo = [before] { GameData::SetProfile(kTotalKey, before); },
      .grant = [] { return GameData::ProcessReward(GameData::kConfigTable, kBonusKey, GameData::kConfigColumn); },
  });
  if (granted.is_null()) return;
  engine::ui::Signals::Send(kSignalCategory, kCloseSignal, "");
}

void AdCollect::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}
