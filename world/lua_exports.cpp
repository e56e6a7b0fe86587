/*
 * Makes the world's classes, enums and functions available to Lua scripts under MOXA names. Each
 * Register function describes one group of types to the binding layer, mostly by pointing at C++
 * members, with lambdas where an overload must be picked or an argument checked or converted.
 * RegisterWorldLuaExports runs all the groups once per process. Two helpers, ToWaypoints and
 * FunctionOrNone, turn loosely typed script values into paths and callbacks for the groups that
 * need them.
 */
#include "world/lua_exports.h"

#include "core/lua/bind.h"
#include "core/lua_trait_value.h"
#include "world/actor.h"
#include "world/affix.h"
#include "world/agent.h"
#include "world/bounding_volume_viz.h"
#include "world/drone.h"
#include "world/fabrik.h"
#include "world/fx.h"
#include "world/kosmos.h"
#include "world/layers.h"
#include "world/spawn_time_agent.h"
#include "world/waypoints.h"

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace moxa {
namespace {

using engine::Quaternion;
using engine::Vector3;

void RegisterWaypoints() {
  // A script can start with an empty path or build one from a list of vectors. Instances are held
  // by shared_ptr, so a path made by a script can also be held by an actor or drone. The indexer
  // hands its index to At and Set without any shift of its own.
  lua::SharedClass<Waypoints>("MOXA.Waypoints")
      .Constructor<>()
      .Constructor([](const std::vector<Vector3>& points) { return std::make_shared<Waypoints>(points); })
      .ReadOnly("Count", [](const Waypoints& w) { return w.Count(); })
      .Indexer([](const Waypoints& w, std::size_t i) { return w.At(i); },
               [](Waypoints& w, std::size_t i, const Vector3& p) { w.Set(i, p); })
      .Method("Add", &Waypoints::Add)
      .Method("RemoveAt", &Waypoints::RemoveAt)
      .Method("Clear", &Waypoints::Clear);
}

void RegisterAgent() {
  using X = AgentExtension;
  // Actor and Drone name this class as their base further down, so what is bound here is meant for
  // them as well. Status has no setter here, while Trait can be replaced by a script.
  lua::EngineClass<Agent>("MOXA.Agent")
      .Method("Is",
              [](const Agent& a, const lua::Value& cls) {
                // The argument is a class, not a name. A value that isn't an exported class, such
                // as nil from a misspelled name, raises an error instead of quietly answering
                // false.
                std::optional<std::string> name = lua::ClassNameOf(cls);
                if (!name || !lua::IsExportedClass(*name))
                  throw std::invalid_argument("an exported class expected, got " + cls.ToString());
                return lua::IsInstanceOf(a, *name);
              })
      .Method("DeleteProperty", [](Agent& a, const std::string& key) { return a.DeleteProperty(key); })
      .Method("DeleteProperties", &Agent::DeleteProperties)
      .ReadOnly("Status", [](Agent& a) { return a.Status(); })
      .Property(
          "Trait", [](const Agent& a) { return a.Trait(); },
          [](Agent& a, std::shared_ptr<Trait> t) { a.SetTrait(std::move(t)); })
      .ReadOnlyField("SerialNumber", &Agent::SerialNumber)
      .Event("OnPropertyChanged", &Agent::OnPropertyChanged);
  // Typed access to an agent's properties by string key, bound as extensions of Agent. The agent
  // is the first parameter of each lambda, and the getters take it as const. SetString takes an
  // optional, so a missing string can be told from an empty one.
  lua::StaticClass<AgentExtension>("MOXA.AgentExtension")
      .Extension("GetBoolean", [](const Agent& a, const std::string& key) { return X::GetBoolean(a, key); })
      .Extension("GetValue", [](const Agent& a, const std::string& key) { return X::GetValue(a, key); })
      .Extension("GetString", [](const Agent& a, const std::string& key) { return X::GetString(a, key); })
      .Extension("GetProperty", [](const Agent& a, const std::string& key) { return X::GetProperty(a, key); })
      .Extension("SetBoolean", [](Agent& a, const std::string& key, bool v) { X::SetBoolean(a, key, v); })
      .Extension("SetValue", [](Agent& a, const std::string& key, double v) { X::SetValue(a, key, v); })
      .Extension("SetString", [](Agent& a, const std::string& key,
                                 std::optional<std::string> v) { X::SetString(a, key, std::move(v)); })
      .Extension("SetProperty",
                 [](Agent& a, const std::string& key, TraitValue v) { X::SetProperty(a, key, std::move(v)); });
}

// A path as scripts give it: a list of the world's (kept as it is), a table of vectors (made
// into one), or nil.
WaypointsPtr ToWaypoints(const lua::Value& v) {
  // Nil must be sorted out first, as it is neither a table nor a path; the null pointer it gives
  // is passed on to SetPath.
  if (v.IsNil()) return nullptr;
  // The points are copied into a new list, so later changes to the script's table don't reach the
  // path. A table of three vectors gives a path of three points.
  if (v.IsTable()) return std::make_shared<Waypoints>(v.As<std::vector<Vector3>>());
  // The remaining values must convert to a path object. The pointer is shared, not copied, so the
  // script and the receiver work on the same points.
  return v.As<WaypointsPtr>();
}

void RegisterAffix() {
  // An affix is also a Trait, and the second constructor takes another trait as its parent. The
  // three callbacks can be set but not read back. Target comes in two forms: the property sets
  // just the actor, while the SetTarget method also hands over a table of parameters. Matches
  // likewise accepts either a text or another affix.
  lua::SharedClass<Affix>("MOXA.Affix")
      .Base<Trait>()
      .Constructor([] { return std::make_shared<Affix>(); })
      .Constructor([](std::shared_ptr<Trait> parent) { return std::make_shared<Affix>(std::move(parent)); })
      .WriteOnly("OnAttach",
                 [](Affix& a, Affix::OnAttachDelegate fn) {
                   // The check runs before the setter, so a nil leaves the current callback in
                   // place and the script gets an error at the assignment. OnDetach and OnUpdate
                   // follow the same rule, which means a callback can be replaced from a script
                   // but not removed with nil.
                   if (!fn) throw std::invalid_argument("OnAttach takes a function, got nil");
                   a.SetOnAttach(std::move(fn));
                 })
      .WriteOnly("OnDetach",
                 [](Affix& a, Affix::OnDetachDelegate fn) {
                   if (!fn) throw std::invalid_argument("OnDetach takes a function, got nil");
                   a.SetOnDetach(std::move(fn));
                 })
      .WriteOnly("OnUpdate",
                 [](Affix& a, Affix::OnUpdateDelegate fn) {
                   if (!fn) throw std::invalid_argument("OnUpdate takes a function, got nil");
                   a.SetOnUpdate(std::move(fn));
                 })
      .Property("Category", &Affix::Category, &Affix::SetCategory)
      .Property("Icon", &Affix::Icon, &Affix::SetIcon)
      .Property("Name", &Affix::Name, &Affix::SetName)
      .Property("Stacks", &Affix::Stacks, &Affix::SetStacks)
      .Property("TTL", &Affix::TTL, &Affix::SetTTL)
      .Property("LifeSpan", &Affix::LifeSpan, &Affix::SetLifeSpan)
      .Property("Owner", &Affix::Owner, &Affix::SetOwner)
      .Property(
          "Target", [](const Affix& a) { return a.Target(); }, [](Affix& a, Actor* t) { a.SetTarget(t); })
      .Method("SetTarget", [](Affix& a, Actor* t, lua::Table parameters) { a.SetTarget(t, std::move(parameters)); })
      .Property("StatTransforms", &Affix::StatTransforms, &Affix::SetStatTransforms)
      .ReadOnly("Status", [](Affix& a) { return a.Status(); })
      .Property("Volatile", &Affix::Volatile, &Affix::SetVolatile)
      .Field("Layer", &Affix::Layer)
      .Method("Matches", [](const Affix& a, const std::string& text) { return a.Matches(text); })
      .Method("Matches", [](const Affix& a, const std::shared_ptr<Affix>& other) { return a.Matches(other.get()); })
      .Method("Update", &Affix::Update)
      // No form: nil.
      .Method("Serialize", [](const Affix&) { return std::optional<JSONNode>(); });
}

void RegisterLayers() {
  using L = Layer;
  // The script names come from LayerName, so they match the names in the collision world. A new
  // layer has to be added both to this list and to the name table in layers.cpp; with only the
  // first, it would be exported under an empty name. Ragdoll has no Layer value and so doesn't
  // appear.
  lua::Enum<Layer> e("MOXA.Layer");
  for (L l : {L::Default, L::TransparentFX, L::IgnoreRayCast, L::Water, L::UI, L::Logic, L::Actor, L::Drone,
              L::Suspended, L::UI_1_BG, L::UI_1, L::UI_1_FG, L::UI_2_BG, L::UI_2, L::UI_2_FG, L::UI_3_BG, L::UI_3,
              L::UI_3_FG, L::Layer3D_2})
    e.Value(LayerName(static_cast<int>(l)), l);
}

void RegisterActor() {
  using States = Actor::States;
  using Modes = Actor::Impulse::Modes;
  // The nested enums and the Impulse type are bound ahead of Actor, whose State and AddImpulse use
  // them.
  lua::Enum<States>("MOXA.Actor.States")
      .Value("Dead", States::Dead)
      .Value("Live", States::Live)
      .Value("Suspended", States::Suspended);
  lua::Enum<Modes>("MOXA.Actor.Impulse.Modes").Value("Continuous", Modes::Continuous).Value("Force", Modes::Force);
  // The braces value-initialize the impulse, so a script begins with defined fields and fills in
  // Mode, Velocity and TTL as needed.
  lua::ValueClass<Actor::Impulse>("MOXA.Actor.Impulse")
      .Constructor([] { return Actor::Impulse{}; })
      .Field("Mode", &Actor::Impulse::Mode)
      .Field("Velocity", &Actor::Impulse::Velocity)
      .Field("TTL", &Actor::Impulse::TTL);

  // Binds an actor's state, movement and status effects on top of what Agent offers. The script
  // functions that steer an actor, such as Behavior and UpdateFn, are write-only. The Path setter
  // takes a raw value and sends it through ToWaypoints, so nil, a table of vectors and a path
  // object are all accepted. CreateAffix starts from either an id or a template affix, and
  // GetAffix takes an index or a text.
  lua::EngineClass<Actor>("MOXA.Actor")
      .Base<Agent>()
      .WriteOnly("Behavior", &Actor::SetBehavior)
      .WriteOnly("UpdateFn", &Actor::SetUpdateFn)
      .WriteOnly("CalculateFn", &Actor::SetCalculateFn)
      .WriteOnly("IncapacitatedFn", &Actor::SetIncapacitatedFn)
      .WriteOnly("MobilityCheckFn", &Actor::SetMobilityCheckFn)
      .ReadOnly("IsIncapacitated", &Actor::IsIncapacitated)
      .ReadOnly("IsMobile", &Actor::IsMobile)
      .ReadOnly("IsAnimatorBusy", &Actor::IsAnimatorBusy)
      .Property("State", &Actor::State, &Actor::SetState)
      .Property("Suspended", &Actor::Suspended, &Actor::SetSuspended)
      .Property("Layer", &Actor::Layer, &Actor::SetLayer)
      .Property("UpdatePeriod", &Actor::UpdatePeriod, &Actor::SetUpdatePeriod)
      .ReadOnly("EventAgents", [](Actor& a) { return a.EventAgents(); })
      .ReadOnly("Position", &Actor::Position)
      .ReadOnly("Forward", &Actor::Forward)
      .ReadOnly("Radius", &Actor::Radius)
      .Method("GetDistance", [](const Actor& a, const Actor& other) { return a.GetDistance(other); })
      .Method("Orient", &Actor::Orient)
      .Method("Teleport", &Actor::Teleport)
      .Method("Calculate", &Actor::Calculate)
      .Method("GetAnimLength", &Actor::GetAnimLength)
      .Method("Play", &Actor::Play)
      .Event("OnAffixCreated", &Actor::OnAffixCreated)
      .Event("OnAffixDestroyed", &Actor::OnAffixDestroyed)
      .Event("OnDestroyed", &Actor::OnDestroyed)
      // Movement.
      .Property("MotionVector", &Actor::MotionVector, &Actor::SetMotionVector)
      .Property("Destination", &Actor::Destination, &Actor::SetDestination)
      .Property(
          "Path", [](const Actor& a) { return a.Path(); },
          [](Actor& a, const lua::Value& path) { a.SetPath(ToWaypoints(path)); })
      .WriteOnly("LookAt", &Actor::SetLookAt)
      .Property("Speed", &Actor::Speed, &Actor::SetSpeed)
      .Property("TurnSpeed", &Actor::TurnSpeed, &Actor::SetTurnSpeed)
      .WriteOnly("RotationConstraint", &Actor::SetRotationConstraint)
      .WriteOnly("CanPushRigidBodies", &Actor::SetCanPushRigidBodies)
      .Method("AddImpulse", &Actor::AddImpulse)
      .Method("DiscardMovement", &Actor::DiscardMovement)
      // Status effects.
      .Method("CreateAffix", [](Actor& a, const std::string& id, lua::Table parameters,
                                Actor* owner) { return a.CreateAffix(id, std::move(parameters), owner); })
      .Method("CreateAffix", [](Actor& a, const std::shared_ptr<Affix>& templ, lua::Table parameters,
                                Actor* owner) { return a.CreateAffix(templ, std::move(parameters), owner); })
      .Method("DestroyAffix", &Actor::DestroyAffix)
      .Method("GetAffixCount", &Actor::GetAffixCount)
      .Method("GetAffix", [](const Actor& a, std::size_t index) { return a.GetAffix(index); })
      .Method("GetAffix", [](const Actor& a, const std::string& text) { return a.GetAffix(text); })
      // With a set of categories, those of the categories.
      .Method("GetAffixes",
              [](const Actor& a, const lua::Table& categories) {
                // The truth of the table handle selects the overload: without a table the
                // unfiltered list is returned.
                return categories ? a.GetAffixes(categories) : a.GetAffixes();
              })
      .Method("GetAffixTTL", &Actor::GetAffixTTL)
      .Method("GetAffixTTLByCategory",
              [](const Actor& a, const std::string& category) { return a.GetAffixTTLByCategory(category); })
      .Method("GetFirstAffixByCategory",
              [](const Actor& a, const std::string& category) { return a.GetFirstAffixByCategory(category); })
      .Method("HasAffix", [](const Actor& a, const std::string& text) { return a.HasAffix(text); })
      .Method("HasAnyAffix", &Actor::HasAnyAffix)
      .Method("TrimAffix",
              [](Actor& a, const std::string& text, std::int64_t maximum) { return a.TrimAffix(text, maximum); })
      .Method("UpdateAffixes", &Actor::UpdateAffixes);
}

// A script function, or none for nil.
lua::Function FunctionOrNone(const lua::Value& v) {
  // Nil becomes an empty function, which stands for "no callback". Other values that aren't
  // functions, such as the number 5, are refused here, so the mistake shows at the call that made
  // it and not when the callback would run.
  if (v.IsNil()) return {};
  if (!v.IsFunction()) throw std::invalid_argument("a function or nil expected, got " + v.ToString());
  return v.AsFunction();
}

void RegisterEffectsAndDrones() {
  lua::EngineClass<VizTrait>("MOXA.VizTrait").Field("front", &VizTrait::front).Field("scale", &VizTrait::scale);
  // Most effect settings are bound as plain fields, so a script writes them without a setter
  // running. PlaybackDuration is the exception: it goes through SetPlaybackDuration and can't be
  // read back.
  lua::EngineClass<FX>("MOXA.FX")
      .Field("Attach", &FX::Attach)
      .Field("Link", &FX::Link)
      .Field("Offset", &FX::Offset)
      .Field("AutoDestroy", &FX::AutoDestroy)
      .Field("Duration", &FX::Duration)
      .Field("Loop", &FX::Loop)
      .WriteOnly("PlaybackDuration", &FX::SetPlaybackDuration);
  // A drone takes its path by a method where an actor has a property, but both convert it with
  // ToWaypoints and so accept the same values. Behavior and Trajectory can only be set.
  lua::EngineClass<Drone>("MOXA.Drone")
      .Base<Agent>()
      .WriteOnly("Behavior", &Drone::SetBehavior)
      .WriteOnly("Trajectory", &Drone::SetTrajectory)
      .Field("AutoDespawn", &Drone::AutoDespawn)
      .Method("SetPath", [](Drone& d, const lua::Value& path) { d.SetPath(ToWaypoints(path)); })
      .Method("SetSpeed", &Drone::SetSpeed)
      .Method("ShiftPath", &Drone::ShiftPath)
      .ReadOnly("Destination", &Drone::Destination)
      .ReadOnly("HasDestination", &Drone::HasDestination)
      .Method("Despawn", &Drone::Despawn)
      .Method("OnSpawned", &Drone::OnSpawned)
      .Method("OnDespawned", &Drone::OnDespawned);
}

void RegisterDebugVolumes() {
  // VizEnabled is static, so a script switches drawing for all instances at once. It is the same
  // flag that the world's actor queries read before handing over their shapes. The Insert methods
  // are bound directly, so a script can also add shapes of its own.
  lua::EngineClass<BoundingVolumeViz>("MOXA.BoundingVolumeViz")
      .StaticProperty(
          "VizEnabled", [] { return BoundingVolumeViz::VizEnabled; },
          [](bool on) { BoundingVolumeViz::VizEnabled = on; })
      .Field("vizTTL", &BoundingVolumeViz::vizTTL)
      .Method("InsertSphere", &BoundingVolumeViz::InsertSphere)
      .Method("InsertCapsule", &BoundingVolumeViz::InsertCapsule)
      .Method("InsertFan", &BoundingVolumeViz::InsertFan)
      .Method("InsertOBB", &BoundingVolumeViz::InsertOBB);
  lua::EngineClass<SpawnTimeAgent>("MOXA.SpawnTimeAgent").Method("OnStart", &SpawnTimeAgent::OnStart);
}

void RegisterFabrik() {
  // The three CreateDrone overloads differ in their arguments: position and rotation, the same
  // with a scale, or a parent transform with a scale. Each needs a lambda with explicit parameters
  // to single out its C++ overload.
  lua::EngineClass<Fabrik>("MOXA.Fabrik")
      .Method("DestroyActor", &Fabrik::DestroyActor)
      .Method("ScheduleFunction", &Fabrik::ScheduleFunction)
      .Method("WaitForFixedUpdate", &Fabrik::WaitForFixedUpdate)
      .Method("WaitForNextFrame", &Fabrik::WaitForNextFrame)
      .Method("LoadLightingContext", &Fabrik::LoadLightingContext)
      .Method("CreateFX", &Fabrik::CreateFX)
      .Method("DestroyFX", &Fabrik::DestroyFX)
      .Method("SetFXPlaybackDuration", &Fabrik::SetFXPlaybackDuration)
      .Method("CreateActor", &Fabrik::CreateActor)
      .Method("CreateDrone", [](Fabrik& f, const std::string& asset, const Vector3& position,
                                const Quaternion& rotation) { return f.CreateDrone(asset, position, rotation); })
      .Method("CreateDrone",
              [](Fabrik& f, const std::string& asset, const Vector3& position, const Quaternion& rotation,
                 const Vector3& scale) { return f.CreateDrone(asset, position, rotation, scale); })
      .Method("CreateDrone", [](Fabrik& f, const std::string& asset, engine::Transform* parent,
                                const Vector3& scale) { return f.CreateDrone(asset, parent, scale); })
      .Method("CreateStatic", &Fabrik::CreateStatic)
      .Method("CreateStaticAsync", [](Fabrik& f, const std::string& asset, const Vector3& position,
                                      const Quaternion& rotation, std::function<void(engine::GameObject*)> callback) {
        f.CreateStaticAsync(asset, position, rotation, std::move(callback));
      });
  // Fabrik is the base, so its creation and scheduling functions are bound for a Kosmos too.
  // InstantiateUnit accepts an id or a Unit object. Its last argument is taken as a raw value so
  // that FunctionOrNone can let nil through as "no callback" and refuse anything else before the
  // unit is requested.
  lua::EngineClass<Kosmos>("MOXA.Kosmos")
      .Base<Fabrik>()
      .Method("InstantiateUnit",
              [](Kosmos& k, const std::string& id, const Vector3& position, const Quaternion& rotation,
                 const lua::Value& then) { return k.InstantiateUnit(id, position, rotation, FunctionOrNone(then)); })
      .Method("InstantiateUnit",
              [](Kosmos& k, const std::shared_ptr<Unit>& unit, const Vector3& position, const Quaternion& rotation,
                 const lua::Value& then) { return k.InstantiateUnit(unit, position, rotation, FunctionOrNone(then)); })
      .Method("InstantiateAgent", &Kosmos::InstantiateAgent)
      .Event("OnAgentCreated", &Kosmos::OnAgentCreated);
}

}  // namespace

// Can be called repeatedly and from several threads: call_once lets one caller register while the
// others wait. If a registration throws, the flag stays unset, and the next call starts again from
// RegisterLayers.
void RegisterWorldLuaExports() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterLayers();
    RegisterWaypoints();
    RegisterAgent();
    RegisterAffix();
    RegisterActor();
    RegisterEffectsAndDrones();
    RegisterDebugVolumes();
    RegisterFabrik();
    RegisterMapLuaExports();
  });
}

}  // namespace moxa
