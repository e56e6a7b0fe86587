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

struct ModeCurrencies {
  GameMode mode;
  const char* reward;
  const char* ticket;
  const char* second;  // the elemental modes' guardian tokens
  const char* quest;
};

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

double GameData::TrainCurrentLvValue(int level, TrainType type) {
  auto text = TrainScript(kTrainValueFunction, type, level);
  if (!text) return 0;
  return gamedata::ParseDecimal(*text, {kTrainValueFunction, Name(type)}).value_or(0);
}

std::int64_t GameData::TrainUpgradeRequiredGold(int level, TrainType type) {
  auto text = TrainScript(kTrainGoldFunction, type, level);
  if (!text) return 0;
  return gamedata::ParseInt64(*text, {kTrainGoldFunction, Name(type)}).value_or(0);
}

bool GameData::TrainIsMaxLv(int level, TrainType type) {
  return level >= GetConfig<int>(std::string_view(kTrainConfigPrefix + std::string(Name(type))));
}

void GameData::Win(GameMode mode) { (void)mode; }
