// The wave family of GameData: the merge-defense battle's waves of enemies, wave lengths and
// the co-op stages, read from the wave tables and the configuration.
#include "core/lua/env.h"
#include "core/lua/lua_api.h"
#include "engine/log.h"
#include "engine/random.h"
#include "gamedata/game_data.h"
#include "gamedata/lua_tables.h"

#include <algorithm>
#include <string>
#include <vector>

using moxa::JSONNode;

namespace {

constexpr const char* kWaveSecond = "WaveSecond";
constexpr const char* kCoopWaitTime = "CoopWaitTime";
constexpr const char* kHeroUpgradeMana = "HeroUpgradeRequiredMana";
constexpr const char* kTotalMana = "CurrentTotalMana";

// One row of a wave table with its cells already converted. Several rows can share a wave, and key
// is the row's own table key, which sets the order.
struct WaveEntry {
  std::int64_t key = 0;
  int index = 0;
  int wave = 0;
  std::string enemyId;
  double wait = 0;
  int lv = 0;
  int formation = 0;
  int mana = 0;
};

// The entries of the wave table, in key order. A row without a whole-number "wave" belongs to
// no wave: it is left out with an error line.
std::vector<WaveEntry> WaveEntries(std::string_view suffix) {
  std::string name = GameData::kWaveTablePrefix + std::string(suffix);
  lua_State* L = gamedata::ScriptState();
  lua::detail::StackGuard guard(L);
  std::vector<WaveEntry> entries;
  if (!gamedata::PushTable(L, name)) {
    engine::Log::Errorf("<GameData.Wave> there is no wave table {}", name);
    return entries;
  }
  // lua_next visits keys in no defined order, so they are gathered and sorted first; GetWaveEnemy
  // numbers enemies by this order. Rows under non-integer keys are skipped.
  std::vector<lua_Integer> keys;
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    if (lua_isinteger(L, -2) && lua_istable(L, -1)) keys.push_back(lua_tointeger(L, -2));
    // Pops the value only: lua_next needs the key left on top to find the next one.
    lua_pop(L, 1);
  }
  std::sort(keys.begin(), keys.end());
  for (lua_Integer key : keys) {
    lua_rawgeti(L, -1, key);
    // Expects the row on top of the stack and leaves it there: the column name is pushed, replaced
    // by the cell, and popped.
    auto text = [&](const char* column) {
      lua_pushstring(L, column);
      lua_rawget(L, -2);
      std::string t = gamedata::CellText(L, -1).value_or("");
      lua_pop(L, 1);
      return t;
    };
    std::string where = std::to_string(key);
    auto number = [&](const char* column) {
      std::string t = text(column);
      // An empty cell is an ordinary 0 and never reaches the parser.
      return t.empty() ? 0 : gamedata::ParseInt(t, {name, where}).value_or(0);
    };
    WaveEntry e;
    e.key = key;
    // Parsed without the fallback to 0 that number gives, since that would put a row with a bad
    // wave into wave 0.
    auto wave = gamedata::ParseInt(text("wave"), {name, where});
    e.index = number("index");
    e.enemyId = text("enemy_id");
    e.wait = gamedata::TryParseDecimal(text("wait")).value_or(0);
    e.lv = number("lv");
    e.formation = number("formation");
    e.mana = number("mana");
    // The row must go before the continue below, because the next pass expects the table back on
    // top.
    lua_pop(L, 1);
    if (!wave) {
      engine::Log::Errorf("<GameData.Wave> {} entry {} has no wave; it is left out", name, key);
      continue;
    }
    e.wave = *wave;
    entries.push_back(std::move(e));
  }
  return entries;
}

// The JSON object of a configuration value; null, logged, when missing or not an object.
JSONNode ConfigObject(const char* key) {
  auto text = GameData::GetConfig(std::string_view(key));
  auto node = text ? gamedata::ParseJson(*text, {GameData::kConfigTable, key}) : std::nullopt;
  if (!node || !node->is_object()) {
    engine::Log::Errorf("<GameData.GetConfig> {} is not a JSON object", key);
    return nullptr;
  }
  return *node;
}

// Looks a number up under its plain decimal name, 3 as "3". A missing member and one that is no
// number give the same empty result.
std::optional<double> MemberNumber(const JSONNode& object, int number) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(std::to_string(number));
  if (it == object.end()) return std::nullopt;
  return gamedata::TryParseDecimal(gamedata::CellText(*it).value_or(""));
}

}  // namespace

// The map is keyed 1, 2, 3 and so on in row-key order, not by the index column: rows 10, 12 and 15
// of a wave become 1, 2 and 3. A wave without rows gives an empty map. Each call reads the whole
// table again.
std::map<int, JSONNode> GameData::GetWaveEnemy(std::string_view suffix, int wave) {
  std::map<int, JSONNode> enemies;
  int idx = 0;
  for (const auto& e : WaveEntries(suffix)) {
    if (e.wave != wave) continue;
    ++idx;
    engine::Log::Infof("此波敵人：波數: {}, idx: {}, index: {}, enemy_id: {}", wave, idx, e.index, e.enemyId);
    enemies[idx] = {{"enemy_id", e.enemyId}, {"wait", e.wait}, {"lv", e.lv}, {"mana", e.mana}};
  }
  return enemies;
}

// Returns one formation number drawn from the wave's rows, not a count. Duplicates stay in the
// list, so rows with formations 1, 1, 1, 2 offer formation 1 in three of the four places. A wave
// without rows gives 0.
int GameData::GetWaveTotalFormation(std::string_view suffix, int wave) {
  engine::Log::Infof("抓出至各波數有幾種陣形，隨機取出一個陣形 tbl_wave_enemy{}, wave_: {}", suffix, wave);
  std::vector<int> formations;
  for (const auto& e : WaveEntries(suffix))
    if (e.wave == wave) formations.push_back(e.formation);
  engine::Log::Info("WaveTotalFormation.Count: " + std::to_string(formations.size()));
  if (formations.empty()) return 0;
  return formations[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(formations.size())))];
}

// With {"1": 30, "5": 45}, wave 3 lasts 30 seconds, wave 9 lasts 45 and wave 0 lasts 0.
float GameData::GetConfigWaveSecond(int wave) {
  JSONNode seconds = ConfigObject(kWaveSecond);
  if (auto s = MemberNumber(seconds, wave)) return static_cast<float>(*s);
  // A wave past the configured ones lasts as long as the last one before it.
  std::optional<int> below;
  if (seconds.is_object())
    for (const auto& [name, value] : seconds.items()) {
      auto n = gamedata::TryParseInt(name);
      // The MemberNumber test admits only names whose value can be read back as a number; the
      // dereference in the final return relies on it.
      if (n && *n < wave && (!below || *n > *below) && MemberNumber(seconds, *n)) below = n;
    }
  if (!below) {
    engine::Log::Errorf("<GameData.GetConfigWaveSecond> {} has no wave {} nor one below it; it lasts 0 s", kWaveSecond,
                        wave);
    return 0;
  }
  engine::Log::Warningf("<GameData.GetConfigWaveSecond> {} has no wave {}; it lasts as wave {}", kWaveSecond, wave,
                        *below);
  return static_cast<float>(*MemberNumber(seconds, *below));
}

// Accepts JSON of whatever type, without the object check of ConfigObject, so callers must test
// the node's type. A missing row or unreadable text gives null.
JSONNode GameData::GetConfigHeroUpgradeRequiredMana() {
  auto text = GetConfig(std::string_view(kHeroUpgradeMana));
  if (!text) {
    engine::Log::Errorf("<GameData.GetConfigHeroUpgradeRequiredMana> {} has no row {}", kConfigTable, kHeroUpgradeMana);
    return nullptr;
  }
  return gamedata::ParseJson(*text, {kConfigTable, kHeroUpgradeMana}).value_or(nullptr);
}

int GameData::CoopWaitTime(int stage) {
  auto text = GetConfig(std::string_view(kCoopWaitTime));
  auto node = text ? gamedata::TryParseJson(*text) : std::nullopt;
  auto seconds = node ? MemberNumber(*node, stage) : std::nullopt;
  if (!seconds) {
    engine::Log::Warning("抓不到合作模式秒數，使用 0 秒");
    return 0;
  }
  // The cast drops a fraction: 2.9 becomes 2 seconds.
  return static_cast<int>(*seconds);
}

// Adds the mana of all entries in earlier stages to the configured start. With 100 configured, 50
// in stage 1 and 50 in stage 2, stage 3 starts with 200; stage 1 gets 100 without reading the
// table.
int GameData::GetCoopStartMana(int stage) {
  int total = GetConfig<int>(std::string_view(kTotalMana));
  if (stage > 1)
    for (const auto& e : WaveEntries(kCoopSuffix))
      if (e.wave < stage) total += e.mana;
  engine::Log::Infof("關卡 {}, 初始能量 {}", stage, total);
  return total;
}

// A stage counts as past the end when no entry carries its number, so a missing or empty co-op
// table gives true for every stage.
bool GameData::isCoopAllStageCompleted(int stage) {
  for (const auto& e : WaveEntries(kCoopSuffix))
    if (e.wave == stage) return false;
  return true;
}
