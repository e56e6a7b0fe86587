/*
 * Gives a physics world its layer names and decides which layers collide. The tables here drive
 * InstallLayers, which first sets the names, then shuts off the interface layers, and last applies
 * the exact rows. Names must come first because the later steps find layer numbers by name.
 * LayerName reads the same name table, so other code gets the same spelling.
 */
#include "world/layers.h"

#include "engine/log.h"
#include "engine/physics/physics_world.h"

#include <initializer_list>
#include <utility>

namespace moxa {

namespace {

using engine::physics::PhysicsWorld;

// Ragdoll isn't listed, so LayerName(20) is empty and InstallLayers names that layer separately.
constexpr std::pair<Layer, std::string_view> kNames[] = {
    {Layer::Default, "Default"},
    {Layer::TransparentFX, "TransparentFX"},
    {Layer::IgnoreRayCast, "IgnoreRayCast"},
    {Layer::Water, "Water"},
    {Layer::UI, "UI"},
    {Layer::Logic, "Logic"},
    {Layer::Actor, "Actor"},
    {Layer::Drone, "Drone"},
    {Layer::Suspended, "Suspended"},
    {Layer::UI_1_BG, "UI_1_BG"},
    {Layer::UI_1, "UI_1"},
    {Layer::UI_1_FG, "UI_1_FG"},
    {Layer::UI_2_BG, "UI_2_BG"},
    {Layer::UI_2, "UI_2"},
    {Layer::UI_2_FG, "UI_2_FG"},
    {Layer::UI_3_BG, "UI_3_BG"},
    {Layer::UI_3, "UI_3"},
    {Layer::UI_3_FG, "UI_3_FG"},
    {Layer::Layer3D_2, "Layer3D_2"},
};

constexpr std::string_view kInterfaceLayers[] = {"UI",   "UI_1_BG", "UI_1",    "UI_1_FG", "UI_2_BG",
                                                 "UI_2", "UI_2_FG", "UI_3_BG", "UI_3",    "UI_3_FG"};

// Exact rows of the matrix, applied in this order over "every 3D layer touches every other".
struct Row {
  std::string_view layer;
  std::initializer_list<std::string_view> touches;
};
// Each row first clears its layer, so a later row can undo an earlier one. The Logic row must
// therefore repeat Actor and Drone, or the pairs set by their rows would be lost.
const Row kRows[] = {
    {"Actor", {"Default", "Actor", "Logic"}},
    {"Suspended", {"Default"}},
    {"Drone", {"Logic"}},
    {"Logic", {"Actor", "Drone"}},
    {kRagdollLayerName, {"Default"}},
};

// Logs an unknown name and returns its negative number, which callers must test before using it as
// an index.
int Resolve(const PhysicsWorld& world, std::string_view name) {
  int layer = world.NameToLayer(name);
  if (layer < 0) engine::Log::Errorf("<Layers.Install> Unknown layer name '{}'", name);
  return layer;
}

}  // namespace

// The view points at a string literal, so it stays valid for the whole run.
std::string_view LayerName(int layer) {
  for (auto& [value, name] : kNames)
    if (static_cast<int>(value) == layer) return name;
  return {};
}

void InstallLayers(PhysicsWorld& world) {
  world.ResetLayers();
  for (auto& [value, name] : kNames) world.SetLayerName(static_cast<int>(value), std::string(name));
  world.SetLayerName(kRagdollLayer, std::string(kRagdollLayerName));

  for (std::string_view name : kInterfaceLayers) {
    int ui = Resolve(world, name);
    if (ui < 0) continue;
    for (int other = 0; other < engine::physics::kLayerCount; ++other) world.SetLayerCollision(ui, other, false);
  }
  for (const Row& row : kRows) {
    int layer = Resolve(world, row.layer);
    if (layer < 0) continue;
    for (int other = 0; other < engine::physics::kLayerCount; ++other) world.SetLayerCollision(layer, other, false);
    for (std::string_view name : row.touches)
      if (int other = Resolve(world, name); other >= 0) world.SetLayerCollision(layer, other, true);
  }
}

}  // namespace moxa
