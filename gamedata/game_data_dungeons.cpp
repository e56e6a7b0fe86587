// The dungeon family of GameData: what each dungeon mode pays and takes, the training values
// the scripts compute, and the reward of a won (or swept) dungeon level.
#include "core/lua/host.h"
#include "engine/log.h"
#include "gamedata/battle_link.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lobby_link.h"

#include <array>
#include <fmt/format.h>

using moxa::JSONNode;

namespace {

// One row ties a dungeon mode to the wallet codes and the quest that Win works with. A mode with a
// row is a paying dungeon; one without gets empty names from the getters and no reward from Win.
struct ModeCurrencies {
  GameMode mode;
  const char* reward;
  // Win takes one of these; the code also serves as the mode's tier name.
  const char* ticket;
  // Null for the other modes. Win also tells an elemental mode by this field, so filling it in
  // changes where the won level is recorded.
  const char* second;  // the elemental modes' guardian tokens
  const char* quest;
};

// The three elemental modes share "quest_109", so wins in any of them add to the same count.
constexpr std::array<ModeCurrencies, 6> kDungeons{{
    {GameMode::dungeon_dia, "DIA", "TokenDungeonTicketDia", nullptr, "quest_107"},
    {GameMode::dungeon_gld, "GLD", "TokenDungeonTicketGld", nullptr, "quest_108"},
    {GameMode::dungeon_element_fire, "TokenElementalFire", "TokenDungeonTicketElementalFire", "TokenGuardianFire",
     "quest_109"},
    {GameMode::dungeon_element_water, "TokenElementalWater", "TokenDungeonTicketElementalWater", "TokenGuardianWater",
     "quest_109"},
    {GameMode::dungeon_element_wind, "TokenElementalWind", "TokenDungeonTicketElementalWind", "TokenGuardianWind",
     "quest_109"},
    {GameMode::dungeon_skill, "TokenSkill", "TokenDungeonTicketSkill", nullptr, "quest_110"},
}};

// Every dungeon win counts these as well.
constexpr std::array<const char*, 2> kWinQuests{"quest_112", "quest_503"};
constexpr const char* kTokenReward = "token_reward";
constexpr const char* kMaxLevel = "MaxLevel";

// The pointer leads into the constant table and stays valid for the whole run; null means the mode
// has no row, and callers must check for it.
const ModeCurrencies* Dungeon(GameMode mode) {
  for (const auto& d : kDungeons)
    if (d.mode == mode) return &d;
  return nullptr;
}

// The first result of the script function as text; nothing (logged) when there is none.
std::optional<std::string> TrainScript(const char* function, TrainType type, int level) {
  std::string name(Name(type));
  lua::Function fn = moxa::Lua::Instance().env.GetFunction(function);
  if (!fn) {
    engine::Log::Errorf("<GameData.Train> the scripts define no {}; {} at level {} counts 0", function, name, level);
    return std::nullopt;
  }
  try {
    lua::Results results = fn.CallWith({lua::Value(name), lua::Value(level)});
    // A numeric string is accepted too; the callers parse the text, so both forms take the same
    // path. Further results are ignored.
    if (!results.empty() && (results[0].IsNumber() || results[0].IsString())) return results[0].ToString();
    engine::Log::Errorf("<GameData.Train> {} gave no number for {} at level {}; it counts 0", function, name, level);
  } catch (const lua::Error& e) {
    engine::Log::Errorf("<GameData.Train> {} failed for {} at level {}: {}; it counts 0", function, name, level,
                        e.message());
  }
  return std::nullopt;
}

}  // namespace

std::string GameData::GetGameModeRewardType(GameMode mode) {
  auto d = Dungeon(mode);
  return d ? d->reward : "";
}

std::string GameData::GetGameModeRequiredTicket(GameMode mode) {
  auto d = Dungeon(mode);
  return d ? d->ticket : "";
}

std::string GameData::GetGameModeTierName(GameMode mode) { return GetGameModeRequiredTicket(mode); }

// A value of 0 may also mean that the script is missing, failed or gave text that is no number;
// the log tells these apart.
double GameData::TrainCurrentLvValue(int level, TrainType type) {
  auto text = TrainScript(kTrainValueFunction, type, level);
  if (!text) return 0;
  return gamedata::ParseDecimal(*text, {kTrainValueFunction, Name(type)}).value_or(0);
}

std::int64_t GameData::TrainUpgradeRequiredGold(int level, TrainType type) {
  auto text = TrainScript(kTrainGoldFunction, type, level);
  if (!text) return 0;
  // The price is read as a 64-bit whole number, so unlike the training value it does not pass
  // through a double.
  return gamedata::ParseInt64(*text, {kTrainGoldFunction, Name(type)}).value_or(0);
}

bool GameData::TrainIsMaxLv(int level, TrainType type) {
  // The limit is a config value under the prefix plus the type's name, and a level equal to it is
  // already the maximum. The view points into a temporary string, which lives just until this call
  // returns.
  return level >= GetConfig<int>(std::string_view(kTrainConfigPrefix + std::string(Name(type))));
}

// Level, mode and amount are all checked before the first change, so a win that can't be priced
// leaves wallet, quests and ticket untouched. After that nothing is rolled back: reward, quests,
// ticket, progress and finally the screens follow in turn.
void GameData::Win(GameMode mode) {
  engine::Log::Info("=== Lua 呼叫勝利 Win Win Win Win !!!");
  std::optional<int> level = BattleLink::CurrentDungeonSelectLevel();
  engine::Log::Infof("目前副本: {}, 關卡: {}", Name(mode), level ? std::to_string(*level) : "-");
  if (!level) {
    engine::Log::Error("<GameData.Win> there is no stage battle to tell the level; nothing is paid");
    return;
  }
  const ModeCurrencies* dungeon = Dungeon(mode);
  if (!dungeon) {
    engine::Log::Warningf("<GameData.Win> the mode {} pays no dungeon reward", Name(mode));
    return;
  }
  std::string table = fmt::format("tbl_{}_base", Name(mode));
  // The amount comes from the level's own row in the mode's table, so a level without a row ends
  // here.
  auto amount = gamedata::TryParseInt64(GetTableKeyValue(table, *level, kTokenReward));
  if (!amount) {
    engine::Log::Errorf("<GameData.Win> {} has no whole-number {} for level {}; nothing is paid", table, kTokenReward,
                        *level);
    return;
  }

  JSONNode rewards = JSONNode::array();
  // Both currencies are paid the same amount: 50 in the fire dungeon means 50 "TokenElementalFire"
  // and 50 "TokenGuardianFire". The same loop collects the entries for the reward page.
  for (const char* code : {dungeon->reward, dungeon->second}) {
    if (!code) continue;
    engine::Log::Infof("給予獎勵，名稱 {}, 數量 {}", code, *amount);
    UpdateWallet(std::string_view(code), static_cast<double>(*amount));
    rewards.push_back({{"Currency", code}, {"Amount", *amount}});
  }
  bool elemental = dungeon->second != nullptr;
  // The elemental team screen starts the next battle at the level last won, even a lower one.
  if (elemental) UpdateTrait(Name(mode), kMaxLevel, static_cast<std::int64_t>(*level));
  // A fire win, for example, adds 1 each to "quest_109", "quest_112" and "quest_503".
  for (const char* quest : {dungeon->quest, kWinQuests[0], kWinQuests[1]}) AddQuestAmount(quest, 1);

  engine::Log::Info(fmt::format("扣除入場卷 {} 一張", dungeon->ticket));
  // The ticket goes after the reward. With a balance of 0 UpdateWallet refuses the -1 and returns
  // false, which is only logged.
  if (!UpdateWallet(std::string_view(dungeon->ticket), -1))
    engine::Log::Warningf("<GameData.Win> no {} left to take; the reward stays paid", dungeon->ticket);

  if (!elemental) {
    std::string tier = fmt::format("{}_tier", Name(mode));
    // The tier keeps the highest level won: after a win at 7, a win at 5 changes nothing.
    // Elemental modes keep their last level in the trait written above instead.
    if (GetProfile<int>(tier) < *level) SetProfile(tier, static_cast<std::int64_t>(*level));
  }
  engine::Log::Info("獎勵: " + rewards.dump());
  LobbyLink::UpdateHeaderNumber();
  ShowRewardPage(rewards, 0);

  // The menu is needed for the popup alone, so its absence comes too late to affect the payment or
  // the reward page.
  auto menu = BattleLink::DungeonList();
  if (!menu) {
    engine::Log::Warning("<GameData.Win> there is no dungeon menu; the win popup is not shown");
    return;
  }
  Global::LoadPrefab(menu->WinPrefab, LobbyLink::CanvasTop());
}
