// What the scripts see of the player's progress: quest counts, the daily calendar, the free
// gifts, the advert count, the magic buffs and the level curve.
#include "core/lua/bind.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_export_helpers.h"

namespace gamedata::exports {

void RegisterProgress() {
  lua::EngineClass<GameData> c("GameData");
  c.Static(
       "AddQuestAmount",
       [](const Text& name, double amount) { GameData::AddQuestAmount(Str(name), static_cast<std::int64_t>(amount)); })
      .Static("GetQuestValue", [](const Text& name) { return GameData::GetQuestValue(Str(name)); })
      // Day (a whole number) to payload text.
      .Static("GetDailyRewardTable",
              [] {
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                for (const auto& [day, payload] : GameData::GetDailyRewardTable()) out.Set(day, payload);
                return out;
              })
      .Static("GetDailyRewardCollected", &GameData::GetDailyRewardCollected)
      .Static("SetDailyRewardCollected", &GameData::SetDailyRewardCollected)
      .Static("CanGetReward", &GameData::CanGetReward)
      .Static("FreeGiftCanGetReward", &GameData::FreeGiftCanGetReward)
      .Static("AdCollectAdd", &GameData::AdCollectAdd)
      .Static("CheckMagic", &GameData::CheckMagic)
      .Static("GetAccountLvExp", &GameData::GetAccountLvExp);
}

}  // namespace gamedata::exports
