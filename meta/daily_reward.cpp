/*
 * Runs the seven-day reward and the currency overview. The stored list of claimed days and the
 * date of the last claim decide everything: Init derives the state of each icon from them, and a
 * claim changes them and has the popup rebuild itself. While the wait lasts, a slow update under
 * kCheckTimeTag refreshes the countdown; when it ends, the popup is replaced by a new one, which
 * then finds the next day claimable. The currency overview is independent of this and fills its
 * list once, in Start.
 */
#include "meta/daily_reward.h"

#include "engine/log.h"
#include "engine/number_format.h"
#include "engine/template.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"
#include "gamedata/parse.h"
#include "meta/popup_common.h"
#include "meta/purchase.h"
#include "shell/lobby.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr const char* kTable = "tbl_daily_reward";
constexpr const char* kCollected = "DailyRewardCollected";
constexpr const char* kCollectedDate = "DailyRewardCollectedDate";
constexpr const char* kCollectedTotal = "DailyRewardCollectedTotal";
constexpr auto kWait = std::chrono::hours(24);

std::optional<gamedata::DateTime> LastClaim() {
  return gamedata::ParseDate(GameData::GetProfile<std::string>(kCollectedDate), {"Profile", kCollectedDate});
}

// The list is in order of claiming, so its last entry is the latest day. An empty list and the "0"
// that starts a cycle both give 0, which makes day 1 the next.
int LastClaimedDay(const std::vector<int>& claimed) { return claimed.empty() ? 0 : claimed.back(); }

void Dots() {
  GameData::DailyRewardRedDot();
  meta::SendRedDot();
}

}  // namespace

bool meta::DailyRewardClaimable() {
  auto last = LastClaim();
  // Exactly 24 hours is enough: a claim on Monday at 09:00 opens the next at 09:00 on Tuesday.
  return last && *last + kWait <= NowUtc();
}

// ---- DailyReward ----

void DailyReward::Init() {
  meta::ClearChildren(ContentLayer.Get());
  const bool claimable = meta::DailyRewardClaimable();
  if (claimable) {
    if (auto* t = TimeText.Get()) t->SetText("");
  } else {
    // Also reached when the stored date does not parse; TimeLeft then returns early and no day is
    // ready.
    _CheckTime();
  }
  // Replaces the member's initial 3 before the loop reads it.
  Days = kDays;
  const std::map<int, std::string> table = GameData::GetDailyRewardTable();
  const std::vector<int> claimed = GameData::GetDailyRewardCollected();
  const int last = LastClaimedDay(claimed);
  bool readyMade = false;
  for (int day = 1; day <= Days; ++day) {
    engine::GameObject* made = Global::LoadPrefab(DailyRewardIconPrefab.Get(), ContentLayer.Get());
    auto* icon = made ? made->GetComponent<DailyRewardIcon>() : nullptr;
    if (!icon) continue;
    obj = engine::Ref<engine::GameObject>(made);
    icon->Day = day;
    auto it = table.find(day);
    icon->PayloadStr = it == table.end() ? "" : it->second;
    // A day missing from the table keeps its icon, with an empty payload.
    if (it == table.end()) engine::Log::Errorf("<DailyReward> day {} is missing from {}", day, kTable);
    icon->IsLocked = true;
    icon->ReadyCollected = false;
    if (std::find(claimed.begin(), claimed.end(), day) != claimed.end()) {
      icon->IsCollected = true;
      icon->IsLocked = false;
      ++TotalClaimed;
    } else {
      icon->IsCollected = false;
      // With 0, 1 and 2 claimed, last is 2: day 3 is ready once the wait is over, and days 4 to 7
      // stay locked.
      if (day == last + 1 && claimable && !readyMade) {
        icon->ReadyCollected = true;
        icon->IsLocked = false;
        readyMade = true;
      }
    }
  }
}

void DailyReward::_CheckTime() {
  // Stopped first, so that a repeated Init does not leave an earlier countdown running beside the
  // new one. The direct call to TimeLeft then fills in the text at once.
  meta::StopSlowUpdate(this, meta::kCheckTimeTag);
  meta::StartSlowUpdate(this, meta::kCheckTimeTag, [this] { TimeLeft(); });
  TimeLeft();
}

void DailyReward::TimeLeft() {
  auto last = LastClaim();
  if (!last) return;
  moxa::TimeSpan left = meta::TimeUntil(*last + kWait);
  if (left.Ticks > 0) {
    if (auto* t = TimeText.Get()) t->SetText(GameData::GetCountDownString(left, true, false));
    return;
  }
  if (auto* t = TimeText.Get()) t->SetText("");
  Existing = true;
  meta::StopSlowUpdate(this, meta::kCheckTimeTag);
  // Parent and prefab are looked up while this popup is still intact. The lobby's prefab is
  // preferred, with the template as fallback.
  engine::GameObject* parent = LobbyLink::CanvasTop();
  const Lobby* lobby = Lobby::Instance.Get();
  const engine::GameObject* prefab =
      lobby && lobby->DailyRewardPrefab ? lobby->DailyRewardPrefab.Get() : engine::Templates::Load(kTemplate);
  engine::Destroy(gameObject());
  // Cleared only if it still points here, and before the new popup is loaded, whose Awake sets
  // Instance to itself.
  if (Instance.Get() == this) Instance = nullptr;
  Global::LoadPrefab(prefab, parent);
}

void DailyReward::_BtnCloseMe() {
  Global::ButtonClose();
  meta::StopSlowUpdate(this, meta::kCheckTimeTag);
  Global::DestroyMe(gameObject());
}

// ---- DailyRewardIcon ----

void DailyRewardIcon::Start() {
  // Relies on DailyReward::Init having set the day, the payload and the flags; later changes to
  // them are not shown.
  if (auto* t = DayText.Get()) t->SetText(std::to_string(Day) + GameData::GetTrans("days", GameData::kSystemTexts));
  GameData::BuildRewardIcon(PayloadStr, RewardIcon.Get(), RewardItemLayer.Get());
  meta::SetShown(Locked.Get(), IsLocked);
  meta::SetShown(Collected.Get(), IsCollected);
  meta::SetShown(ReadyCollectedFx.Get(), ReadyCollected);
  if (ReadyCollected) meta::SetShown(Locked.Get(), false);
}

void DailyRewardIcon::_BtnClaim() {
  Global::ButtonClick();
  ProcessReward();
}

void DailyRewardIcon::ProcessReward() {
  // The icon's own flags are not consulted; recheck judges the stored claims again, since they may
  // have changed after the icon was built.
  const int day = Day;
  // Kept as text, as stored, for undo. The array is captured by reference, so undo must run before
  // this method returns.
  const std::string before[3] = {GameData::GetProfile<std::string>(kCollected),
                                 GameData::GetProfile<std::string>(kCollectedDate),
                                 GameData::GetProfile<std::string>(kCollectedTotal)};
  moxa::JSONNode granted = meta::Claim({
      .recheck =
          [day] {
            std::vector<int> claimed = GameData::GetDailyRewardCollected();
            return meta::DailyRewardClaimable() && day == LastClaimedDay(claimed) + 1 &&
                   std::find(claimed.begin(), claimed.end(), day) == claimed.end();
          },
      .record =
          [day] {
            GameData::SetDailyRewardCollected(day);
            GameData::SetProfile(kCollectedDate, gamedata::FormatDateTime(meta::NowUtc()));
          },
      .undo =
          [&before] {
            GameData::SetProfile(kCollected, before[0]);
            GameData::SetProfile(kCollectedDate, before[1]);
            // The total goes back as a number; text that does not parse becomes 0.
            GameData::SetProfile(kCollectedTotal, gamedata::TryParseInt64(before[2]).value_or(0));
          },
      .grant = [day] { return GameData::ProcessReward(kTable, std::to_string(day), "value"); },
  });
  if (granted.is_null()) return;
  Dots();
  GameData::ShowRewardPage(granted, 0);
  // The leading "0" and days 1 to 7: the next claim is day 1 again.
  if (GameData::GetDailyRewardCollected().size() > DailyReward::kDays) GameData::SetProfile(kCollected, "0");
  // The rebuild clears the icons, this one among them, so nothing after it may use a member. Dots
  // is a free function and runs again on the state after a possible new cycle.
  if (DailyReward* popup = DailyReward::Instance.Get()) popup->Init();
  Dots();
}

// ---- CurrencyOverview ----

std::string CurrencyOverview::TotalText(const std::string& currency, std::int64_t balance) {
  return " " +
         (currency == "GLD" ? Global::ConvertToCustomFormat(static_cast<double>(balance)) : engine::FormatN0(balance));
}

void CurrencyOverview::Start() {
  auto entries =
      gamedata::ParseJson(GameData::GetConfig(std::string_view(kConfig)).value_or(""), {"tbl_config", kConfig});
  // Text that does not parse and JSON that is no array both end here. A single bad entry further
  // down is only skipped.
  if (!entries || !entries->is_array()) {
    engine::Log::Errorf("<CurrencyOverview> \"{}\" is no list; nothing is shown", kConfig);
    return;
  }
  for (const moxa::JSONNode& entry : *entries) {
    if (!entry.is_object() || !entry.contains("Currency") || !entry["Currency"].is_string()) {
      engine::Log::Errorf("<CurrencyOverview> an entry without a currency: {}", entry.dump());
      continue;
    }
    std::string currency = entry["Currency"].get<std::string>();
    engine::GameObject* made = Global::LoadPrefab(ItemPrefab.Get(), ContentLayer.Get());
    auto* item = made ? made->GetComponent<CurrencyOverviewItem>() : nullptr;
    if (!item) continue;
    Global::UpdateSprite(currency, item->Icon.Get(), meta::UiAtlasName());
    if (auto* t = item->Total.Get()) t->SetText(TotalText(currency, GameData::GetWallet(currency)));
    std::string desc = entry.contains("Desc") && entry["Desc"].is_string() ? entry["Desc"].get<std::string>() : "";
    if (auto* d = item->Desc.Get()) d->SetText(GameData::GetTrans(desc, GameData::kSystemTexts));
  }
}

void CurrencyOverview::_BtnCloseMe() {
  Global::ButtonClose();
  Global::DestroyMe(gameObject());
}

void CurrencyOverviewItem::Awake() {
  // Done in Awake because CurrencyOverview::Start writes these texts right after loading the item;
  // clearing them later would wipe the values.
  if (auto* t = Total.Get()) t->SetText("");
  if (auto* d = Desc.Get()) d->SetText("");
}
