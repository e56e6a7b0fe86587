// One frame of a battle world on the content's 4 x 4-block map: actors whose script behaviour
// runs, every tick, one EnumerateActors, one GetDistance, a Destination write and (through
// their one status effect) an affix update, beside the same actors with empty behaviours in
// the same run; p50 and p99 frame times. Also each query kind's cost per call, with the heap
// allocations after warm-up counted by a replaced operator new.
#include "bench/counting_new.h"
#include "bench/frame_times.h"
#include "core/asset_source.h"
#include "core/lua/host.h"
#include "core/lua_exports.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/application.h"
#include "engine/files.h"
#include "engine/game_object.h"
#include "engine/navigation/steering.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/template.h"
#include "engine/transform.h"
#include "net/lua_exports.h"
#include "net/lua_exports_game.h"
#include "tools/packer.h"
#include "world/actor.h"
#include "world/component_types.h"
#include "world/kosmos.h"
#include "world/layers.h"
#include "world/lua_exports.h"
#include "world/navigation.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace {

using engine::Vector3;
namespace fs = std::filesystem;

// Times frames of a battle world with busy or empty actor scripts, and single calls of nine kinds
// of world query with their allocations. Each benchmark function makes its own World, which resets
// the runtime, Lua and sandbox, bakes nav data for two map blocks, loads the Battle scene and then
// the arena map. World serves the templates and assets from its own members, so its destructor
// withdraws both sources first. Spawn then fills the map through the Lua script below.
const fs::path kContent = fs::path(MOXA_SOURCE_DIR) / "content";

// The packed content's map blocks and their baked nav data, as the archives would give them.
class BlockSource : public moxa::AssetSource {
 public:
  std::map<std::pair<std::string, std::string>, std::string, std::less<>> assets;
  std::optional<std::string> LoadBytes(std::string_view name, std::string_view type) override {
    // The key needs both name and type, so one block can have several baked assets. An unknown
    // pair gives nullopt and doesn't throw.
    auto it = assets.find(std::pair<std::string, std::string>(name, type));
    if (it == assets.end()) return std::nullopt;
    return it->second;
  }
};

// Throws with the path when the file can't be read, so missing content stops the benchmark instead
// of giving an empty map.
std::string Read(const fs::path& p) {
  auto bytes = engine::files::Read(p);
  if (!bytes) throw std::runtime_error("can't read " + p.string());
  return *bytes;
}

// The fixed seed and the two random calls per unit give busy and empty worlds of one size the same
// positions. A busy unit takes the second actor found within 6, or the first when the second is
// itself or there is just one. Alone, it therefore targets itself. The aura's OnUpdate is empty,
// so it adds the cost of the update call and no work of its own.
constexpr const char* kScript = R"(
  local V = CS.Engine.Vector3
  local knight = CS.MOXA.Unit()
  knight.Identifier = "knight"
  knight:SetProperty("Viz", "Knight")
  CS.MOXA.Sandbox.Instance:Insert(knight)
  local aura = CS.MOXA.Affix()
  aura.Identifier = "aura"
  aura:SetProperty("TTL", 1000000)
  aura.OnUpdate = function(a, dt) end
  CS.MOXA.Sandbox.Instance:Insert(aura)

  function spawn(count, busy)
    math.randomseed(1)
    for i = 1, count do
      local at = V(math.random(2, 150), 0.1, math.random(2, 150))
      local unit = root:InstantiateUnit("knight", at, CS.Engine.Quaternion.identity, nil)
      unit.UpdatePeriod = 0  -- every frame
      unit:CreateAffix("aura", {}, nil)
      if busy then
        unit.Behavior = function(self, dt)
          local near = root:EnumerateActors(self.Position, 6, CS.MOXA.LayerMask.Actor)
          local target = near.Count > 1 and near[1] or self
          if target == self then target = near[0] end
          self:GetDistance(target)
          self.Destination = target.Position
        end
      else
        unit.Behavior = function(self, dt) end
      end
    end
  end
)";

// A world with the 4 x 4 map loaded, for one benchmark.
class World {
 public:
  World() {
    static fs::path data = fs::temp_directory_path() / "moxa-bench-world";
    fs::create_directories(data);
    engine::Application::SetPersistentDataPath(data);
    engine::Runtime::Reset();
    moxa::Lua::Instance().env.ResetForTests();
    moxa::Sandbox::Instance()->ClearForTests();
    // Runs once per process, while the Lua environment is reset for each World, so these
    // registrations must outlast ResetForTests.
    static bool registered = [] {
      moxa::RegisterCoreLuaExports();
      moxa::RegisterNetLuaExports();
      game::RegisterGameLuaExports();
      moxa::RegisterWorldLuaExports();
      moxa::RegisterWorldComponentTypes();
      return true;
    }();
    (void)registered;
    moxa::Nexus::Instance();  // made later, it would make itself the current source
    std::vector<moxa::pack::Asset> blocks;
    for (const char* name : {"Field", "Plain"}) {
      std::string doc = Read(kContent / "templates" / "maps" / (std::string(name) + ".json"));
      docs_[std::string("maps.") + name] = doc;
      blocks.push_back({std::string("maps.") + name, "prefab", std::string("maps/") + name + ".json", doc});
    }
    // Stored under name and type, the pair by which LoadBytes looks them up.
    for (auto& baked : moxa::pack::BakeNavData(blocks, blocks, moxa::NavigationLayers()))
      source_.assets[{baked.name, baked.type}] = baked.bytes;
    // The name must match the "Viz" property of the script's knight.
    docs_["Knight"] = R"({"root": {"name": "KnightModel"}})";
    moxa::AssetSource::SetCurrent(&source_);
    // Captures this and reads docs_, so the source must not stay set after this World is gone.
    engine::Templates::SetSource([this](std::string_view name, std::string_view) -> std::optional<std::string> {
      auto it = docs_.find(std::string(name));
      if (it == docs_.end()) return std::nullopt;
      return it->second;
    });

    auto& rt = engine::Runtime::Get();
    moxa::InstallLayers(rt.physics());
    // Simulated time advances 0.02 s a frame however long the frame really takes, so a slow
    // machine runs the same simulation steps as a fast one.
    rt.SetVirtualFrame(0.02);
    rt.scenes().Register("Launch", [](engine::Scene&) {});
    // Only registers the builder. The Battle objects exist once the scene has been loaded below,
    // which is why frames are run before the Kosmos is looked up.
    rt.scenes().Register("Battle", [](engine::Scene& s) {
      engine::GameObject* root = s.CreateRoot("Battle");
      auto* k = root->AddComponent<moxa::Kosmos>();
      k->Actors = engine::GameObject::Create("Actors", root);
      k->Agents = engine::GameObject::Create("Agents", root);
      k->FX = engine::GameObject::Create("FX", root);
      k->Statics = engine::GameObject::Create("Statics", root);
      engine::GameObject::Create("Navigation", root)->AddComponent<engine::navigation::PathFinder>();
    });
    rt.scenes().LoadScene("Launch", engine::LoadSceneMode::Additive);
    rt.RunFrames(1);
    rt.scenes().LoadScene("Battle", engine::LoadSceneMode::Additive);
    rt.RunFrames(2);
    kosmos = rt.scenes().GetSceneByName("Battle")->Find("Battle")->GetComponent<moxa::Kosmos>();
    auto& env = moxa::Lua::Instance().env;
    // The script's functions read the global root when they are called, so it must be set before
    // the first spawn.
    env.SetGlobal("root", kosmos);
    env.DoString(Read(kContent / "scripts" / "codex.lua"), "codex");
    env.DoString(kScript, "bench");
    kosmos->LoadMap("arena");
    // The map is 4 x 4 blocks, so any count but 16 means that the measurements would be of another
    // world.
    if (kosmos->Blocks().size() != 16) throw std::runtime_error("the arena map did not load");
  }
  // The sources go first because they point into docs_ and source_, which are destroyed right
  // after this body. The runtime is reset before the Lua environment.
  ~World() {
    engine::Templates::SetSource(nullptr);
    moxa::AssetSource::SetCurrent(nullptr);
    moxa::Sandbox::Instance()->ClearForTests();
    engine::Runtime::Reset();
    moxa::Lua::Instance().env.ResetForTests();
  }
  // Builds a call such as "spawn(400, false)" for the function defined in kScript, so that script
  // must already have run.
  void Spawn(int count, bool busy) {
    moxa::Lua::Instance().env.DoString("spawn(" + std::to_string(count) + ", " + (busy ? "true" : "false") + ")");
  }

  moxa::Kosmos* kosmos = nullptr;

 private:
  std::map<std::string, std::string> docs_;
  BlockSource source_;
};

// The first argument is the number of actors, the second chooses busy (1) or empty (0) behaviours.
// Setup, spawning and the first 20 frames come before TimeFrames and stay out of its times.
void BM_WorldFrame(benchmark::State& state) {
  World world;
  world.Spawn(static_cast<int>(state.range(0)), state.range(1) != 0);
  auto& rt = engine::Runtime::Get();
  rt.RunFrames(20);  // warm-up: paths planned, buffers grown
  TimeFrames(state, [&rt] { rt.Step(); });
  state.SetLabel(state.range(1) ? "queries" : "empty");
}
// Each size runs both busy and empty, so the gap between the two is the cost of what the busy
// scripts do.
BENCHMARK(BM_WorldFrame)
    ->Args({100, 1})
    ->Args({100, 0})
    ->Args({400, 1})
    ->Args({400, 0})
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);

// The values are the benchmark's arguments, 0 to 8. DenseRange runs from kSphere to kPath, so a
// new kind must go between these two and needs a case in BM_Query, or an empty call is timed.
enum Query { kSphere, kCapsule, kBox, kFan, kSphereCast, kNearestCollision, kDistance, kNearestNavigable, kPath };

void BM_Query(benchmark::State& state) {
  World world;
  // Empty behaviours, so the 400 actors serve as targets for the queries and ask none themselves.
  world.Spawn(400, false);
  auto& rt = engine::Runtime::Get();
  rt.RunFrames(5);
  moxa::Kosmos& k = *world.kosmos;
  std::vector<Vector3> probes;
  // Spreads 64 fixed points over 5 to 154 on both axes. For i = 5, x is 5 + 185 % 150 = 40 and z
  // is 5 + 265 % 150 = 120. Neither 37 nor 53 shares a factor with 150, so no x and no z repeats.
  for (int i = 0; i < 64; ++i) probes.push_back(Vector3(5 + (i * 37) % 150, 1, 5 + (i * 53) % 150));
  const auto mask = static_cast<std::int32_t>(moxa::LayerMask::Actor);
  const auto query = static_cast<Query>(state.range(0));
  // The distance query uses the same pair in each call, so at least two units must have been
  // spawned.
  engine::GameObject* a = k.Actors->transform()->GetChild(0)->gameObject();
  engine::GameObject* b = k.Actors->transform()->GetChild(1)->gameObject();
  std::size_t i = 0;
  Vector3 hit;
  auto once = [&] {
    // Wraps round after 64 calls, so successive calls ask at different places and the cost is an
    // average over the map.
    const Vector3& p = probes[i++ % probes.size()];
    switch (query) {
      case kSphere: benchmark::DoNotOptimize(k.EnumerateActors(p, 6, mask)->Count()); break;
      case kCapsule: benchmark::DoNotOptimize(k.EnumerateActors(p, 3, 2, mask)->Count()); break;
      case kBox:
        benchmark::DoNotOptimize(k.EnumerateActors(p, engine::Quaternion(1, 0, 0, 0), 8, 4, 2, mask)->Count());
        break;
      case kFan:
        benchmark::DoNotOptimize(
            k.EnumerateActors(p, Vector3(0, 0, 1), 8, std::numbers::pi_v<float> / 2, 1, mask)->Count());
        break;
      case kSphereCast: benchmark::DoNotOptimize(k.SphereCast(p, p + Vector3(10, 0, 0), 1, mask)->Count()); break;
      case kNearestCollision:
        benchmark::DoNotOptimize(k.QueryNearestCollision(p, p + Vector3(30, 0, 0), 0.5f, 0, hit));
        break;
      case kDistance: benchmark::DoNotOptimize(k.Distance(a, b)); break;
      case kNearestNavigable: benchmark::DoNotOptimize(k.GetNearestNavigablePosition(p, p + Vector3(3, 0, 3))); break;
      // Queues the search and asks for its result in one call, so both are in the time. The -1
      // brings the goal down from the probe's height of 1 to 0.
      case kPath: benchmark::DoNotOptimize(k.GetPathSearchResult(k.QueuePathSearch(p, p + Vector3(8, -1, 0)))); break;
    }
  };
  // The 200 calls go through all 64 probes three times and 8 more, so each place has been queried
  // before counting starts.
  for (int w = 0; w < 200; ++w) once();  // warm-up: buffers grown
  // Read after the warm-up, so allocations made while setting up don't count. The difference is
  // divided by the iterations: 3,000 more over 1,000 calls shows as 3.
  long before = bench::g_allocations.load();
  for (auto _ : state) once();
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(bench::g_allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Query)->ArgName("kind")->DenseRange(kSphere, kPath)->Unit(benchmark::kMicrosecond);

}  // namespace
