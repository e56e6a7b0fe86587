// The lobby's recurring rewards: the daily calendar, the free gifts, the advert count, the
// self-renewing magic buffs of an advert-free account, and the account level's curve.
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "engine/log.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"

#include <chrono>
#include <cmath>
#include <exception>

using moxa::JSONNode;

namespace {

constexpr const char* kDailyTable = "tbl_daily_reward";
constexpr const char* kFreeGiftTable = "tbl_freegift_base";
constexpr const char* kCollected = "DailyRewardCollected";
constexpr const char* kCollectedDate = "DailyRewardCollectedDate";
constexpr const char* kCollectedTotal = "DailyRewardCollectedTotal";
// The account must own an item made from this template before CheckMagic renews anything.
constexpr const char* kAdvertFree = "shopitem_magic_remove_ad";
constexpr auto kBuffTime = std::chrono::minutes(30);

// Renews one buff from now: 30 more minutes, one more activation, one more on "quest_1007".
void RenewBuff(std::string_view buff, int qty, gamedata::DateTime now) {
  // UpdateTrait makes the trait when the account does not hold it yet, so a buff that never ran
  // can be started here as well. The caller passes one now for a whole pass, which gives all buffs
  // renewed together the same end.
  GameData::UpdateTrait(buff, "EXPIRE", gamedata::FormatDateTime(now + kBuffTime));
  GameData::UpdateTrait(buff, "QTY", std::to_string(qty + 1));
  GameData::AddQuestAmount("quest_1007", 1);
}

// The end of the buff: the date of nothing yet when it has none, nothing (logged) when it is
// no date.
std::optional<gamedata::DateTime> BuffEnd(std::string_view buff) {
  std::string text = GameData::GetTraitValue(buff, "EXPIRE").value_or("");
  if (text.empty()) return gamedata::ZeroDate();
  return gamedata::ParseDate(text, {buff, "EXPIRE"});
}

// A missing or unreadable "QTY" counts as 0, so the first renewal writes 1.
int BuffQty(std::string_view buff) {
  std::string text = GameData::GetTraitValue(buff, "QTY").value_or("");
  return text.empty() ? 0 : gamedata::ParseInt(text, {buff, "QTY"}).value_or(0);
}

}  // namespace

std::map<int, std::string> GameData::GetDailyRewardTable() {
  std::map<int, std::string> out;
  JSONNode rows = GetTableAll(kDailyTable);
  // A table that is no object gives an empty calendar, as does a table whose rows all lack a
  // readable "key".
  if (!rows.is_object()) return out;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (!it.value().is_object() || !it.value().contains("key")) continue;
    std::string keyText = gamedata::CellText(it.value()["key"]).value_or("");
    auto day = gamedata::ParseInt(keyText, {kDailyTable, it.key()});
    if (!day) continue;
    // The parsed number, not the row's position, is the map's key: rows come out in day order, and
    // of two rows with the same day the map keeps one entry. A day without a "value" stays in the
    // calendar with an empty text.
    out[*day] = GetTableKeyValue(kDailyTable, std::to_string(*day), "value").value_or("");
  }
  return out;
}

// The list was started by AppendToProfileList, so after the first collection it leads with a 0
// that stands for no collected day: after day 1 the stored text is "0,1".
std::vector<int> GameData::GetDailyRewardCollected() {
  return gamedata::ParseIntList(GetProfile<std::string>(kCollected), {"Profile", kCollected}).values;
}

// Writes the list, the date and the total together; CanGetReward looks at the date alone. The day
// is not checked against the list, so the caller asks CanGetReward first: a second call with the
// same day appends it again and raises the total again.
void GameData::SetDailyRewardCollected(int day) {
  AppendToProfileList(kCollected, day);
  SetProfile(kCollectedDate, gamedata::FormatDate(Global::GetTodayDate()));
  SetProfile(kCollectedTotal, GetProfile<std::int64_t>(kCollectedTotal) + 1);
}

bool GameData::CanGetReward() {
  std::string text = GetProfile<std::string>(kCollectedDate);
  if (text.empty()) return true;  // never collected
  auto last = gamedata::ParseDate(text, {"Profile", kCollectedDate});
  // An unreadable date refuses the reward, unlike an empty one, so a damaged profile value can't
  // be collected on over and over.
  if (!last) return false;
  // Calendar days count, not 24 hours: a reward taken on the 3rd, at whatever hour, is due again
  // from 00:00 on the 4th.
  auto nextDay = std::chrono::floor<std::chrono::days>(*last) + std::chrono::days(1);
  return nextDay <= Global::GetTodayDate();
}

bool GameData::FreeGiftCanGetReward() {
  JSONNode rows = Global::SortJsonByKey(GetTableAll(kFreeGiftTable));
  if (!rows.is_object()) return false;
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    const JSONNode& row = it.value();
    if (!row.is_object()) continue;
    // Gifts that need an advert never make the dot due; a row must say exactly "no" to be looked
    // at.
    if (gamedata::CellText(row.value("PlayAd", JSONNode())).value_or("") != "no") continue;
    std::string id = row.contains("id") ? gamedata::CellText(row["id"]).value_or(it.key()) : it.key();
    std::string taken = GetTraitValue("freegift", id).value_or("");
    // The "freegift" trait keeps one count per gift id; no count means the gift was never taken,
    // and "Max" is not read.
    if (taken.empty()) return true;
    auto max = gamedata::ParseInt(gamedata::CellText(row.value("Max", JSONNode())).value_or(""), {kFreeGiftTable, id});
    auto count = gamedata::ParseInt(taken, {"freegift", id});
    // With "Max" 3, a count of 2 is still due and 3 is not. When either number can't be read the
    // row is passed over and the search goes on.
    if (max && count && *count < *max) return true;
  }
  return false;
}

void GameData::AdCollectAdd() { SetProfile("AdCollectTotal", GetProfile<std::int64_t>("AdCollectTotal") + 1); }

void GameData::CheckMagic() {
  if (!CheckExistingFromId(kAdvertFree)) return;
  const gamedata::DateTime now = Global::GetTodayDate();
  int running = 0;
  bool renewed = false;
  // The last buff is left out of this loop because its renewal depends on how many of the others
  // are running.
  for (std::size_t i = 0; i + 1 < kMagicBuffs.size(); ++i) {
    auto end = BuffEnd(kMagicBuffs[i]);
    if (!end) continue;  // a buff whose end is no date is left alone
    if (*end > now) {
      // Only buffs that were already running count. One renewed in this pass does not, so the last
      // buff may have to wait for a later call.
      ++running;
    } else {
      RenewBuff(kMagicBuffs[i], BuffQty(kMagicBuffs[i]), now);
      renewed = true;
    }
  }
  const char* fifth = kMagicBuffs.back();
  // The last buff needs at least four others still running, and its own end must lie strictly
  // before now.
  if (running > 3) {
    auto end = BuffEnd(fifth);
    if (end && *end < now) {
      RenewBuff(fifth, BuffQty(fifth), now);
      renewed = true;
    }
  }
  if (!renewed) return;
  lua::Function changed = moxa::Lua::Instance().env.GetFunction("ingame_change");
  if (!changed) return;
  // By now the new ends are stored, so a script that throws costs the notification and not the
  // renewal.
  try {
    changed.Call<void>(std::string("magic"));
  } catch (const std::exception& e) {
    engine::Log::Errorf("<GameData.CheckMagic> ingame_change failed: {}", e.what());
  }
}

int GameData::GetAccountLvExp(int level) {
  // A logistic curve with its middle at level 600: the exponent is 0 there, giving 5000 / 2 - 200
  // = 2300. Level 1 gives 116, and high levels flatten out towards 4800. nearbyint rounds before
  // the cast, which would otherwise cut the fraction off.
  float v = 5000.0f / (1.0f + std::exp(-0.0045f * static_cast<float>(level - 600))) - 200.0f;
  return static_cast<int>(std::nearbyint(v));
}
