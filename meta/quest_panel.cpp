/*
 * Fills the rows of the quest panel and collects their rewards. CreateQuest makes a row per listed
 * quest and calls Init, which caches the threshold and payload of the step the quest stands on. A
 * tap then runs Claim, which hands both to meta::Claim and, after a grant, redraws the row through
 * Init. The advert button goes through flow_ to CompleteMethod, which doubles the cached payload
 * and joins the same Claim. claimable_ gates both buttons.
 */
#include "meta/quest_panel.h"

#include "engine/log.h"
#include "engine/routine.h"
#include "engine/ui/signals.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"
#include "meta/quest_main.h"

#include <fmt/format.h>

using moxa::JSONNode;

namespace {

std::string MarkKey(const std::string& name, int max) { return fmt::format("{}_{}", name, max); }

// The step's mark still open and its threshold reached.
bool StepOpen(const std::string& name, int max) {
  // A threshold of 0 is never open, which covers a row whose RewardMaxValue has not been set yet.
  return max > 0 && !GameData::QuestRewardClaim(name, max) && GameData::GetQuestValue(name) >= max;
}

// The callbacks hold copies and nothing of the row. recheck reads the profile again when it is
// run, and undo sets the mark to 0 rather than removing it.
JSONNode Claimed(const std::string& name, int max, const JSONNode& payload) {
  std::string mark = MarkKey(name, max);
  return meta::Claim({
      .recheck = [name, max] { return StepOpen(name, max); },
      .record = [mark] { GameData::SetProfile(mark, std::int64_t{1}); },
      .undo = [mark] { GameData::SetProfile(mark, std::int64_t{0}); },
      .grant = [payload] { return meta::GrantPayload(payload); },
  });
}

}  // namespace

void QuestItem::SetButtons(bool on) {
  for (auto* ref : {&ClaimBtn, &ClaimAdBtn})
    if (auto* b = ref->Get() ? (*ref)->GetComponent<engine::ui::Selectable>() : nullptr)
      Global::SetBtnState(b, on ? BtnState::Enable : BtnState::Disable);
}

void QuestItem::Init() {
  if (auto* t = Title.Get()) t->SetText(GameData::GetTrans(Name, GameData::kSystemTexts));
  std::int64_t value = GameData::GetQuestValue(Name);
  GameData::QuestSegment step = GameData::GetQuestSegmentData(Name, value);
  claimable_ = step.claimable;
  if (claimable_ && !(step.payload.is_array() && !step.payload.empty())) {
    engine::Log::Errorf("<QuestItem> {} step {} has no payload; it cannot be collected", Name, step.current);
    claimable_ = false;
  }
  if (claimable_) {
    RewardMaxValue = step.current;
    RewardPayload = step.payload;
  }
  SetButtons(claimable_);
  if (auto* p = Progress.Get()) {
    // With previous 10, current 50 and value 30 the bar stands half full, while the text below
    // reads 30/50.
    p->SetMinValue(static_cast<float>(step.previous));
    p->SetMaxValue(static_cast<float>(step.current));
    p->SetValueWithoutNotify(static_cast<float>(value));
  }
  if (auto* t = CurrentProgress.Get()) t->SetText(fmt::format("{}/{}", value, step.current));
  // Only the first entry is drawn; Claim grants the whole payload.
  JSONNode entry = step.payload.is_array() && !step.payload.empty() ? step.payload[0] : JSONNode();
  if (step.current != 0 && entry.is_object()) {
    if (auto* icon = CurrencyIcon.Get())
      Global::UpdateSprite(entry.value("Currency", std::string()), icon, meta::UiAtlasName());
    const JSONNode amount = entry.value("Amount", JSONNode());
    if (auto* t = Amount.Get()) t->SetText(amount.is_string() ? amount.get<std::string>() : amount.dump());
  } else if (auto* t = Amount.Get()) {
    t->SetText("");
  }
}

void QuestItem::_BtnClaim() { Claim(); }

void QuestItem::Claim() {
  if (!claimable_) return;
  JSONNode granted = Claimed(Name, RewardMaxValue, RewardPayload);
  if (granted.is_null()) return;
  // No second tap while the row waits to redraw.
  claimable_ = false;
  SetButtons(false);
  // Init runs again so that the row moves on to its next step and claimable_ can turn true once
  // more.
  engine::Invoke(
      this, kRefreshDelay,
      [this] {
        GameData::QuestRedDot();
        engine::ui::Signals::Send(GameData::kRedDotCategory, GameData::kRedDotSignal, "");
        Init();
      },
      true);
}

void QuestItem::_BtnClaimWithAd() {
  if (!claimable_) return;
  flow_.Tap(gameObject(), nullptr,
            {.adFree = [] { return meta::kDevelopmentEditor || !GameData::IsPassExpired(); },
             .onEnded = [this](bool completed) { CompleteMethod(completed); }});
}

void QuestItem::CompleteMethod(bool completed) {
  if (!completed) return;
  // Counted before the claimable_ test, so a completed advert counts even when the row can no
  // longer be collected.
  GameData::AdCollectAdd();
  if (!claimable_) return;
  JSONNode doubled = RewardPayload;
  // Appending to the array being walked would invalidate the loop, hence the copy. [A, B] becomes
  // [A, B, A, B]: the entries repeat, their amounts stay.
  for (const auto& e : RewardPayload) doubled.push_back(e);
  RewardPayload = doubled;
  Claim();
}

bool Quest::CreateQuest() {
  for (const std::string& name : GameData::GetQuestList()) {
    engine::GameObject* row = Global::LoadPrefab(QuestItemPrefab.Get(), QuestItemLayer.Get());
    auto* item = row ? row->GetComponent<QuestItem>() : nullptr;
    if (!item) {
      engine::Log::Error("<Quest> the row template has no QuestItem");
      if (row) engine::DestroyImmediate(row);
      continue;
    }
    row->name = name;
    // Init looks the quest up by Name, so Name has to be set first.
    item->Name = name;
    item->Init();
  }
  return false;
}

void Quest::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}
