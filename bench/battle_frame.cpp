// One frame of the stage battle's world at 30 and 100 actors whose "HPc" changes every frame:
// with the battle HUD (a panel per actor, drawn from the content's templates) and script
// behaviours that write the health and ask for damage numbers, against the same world without
// HUD and scripts (the health written from C++) in the same run; p50 and p99 frame times.
// Target: 100 actors under 2 ms p99 on one core.
#include "app/component_registry.h"
#include "bench/frame_times.h"
#include "battle/combat_hud.h"
#include "battle/lua_exports.h"
#include "battle/ui_factory.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/sandbox.h"
#include "core/trait.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "net/lua_exports.h"
#include "net/lua_exports_game.h"
#include "world/actor.h"
#include "world/kosmos.h"
#include "world/lua_exports.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kTemplates = fs::path(MOXA_SOURCE_DIR) / "content" / "templates";

// Answered from memory by the template source in Battle, before the templates folder is tried.
constexpr const char* kKnight = R"({"root": {"name": "KnightModel", "children": [
    {"name": "p_top", "transform": {"localPosition": [0, 2, 0]}}]}})";

// Each call of behave makes its own frame counter. HPc stays within 1 to 99, and a step of 7
// modulo 99 makes it differ from the frame before: for i = 0, frame 14 gives 99 and frame 15 gives
// 7. Adding i spreads the damage numbers, so 100 actors ask for three or four per frame instead of
// 100 at once.
constexpr const char* kScript = R"(
  function behave(unit, i)
    local frame = 0
    unit.UpdatePeriod = 0  -- every frame
    unit.Behavior = function(self, dt)
      frame = frame + 1
      self:SetValue("HPc", 1 + (frame * 7 + i) % 99)
      if (frame + i) % 30 == 0 then
        CombatHUD:InsertText(self, "", tostring(frame % 500), CS.CombatHUD.TextStyle.Damage)
      end
    end
  end
)";

// The constructor builds the whole world and the destructor takes it down. Both reset the
// process-wide runtime, Lua host and sandbox, so two Battles must not be alive at the same time.
class Battle {
 public:
  Battle(int count, bool hud) {
    static fs::path data = fs::temp_directory_path() / "moxa-bench-battle";
    fs::create_directories(data);
    engine::Application::SetPersistentDataPath(data);
    engine::Log::SetLevel(engine::LogLevel::Warning);  // as the client runs
    engine::Runtime::Reset();
    moxa::Lua::Instance().env.ResetForTests();
    moxa::Sandbox::Instance()->ClearForTests();
    // A Battle is made for every argument set, but the static makes the registration happen once
    // per process.
    static bool registered = [] {
      moxa::RegisterCoreLuaExports();
      moxa::RegisterNetLuaExports();
      game::RegisterGameLuaExports();
      moxa::RegisterWorldLuaExports();
      moxa::app::RegisterEveryComponentType();
      RegisterBattleLuaExports();
      return true;
    }();
    (void)registered;
    // Emptied so that a template loaded under an earlier source is not reused with the one set
    // next.
    engine::Templates::ClearCache();
    engine::Templates::SetSource([](std::string_view name, std::string_view type) -> std::optional<std::string> {
      if (type != engine::Templates::kPrefab) return std::nullopt;
      if (name == "KnightModel") return std::string(kKnight);
      return engine::files::Read(kTemplates / (std::string(name) + ".json"));
    });
    auto unit = std::make_shared<moxa::Unit>();
    unit->SetIdentifier("knight");
    unit->SetProperty("Viz", moxa::TraitValue("KnightModel"));
    unit->SetProperty("HP", moxa::TraitValue(100.0));
    // Has to be stored under this name before InstantiateUnit asks for "knight" below.
    moxa::Sandbox::Instance()->Insert("knight", unit);

    auto& rt = engine::Runtime::Get();
    rt.SetVirtualFrame(1.0 / 60);
    rt.scenes().Register("Launch", [](engine::Scene&) {});
    // The lambda is kept and run later, when the scene is loaded, so it takes hud by value.
    rt.scenes().Register("Battle", [hud](engine::Scene& s) {
      engine::GameObject* root = s.CreateRoot("Battle");
      auto* k = root->AddComponent<moxa::Kosmos>();
      k->Actors = engine::GameObject::Create("Actors", root);
      k->Agents = engine::GameObject::Create("Agents", root);
      k->FX = engine::GameObject::Create("FX", root);
      k->Statics = engine::GameObject::Create("Statics", root);
      engine::GameObject* cam = engine::GameObject::Create("Main Camera", root);
      cam->tag = std::string(engine::Camera::kMainCameraTag);
      cam->AddComponent<engine::Camera>();
      cam->transform()->SetPosition({0, 10, -30});
      // The bare world ends here, with the same roots and camera but no canvas, factory or HUD.
      if (!hud) return;
      engine::GameObject* canvas = engine::ui::CreateUIObject("Canvas", root);
      auto* c = canvas->AddComponent<engine::ui::Canvas>();
      auto* factory = s.CreateRoot("UIFactory")->AddComponent<UIFactory>();
      factory->PrecisHUD = engine::Templates::Load("PrecisHUD");
      auto* h = engine::ui::CreateUIObject("CombatHUD", canvas)->AddComponent<CombatHUD>();
      h->Kosmos = k;
      h->Canvas = c;
      h->DefaultTextPrefab = engine::Templates::Load("CombatText_Default");
      h->DamageTextPrefab = engine::Templates::Load("CombatText_Damage");
      h->HealTextPrefab = engine::Templates::Load("CombatText_Heal");
    });
    rt.scenes().LoadScene("Launch", engine::LoadSceneMode::Additive);
    rt.RunFrames(1);
    rt.scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
    // The scene's setup must have run before the lookups below, which use its "Battle" root
    // directly.
    rt.RunFrames(2);
    engine::Scene* scene = rt.scenes().GetSceneByName("Battle");
    kosmos_ = scene->Find("Battle")->GetComponent<moxa::Kosmos>();
    auto& env = moxa::Lua::Instance().env;
    if (hud) {
      if (!UIFactory::Instance) throw std::runtime_error("no UIFactory");
      // The script names CombatHUD as a global, so it must be set before a behaviour first asks
      // for a text.
      env.SetGlobal("CombatHUD", scene->Find("Battle")->GetComponentInChildren<CombatHUD>());
      env.DoString(kScript, "bench");
    }
    for (int i = 0; i < count; ++i) {
      // Rows of ten, two units apart: actor 37 stands at x = 7 * 2 - 10 = 4, z = 3 * 2 = 6.
      engine::Vector3 at(static_cast<float>(i % 10) * 2 - 10, 0, static_cast<float>(i / 10) * 2);
      moxa::Actor* a = kosmos_->InstantiateUnit("knight", at, engine::Quaternion(1, 0, 0, 0));
      if (!a) throw std::runtime_error("no knight");
      actors_.push_back(a);
      if (hud) env.CallPath("behave", a, i);
    }
    hud_ = hud;
  }
  ~Battle() {
    // A static outlives this world; left set, it would let the next Battle's check for a factory
    // pass on the old one.
    UIFactory::Instance = nullptr;
    engine::Templates::SetSource(nullptr);
    moxa::Sandbox::Instance()->ClearForTests();
    engine::Runtime::Reset();
    moxa::Lua::Instance().env.ResetForTests();
  }
  void Frame() {
    // The same formula as in the script, so both variants put the actors through the same kind of
    // health changes. With the HUD, the script keeps its own counters and frame_ stays 0.
    if (!hud_) {
      ++frame_;
      for (std::size_t i = 0; i < actors_.size(); ++i)
        actors_[i]->SetProperty("HPc", moxa::TraitValue(1.0 + static_cast<double>((frame_ * 7 + i) % 99)));
    }
    engine::Runtime::Get().Step();
  }

 private:
  moxa::Kosmos* kosmos_ = nullptr;
  // Plain pointers to actors made by the Kosmos, not owned here; they are not to be used after the
  // runtime is reset.
  std::vector<moxa::Actor*> actors_;
  bool hud_ = false;
  std::size_t frame_ = 0;
};

void BM_BattleFrame(benchmark::State& state) {
  Battle battle(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (int i = 0; i < 60; ++i) battle.Frame();  // warm-up: panels shown, texts under way
  TimeFrames(state, [&battle] { battle.Frame(); });
  state.SetLabel(state.range(1) ? "hud+scripts" : "bare");
}
// The first argument is the actor count, the second turns on HUD and scripts. The count is fixed
// at 600 frames, so p99 rests on about the six slowest.
BENCHMARK(BM_BattleFrame)->Args({30, 0})->Args({30, 1})->Args({100, 0})->Args({100, 1})->Iterations(600);

}  // namespace
