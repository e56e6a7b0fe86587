// The notification dots: which kinds in Global's RedDotList are due. The track dots live with
// their tracks (game_data_passes.cpp).
#include "engine/log.h"
#include "engine/ui/signals.h"
#include "gamedata/date.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_tables.h"
#include "net/mail_hub.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using moxa::JSONNode;

namespace {

// The item ids of an album entry's "group": a JSON array of ids, or (as a table of one
// element reads back) one bare id.
std::vector<std::string> Group(std::string_view id) {
  std::vector<std::string> ids;
  std::string text = GameData::GetTableKeyValue(GameData::kAlbumTable, id, "group").value_or("");
  if (text.empty()) return ids;
  // Text that is no JSON, such as sword_1, is itself the single id; a bare 12 parses as a number
  // and goes through CellText below.
  auto node = gamedata::TryParseJson(text);
  if (!node) {
    ids.push_back(text);
  } else if (node->is_array()) {
    for (const auto& member : *node)
      if (auto memberId = gamedata::CellText(member)) ids.push_back(*memberId);
  } else if (auto single = gamedata::CellText(*node)) {
    ids.push_back(*single);
  }
  return ids;
}

// The level of the owned item made from the template; nothing when none is owned, 0 (logged)
// when its "LV" is no whole number.
std::optional<int> OwnedLevel(std::string_view templateId) {
  auto identifier = GameData::GetIdentifierFromId(templateId);
  // Nothing and 0 mean different things to AlbumCanUpgrade: an item that isn't owned blocks the
  // upgrade as a member, while for the entry itself both count as level 0.
  if (!identifier) return std::nullopt;
  std::string lv = GameData::GetTraitValue(*identifier, "LV").value_or("");
  return gamedata::ParseInt(lv, {templateId, "LV"}).value_or(0);
}

}  // namespace

void GameData::SetRedDot(RedDot kind, bool due) {
  auto& list = Global::State().RedDotList;
  // Erasing first keeps each kind in the list at most once, however often a check runs, and also
  // clears a dot that is no longer due. No signal is sent from here, so whoever runs a single
  // check has to announce the change.
  std::erase(list, kind);
  if (due) list.push_back(kind);
}

// Runs the checks one by one, each rewriting its own kind in RedDotList. QuestRedDot and
// AdCollectRedDot are not part of this round and need their own calls.
void GameData::RedDotCheck() {
  engine::Log::Info("=== RedDotCheck 小紅點檢查");
  CanAlbumTypeUpgradeRedDot();
  CheckUnReadMail();
  DailyRewardRedDot();
  QuestDailyRedDot();
  QuestRepeatRedDot();
  QuestNewbieRedDot();
  FreeGiftRedDot();
  PassStageRedDot();
  PassLevelRedDot();
  // Sent once, after the last check, so that listeners find the list complete.
  engine::ui::Signals::Send(kRedDotCategory, kRedDotSignal, "");
}

void GameData::CheckUnReadMail() {
  const gamedata::DateTime now = Global::GetTodayDate();
  bool due = false;
  for (const auto& mail : moxa::MailHub::Instance().GetCategoryMail(kGeneralCategory)) {
    if (!mail || mail->State != MailDesc::States::Unread) continue;
    // In doubles: the server's numbers may be anything.
    auto expiry = gamedata::FromUnixSeconds(static_cast<double>(mail->Timestamp) + static_cast<double>(mail->TTL));
    // A mail counts until Timestamp plus TTL: sent at 1000 with a TTL of 60, it is due before 1060
    // and no longer at 1060 itself.
    if (expiry > now) due = true;
  }
  SetRedDot(RedDot::UnreadMail, due);
}

void GameData::DailyRewardRedDot() { SetRedDot(RedDot::DailyReward, CanGetReward()); }

// One claimable quest is enough, so the search stops at the first.
void GameData::QuestRedDot() {
  bool due = false;
  for (const std::string& name : GetQuestList())
    if (GetQuestSegmentData(name, GetQuestValue(name)).claimable) {
      due = true;
      break;
    }
  SetRedDot(RedDot::QuestReward, due);
}

void GameData::AdCollectRedDot() {
  SetRedDot(RedDot::AdCollect, GetProfile<std::int64_t>("AdCollectTotal") >= kAdCollectDue);
}

void GameData::CanAlbumTypeUpgradeRedDot() {
  engine::Log::Info("===圖鑑小紅點檢查");
  for (AlbumType type : {AlbumType::Weapon, AlbumType::Gear, AlbumType::Fairy}) {
    // The album dots are found by arithmetic: each RedDot value lies 6 above its AlbumType value.
    // Reordering or inserting into either enum would light the wrong dot.
    const auto kind = static_cast<RedDot>(static_cast<int>(type) + 6);
    bool due = false;
    JSONNode rows = GetTableMatchString(kAlbumTable, "type", Name(type));
    if (rows.is_object())
      for (const auto& row : rows) {
        // A row without a readable id is passed over and the rest of the type is still searched.
        std::string id = row.is_object() ? gamedata::CellText(row.value("id", JSONNode())).value_or("") : "";
        if (!id.empty() && AlbumCanUpgrade(id)) {
          due = true;
          break;
        }
      }
    SetRedDot(kind, due);
  }
  engine::Log::Info("===圖鑑小紅點檢查完畢");
}

// An entry can rise one level when it is below "maxlv" and every member of its group is owned at
// the next level or higher. At level 2 the target is 3, so members at 3 and 5 allow it and one at
// 2 refuses it.
bool GameData::AlbumCanUpgrade(std::string_view id) {
  auto maxText = GetTableKeyValue(kAlbumTable, id, "maxlv");
  if (!maxText) return false;  // no such entry
  auto maxLevel = gamedata::ParseInt(*maxText, {kAlbumTable, id});
  if (!maxLevel) return false;
  // An entry not owned yet counts as level 0, so its first target is level 1.
  const int level = OwnedLevel(id).value_or(0);
  if (level >= *maxLevel) return false;
  const int target = level + 1;
  // An empty group asks for nothing, so then only the level limit decides.
  for (const std::string& member : Group(id)) {
    auto memberLevel = OwnedLevel(member);
    if (!memberLevel || *memberLevel < target) return false;
  }
  return true;
}

std::vector<std::string> GameData::AlbumGroup(std::string_view id) { return Group(id); }

void GameData::FreeGiftRedDot() { SetRedDot(RedDot::FreeGift, FreeGiftCanGetReward()); }

void GameData::PassStageRedDot() {
  // The second track is looked at only when the account owns the pass item; without it, rewards
  // waiting there light no dot.
  bool due = PassStageCanGetReward("PassStageCollected") ||
             (CheckExistingFromId(kPassStageItem) && PassStageCanGetReward("PassStageCollected_WithPass"));
  SetRedDot(RedDot::PassStage, due);
}

void GameData::PassLevelRedDot() { SetRedDot(RedDot::PassLevel, PassLevelCanGetReward()); }
void GameData::QuestDailyRedDot() { SetRedDot(RedDot::QuestDaily, QuestDailyCanGetReward()); }
void GameData::QuestRepeatRedDot() { SetRedDot(RedDot::QuestRepeat, QuestRepeatCanGetReward()); }
void GameData::QuestNewbieRedDot() { SetRedDot(RedDot::QuestNewbie, QuestNewbieCanGetReward()); }
