// The scripts' face of the world's map, queries and sites.
#include "core/lua/bind.h"
#include "engine/game_object.h"
#include "engine/transform.h"
#include "world/actor.h"
#include "world/kosmos.h"
#include "world/layers.h"
#include "world/lua_exports.h"
#include "world/sites.h"
#include "world/waypoints.h"

namespace moxa {

using engine::Quaternion;
using engine::Vector3;

// Binds the map's types one after another, each under the full name the scripts use. Most members
// are bound straight to the C++ member; a lambda stands in where the script's view differs from
// it, for instance to hide a return value or to rename a field. What a script may do with a member
// follows from how it is bound: ReadOnly gives no setter, WriteOnly no getter, Field both.
void RegisterMapLuaExports() {
  {
    using M = LayerMask;
    lua::Enum<LayerMask> e("MOXA.LayerMask");
    // Each value is a single bit, not the layer's index: a layer with index 5 becomes 1 << 5 = 32.
    // Values of different layers therefore share no bits and can be combined into one mask. The
    // script sees the text LayerName returns, so a change there renames the value for scripts.
    for (Layer l : {Layer::Default, Layer::TransparentFX, Layer::IgnoreRayCast, Layer::Water, Layer::UI, Layer::Logic,
                    Layer::Actor, Layer::Drone, Layer::Suspended, Layer::UI_1_BG, Layer::UI_1, Layer::UI_1_FG,
                    Layer::UI_2_BG, Layer::UI_2, Layer::UI_2_FG, Layer::UI_3_BG, Layer::UI_3, Layer::UI_3_FG})
      e.Value(LayerName(static_cast<int>(l)), static_cast<M>(1 << static_cast<int>(l)));
  }
  // The list type the EnumerateActors overloads below hand out through a shared_ptr. Scripts get
  // its count and its elements, but nothing here lets them add, replace or remove an actor.
  lua::SharedClass<ActorList>("MOXA.ActorList")
      .ReadOnly("Count", [](const ActorList& l) { return l.Count(); })
      .Indexer([](const ActorList& l, std::size_t i) { return l.At(i); });

  // Where a site stands: its object and transform.
  lua::EngineClass<Entrance>("MOXA.Entrance")
      .ReadOnly("gameObject", [](const Entrance& e) { return e.gameObject(); })
      .ReadOnly("transform", [](const Entrance& e) { return e.transform(); });
  // The three callbacks go through setters to private members, so a script can replace one but not
  // read back what is set. The plain fields can be read and written, and Refresh runs whatever
  // OnRefresh was last given.
  lua::EngineClass<Portal>("MOXA.Portal")
      .ReadOnly("gameObject", [](const Portal& p) { return p.gameObject(); })
      .ReadOnly("transform", [](const Portal& p) { return p.transform(); })
      .WriteOnly("OnDispose", &Portal::SetOnDispose)
      .WriteOnly("OnRefresh", &Portal::SetOnRefresh)
      .WriteOnly("OnTeleport", &Portal::SetOnTeleport)
      .Field("Label", &Portal::Label)
      .Field("Destinations", &Portal::Destinations)
      .Field("Priority", &Portal::Priority)
      .Field("State", &Portal::State)
      .Method("Refresh", &Portal::Refresh);
  using Phases = Spawner::Phases;
  // Standby is the phase a new spawner starts in, and the one in which its trigger reports actors.
  lua::Enum<Phases>("MOXA.Spawner.Phases")
      .Value("Active", Phases::Active)
      .Value("Engaged", Phases::Engaged)
      .Value("Expired", Phases::Expired)
      .Value("Standby", Phases::Standby);
  // OnUpdate is the script's name for the C++ member OnUpdateFn, hence the lambda. Phase is
  // writable, and moving it off Standby stops further OnTriggered calls. The component itself
  // calls OnUpdate and OnTriggered; it merely holds OnSpawned and OnWave.
  lua::EngineClass<Spawner>("MOXA.Spawner")
      .ReadOnly("gameObject", [](const Spawner& s) { return s.gameObject(); })
      .ReadOnly("transform", [](const Spawner& s) { return s.transform(); })
      .Field("Phase", &Spawner::Phase)
      .Field("OnSpawned", &Spawner::OnSpawned)
      .Field("OnTriggered", &Spawner::OnTriggered)
      .WriteOnly("OnUpdate", [](Spawner& s, Spawner::UpdateCallback fn) { s.OnUpdateFn = std::move(fn); })
      .Field("OnWave", &Spawner::OnWave)
      .Field("Label", &Spawner::Label)
      .Field("TriggerEpisode", &Spawner::TriggerEpisode)
      .Field("ExpireEpisode", &Spawner::ExpireEpisode)
      .Field("KortexEvent", &Spawner::KortexEvent)
      .Field("Priority", &Spawner::Priority)
      .Field("State", &Spawner::State);

  using SharedList = const std::shared_ptr<ActorList>&;
  // The four EnumerateActors share one script name, so each is picked by its full signature. They
  // take three, four, six and six arguments; the last two differ only in the second, a Quaternion
  // or a Vector3, so only its type tells them apart. LoadMapAsync is wrapped to take just an id
  // and a callback, and it returns nothing to the script.
  lua::EngineClass<Kosmos>("MOXA.Kosmos")
      .Method("LoadMap", &Kosmos::LoadMap)
      .Method("LoadMapAsync",
              [](Kosmos& k, const std::string& id, std::function<void()> done) { k.LoadMapAsync(id, std::move(done)); })
      .ReadOnly("HasOutstandingAsyncOps", &Kosmos::HasOutstandingAsyncOps)
      .Method("AddCameraTarget", &Kosmos::AddCameraTarget)
      .Method("EnumerateActors",
              lua::Overload<SharedList(const Vector3&, float, std::int32_t)>(&Kosmos::EnumerateActors))
      .Method("EnumerateActors",
              lua::Overload<SharedList(const Vector3&, float, float, std::int32_t)>(&Kosmos::EnumerateActors))
      .Method("EnumerateActors",
              lua::Overload<SharedList(const Vector3&, const Quaternion&, float, float, float, std::int32_t)>(
                  &Kosmos::EnumerateActors))
      .Method("EnumerateActors",
              lua::Overload<SharedList(const Vector3&, const Vector3&, float, float, float, std::int32_t)>(
                  &Kosmos::EnumerateActors))
      .Method("SphereCast", &Kosmos::SphereCast)
      .Method("QueryNearestCollision", &Kosmos::QueryNearestCollision)
      .Method("Distance", &Kosmos::Distance)
      .Method("QueuePathSearch", &Kosmos::QueuePathSearch)
      .Method("GetPathSearchResult", &Kosmos::GetPathSearchResult)
      .Method("GetNearestNavigablePosition", &Kosmos::GetNearestNavigablePosition)
      .Method("EnumerateEntrances", &Kosmos::EnumerateEntrances)
      .Method("FindEntrance", [](const Kosmos& k, const std::string& name) { return k.FindEntrance(name); })
      .Method("EnumeratePortals", &Kosmos::EnumeratePortals)
      .Method("EnumerateSpawners", &Kosmos::EnumerateSpawners);
}

}  // namespace moxa
