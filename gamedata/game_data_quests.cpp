// Quest counts: profile values under the quest's id or segmented name.
#include "gamedata/game_data.h"

void GameData::AddQuestAmount(std::string_view name, std::int64_t amount) {
  SetProfile(name, GetProfile<std::int64_t>(name) + amount);
}

std::int64_t GameData::GetQuestValue(std::string_view name) {
  if (!GetProfile<std::optional<std::string>>(name)) {
    SetProfile(name, std::int64_t{0});
    return 0;
  }
  return GetProfile<std::int64_t>(name);
}
