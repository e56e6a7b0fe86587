// The hero tab's list on 200 owned heroes of one class (rows built, the first selected), against
// making the same 200 rows from the row template and setting their texts and sprites directly,
// in the same run. Target: within 2 times the direct rows.
#include "app/component_registry.h"
#include "core/account.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/template.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "gamedata/game_data.h"
#include "gamedata/global.h"
#include "gamedata/hero_data.h"
#include "gamedata/lua_exports.h"
#include "heroes/hero_list.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Both benchmarks call Setup before their timed loops. It builds the scripted tables, the account,
// the services and a canvas once and returns that same canvas afterwards. BM_HeroTab then puts a
// whole HeroList prefab on it and lets one frame build the rows, while BM_DirectRows fills
// HeroListObj rows by hand and steps one frame too. Each iteration destroys what it made, so
// teardown is part of both timings and rows don't pile up on the shared canvas. The count here has
// to match the 200 written in Setup's script.
constexpr int kHeroes = 200;

// Answers for prefabs only; another type or a file that can't be opened gives nullopt. The
// benchmarks abort when the template they load comes back null, so they don't time an empty
// screen.
std::optional<std::string> ReadTemplate(std::string_view name, std::string_view type) {
  if (type != engine::Templates::kPrefab) return std::nullopt;
  std::ifstream in(std::string(MOXA_SOURCE_DIR) + "/content/templates/" + std::string(name) + ".json");
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// 200 Sword heroes, all owned, the first in use; the screen's templates from content/.
engine::GameObject* Setup() {
  // The static initialiser runs on the first call only, which matters because the library may
  // enter a benchmark function several times while it settles on an iteration count.
  static engine::GameObject* canvas = [] {
    engine::Log::SetLevel(engine::LogLevel::Warning);  // as the client runs
    moxa::app::RegisterEveryComponentType();
    RegisterGameDataLuaExports();
    engine::Templates::SetSource(ReadTemplate);
    moxa::Lua::Instance().env.DoString(R"(
      tbl_hero_base = {}
      local rarities = { "N", "S", "SS", "SSS" }
      for i = 1, 200 do
        local id = string.format("hero_%03d", i)
        tbl_hero_base[id] = { id = id, Stackable = true, rarity = rarities[i % 4 + 1], weapon_type = "Sword",
                              upgrade_token = "TokenElementalFire", active_skill = "skill_1", ATK = i }
      end
      tbl_config = { HeroMaxLevel = { value = 5 }, HeroSkillMaxLevel = { value = 3 } }
      tbl_hero_lvup = { [2] = { Token = 10 }, [3] = { Token = 20 } }
      tbl_hero_skillup = { { Level = 2, Token = 2 }, { Level = 3, Token = 4 } }
      tbl_skill_base = { skill_1 = { id = "skill_1", value1 = 10, value1_up = 1 } }
      loca_skill_description = { skill_1 = { TW = "[[[value1]]]", EN = "[[[value1]]]" } }
      loca_hero_name = {}
      loca_system = {}
      function Get_Item_Data() return {} end
    )");
    // Comes after the script because it is given only the table's name, so the table must already
    // exist.
    GameData::TraitLoad("tbl_hero_base");
    auto account = std::make_shared<moxa::Account>();
    moxa::Sandbox::Instance()->Insert(std::string(moxa::Sandbox::kAccount), account);
    auto* services = engine::GameObject::Create("GameServices");
    services->AddComponent<Global>();
    services->AddComponent<GameData>();
    engine::Runtime::Get().Step();
    for (int i = 1; i <= kHeroes; ++i) {
      char id[16];
      // Zero-padded to three digits to match the script's string.format: 7 gives "hero_007" in
      // both. The longest id, "hero_200", takes 9 bytes with its terminator.
      std::snprintf(id, sizeof id, "hero_%03d", i);
      GameData::UpdateTrait(
          id, moxa::JSONNode{
                  {"TYPE", "hero"}, {"LV", 1}, {"QTY", 1}, {"SKILL_LV", 1}, {"USE", i == 1 ? 1 : 0}, {"POS", 0}});
    }
    HeroData::GetOwnedHero();
    engine::ui::SetScreenSize({1080, 1920});
    auto* c = engine::ui::CreateUIObject("Canvas");
    c->AddComponent<engine::ui::Canvas>();
    return c;
  }();
  return canvas;
}

void BM_HeroTab(benchmark::State& state) {
  engine::GameObject* canvas = Setup();
  engine::GameObject* prefab = engine::Templates::Load("HeroList");
  if (!prefab) std::abort();
  for (auto _ : state) {
    engine::GameObject* list = Global::LoadPrefab(prefab, canvas);
    engine::Runtime::Get().Step();  // the list builds its rows when it starts
    // Setup gives USE 1 to hero_001 alone, so that is the selection expected here. The check
    // covers the selection, not the number of rows.
    if (HeroList::CurrentSelectedId != "hero_001") std::abort();
    engine::DestroyImmediate(list);
  }
}
BENCHMARK(BM_HeroTab)->Unit(benchmark::kMillisecond);

void BM_DirectRows(benchmark::State& state) {
  engine::GameObject* canvas = Setup();
  engine::GameObject* prefab = engine::Templates::Load("HeroListObj");
  if (!prefab) std::abort();
  for (auto _ : state) {
    // One parent for all the rows, so a single DestroyImmediate removes the 200 of them.
    engine::GameObject* layer = engine::ui::CreateUIObject("Rows", canvas);
    for (int i = 1; i <= kHeroes; ++i) {
      engine::GameObject* row = Global::LoadPrefab(prefab, layer);
      char id[16];
      std::snprintf(id, sizeof id, "hero_%03d", i);
      row->name = id;
      row->Find("Rarity")->GetComponent<engine::ui::Text>()->SetText("SS");
      row->Find("Name")->GetComponent<engine::ui::Text>()->SetText("");
      row->Find("Icon")->GetComponent<engine::ui::Image>()->SetSprite(id);
      row->Find("JobIcon")->GetComponent<engine::ui::Image>()->SetSprite("Sword");
      row->Find("Locked")->SetActive(false);
      // Mirrors Setup's data: every hero is owned, so Locked is off throughout, and only row 1
      // shows Use.
      row->Find("Use")->SetActive(i == 1);
    }
    engine::Runtime::Get().Step();
    engine::DestroyImmediate(layer);
  }
}
BENCHMARK(BM_DirectRows)->Unit(benchmark::kMillisecond);

}  // namespace
