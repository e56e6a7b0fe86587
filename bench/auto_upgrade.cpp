// The automatic upgrade over 200 owned towers, each able to buy 100 levels with its copies (rows
// listed, the battle script told, the account's views refreshed), against the same GameData
// reads and writes made directly without the screen, in the same run. Target: within 2 times
// the direct work.
#include "app/component_registry.h"
#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_exports.h"
#include "gamedata/parse.h"
#include "heroes/auto_upgrade.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The Lua text in Setup counts to 200 on its own, so this number and that loop have to change
// together.
constexpr int kItems = 200;
// Also the number of copies each tower gets, since a level costs one copy. The end level, 1 + 100
// = 101, stays below the tables' limit of 500.
constexpr int kLevels = 100;

// A type other than prefab and a file that does not open both give nullopt, so the caller can't
// tell them apart.
std::optional<std::string> ReadTemplate(std::string_view name, std::string_view type) {
  if (type != engine::Templates::kPrefab) return std::nullopt;
  std::ifstream in(std::string(MOXA_SOURCE_DIR) + "/content/templates/" + std::string(name) + ".json");
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Filled once by Setup. Check calls back() on it, so it must not be empty by then.
std::vector<std::string>& Identifiers() {
  static std::vector<std::string> ids;
  return ids;
}

// 200 towers, each level costing one copy up to level 500; the screen's templates from content/.
engine::GameObject* Setup() {
  // The static initializer runs once per process, while the library may enter a benchmark function
  // several times to settle its iteration count. Both benchmarks therefore work on the same
  // towers, and Refill has to undo what the last iteration did.
  static engine::GameObject* canvas = [] {
    engine::Log::SetLevel(engine::LogLevel::Warning);  // as the client runs
    moxa::app::RegisterEveryComponentType();
    RegisterGameDataLuaExports();
    engine::Templates::SetSource(ReadTemplate);
    // The row for level l holds the price of reaching l, so the rows start at 2. Going from 1 to
    // 101 uses rows 2 to 101, 100 copies in all.
    moxa::Lua::Instance().env.DoString(R"(
      tbl_tower_base = {}
      for i = 1, 200 do
        local id = string.format("tower_%03d", i)
        tbl_tower_base[id] = { id = id, Stackable = true, rarity = "S", slottype = "tower" }
      end
      tbl_tower_lvup = {}
      for l = 2, 500 do tbl_tower_lvup[#tbl_tower_lvup + 1] = { Level = l, Token = 1 } end
      for _, t in ipairs({ "hero", "weapon", "helmet", "armor", "accessory", "fairy" }) do _G["tbl_" .. t .. "_base"] = {} end
      tbl_hero_skillup, tbl_gear_lvup, tbl_fairy_lvup = {}, {}, {}
      tbl_config = { HeroSkillMaxLevel = { value = 3 }, TowerMaxLevel = { value = 500 }, GearMaxLevel = { value = 5 },
                     FairyMaxLevel = { value = 5 } }
      loca_system, tbl_quest, tbl_freegift_base = {}, {}, {}
      function ingame_change() end
    )");
    GameData::TraitLoad("tbl_tower_base");
    auto account = std::make_shared<moxa::Account>();
    moxa::Sandbox::Instance()->Insert(std::string(moxa::Sandbox::kAccount), account);
    auto* services = engine::GameObject::Create("GameServices");
    services->AddComponent<Global>();
    services->AddComponent<GameData>();
    engine::Runtime::Get().Step();
    for (int i = 1; i <= kItems; ++i) {
      char id[16];
      // Must give the same text as string.format in the Lua above: 7 becomes "tower_007", which
      // fits the 16 bytes with its terminator.
      std::snprintf(id, sizeof id, "tower_%03d", i);
      GameData::UpdateTrait(id, moxa::JSONNode{{"TYPE", "tower"}, {"LV", 1}, {"QTY", kLevels}, {"USE", 0}});
      // Later reads and writes address a tower by this identifier, not by its id; looking it up
      // here keeps that search out of the timed loops.
      Identifiers().push_back(*GameData::GetIdentifierFromId(id));
    }
    engine::ui::SetScreenSize({1080, 1920});
    auto* c = engine::ui::CreateUIObject("Canvas");
    c->AddComponent<engine::ui::Canvas>();
    return c;
  }();
  return canvas;
}

// Every tower back at level 1 with copies for 100 levels.
void Refill(benchmark::State& state) {
  // Two writes for each of 200 towers would otherwise be counted in both benchmarks.
  state.PauseTiming();
  for (const auto& identifier : Identifiers()) {
    GameData::UpdateTrait(identifier, "LV", std::int64_t{1});
    GameData::UpdateTrait(identifier, "QTY", std::int64_t{kLevels});
  }
  state.ResumeTiming();
}

// Looks at the last tower only. Values compare as text ("101"), and a missing value is unequal
// too; aborting keeps a run that upgraded nothing from reporting a good time.
void Check(int expected) {
  if (GameData::GetTraitValue(Identifiers().back(), "LV") != std::to_string(expected)) std::abort();
}

void BM_AutoUpgrade(benchmark::State& state) {
  engine::GameObject* canvas = Setup();
  engine::GameObject* prefab = engine::Templates::Load("AutoUpgrade");
  if (!prefab) std::abort();
  for (auto _ : state) {
    Refill(state);
    engine::GameObject* screen = Global::LoadPrefab(prefab, canvas);
    engine::Runtime::Get().Step();  // the run happens on the screen's first frame
    Check(1 + kLevels);
    // Still inside the timed part, and done at once so that the next iteration starts without the
    // old screen.
    engine::DestroyImmediate(screen);
  }
}
BENCHMARK(BM_AutoUpgrade)->Unit(benchmark::kMillisecond);

void BM_DirectWrites(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    Refill(state);
    moxa::JSONNode owned = GameData::GetTraitKeywordMatchVal("TYPE", "tower");
    // Indexed by distance from the starting level and shared by all towers, which works only
    // because Refill puts each of them at the same level. The highest index used is 100, within
    // the 102 slots.
    std::vector<std::optional<int>> tokens(kLevels + 2);  // each level's cost read once
    for (const auto& record : owned) {
      std::string identifier = record.value("identifier", "");
      int level = gamedata::TryParseInt(GameData::GetTraitValue(identifier, "LV").value_or("1")).value_or(1);
      int qty = gamedata::TryParseInt(GameData::GetTraitValue(identifier, "QTY").value_or("0")).value_or(0);
      int spent = 0, reached = level;
      for (int step = 0; step < kLevels; ++step) {
        auto& token = tokens[static_cast<std::size_t>(reached + 1 - level)];
        if (!token)
          token = gamedata::TryParseInt(
              GameData::SelectValWhereColIsKey("tbl_tower_lvup", "Token", "Level", std::to_string(reached + 1))
                  .value_or(""));
        // Stops at a level without a readable price or one the copies left can't pay. With 100
        // copies at one each it does not trigger: the step limit ends the loop with spent = 100.
        if (!token || spent + *token > qty) break;
        spent += *token;
        ++reached;
      }
      // Written once per tower after the sum is known, not once per level: here LV 101 and QTY 0.
      GameData::UpdateTrait(identifier, "LV", static_cast<std::int64_t>(reached));
      GameData::UpdateTrait(identifier, "QTY", static_cast<std::int64_t>(qty - spent));
    }
    Check(1 + kLevels);
  }
}
BENCHMARK(BM_DirectWrites)->Unit(benchmark::kMillisecond);

}  // namespace
