/*
 * Writes the game time into the materials of an object's renderers.
 */
#include "world/spawn_time_agent.h"

#include "engine/game_object.h"
#include "engine/rendering.h"
#include "engine/runtime.h"

namespace moxa {

void SpawnTimeAgent::OnStart() {
  if (!gameObject()) return;
  const auto now = static_cast<float>(engine::Time::time());
  for (engine::Renderer* r : gameObject()->GetComponentsInChildren<engine::Renderer>(true)) {
    // Other renderers are skipped before OwnMaterials is called, so they get no material copies
    // from here.
    if (!dynamic_cast<engine::MeshRenderer*>(r) && !dynamic_cast<engine::ParticleSystemRenderer*>(r)) continue;
    for (const auto& m : r->OwnMaterials())
      if (m) m->SetFloat(kSpawnTime, now);
  }
}

}  // namespace moxa
