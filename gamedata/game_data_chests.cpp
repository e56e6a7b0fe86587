// Chests and summons of GameData: chests acquired into and listed from the account, opened
// into a roll of their drop table, summon rolls, and the chest an arena score wins.
#include "core/account.h"
#include "core/lua/env.h"
#include "core/lua/lua_api.h"
#include "core/trait.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/ui/signals.h"
#include "gamedata/context.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_json_value.h"
#include "gamedata/lua_tables.h"
#include "net/payload.h"
#include "net/rule_hooks.h"

#include <algorithm>
#include <exception>
#include <utility>

using moxa::JSONNode;

namespace {

// Holds the chest list shared by GetAllChest, its only writer, and OwnedChestDict, which hands it
// out by reference.
struct ChestState {
  std::vector<ChestInfo> owned;
};

// Dumps on one line for the log. The replace handler swaps invalid UTF-8 for a replacement
// character, where the default one would throw.
std::string Text(const JSONNode& node) { return node.dump(-1, ' ', false, JSONNode::error_handler_t::replace); }

// The drop table at the dotted path, or an empty handle.
lua::Table DropTable(std::string_view path) {
  lua_State* L = gamedata::ScriptState();
  // PushTable leaves the table on top of the Lua stack. The returned handle is built from it
  // before the guard goes out of scope, so the guard must be declared ahead of the push.
  lua::detail::StackGuard guard(L);
  return gamedata::PushTable(L, path) ? lua::Table::FromStack(L, -1) : lua::Table();
}

// Rolls the drop table at the path and grants what it gives; null (logged) when the table
// is missing, the roll gives nothing or fails. rolled tells whether the roll gave something.
JSONNode RollAndGrant(std::string_view path, const char* missingLine, bool& rolled) {
  // Cleared first so that each early return reports no roll.
  rolled = false;
  lua::Table table = DropTable(path);
  if (!table) {
    engine::Log::Info(missingLine + std::string(path));
    return nullptr;
  }
  lua::Table roll;
  try {
    roll = game::Call(game::Drop::Roll, "Drop.Roll", table, lua::Table(), false);
  } catch (const std::exception& e) {
    engine::Log::Errorf("<GameData> the roll of {} failed: {}", path, e.what());
    return nullptr;
  }
  if (!roll || game::Payload::Size(roll) == 0) {
    engine::Log::Info("Roll 內容為空 " + std::string(path));
    return nullptr;
  }
  // Set before the grant, so the caller can tell an empty roll from a roll whose grant came back
  // null.
  rolled = true;
  // This conversion serves the log only; an exception from it is swallowed so that the roll is
  // still granted.
  try {
    engine::Log::Info("Game.Drop.Roll 掉落表 Roll之後內容: " + Text(gamedata::FromScript(lua::Value(roll))));
  } catch (const std::exception&) {
  }
  return GameData::GrandPayload(roll);
}

}  // namespace

// Builds a chest from its template, stamps its properties and puts it in the account. Each failure
// logs and returns before the insert, so no half-made chest is stored and no signal goes out.
void GameData::ChestGrant(std::string_view id, bool RequireWaitTime) {
  moxa::KernelPtr found = FindTemplate(id);
  if (!found) {
    engine::Log::Infof("無此模版資料 寶箱: {}", id);
    return;
  }
  auto account = PlayerAccount();
  if (!account) {
    engine::Log::Warning("=== 找不到 account 資料");
    return;
  }
  int wait = 0;
  if (RequireWaitTime) {
    // A missing, empty or unparsable cell gives a wait of 0.
    std::string cell = GetTableKeyValue(kChestTable, id, "WaitTime").value_or("");
    wait = cell.empty() ? 0 : gamedata::ParseInt(cell, {kChestTable, id}).value_or(0);
  }
  auto chest = std::dynamic_pointer_cast<moxa::Trait>(found->Instantiate());
  if (!chest) {
    engine::Log::Errorf("<GameData.ChestGrant> {} makes no trait", id);
    return;
  }
  // The grant time in Unix seconds, by which GetAllChest orders the chests.
  chest->SetProperty("BD", static_cast<double>(engine::Runtime::Get().clock().UnixSeconds()));
  chest->SetProperty("QTY", 1.0);
  chest->SetProperty("WaitTime", static_cast<double>(wait));
  chest->SetProperty("OpenTime", std::string());
  chest->SetProperty("UnlockTime", std::string());
  chest->SetProperty("WatchAdTime", std::string());
  // GetAllChest picks out chests by this mark; without it the chest would sit in the account
  // unlisted.
  chest->SetProperty("TYPE", std::string(kChestType));
  account->Insert(chest);
  // Sent after the insert, so a listener that reads the account finds the new chest.
  engine::ui::Signals::Send(kChestSignal, kReloadSignal);
}

// Rebuilds the list from the account. It is cleared before the account is looked up, so with no
// account it ends empty rather than stale.
void GameData::GetAllChest() {
  auto& owned = GameContext::Family<ChestState>().owned;
  owned.clear();
  auto account = PlayerAccount();
  if (!account) return;
  for (int i = 0; i < account->Count(); ++i) {
    auto t = std::dynamic_pointer_cast<moxa::Trait>(account->Item(i));
    // Read as an optional, so a trait without a TYPE compares unequal and is skipped.
    if (!t || t->GetProperty<std::optional<std::string>>("TYPE") != kChestType) continue;
    ChestInfo info;
    info.Identifier = t->Identifier().value_or("");
    info.Id = TemplateId(*t);
    info.BD = t->GetProperty<std::int32_t>("BD");
    info.QTY = t->GetProperty<std::int32_t>("QTY");
    info.WaitTime = t->GetProperty<std::string>("WaitTime");
    info.OpenTime = t->GetProperty<std::string>("OpenTime");
    info.UnlockTime = t->GetProperty<std::string>("UnlockTime");
    info.WatchAdTime = t->GetProperty<std::string>("WatchAdTime");
    owned.push_back(std::move(info));
  }
  // Oldest first; chests granted in the same second keep their account order.
  std::stable_sort(owned.begin(), owned.end(), [](const ChestInfo& a, const ChestInfo& b) { return a.BD < b.BD; });
}

// Shows the account as of the last GetAllChest. The next call clears the vector, so don't hold
// references to its elements across it.
const std::vector<ChestInfo>& GameData::OwnedChestDict() { return GameContext::Family<ChestState>().owned; }

// The id doubles as the path of the drop table, while identifier picks the account entry to
// delete. With a missing table, a failed roll or an empty one, the chest stays.
JSONNode GameData::OpenChest(std::string_view id, std::string_view identifier) {
  bool rolled = false;
  JSONNode granted = RollAndGrant(id, "DropTableName 內容為空 ", rolled);
  // A roll that gave something uses the chest up, even when the grant gave nothing.
  if (rolled) DeleteIdentifier(identifier);
  return granted;
}

// Nothing is used up here, so the rolled flag is ignored.
JSONNode GameData::OpenSummon(std::string_view path) {
  bool rolled = false;
  return RollAndGrant(path, "TableName 內容為空 ", rolled);
}

// Picks the chest of the highest threshold the score reaches. With thresholds 0, 100 and 200, a
// score of 150 fails 200 and takes the chest of 100.
std::string GameData::GetWinningChest(int score) {
  std::string text = GetConfig(kWinningChest).value_or("");
  auto json = gamedata::ParseJson(text, {kConfigTable, kWinningChest});
  if (!json || !json->is_object()) {
    engine::Log::Errorf("<GameData.GetWinningChest> {} is not an object of thresholds", kWinningChest);
    return "";
  }
  std::vector<std::pair<std::int64_t, std::string>> thresholds;
  for (auto it = json->begin(); it != json->end(); ++it) {
    // JSON keys are strings, so each is parsed to a number; a single bad key rejects the whole
    // table.
    auto threshold = gamedata::TryParseInt64(it.key());
    if (!threshold) {
      engine::Log::Errorf("<GameData.GetWinningChest> {}: \"{}\" is not a whole-number threshold", kWinningChest,
                          it.key());
      return "";
    }
    thresholds.emplace_back(*threshold, gamedata::CellText(it.value()).value_or(""));
  }
  // Sorted by number, since as text "1000" would come before "200". Descending order makes the
  // first threshold not above the score the right one.
  std::sort(thresholds.begin(), thresholds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [threshold, chest] : thresholds)
    if (threshold <= score) return chest;
  // The score is below the lowest threshold, or the object is empty.
  return "";
}
