#pragma once
// MOXA.SpawnTimeAgent: stamps the moment its object appeared, the game time in scaled seconds,
// as the material float "_SpawnTime" of every mesh and particle-system renderer of the object
// and its descendants, for the shaders that fade things in. It stamps when enabled, when its
// object is taken from a pool and when OnStart is called. Each stamped renderer gets its own
// copies of its materials.
#include "engine/component.h"
#include "engine/pool.h"

#include <string_view>

namespace moxa {

class SpawnTimeAgent : public engine::Component, public engine::PoolListener {
  ENGINE_COMPONENT(SpawnTimeAgent)
 public:
  static constexpr std::string_view kSpawnTime = "_SpawnTime";

  bool WantsUpdate() const override { return false; }
  // Public: scene content may call it.
  void OnStart();
  void OnSpawned() override { OnStart(); }

 protected:
  void OnEnable() override { OnStart(); }
};

}  // namespace moxa
