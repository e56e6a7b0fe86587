// One frame of the merge-defense scene "StagePVP" of the content, 40 and 100 enemies on each
// side: the content's battle script walks every enemy on its 0.1 s behaviour and both line-ups
// hit the foremost one each tick (the enemies are too strong to fall, so the count holds),
// against the same scene with as many bare units and no script in the same run; p50 and p99.
// The battle HUD is not part of the scene yet, so neither run has one. Target: 100 per side
// under 2 ms p99 on one core.
#include "app/component_registry.h"
#include "battle/enemy_controller.h"
#include "battle/lua_exports.h"
#include "battle/stage_controller.h"
#include "battle/stage_pvp.h"
#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/lua_exports.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
const fs::path kContent = fs::path(MOXA_SOURCE_DIR) / "content";

std::string Read(const fs::path& p) {
  auto bytes = engine::files::Read(p);
  if (!bytes) throw std::runtime_error("can't read " + p.string());
  return *bytes;
}

std::optional<std::string> ReadDocument(std::string_view name, std::string_view type) {
  fs::path folder = type == engine::Templates::kScene ? kContent / "scenes" : kContent / "templates";
  return engine::files::Read(folder / (std::string(name) + ".json"));
}

// The process as far as the battle needs it: rules, tables, units, an account, the services.
void Setup() {
  static bool done = [] {
    engine::Log::SetLevel(engine::LogLevel::Error);
    static fs::path data = fs::temp_directory_path() / "moxa-bench-merge";
    fs::create_directories(data);
    engine::Application::SetPersistentDataPath(data);
    moxa::app::RegisterEveryComponentType();
    RegisterGameDataLuaExports();
    RegisterBattleLuaExports();
    engine::Templates::SetSource(ReadDocument);
    auto& env = moxa::Lua::Instance().env;
    for (const char* table :
         {"tbl_config", "loca_system", "tbl_enemy_base", "tbl_hero_base", "tbl_unit_viz", "tbl_wave_enemy"}) {
      env.DoString(Read(kContent / "tables" / (std::string(table) + ".lua")), table);
      env.DoString(std::string("package.loaded['") + table + "'] = true");
    }
    env.DoString(Read(kContent / "scripts" / "units.lua"), "units");
    env.DoString(Read(kContent / "scripts" / "battle" / "merge.lua"), "merge");
    env.DoString("Units.Register() MergeBattle.walk = 0.001");
    moxa::Sandbox::Instance()->Insert(std::string(moxa::Sandbox::kAccount), std::make_shared<moxa::Account>());
    auto* services = engine::GameObject::Create("GameServices");
    services->AddComponent<Global>();
    services->AddComponent<GameData>();
    auto& g = Global::State();
    g.isLandingLoaded = true;
    g.gamestart_startup_lua_loaded = true;
    g.TutorailCompleteStep = g.TutorailCompleteStepTotal + 1;
    moxa::JSONNode team = moxa::JSONNode::object();
    for (int k = 1; k <= 5; ++k) team[std::to_string(k)] = "hero_10" + std::to_string(k);
    g.LastOpponentTeamJson = {{"TeamHeroId", team}};
    auto& rt = engine::Runtime::Get();
    rt.scenes().Register("Launch", [](engine::Scene&) {});
    rt.scenes().SetProvider(engine::Templates::SceneProvider());
    rt.scenes().LoadScene("Launch", engine::LoadSceneMode::Additive);
    rt.RunFrames(2);
    return true;
  }();
  (void)done;
}

// The i-th of n places along a side's lane (the scene's lanes run from x -8 to 8), in four rows.
engine::Vector3 Spread(int i, int n, bool isTop) {
  int rows = 4;
  float x = -8.0f + 16.0f * static_cast<float>(i / rows) / static_cast<float>((n + rows - 1) / rows);
  return {x, 0, (isTop ? 6.0f : -6.0f) + static_cast<float>(i % rows - 1)};
}

// A fresh battle, its own waves and timer stopped, with `perSide` enemies on each side: made by
// the client for the script, or bare units.
::StagePVP* Battle(int perSide, bool scripted) {
  Setup();
  auto& rt = engine::Runtime::Get();
  if (rt.scenes().GetSceneByName(::StagePVP::kSceneName)) {
    rt.scenes().UnloadScene(::StagePVP::kSceneName);
    rt.RunFrames(1);
  }
  rt.scenes().LoadScene(::StagePVP::kSceneName, engine::LoadSceneMode::Additive);
  rt.RunSeconds(0.6);  // start-up and the first wave's start
  ::StagePVP* stage = ::StagePVP::Instance.Get();
  if (!stage || !::EnemyController::Instance) throw std::runtime_error("the merge-defense scene did not start");
  auto& enemies = *::EnemyController::Instance;
  Countdown::Instance->StopCountDown();
  enemies.isBossTime = true;  // no spawns of the wave's own
  auto& env = moxa::Lua::Instance().env;
  env.DoString("enemylist_clear()");
  enemies.TopEnemyIdGameObjectDict.clear();
  enemies.DownEnemyIdGameObjectDict.clear();
  if (!scripted) env.DoString("MergeBattle.generation = MergeBattle.generation + 1");  // the lanes' tick stops
  for (int i = 0; i < perSide; ++i) {
    for (bool isTop : {true, false}) {
      if (scripted) {
        moxa::JSONNode record = GameData::GetEnemyDataJson("enemy_slime");
        record.update(moxa::JSONNode{{"isTop", isTop},
                                     {"UID", (isTop ? "t" : "d") + std::to_string(i)},
                                     {"isBoss", false},
                                     {"isReborn", false},
                                     {"LV", 1},
                                     {"Mana", 1},
                                     {"HP", 1e12}});
        enemies.ShowEnemy(record);
      } else {
        stage->InstantiateUnit("unit_enemy_slime", Spread(i, perSide, isTop), engine::Quaternion());
      }
    }
  }
  if (scripted) {
    // Along their lanes, as a wave spaces them, rather than all on the first waypoint.
    int i = 0;
    for (bool isTop : {true, false})
      for (const auto& [uid, record] : enemies.Side(isTop)) {
        engine::Vector3 at = Spread(i++ % perSide, perSide, isTop);
        env.DoString("local e = MergeBattle.current.enemies['" + uid + "'] e.actor:Teleport(CS.Engine.Vector3(" +
                     std::to_string(at.x) + ", 0, " + std::to_string(at.z) + "), CS.Engine.Quaternion.identity)");
      }
  }
  rt.RunFrames(30);
  return stage;
}

void BM_MergeFrame(benchmark::State& state) {
  int perSide = static_cast<int>(state.range(0));
  bool scripted = state.range(1) != 0;
  Battle(perSide, scripted);
  auto& rt = engine::Runtime::Get();
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    rt.Step();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  if (scripted && ::EnemyController::Instance->DownEnemyIdGameObjectDict.size() != static_cast<std::size_t>(perSide))
    state.SkipWithError("the enemy count did not hold");
  state.SetLabel(scripted ? "script" : "bare units");
}
BENCHMARK(BM_MergeFrame)->Args({40, 1})->Args({40, 0})->Args({100, 1})->Args({100, 0})->Iterations(600);

}  // namespace
