/*
 * Runs the main loop of a gameplay scene and the deferred work that hangs on it. Start fetches the
 * services, then either diverts to the launch scene or builds the pools and calls OnStart. Update
 * uses a process-wide frame number to let one root per frame drive Lua, web, mail, sandbox and
 * account saving, in that order. Actors queued by DestroyActor wait for LateUpdate, and script
 * functions wait in routines started on this component.
 */
#include "world/fabrik.h"

#include "core/account.h"
#include "core/asset_source.h"
#include "core/lighting_context.h"
#include "core/lua/env.h"
#include "core/lua/host.h"
#include "core/nexus.h"
#include "core/sandbox.h"
#include "engine/log.h"
#include "engine/navigation/steering.h"
#include "engine/pool.h"
#include "engine/runtime.h"
#include "net/account_store.h"
#include "net/mail_hub.h"
#include "net/web_api.h"
#include "world/actor.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace moxa {

namespace {

struct PumpState {
  // The frame whose shared services a root has run already.
  std::int64_t sharedFrame = -1;
};

PumpState& Pump() {
  static PumpState state;
  // The hook is registered once, on first use, and forgets the frame number when the runtime
  // resets; otherwise a restarted frame count could match the old number and skip a shared pass.
  static const engine::EventToken reset = engine::Runtime::AddResetHook([] { state = PumpState{}; });
  (void)reset;
  return state;
}

// The store the pump saves through; it lives as long as the web API client it speaks through.
AccountStoreLink& Store(WebAPI& api) {
  // Built on the first call and bound to the client given then; later arguments are not looked at.
  static WebAPIAccountStore store(api);
  return store;
}

// Errors end here in the log, since the script that scheduled the function is no longer there to
// catch them.
void CallLater(const lua::Function& fn, const char* op) {
  try {
    fn.Call<void>();
  } catch (const std::exception& e) {
    engine::Log::Errorf("<Fabrik.{}> {}", op, e.what());
  }
}

engine::Routine AfterSeconds(lua::Function fn, float delay) {
  co_await engine::Seconds(delay);
  CallLater(fn, "ScheduleFunction");
}

engine::Routine AfterFixedStep(lua::Function fn) {
  double start = engine::Runtime::Get().clock().fixedTime();
  // Waits for the fixed clock to move, not for a set time: started at 1.00 with a step of 0.02, it
  // resumes once the clock shows 1.02. Several frames may pass before that.
  co_await engine::Until([start] { return engine::Runtime::Get().clock().fixedTime() > start; });
  CallLater(fn, "WaitForFixedUpdate");
}

engine::Routine AfterFrame(lua::Function fn) {
  co_await engine::NextFrame();
  CallLater(fn, "WaitForNextFrame");
}

}  // namespace

// Only the scene references are copied; the services, queue, counter and unload subscription stay
// empty until the copy's own Start.
Fabrik::Fabrik(const Fabrik& other)
    : Component(other), Actors(other.Actors), Agents(other.Agents), FX(other.FX), Statics(other.Statics) {}

Fabrik::~Fabrik() = default;

void Fabrik::Start() {
  // Fetched before the early return below, because Update uses these pointers without asking
  // whether the start was completed.
  lua_ = &Lua::Instance();
  mailHub_ = &MailHub::Instance();
  nexus_ = &Nexus::Instance();
  sandbox_ = Sandbox::Instance();
  webAPI_ = &WebAPI::Instance();
  rvoSimulator_ = engine::navigation::AvoidanceSimulator::FindInScenes();

  auto& scenes = engine::Runtime::Get().scenes();
  if (!nexus_->Ready() && !scenes.GetSceneByName(kLaunchScene)) {
    // A gameplay scene opened directly: through start-up first.
    scenes.LoadScene(std::string(kLaunchScene));
    return;
  }
  CreatePools();
  started_ = true;
  // The callback captures this, so OnDestroy has to unsubscribe it.
  unloadToken_ = scenes.sceneUnloaded.Subscribe([this](engine::Scene*) { OnSceneUnloaded(); });
  OnStart();
}

engine::navigation::AvoidanceSimulator* Fabrik::RvoSimulator() const { return rvoSimulator_.Get(); }

void Fabrik::CreatePools() {
  engine::ObjectPools::DestroyAll();
  engine::GameObject* owner = FX.Get();
  if (!owner) {
    engine::Log::Errorf("<Fabrik.Start> '{}' has no FX object to own the pools", gameObject()->GetPath());
    return;
  }
  engine::ObjectPools::Create(kFxPool, owner);
  engine::ObjectPools::Create(kDronePool, owner);
}

void Fabrik::OnDestroy() {
  if (unloadToken_) engine::Runtime::Get().scenes().sceneUnloaded.Unsubscribe(unloadToken_);
  unloadToken_ = 0;
}

void Fabrik::OnSceneUnloaded() {
  // The pools went with the unloaded root's FX object: the first root left makes them again.
  if (engine::ObjectPools::Find(kFxPool) && engine::ObjectPools::Find(kDronePool)) return;
  // A root that is going itself, or whose FX object is, must not own new pools.
  if (IsDestroying() || !FX || FX->IsDestroying()) return;
  CreatePools();
}

void Fabrik::Update() {
  PumpState& pump = Pump();
  std::int64_t frame = engine::Time::frameCount();
  // With two roots in frame 120, the first finds 119 stored and gets true, the second finds 120
  // and gets false. This is settled before OnUpdate because that method reads it.
  sharedPass_ = pump.sharedFrame != frame;
  pump.sharedFrame = frame;
  OnUpdate();
  if (!sharedPass_) return;
  sandbox_->Update();
  SaveAccount();
}

void Fabrik::OnUpdate() {
  if (!sharedPass_) return;
  lua_->env.Tick();
  webAPI_->Ping();
  mailHub_->Update();
}

void Fabrik::SaveAccount() {
  // Looked up every pass: the fatal save path takes the account out of the sandbox.
  if (auto account = std::dynamic_pointer_cast<Account>(sandbox_->Get(Sandbox::kAccount)))
    account->Save(Store(*webAPI_));
}

void Fabrik::LateUpdate() { OnLateUpdate(); }

void Fabrik::OnLateUpdate() {
  std::vector<engine::Ref<Actor>> queue;
  // Swapping first keeps the loop on a fixed list: an actor queued while it runs waits for the
  // next LateUpdate. Dead references and repeats are skipped below.
  queue.swap(actorDestroyQueue_);
  for (const auto& ref : queue) {
    Actor* actor = ref.Get();
    if (!actor || actor->IsDestroying() || !actor->gameObject() || actor->gameObject()->IsDestroying()) continue;
    engine::Destroy(actor->gameObject());
  }
}

void Fabrik::DestroyActor(Actor* actor) {
  if (actor) actorDestroyQueue_.emplace_back(actor);
}

void Fabrik::OnAsyncStateChanged(int) {}
void Fabrik::OnStart() {}

void Fabrik::BeginAsyncRequest() {
  ++asyncRequestCount_;
  OnAsyncStateChanged(asyncRequestCount_);
}

void Fabrik::EndAsyncRequest(const std::function<void()>& then) {
  --asyncRequestCount_;
  // Runs between the countdown and the report, so a follow-up load hides the zero: from 1 the
  // count drops to 0, then begins a load and makes it 1, and 1 is reported.
  if (then) then();
  OnAsyncStateChanged(asyncRequestCount_);
}

void Fabrik::ScheduleFunction(lua::Function function, float delay) {
  // Negated so that a NaN delay also calls at once. On this path a script error reaches the caller
  // instead of the log.
  if (!(delay >= std::numeric_limits<float>::denorm_min())) {
    if (function) function.Call<void>();
    return;
  }
  engine::StartRoutine(this, AfterSeconds(std::move(function), delay));
}

void Fabrik::WaitForFixedUpdate(lua::Function function) {
  engine::StartRoutine(this, AfterFixedStep(std::move(function)));
}

void Fabrik::WaitForNextFrame(lua::Function function) { engine::StartRoutine(this, AfterFrame(std::move(function))); }

bool Fabrik::LoadLightingContext(const std::string& resPath) {
  AssetSource* source = AssetSource::Current();
  // No asset source and a missing asset both end as an empty result and share the error below.
  std::optional<std::string> bytes = source ? source->LoadBytes(resPath, asset_type::kLighting) : std::nullopt;
  if (!bytes) {
    engine::Log::Error(std::string(kLightingMissing) + resPath + ".");
    return false;
  }
  LightingContext context;
  context.data = std::move(*bytes);
  context.Apply();
  return true;
}

}  // namespace moxa
