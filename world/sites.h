#pragma once
// Sites: markers in map blocks and scenes that the battle scripts stage a fight with.
//
//   Entrance  a named arrival point (its object's name)
//   Portal    on a trigger's object: calls OnTeleport once for each actor that walks in, however
//             many of its colliders do, and again after it left; any object is tracked, one
//             that is destroyed or deactivated inside counts as having left
//   Spawner   ticked every frame (OnUpdate); while in Standby, an actor walking into its
//             trigger calls OnTriggered. Only the scripts change its phase.
//
// The callbacks, labels and State are the scripts' own; the sites only hold them.
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/physics/collider.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace moxa {

class Actor;

class Entrance : public engine::Component {
  ENGINE_COMPONENT(Entrance)
 public:
  bool WantsUpdate() const override { return false; }
};

class Portal : public engine::Component, public engine::physics::TriggerHandler {
  ENGINE_COMPONENT(Portal)
 public:
  using Callback = std::function<void()>;
  using TeleportCallback = std::function<void(Actor*)>;

  Portal() = default;
  // A copy (from a template) has seen nothing yet.
  Portal(const Portal& other)
      : engine::Component(other),
        Label(other.Label),
        Destinations(other.Destinations),
        Priority(other.Priority),
        onDispose_(other.onDispose_),
        onRefresh_(other.onRefresh_),
        onTeleport_(other.onTeleport_) {}
  bool WantsUpdate() const override { return false; }

  std::string Label;
  std::vector<std::string> Destinations;
  double Priority = 0;
  lua::Table State;

  void SetOnDispose(Callback fn) { onDispose_ = std::move(fn); }
  void SetOnRefresh(Callback fn) { onRefresh_ = std::move(fn); }
  void SetOnTeleport(TeleportCallback fn) { onTeleport_ = std::move(fn); }
  void Refresh();
  // Objects inside now that were seen, by instance id.
  std::size_t TriggeredCount() const { return triggered_.size(); }

  void OnTriggerEnter(engine::physics::Collider& other) override;
  void OnTriggerExit(engine::physics::Collider& other) override;

 protected:
  void OnDestroy() override;

 private:
  Callback onDispose_;
  Callback onRefresh_;
  TeleportCallback onTeleport_;
  // Instance id and generation: a recycled slot is another object.
  std::set<std::uint64_t> triggered_;
};

class Spawner : public engine::Component, public engine::physics::TriggerHandler {
  ENGINE_COMPONENT(Spawner)
 public:
  enum class Phases { Active = 0, Engaged = 1, Expired = 2, Standby = 3 };
  using ActorCallback = std::function<void(Spawner*, Actor*)>;
  using UpdateCallback = std::function<void(Spawner*)>;
  using WaveCallback = std::function<void(Spawner*, std::int64_t)>;

  Phases Phase = Phases::Standby;
  ActorCallback OnSpawned;
  ActorCallback OnTriggered;
  UpdateCallback OnUpdateFn;
  WaveCallback OnWave;
  std::string Label = "Default";
  std::string TriggerEpisode;
  std::string ExpireEpisode;
  std::string KortexEvent;
  double Priority = 0;
  lua::Table State;

  void OnTriggerEnter(engine::physics::Collider& other) override;

 protected:
  void Update() override;
};

}  // namespace moxa
