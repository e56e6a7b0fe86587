// GameData as the battle scripts see it: dungeon modes, training values, the dungeon win and
// the wave and co-op data.
#include "core/lua/bind.h"
#include "core/lua/host.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"

namespace gamedata::exports {

// Publishes the training enum and the battle-side statics of GameData to Lua. Functions whose
// signatures already suit a script are bound by address. Those that take text or return maps or
// JSON go through small lambdas that convert on the way in and out. Nothing is stored here, so a
// script call goes straight on to the GameData static.
void RegisterBattle() {
  lua::Enum<TrainType> train("TrainType");
  // The bound is inclusive and the script names come from Name(), so TrainType has to run without
  // gaps from 0 to Normal_ATK. A value added after Normal_ATK stays out of the script enum until
  // this bound moves.
  for (int t = 0; t <= static_cast<int>(TrainType::Normal_ATK); ++t)
    train.Value(Name(static_cast<TrainType>(t)), static_cast<TrainType>(t));

  // RegisterGameData, RegisterProgress and RegisterRewards open the same script class name with
  // other statics, so look there too before adding a name.
  lua::EngineClass<GameData> c("GameData");
  c.Static("GetGameModeRewardType", &GameData::GetGameModeRewardType)
      .Static("GetGameModeRequiredTicket", &GameData::GetGameModeRequiredTicket)
      .Static("GetGameModeTierName", &GameData::GetGameModeTierName)
      .Static("TrainCurrentLvValue", &GameData::TrainCurrentLvValue)
      .Static("TrainUpgradeRequiredGold", &GameData::TrainUpgradeRequiredGold)
      .Static("TrainIsMaxLv", &GameData::TrainIsMaxLv)
      .Static("Win", &GameData::Win)
      // The entries under 1, 2, 3, ...
      .Static("GetWaveEnemy",
              [](const Text& suffix, int wave) {
                // The table is created in the running host's environment, and a new one is built
                // on each call, so scripts should keep the result rather than ask again inside a
                // loop.
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                for (const auto& [i, entry] : GameData::GetWaveEnemy(Str(suffix), wave))
                  out.Set(static_cast<std::int64_t>(i), gamedata::ToScript(entry));
                return out;
              })
      .Static("GetWaveTotalFormation",
              [](const Text& suffix, int wave) { return GameData::GetWaveTotalFormation(Str(suffix), wave); })
      .Static("GetConfigWaveSecond", &GameData::GetConfigWaveSecond)
      .Static("GetConfigHeroUpgradeRequiredMana",
              [] { return gamedata::ToScript(GameData::GetConfigHeroUpgradeRequiredMana()); })
      .Static("CoopWaitTime", &GameData::CoopWaitTime)
      .Static("GetCoopStartMana", &GameData::GetCoopStartMana)
      .Static("isCoopAllStageCompleted", &GameData::isCoopAllStageCompleted);
}

}  // namespace gamedata::exports
