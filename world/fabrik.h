#pragma once
// MOXA.Fabrik: the scene component at the root of every gameplay scene, and its frame pump,
// the client's main loop. Every frame each root runs, in the engine's order of components:
//
//   OnUpdate()            the base ticks the Lua interpreter, the web API heartbeat and the
//                         mail hub; overrides call the base first, then add their own work
//   Sandbox.Update()      the process-wide delayed script calls count down and run
//   Account.Save          the sandbox's "Account" sends its change log ("SetDataEx")
//
// The shared services (the three steps of the base, the sandbox and the save) run once per
// frame however many roots are loaded: the first root to update in a frame runs them, later
// ones only their own OnUpdate additions. After every component's update OnLateUpdate
// destroys the actors queued with DestroyActor.
//
// Start: a root whose scene opened without the boot scene (archives not ready, no "Launch"
// loaded) loads "Launch" instead and goes no further. Otherwise it replaces every object pool
// with the pools "FX" and "Drone" on its FX object, then calls OnStart. When the root owning
// the pools goes while another started root stays, that one makes both again on its own FX.
//
// Scripts run functions later through ScheduleFunction (scaled seconds), WaitForFixedUpdate
// and WaitForNextFrame; these belong to the root and are dropped unrun with its scene.
#include "core/lua/value.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/routine.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine::navigation {
class AvoidanceSimulator;
}

namespace moxa {

class Actor;
class Lua;
class MailHub;
class Nexus;
class Sandbox;
class WebAPI;

class Fabrik : public engine::Component {
  ENGINE_COMPONENT(Fabrik)
 public:
  static constexpr std::string_view kLaunchScene = "Launch";
  static constexpr const char* kFxPool = "FX";
  static constexpr const char* kDronePool = "Drone";
  static constexpr std::string_view kLightingMissing = "<Fabrik.LoadLightingContext> Unable to load asset ";

  Fabrik() = default;
  Fabrik(const Fabrik& other);
  ~Fabrik() override;

  // Set in the scene.
  engine::Ref<engine::GameObject> Actors;   // parent of created actors
  engine::Ref<engine::GameObject> Agents;   // parent of bare agents
  engine::Ref<engine::GameObject> FX;       // parent of effects and drones, owner of the pools
  engine::Ref<engine::GameObject> Statics;  // parent of static objects and map blocks

  // The actor's object is destroyed at the end of this frame (once, however often queued).
  void DestroyActor(Actor* actor);

  // A delay below the smallest positive float calls the function now, before returning;
  // otherwise it runs once after that many seconds of scaled time.
  void ScheduleFunction(lua::Function function, float delay);
  void WaitForFixedUpdate(lua::Function function);
  void WaitForNextFrame(lua::Function function);
  // Applies the lighting context asset of that name; false (logged) when there is none.
  bool LoadLightingContext(const std::string& resPath);

  // The scene's local-avoidance simulator found at start (the first of the loaded scenes), or
  // null: actors made here get an avoidance agent only with one.
  engine::navigation::AvoidanceSimulator* RvoSimulator() const;

  // False until the start sequence ran through to OnStart.
  bool HasStartedPumping() const { return started_; }
  int AsyncRequestCount() const { return asyncRequestCount_; }
  const std::vector<engine::Ref<Actor>>& ActorDestroyQueue() const { return actorDestroyQueue_; }

 protected:
  // The number of asynchronous loads still outstanding, after each change.
  virtual void OnAsyncStateChanged(int outstanding);
  virtual void OnStart();
  virtual void OnLateUpdate();
  virtual void OnUpdate();

  // An asynchronous load begins: the counter goes up and OnAsyncStateChanged hears it.
  void BeginAsyncRequest();
  // It ended: the counter goes down, `then` runs, and OnAsyncStateChanged hears the count.
  void EndAsyncRequest(const std::function<void()>& then);

  // Whether this pass of the pump runs the shared services (the first root this frame).
  bool RunsSharedServices() const { return sharedPass_; }

  Lua* lua_ = nullptr;
  MailHub* mailHub_ = nullptr;
  Nexus* nexus_ = nullptr;
  std::shared_ptr<Sandbox> sandbox_;
  WebAPI* webAPI_ = nullptr;

  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  void CreatePools();
  void SaveAccount();
  void OnSceneUnloaded();

  engine::Ref<engine::navigation::AvoidanceSimulator> rvoSimulator_;
  std::vector<engine::Ref<Actor>> actorDestroyQueue_;
  int asyncRequestCount_ = 0;
  bool started_ = false;
  bool sharedPass_ = false;
  engine::EventToken unloadToken_ = 0;
};

}  // namespace moxa
