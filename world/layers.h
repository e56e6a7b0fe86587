#pragma once
// The collision layers of entities and the interface (`MOXA.Layer`), their masks
// (`MOXA.LayerMask`), and which of them touch. InstallLayers puts the names and the layer
// matrix into a collision world; the client does so at start-up.
//
// The matrix (symmetric; layers not named here touch every 3D layer but those below):
//   Default    every 3D layer but Logic and Drone (the two rows below are exact)
//   Actor      Default, Actor, Logic
//   Suspended  Default (dead actors)
//   Drone      Logic
//   Logic      Actor, Drone (site triggers report those two)
//   Ragdoll    Default
//   UI layers (5, 10-18) touch nothing.
// Queries ignore the matrix: they follow their mask.
#include <cstdint>
#include <string_view>

namespace engine::physics {
class PhysicsWorld;
}

namespace moxa {

enum class Layer : int {
  Default = 0,
  TransparentFX = 1,
  IgnoreRayCast = 2,
  Water = 4,
  UI = 5,
  Logic = 6,
  Actor = 7,
  Drone = 8,
  Suspended = 9,
  UI_1_BG = 10,
  UI_1 = 11,
  UI_1_FG = 12,
  UI_2_BG = 13,
  UI_2 = 14,
  UI_2_FG = 15,
  UI_3_BG = 16,
  UI_3 = 17,
  UI_3_FG = 18,
  Layer3D_2 = 19,
};

// Each layer's bit; Layer3D_2 has none.
enum class LayerMask : std::int32_t {
  Default = 1 << 0,
  TransparentFX = 1 << 1,
  IgnoreRayCast = 1 << 2,
  Water = 1 << 4,
  UI = 1 << 5,
  Logic = 1 << 6,
  Actor = 1 << 7,
  Drone = 1 << 8,
  Suspended = 1 << 9,
  UI_1_BG = 1 << 10,
  UI_1 = 1 << 11,
  UI_1_FG = 1 << 12,
  UI_2_BG = 1 << 13,
  UI_2 = 1 << 14,
  UI_2_FG = 1 << 15,
  UI_3_BG = 1 << 16,
  UI_3 = 1 << 17,
  UI_3_FG = 1 << 18,
};

// The layer of ragdoll bones, which has a name but no `MOXA.Layer` value.
inline constexpr std::string_view kRagdollLayerName = "Ragdoll";
inline constexpr int kRagdollLayer = 20;

// The name of a `MOXA.Layer` value ("Actor"); empty for a number that has none.
std::string_view LayerName(int layer);

// Names every layer above (and "Ragdoll") and sets the matrix; a row naming a layer the world
// doesn't know is logged and skipped.
void InstallLayers(engine::physics::PhysicsWorld& world);

}  // namespace moxa
