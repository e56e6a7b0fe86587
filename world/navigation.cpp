/*
 * Fills a navigation world in two ways: by scanning the colliders of the loaded scenes, or by
 * adding the tiles baked for a map block. The layer mask and settings made here feed the scan, and
 * BlockTiles tells which tiles a block covers.
 */
#include "world/navigation.h"

#include "core/asset_source.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_world.h"
#include "world/layers.h"

namespace moxa {

using engine::navigation::NavSettings;
using engine::navigation::NavWorld;
using engine::navigation::TileRange;
using engine::physics::MaskOf;

// Starts from every layer and clears the unwanted ones, so a newly added layer counts as walkable
// geometry until it is listed here.
engine::physics::LayerMask NavigationLayers() {
  engine::physics::LayerMask mask = engine::physics::kAllLayers;
  for (Layer off :
       {Layer::Actor, Layer::Suspended, Layer::Drone, Layer::Logic, Layer::UI, Layer::UI_1_BG, Layer::UI_1,
        Layer::UI_1_FG, Layer::UI_2_BG, Layer::UI_2, Layer::UI_2_FG, Layer::UI_3_BG, Layer::UI_3, Layer::UI_3_FG})
    mask &= ~MaskOf(static_cast<int>(off));
  return mask & ~MaskOf(kRagdollLayer);
}

NavSettings NavigationSettings(float tileSize) {
  NavSettings s;
  s.tileSize = tileSize;
  return s;
}

bool ScanNavigation(NavWorld& world, float tileSize, const TileRange& mapTiles) {
  return world.Scan(NavigationSettings(tileSize), engine::navigation::CollectSceneGeometry(NavigationLayers()),
                    mapTiles);
}

// With an edge of 40 and cells of 0.5 the range reaches to 39.5, so a tile starting at 40 is not
// touched. An edge shorter than a cell gives a reach of 0, not a negative one.
TileRange BlockTiles(const NavSettings& settings, const engine::Vector3& position, float edge) {
  // The far edges belong to the next block.
  float inside = std::max(0.0f, edge - settings.cellSize);
  return NavWorld::TilesTouching(settings, position, position + engine::Vector3(inside, 0, inside));
}

// A block without a tag or with an empty name returns false silently; only a named asset that
// cannot be loaded is logged here.
bool LoadBlockNavigation(NavWorld& world, const engine::GameObject& block, const engine::Vector3& position) {
  auto* tag = block.GetComponentInChildren<Tag::NavData>(true);
  if (!tag || tag->navData.empty()) return false;
  AssetSource* source = AssetSource::Current();
  auto bytes = source ? source->LoadBytes(tag->navData.name, asset_type::kText) : std::nullopt;
  if (!bytes) {
    engine::Log::Errorf("<Kosmos.LoadBlock> Nav data {} of {} is missing; the block has no navigation",
                        tag->navData.name, block.name);
    return false;
  }
  return world.AddTiles(tag->navData.name, *bytes, position);
}

}  // namespace moxa
