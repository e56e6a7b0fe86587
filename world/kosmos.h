#pragma once
// MOXA.Kosmos: the world, the scene root of battle scenes (world/fabrik.h). It owns
//
//   the units    actors from a MOXA.Unit (its "Viz" template sized by its "Radius" and
//                "Scale", on the kinematic driver), announced through OnAgentCreated after the
//                caller's own function has seen them, and bare agents over any trait;
//   the map      blocks of a map definition ("Codex.GetMapDefinition"), each adding its baked
//                nav data to the world's one navigation world, found at start among the
//                world's descendants (a PathFinder). A newer load supersedes an older one:
//                blocks of an older asynchronous load that arrive later are destroyed;
//   the queries  actors in a shape (one shared result list, refilled by every query), sweeps
//                into the scenery, distances, path searches and nearest navigable points;
//   the sites    entrances, portals and spawners (world/sites.h) found for the scripts.
//
// Map definition: "TileSize" (number), "BlockSize" (tiles a block's edge), "Lighting" (a
// lighting context asset, asynchronous loads only), "Blocks" (a list of {"Asset", "Pos"}, Pos a
// vector of the block's grid cell x and y): block (x, y) stands at
// (BlockSize x TileSize x x, 0, BlockSize x TileSize x y). What is unsound in a definition is
// logged naming the map and the block, and the rest loads.
#include "core/lua/value.h"
#include "core/trait.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/navigation/nav_settings.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"
#include "world/actor_list.h"
#include "world/fabrik.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::navigation {
class PathFinder;
class NavWorld;
}  // namespace engine::navigation

namespace moxa {

class Agent;
class BoundingVolumeViz;
class Entrance;
class Portal;
class Spawner;
class Waypoints;

namespace Tag {

// On a map block: the lighting applied when it is the last block of an asynchronous load.
class MapConfig : public engine::Component {
  ENGINE_COMPONENT(MapConfig)
 public:
  static constexpr const char* kRegisteredName = "Tag.MapConfig";
  bool WantsUpdate() const override { return false; }
  engine::AssetRef LightingContext;
};

}  // namespace Tag

class Kosmos : public Fabrik {
  ENGINE_COMPONENT(Kosmos)
 public:
  static constexpr const char* kViz = "Viz";
  static constexpr const char* kRadius = "Radius";
  static constexpr const char* kScale = "Scale";
  static constexpr const char* kUnitDriver = "MOXA.KCCDynamo";
  static constexpr const char* kAgentName = "Agent";
  static constexpr const char* kMapDefinitionPath = "Codex.GetMapDefinition";
  static constexpr const char* kCameraTarget = "vCamTarget";
  static constexpr std::string_view kMissingMap = "<Kosmos.LoadMapAsync> Missing map definition ";
  static constexpr std::string_view kNoRefNode = "Cannot find node for ref point!";
  static constexpr float kStartTileSize = 10;
  static constexpr std::size_t kFirstBufferSize = 256;
  // The default mask of QueryNearestCollision: layer Default.
  static constexpr std::int32_t kEnvironCollisionMask = 1;

  Kosmos();
  Kosmos(const Kosmos& other);
  ~Kosmos() override;

  // A new unit's actor, after the post-creation function ran on it.
  engine::Event<Agent*> OnAgentCreated{"MOXA.Kosmos.OnAgentCreated"};

  // ---- units ----
  // The sandbox's unit of that identifier; null (logged) when it is none.
  Actor* InstantiateUnit(const std::string& identifier, const engine::Vector3& position,
                         const engine::Quaternion& rotation, const lua::Function& then = {});
  // Null (logged) without a "Viz" template.
  Actor* InstantiateUnit(const std::shared_ptr<Unit>& unit, const engine::Vector3& position,
                         const engine::Quaternion& rotation, const lua::Function& then = {});
  // A bare agent under Agents, named by the trait's identifier; null without a trait.
  Agent* InstantiateAgent(const std::shared_ptr<Trait>& trait);

  // ---- the map ----
  // Destroys the loaded blocks, then loads the map's now. A missing definition loads nothing.
  void LoadMap(const std::string& mapID);
  // Destroys the loaded blocks, then asks for the map's; once the last one arrived the
  // lighting (the last block's MapConfig, else the map's "Lighting") is applied and `done`
  // runs. A map without blocks completes at once; a missing definition (logged) never does.
  void LoadMapAsync(const std::string& mapID, std::function<void()> done = {});
  bool HasOutstandingAsyncOps() const { return blocksLoading_ > 0; }
  // The loaded blocks, in load order (an asynchronous block sits under a holder of its own).
  std::vector<engine::GameObject*> Blocks() const;
  engine::navigation::PathFinder* Pathfinder() const;
  // Adds the object to the camera target group of "vCamTarget" (weight 1, radius 1), alone
  // when `solo`; nothing without one.
  void AddCameraTarget(engine::GameObject* target, bool solo);

  // ---- queries ----
  // Actors whose colliders on `mask` (triggers aside) meet the shape, each once.
  const std::shared_ptr<ActorList>& EnumerateActors(const engine::Vector3& center, float radius, std::int32_t mask);
  // A capsule round centre -/+ (0, height, 0).
  const std::shared_ptr<ActorList>& EnumerateActors(const engine::Vector3& center, float radius, float height,
                                                    std::int32_t mask);
  // A box from the origin reaching `range` ahead along the orientation.
  const std::shared_ptr<ActorList>& EnumerateActors(const engine::Vector3& origin,
                                                    const engine::Quaternion& orientation, float range, float width,
                                                    float height, std::int32_t mask);
  // Those of a capsule of radius `range` whose horizontal direction from the centre is less
  // than spread / 2 (radians) off `forward`; none straight above or below the centre.
  const std::shared_ptr<ActorList>& EnumerateActors(const engine::Vector3& center, const engine::Vector3& forward,
                                                    float range, float spread, float height, std::int32_t mask);
  const std::shared_ptr<ActorList>& SphereCast(const engine::Vector3& origin, const engine::Vector3& destination,
                                               float radius, std::int32_t mask);
  // The nearest point a swept sphere hits on `mask` (0: layer Default); false and (0, 0, 0)
  // without a hit.
  bool QueryNearestCollision(const engine::Vector3& origin, const engine::Vector3& destination, float radius,
                             std::int32_t mask, engine::Vector3& nearestHitPt);
  // Between the objects' colliders (closest points), else their positions.
  float Distance(engine::GameObject* obj1, engine::GameObject* obj2) const;
  // The lowest id above every pending one (0 with none pending).
  int QueuePathSearch(const engine::Vector3& start, const engine::Vector3& destination);
  // Waits for the search and forgets it: its points, or null when it failed or the id is not
  // pending.
  std::shared_ptr<Waypoints> GetPathSearchResult(int id);
  // The mesh's point nearest to `point` connected to the polygon nearest `refPoint`.
  engine::Vector3 GetNearestNavigablePosition(const engine::Vector3& refPoint, const engine::Vector3& point);
  std::size_t OverlapBufferSize() const { return colArray_.size(); }
  std::size_t SweepBufferSize() const { return raycastHits_.size(); }
  std::size_t PendingPathSearches() const { return pathQueries_.size(); }

  // ---- sites ----
  std::vector<Entrance*> EnumerateEntrances() const;
  Entrance* FindEntrance(std::string_view name) const;
  // The sites of colliders on layer Logic meeting the sphere, in the order reported: a site
  // with two colliders there is listed twice.
  std::vector<Portal*> EnumeratePortals(const engine::Vector3& center, float radius) const;
  std::vector<Spawner*> EnumerateSpawners(const engine::Vector3& center, float radius) const;

 protected:
  void OnStart() override;
  void OnUpdate() override;
  // Rebuilds the navigation world for tiles of `tileSize` from the scene, able to hold `mapTiles`.
  void SetTileSize(float tileSize, const engine::navigation::TileRange& mapTiles = {});
  // The block under Statics at `position`, its nav data added; null when there is no template.
  engine::GameObject* LoadBlock(const std::string& asset, const engine::Vector3& position);
  // The block arrives under a holder at `position`; `arrived` gets it, or null. A block that
  // arrives after a newer map load began is destroyed and `arrived` is not called.
  void LoadBlockAsync(const std::string& asset, const engine::Vector3& position,
                      std::function<void(engine::GameObject*)> arrived);
  // How a block template is asked of the archives; the copy (not parented) or null.
  virtual void RequestBlock(const std::string& asset, std::function<void(engine::GameObject*)> arrived);

 private:
  struct MapBlock {
    std::string asset;
    engine::Vector3 position{0};
  };
  struct MapDefinition {
    float tileSize = kStartTileSize;
    float blockSize = 1;
    std::optional<std::string> lighting;
    std::vector<MapBlock> blocks;
  };
  struct LoadedBlock {
    engine::Ref<engine::GameObject> block;
    engine::Ref<engine::GameObject> holder;  // asynchronous loads only
  };
  // Objects already reported by the running query; cleared by a new stamp, not by a sweep.
  struct DupeSet {
    std::vector<std::pair<const void*, std::uint32_t>> slots;
    std::uint32_t stamp = 0;
    void Begin(std::size_t capacity);
    bool Insert(const void* key);
  };

  std::optional<MapDefinition> ReadMapDefinition(const std::string& mapID, std::string_view caller);
  engine::navigation::TileRange MapTiles(const MapDefinition& map) const;
  void DestroyBlocks();
  void FinishMap(engine::GameObject* lastBlock, const std::optional<std::string>& lighting,
                 const std::function<void()>& done);
  engine::navigation::NavWorld* Navigation() const;
  void BeginQuery();
  // Adds the first living actor on or below a hit collider's object, once per object.
  void Report(engine::physics::Collider* collider);
  // A buffer the query filled doubles for the next one.
  void GrowIfFull(int hits, bool sweep);
  const std::shared_ptr<ActorList>& Overlaps(int hits);

  engine::Ref<engine::navigation::PathFinder> pathfinder_;
  // The debug-volume drawer of the loaded scenes at start, or none.
  engine::Ref<BoundingVolumeViz> boundingVolViz_;
  std::vector<LoadedBlock> blocks_;
  int blocksLoading_ = 0;
  std::uint64_t mapGeneration_ = 0;
  std::int32_t environCollisionMask_ = kEnvironCollisionMask;
  DupeSet colDupeHash_;
  std::shared_ptr<ActorList> colResult_;
  std::vector<engine::physics::Collider*> colArray_;
  std::vector<engine::physics::SweepHit> raycastHits_;
  std::map<int, std::uint64_t> pathQueries_;
};

}  // namespace moxa
