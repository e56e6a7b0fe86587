// What the scripts see of the player's progress: quest counts, the daily calendar, the free
// gifts, the advert count, the magic buffs and the level curve.
#include "core/lua/bind.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_export_helpers.h"
#include "gamedata/lua_json_value.h"

namespace gamedata::exports {

void RegisterProgress() {
  lua::EngineClass<GameData> c("GameData");
  c.Static(
       "AddQuestAmount",
       [](const Text& name, double amount) { GameData::AddQuestAmount(Str(name), static_cast<std::int64_t>(amount)); })
      .Static("GetQuestValue", [](const Text& name) { return GameData::GetQuestValue(Str(name)); })
      .Static("QuestReset", &GameData::QuestReset)
      .Static("QuestDailyCanGetReward", &GameData::QuestDailyCanGetReward)
      .Static("QuestRepeatCanGetReward", &GameData::QuestRepeatCanGetReward)
      .Static("QuestNewbieCanGetReward", &GameData::QuestNewbieCanGetReward)
      .Static("GetQuestList", &GameData::GetQuestList)
      // Threshold to payload.
      .Static("GetQuestListByName",
              [](const Text& name) {
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                for (const auto& [threshold, payload] : GameData::GetQuestListByName(Str(name)))
                  out.Set(threshold, gamedata::ToScript(payload));
                return out;
              })
      .Static("QuestRewardClaim",
              [](const Text& name, int threshold) { return GameData::QuestRewardClaim(Str(name), threshold); })
      // {Item1 = previous threshold, Item2 = current threshold, Item3 = payload, Item4 = claimable}.
      .Static("GetQuestSegmentData",
              [](const Text& name, double count) {
                GameData::QuestSegment s = GameData::GetQuestSegmentData(Str(name), static_cast<std::int64_t>(count));
                lua::Table out = moxa::Lua::Instance().env.NewTable();
                out.Set("Item1", s.previous);
                out.Set("Item2", s.current);
                out.Set("Item3", gamedata::ToScript(s.payload));
                out.Set("Item4", s.claimable);
                return out;
              })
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
