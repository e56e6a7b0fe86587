#pragma once
// The world's side of navigation: the tags map block templates carry, which layers the mesh is
// built from, and the steps that fill a navigation world from a scene and from loaded blocks.
//
//   Tag.NavConfig   `TileSize` (10): the tile size a block is baked with (moxa-pack reads it;
//                   the world does not)
//   Tag.NavData     `navData`: the text asset of the block's baked nav data
//                   (engine/navigation/nav_data.h), made by moxa-pack from the block's colliders
#include "engine/component.h"
#include "engine/math.h"
#include "engine/navigation/nav_settings.h"
#include "engine/physics/physics_world.h"
#include "engine/reflection.h"

#include <string_view>

namespace engine {
class GameObject;
namespace navigation {
class NavWorld;
}
}  // namespace engine

namespace moxa {
namespace Tag {

class NavConfig : public engine::Component {
  ENGINE_COMPONENT(NavConfig)
 public:
  static constexpr const char* kRegisteredName = "Tag.NavConfig";
  bool WantsUpdate() const override { return false; }
  float TileSize = 10;
};

class NavData : public engine::Component {
  ENGINE_COMPONENT(NavData)
 public:
  static constexpr const char* kRegisteredName = "Tag.NavData";
  bool WantsUpdate() const override { return false; }
  engine::AssetRef navData;
};

}  // namespace Tag

// The layers a navigation mesh is built from: every 3D layer but those of actors (living and
// dead), drones and site triggers.
engine::physics::LayerMask NavigationLayers();

// The settings of a world's mesh with tiles of `tileSize`.
engine::navigation::NavSettings NavigationSettings(float tileSize);

// Builds the world's mesh for tiles of `tileSize` from the colliders of the loaded scenes on the
// navigation layers, able to hold `mapTiles` as well (the blocks of a map to come).
bool ScanNavigation(engine::navigation::NavWorld& world, float tileSize,
                    const engine::navigation::TileRange& mapTiles = {});

// The tiles of a square block `edge` long whose corner stands at `position`.
engine::navigation::TileRange BlockTiles(const engine::navigation::NavSettings& settings,
                                         const engine::Vector3& position, float edge);

// Adds the nav data the block's Tag.NavData names (on the block or below it) to the world, the
// block's origin at `position`. False when there is none or it is refused (logged).
bool LoadBlockNavigation(engine::navigation::NavWorld& world, const engine::GameObject& block,
                         const engine::Vector3& position);

}  // namespace moxa
