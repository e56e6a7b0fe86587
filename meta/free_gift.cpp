/*
 * Offers the free gifts of a table, each with a daily limit and a cool-down, some after an advert.
 * Counts and next opening times are kept as text in the trait FreeGift::kState, under the gift's
 * id and the id plus kNextOpenSuffix. Two kinds of slow update run: the popup's watches for the
 * daily reset, and each waiting gift has its own for the cool-down. Both end in FreeGift::Init,
 * which rebuilds all gifts from the stored state, as a claim does too.
 */
#include "meta/free_gift.h"

#include "engine/log.h"
#include "engine/ui/selectable.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "meta/daily_reward.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"
#include "meta/shop_rules.h"

#include <chrono>

namespace {

// A string comes back bare, whereas dump would put quotes around it; a number such as 5 becomes
// "5". A missing or null cell gives "".
std::string Cell(const moxa::JSONNode& row, const char* key) {
  if (!row.is_object() || !row.contains(key) || row[key].is_null()) return "";
  return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
}

std::string State(const std::string& key) { return GameData::GetTraitValue(FreeGift::kState, key).value_or(""); }

}  // namespace

// ---- FreeGift ----

void FreeGift::Start() {
  // On false HasCd has already called Init itself, so the gifts are built once either way.
  if (HasCd()) Init();
}

// More than a test: when the day is over it resets the state and rebuilds the gifts. A reset date
// that is missing or does not parse leaves the time at zero and so counts as over.
bool FreeGift::HasCd() {
  auto resetAt = gamedata::ParseDate(State(kResetDate), {kState, kResetDate});
  moxa::TimeSpan left{0};
  if (resetAt) left = meta::TimeUntil(*resetAt + std::chrono::days(1));
  if (left.Ticks <= 0) {
    Reset();
    if (auto* t = TimeText.Get()) t->SetText("");
    Existing = true;
    // Init starts the slow update again through _CheckTime.
    meta::StopSlowUpdate(this, meta::kCheckTimeTag);
    Init();
    return false;
  }
  if (auto* t = TimeText.Get()) t->SetText(GameData::GetCountDownString(left, true, false));
  return true;
}

void FreeGift::Reset() {
  // The start of the day is stored, not the moment, so the next reset falls on the change of day
  // in UTC: a reset made at 15:30 has 8 hours 30 minutes to run.
  GameData::UpdateTrait(kState, kResetDate, gamedata::FormatDateTime(meta::StartOfDay(meta::NowUtc())));
  moxa::JSONNode rows = Global::SortJsonByKey(GameData::GetTableAll(kTable));
  if (!rows.is_object()) return;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    // A gift id that is also an owned item's template keeps its state.
    if (GameData::GetIdentifierFromId(it.key())) continue;
    GameData::UpdateTrait(kState, it.key(), std::int64_t{0});
    GameData::UpdateTrait(kState, it.key() + kNextOpenSuffix, std::string_view(kResetNextOpen));
  }
}

void FreeGift::_CheckTime() {
  meta::StopSlowUpdate(this, meta::kCheckTimeTag);
  meta::StartSlowUpdate(this, meta::kCheckTimeTag, [this] { HasCd(); });
}

void FreeGift::Init() {
  _CheckTime();
  meta::ClearChildren(ContentLayer.Get());
  moxa::JSONNode rows = Global::SortJsonByKey(GameData::GetTableAll(kTable));
  if (!rows.is_object()) return;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    engine::GameObject* made = Global::LoadPrefab(FreeGiftIconPrefab.Get(), ContentLayer.Get());
    auto* item = made ? made->GetComponent<FreeGiftItem>() : nullptr;
    if (!item) continue;
    obj = engine::Ref<engine::GameObject>(made);
    // The item's Init derives its table row, state keys and timer tag from Id, so Id comes first.
    item->Id = it.key();
    item->Init();
  }
}

void FreeGift::_BtnCloseMe() {
  Global::ButtonClose();
  meta::StopSlowUpdate(this, meta::kCheckTimeTag);
  Global::DestroyMe(gameObject());
}

// ---- FreeGiftItem ----

std::string FreeGiftItem::Tag() const { return std::string(meta::kCheckTimeTag) + Id; }

void FreeGiftItem::Init() {
  gameObject()->name = Id;
  IdDate = Id + FreeGift::kNextOpenSuffix;
  CurrentClicked = gamedata::TryParseInt(State(Id)).value_or(0);
  moxa::JSONNode row = GameData::GetTableByKey(FreeGift::kTable, Id);
  moxa::JSONNode payload = row.is_object() && row.contains("Payload") ? row["Payload"] : moxa::JSONNode();
  moxa::JSONNode first = payload.is_array() && !payload.empty() ? payload[0] : moxa::JSONNode();
  Global::UpdateSprite(Cell(first, "Currency"), Icon.Get(), meta::UiAtlasName());
  if (auto* t = AmountTxt.Get()) t->SetText("x" + Cell(first, "Amount"));
  // A limit that does not parse becomes 0, which locks the gift below.
  Max = gamedata::ParseInt(Cell(row, "Max"), {FreeGift::kTable, Id}).value_or(0);
  CD = gamedata::ParseInt(Cell(row, "CD"), {FreeGift::kTable, Id}).value_or(0);
  PlayAd = Cell(row, "PlayAd");
  meta::SetShown(AdIcon.Get(), PlayAd != "no");
  if (auto* t = TotalTxt.Get()) t->SetText(std::to_string(CurrentClicked) + "/" + std::to_string(Max));
  meta::SetShown(Locked.Get(), false);
  meta::SetShown(Countdown.Get(), false);
  auto* button = GetComponent<engine::ui::Button>();
  // Enabled first; the limit here and the cool-down in HasCd then switch it off where they apply.
  meta::SetEnabled(button, true);
  if (CurrentClicked >= Max) {
    meta::SetShown(Locked.Get(), true);
    meta::SetShown(Countdown.Get(), false);
    if (auto* t = CDTxt.Get()) t->SetText("");
    meta::SetEnabled(button, false);
    return;
  }
  // The limit was handled above, so a timer runs only for a gift that can open again before the
  // reset.
  if (HasCd()) meta::StartSlowUpdate(gameObject(), Tag(), [this] { _CheckTime(); });
}

// Also sets the countdown and the button. True means that a cool-down is running and worth
// polling; false covers free, used up and unreadable.
bool FreeGiftItem::HasCd() {
  LastClickDate = State(IdDate);
  // Never taken (a gift added since the last reset): no cool-down.
  if (LastClickDate.empty()) {
    meta::SetShown(Countdown.Get(), false);
    return false;
  }
  auto next = gamedata::ParseDate(LastClickDate, {FreeGift::kState, IdDate});
  if (!next) {
    // A cool-down that does not read: the gift waits for the next reset.
    meta::SetShown(Countdown.Get(), false);
    meta::SetEnabled(GetComponent<engine::ui::Button>(), false);
    return false;
  }
  moxa::TimeSpan left = meta::TimeUntil(*next);
  if (left.Ticks <= 0 || CurrentClicked >= Max) {
    meta::SetShown(Countdown.Get(), false);
    return false;
  }
  meta::SetShown(Countdown.Get(), true);
  if (auto* t = CDTxt.Get()) t->SetText(GameData::GetCountDownString(left, true, false));
  meta::SetEnabled(GetComponent<engine::ui::Button>(), false);
  return true;
}

void FreeGiftItem::_CheckTime() {
  // Once the wait is over the timer is stopped before the rebuild, which replaces this gift.
  if (HasCd()) return;
  meta::StopSlowUpdate(gameObject(), Tag());
  if (FreeGift* popup = FreeGift::Instance.Get()) popup->Init();
}

// Reads the stored state afresh instead of CurrentClicked, which dates from the last Init. An
// empty date counts as long past; one that does not parse makes the gift unavailable, in line with
// HasCd.
bool FreeGiftItem::Available() const {
  int count = gamedata::TryParseInt(State(Id)).value_or(0);
  std::string text = State(IdDate);
  auto next = text.empty() ? std::optional(gamedata::ZeroDate()) : gamedata::TryParseDate(text);
  return count < Max && next && *next <= meta::NowUtc();
}

void FreeGiftItem::_BtnClick() {
  // Only a gift that asks for an advert needs one to be available.
  const bool noAdvert = PlayAd != "yes";
  flow_.Tap(gameObject(), nullptr,
            {.adFree = [noAdvert] { return noAdvert || GameData::CheckExistingFromId(kRemoveAd); },
             .onEnded = [this](bool completed) { CompleteMethod(completed); }});
}

void FreeGiftItem::CompleteMethod(bool completed) {
  // An advert broken off costs nothing: neither count nor cool-down changes.
  if (!completed) return;
  const std::string id = Id;
  // Undo writes these texts back. A value that was not stored returns as "", which reads as a
  // count of 0 and as no cool-down.
  const std::string before[2] = {State(Id), State(IdDate)};
  const int count = CurrentClicked;
  const int cd = CD;
  moxa::JSONNode granted = meta::Claim({
      .recheck = [this] { return Available(); },
      .record =
          [&] {
            // With a count of 1 and a cool-down of 30, this stores 2 and a time 30 minutes ahead.
            // A cool-down of 0 stores the present moment, so the gift is open again at once.
            GameData::UpdateTrait(FreeGift::kState, id, std::int64_t{count + 1});
            GameData::UpdateTrait(FreeGift::kState, IdDate,
                                  gamedata::FormatDateTime(meta::NowUtc() + std::chrono::minutes(cd)));
          },
      .undo =
          [&] {
            GameData::UpdateTrait(FreeGift::kState, id, before[0]);
            GameData::UpdateTrait(FreeGift::kState, IdDate, before[1]);
          },
      .grant = [&] { return GameData::ProcessReward(FreeGift::kTable, id, "Payload"); },
  });
  if (granted.is_null()) return;
  meta::StopSlowUpdate(gameObject(), Tag());
  GameData::AddQuestAmount(kQuest, 1);
  GameData::ShowRewardPage(granted, 0);
  LobbyLink::UpdateHeaderNumber();
  GameData::FreeGiftRedDot();
  meta::SendRedDot();
  // Last: the rebuild replaces this gift.
  if (FreeGift* popup = FreeGift::Instance.Get()) popup->Init();
}
