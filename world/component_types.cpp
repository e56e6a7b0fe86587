/*
 * Registers the world's components, and the fields chosen for each, with the engine's type
 * registry. The single entry point first runs the core and motion registrations, then adds the
 * world's own types, with the map and site types in a helper. All of it happens once per process,
 * however often the entry point is called.
 */
#include "world/component_types.h"

#include "core/component_types.h"
#include "engine/reflection.h"
#include "world/actor.h"
#include "world/agent.h"
#include "world/bounding_volume_viz.h"
#include "world/drone.h"
#include "world/fabrik.h"
#include "world/fx.h"
#include "world/kosmos.h"
#include "world/motion_types.h"
#include "world/sites.h"
#include "world/spawn_time_agent.h"

#include <mutex>

namespace moxa {

namespace {

// Map blocks' tags and the sites they place.
void RegisterMapAndSiteTypes(engine::TypeRegistry& r) {
  // Registered under the class's own constant rather than the default name.
  r.Register<Tag::MapConfig>(Tag::MapConfig::kRegisteredName)
      .Field("LightingContext", &Tag::MapConfig::LightingContext);
  r.Register<Entrance>();
  r.Register<Portal>().Field("Label", &Portal::Label).Field("Priority", &Portal::Priority);
  // Each phase is paired with its name, so the order of this list does not affect the values.
  r.RegisterEnum<Spawner::Phases>("Spawner.Phases", {{"Active", Spawner::Phases::Active},
                                                     {"Engaged", Spawner::Phases::Engaged},
                                                     {"Expired", Spawner::Phases::Expired},
                                                     {"Standby", Spawner::Phases::Standby}});
  r.Register<Spawner>()
      .Field("Phase", &Spawner::Phase)
      .Field("Label", &Spawner::Label)
      .Field("TriggerEpisode", &Spawner::TriggerEpisode)
      .Field("ExpireEpisode", &Spawner::ExpireEpisode)
      .Field("KortexEvent", &Spawner::KortexEvent)
      .Field("Priority", &Spawner::Priority);
}

}  // namespace

void RegisterWorldComponentTypes() {
  static std::once_flag once;
  // Callers on other threads wait until the first has finished. If a registration throws, the flag
  // stays unset and the next call starts again from the top. The function must not be called from
  // inside this block.
  std::call_once(once, [] {
    RegisterComponentTypes();
    RegisterMotionTypes();
    auto& r = engine::TypeRegistry::Get();
    r.Register<Fabrik>()
        .Field("Actors", &Fabrik::Actors)
        .Field("Agents", &Fabrik::Agents)
        .Field("FX", &Fabrik::FX)
        .Field("Statics", &Fabrik::Statics);
    // The second type argument names the base class, here Fabrik, which is registered just above;
    // Agent likewise comes before Actor and Drone.
    r.Register<Kosmos, Fabrik>();
    // No fields are listed: the definition, the property map and the script table are run-time
    // state.
    r.Register<Agent>();
    r.Register<Actor, Agent>();
    r.Register<Drone, Agent>().Field("AutoDespawn", &Drone::AutoDespawn);
    r.Register<VizTrait>().Field("front", &VizTrait::front).Field("scale", &VizTrait::scale);
    r.Register<FX>()
        .Field("Attach", &FX::Attach)
        .Field("Link", &FX::Link)
        .Field("Offset", &FX::Offset)
        .Field("AutoDestroy", &FX::AutoDestroy)
        .Field("Duration", &FX::Duration)
        .Field("Loop", &FX::Loop);
    RegisterMapAndSiteTypes(r);
    // Only the lifetime is listed. VizEnabled is static and belongs to no single object.
    r.Register<BoundingVolumeViz>().Field("vizTTL", &BoundingVolumeViz::vizTTL);
    r.Register<SpawnTimeAgent>();
  });
}

}  // namespace moxa
