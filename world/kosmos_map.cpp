// The world's map: blocks from a map definition, their navigation, and the camera's targets.
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "engine/camera_target_group.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/nav_world.h"
#include "engine/navigation/steering.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/transform.h"
#include "world/bounding_volume_viz.h"
#include "world/kosmos.h"

#include "engine/runtime.h"
#include "engine/scene.h"
#include "world/bounding_volume_viz.h"
#include "world/navigation.h"

#include <cmath>
#include <exception>

namespace moxa {

using engine::GameObject;
using engine::Vector3;

namespace {

// A number under the key: nothing when the key is absent or holds something else.
std::optional<float> NumberAt(const lua::Table& t, const char* key) {
  lua::Value v = t.Get(key);
  // Infinity and NaN are refused like a missing key, so the caller falls back or skips the block.
  if (!v.IsNumber() || !std::isfinite(v.AsNumber())) return std::nullopt;
  return static_cast<float>(v.AsNumber());
}

// A block's grid cell: an Engine.Vector2, or a table with x and y.
std::optional<engine::Vector2> CellOf(const lua::Value& pos) {
  if (pos.Is<engine::Vector2>()) return pos.As<engine::Vector2>();
  if (!pos.IsTable()) return std::nullopt;
  auto x = NumberAt(pos.AsTable(), "x"), y = NumberAt(pos.AsTable(), "y");
  if (!x || !y) return std::nullopt;
  return engine::Vector2(*x, *y);
}

}  // namespace

void Kosmos::OnStart() {
  boundingVolViz_ = {};
  for (engine::Scene* scene : engine::Runtime::Get().scenes().LoadedScenes()) {
    for (GameObject* root : scene->GetRootGameObjects())
      if (auto* viz = root->GetComponentInChildren<BoundingVolumeViz>(true)) {
        boundingVolViz_ = viz;
        // Leaves only the loop over this scene's roots; the check after it ends the search over
        // scenes.
        break;
      }
    if (boundingVolViz_) break;
  }
  // Must come before SetTileSize, which reaches the navigation world through this reference.
  pathfinder_ = gameObject()->GetComponentInChildren<engine::navigation::PathFinder>(true);
  SetTileSize(kStartTileSize);
}

void Kosmos::OnUpdate() { Fabrik::OnUpdate(); }

engine::navigation::PathFinder* Kosmos::Pathfinder() const { return pathfinder_.Get(); }

// Null without a PathFinder. The callers here test for it, so a map still loads its blocks, just
// without navigation.
engine::navigation::NavWorld* Kosmos::Navigation() const { return pathfinder_ ? &pathfinder_->world() : nullptr; }

void Kosmos::SetTileSize(float tileSize, const engine::navigation::TileRange& mapTiles) {
  engine::navigation::NavWorld* nav = Navigation();
  if (!nav) return;
  ScanNavigation(*nav, tileSize, mapTiles);
}

// Blocks destroyed elsewhere are left out, so the list can be shorter than the number loaded.
std::vector<GameObject*> Kosmos::Blocks() const {
  std::vector<GameObject*> out;
  for (const auto& b : blocks_)
    if (b.block) out.push_back(b.block.Get());
  return out;
}

void Kosmos::DestroyBlocks() {
  // Out of the collision world at once, so that the scan of the next map does not see them.
  for (auto& b : blocks_) {
    // An asynchronous block sits under its holder, so destroying the holder takes the block along.
    GameObject* obj = b.holder ? b.holder.Get() : b.block.Get();
    if (!obj) continue;
    obj->SetActive(false);
    engine::Destroy(obj);
  }
  blocks_.clear();
  // Requests still under way carry the old number and are discarded on arrival. A request started
  // at 4 finds 5 and destroys its block.
  ++mapGeneration_;
}

std::optional<Kosmos::MapDefinition> Kosmos::ReadMapDefinition(const std::string& mapID, std::string_view caller) {
  std::optional<lua::Results> results;
  try {
    results = Lua::Instance().env.CallPath(kMapDefinitionPath, mapID);
  } catch (const std::exception& e) {
    engine::Log::Errorf("{} Map {}: {}", caller, mapID, e.what());
  }
  // A script error, no result and a result that is not a table all end here, as a missing
  // definition.
  if (!results || results->empty() || !results->front().IsTable()) return std::nullopt;
  const lua::Table& t = results->front().AsTable();
  MapDefinition map;
  auto number = [&](const char* key, float fallback) {
    if (auto n = NumberAt(t, key)) return *n;
    engine::Log::Errorf("{} Map {}: \"{}\" is not a number; {} is used", caller, mapID, key, fallback);
    return fallback;
  };
  map.tileSize = number("TileSize", kStartTileSize);
  map.blockSize = number("BlockSize", 1);
  // Lighting is optional, so a missing or unusable value is not logged.
  if (lua::Value lighting = t.Get("Lighting"); lighting.IsString()) map.lighting = lighting.AsString();
  lua::Value blocks = t.Get("Blocks");
  if (!blocks.IsTable()) {
    engine::Log::Errorf("{} Map {}: \"Blocks\" is not a list; no block is loaded", caller, mapID);
    return map;
  }
  const lua::Table& list = blocks.AsTable();
  // BlockSize 4 and TileSize 10 give an edge of 40, so cell (2, -1) stands at (80, 0, -40).
  float edge = map.blockSize * map.tileSize;
  // Lua lists count from 1, and the same number names the block in the log.
  for (std::int64_t i = 1, n = list.Length(); i <= n; ++i) {
    lua::Value block = list.Get(i);
    lua::Value asset = block.IsTable() ? block.AsTable().Get("Asset") : lua::Value();
    std::optional<engine::Vector2> cell = block.IsTable() ? CellOf(block.AsTable().Get("Pos")) : std::nullopt;
    // A skipped block never enters the list, so the asynchronous load does not wait for it.
    if (!asset.IsString() || asset.AsString().empty() || !cell) {
      engine::Log::Errorf("{} Map {}: block {} needs an \"Asset\" name and a \"Pos\"; it is skipped", caller, mapID, i);
      continue;
    }
    map.blocks.push_back(MapBlock{asset.AsString(), Vector3(edge * cell->x, 0, edge * cell->y)});
  }
  return map;
}

engine::navigation::TileRange Kosmos::MapTiles(const MapDefinition& map) const {
  engine::navigation::TileRange tiles;
  // Sizes of zero or less give an empty range, before any settings are made from them.
  if (!(map.tileSize > 0) || !(map.blockSize > 0)) return tiles;
  auto settings = NavigationSettings(map.tileSize);
  // The range grows block by block until it covers them all, which lets the navigation world be
  // sized before the first block loads.
  for (const auto& b : map.blocks) tiles.Add(BlockTiles(settings, b.position, map.blockSize * map.tileSize));
  return tiles;
}

void Kosmos::LoadMap(const std::string& mapID) {
  DestroyBlocks();
  std::optional<MapDefinition> map = ReadMapDefinition(mapID, "<Kosmos.LoadMap>");
  if (!map) return;
  // Has to precede the blocks: it rebuilds the navigation world, and each block then adds its own
  // data to the new one.
  SetTileSize(map->tileSize, MapTiles(*map));
  for (const auto& b : map->blocks) LoadBlock(b.asset, b.position);
}

GameObject* Kosmos::LoadBlock(const std::string& asset, const Vector3& position) {
  GameObject* block = CreateStatic(asset, position, engine::Quaternion(1, 0, 0, 0));
  if (!block) return nullptr;
  if (auto* nav = Navigation()) LoadBlockNavigation(*nav, *block, position);
  // The empty holder tells DestroyBlocks to destroy the block itself.
  blocks_.push_back(LoadedBlock{block, {}});
  return block;
}

void Kosmos::RequestBlock(const std::string& asset, std::function<void(GameObject*)> arrived) {
  // Requested at the origin without rotation, because the holder made on arrival supplies the
  // position.
  CreateStaticAsync(asset, Vector3(0), engine::Quaternion(1, 0, 0, 0), std::move(arrived));
}

void Kosmos::LoadBlockAsync(const std::string& asset, const Vector3& position,
                            std::function<void(GameObject*)> arrived) {
  // Counted before the request, so an answer given during the call still finds its own entry to
  // take off.
  ++blocksLoading_;
  std::uint64_t generation = mapGeneration_;
  engine::Ref<Kosmos> self(this);
  RequestBlock(asset, [self, generation, position, arrived = std::move(arrived)](GameObject* block) {
    Kosmos* k = self.Get();
    if (!k) {
      // With the world gone nobody else would own the block, so it is destroyed here.
      if (block) engine::Destroy(block);
      return;
    }
    // Ahead of the generation check, so superseded blocks leave the count too; otherwise
    // HasOutstandingAsyncOps would stay true.
    --k->blocksLoading_;
    if (generation != k->mapGeneration_) {
      // A newer map is loading: this block belongs to none.
      if (block) engine::Destroy(block);
      return;
    }
    if (block) {
      GameObject* holder = GameObject::Create(block->name, k->Statics.Get());
      holder->transform()->SetPosition(position);
      // The block was made at the origin, so under the placed holder it stands at the requested
      // position.
      block->SetParent(holder, false);
      if (auto* nav = k->Navigation()) LoadBlockNavigation(*nav, *block, position);
      k->blocks_.push_back(LoadedBlock{block, holder});
    }
    // Called with null for a block that failed, so that the count of a map load still runs down.
    if (arrived) arrived(block);
  });
}

void Kosmos::LoadMapAsync(const std::string& mapID, std::function<void()> done) {
  DestroyBlocks();
  std::optional<MapDefinition> map = ReadMapDefinition(mapID, "<Kosmos.LoadMapAsync>");
  if (!map) {
    engine::Log::Error(std::string(kMissingMap) + mapID + ".");
    return;
  }
  SetTileSize(map->tileSize, MapTiles(*map));
  if (map->blocks.empty()) {
    FinishMap(nullptr, map->lighting, done);
    return;
  }
  // Shared by the callbacks and set to the full count before the first request. With three blocks
  // it goes 3, 2, 1, 0, and an early answer cannot finish the map too soon.
  auto pending = std::make_shared<std::size_t>(map->blocks.size());
  auto lighting = map->lighting;
  for (const auto& b : map->blocks) {
    // The plain this is usable because LoadBlockAsync calls back only after finding the world
    // alive. Callbacks of a superseded load are dropped, so its count stops above zero and its
    // done does not run.
    LoadBlockAsync(b.asset, b.position, [this, pending, lighting, done](GameObject* block) {
      // The block passed on is the last to arrive, not the last in the list, and is null if that
      // one failed.
      if (--*pending == 0) FinishMap(block, lighting, done);
    });
  }
}

void Kosmos::FinishMap(GameObject* lastBlock, const std::optional<std::string>& lighting,
                       const std::function<void()>& done) {
  auto* config = lastBlock ? lastBlock->GetComponentInChildren<Tag::MapConfig>(true) : nullptr;
  if (!config) {
    if (lighting) LoadLightingContext(*lighting);
  } else if (!config->LightingContext.empty()) {
    LoadLightingContext(config->LightingContext.name);
  }
  if (done) done();
}

void Kosmos::AddCameraTarget(GameObject* target, bool solo) {
  GameObject* rig = GameObject::FindActive(kCameraTarget);
  auto* group = rig ? rig->GetComponent<engine::CameraTargetGroup>() : nullptr;
  if (!group || !target) return;
  // Cleared only after target and group are known to exist, so a null target leaves the current
  // members in place.
  if (solo) group->Clear();
  group->AddMember(target->transform(), 1, 1);
}

}  // namespace moxa
