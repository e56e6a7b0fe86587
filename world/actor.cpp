/*
 * Runs an actor from waking to destruction: its life state, script callbacks, periodic tick and
 * attached status effects. Awake looks up the animator, driver and agents under the holder, and
 * the later methods treat each of them as optional. While enabled the actor is registered with
 * ActorSystem; Tick updates the effects first and then calls the script functions. Effects join
 * the list in CreateAffix and leave it one by one through Unlist, both of which raise
 * affixVersion_ so that a running UpdateAffixes notices. Volatile effects also request a stat
 * calculation, which waits in ActorSystem's queue until RunScheduledCalculate.
 */
#include "world/actor.h"

#include "core/lua/env.h"
#include "core/lua/host.h"
#include "core/sandbox.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/steering.h"
#include "world/actor_system.h"
#include "world/dynamo.h"

#include <algorithm>
#include <stdexcept>

namespace moxa {

namespace {

// Throws before the setter assigns anything, so a rejected nil leaves the previous function in
// place.
template <class F>
void Require(const F& fn, const char* setter) {
  if (!fn) throw std::invalid_argument(std::string(setter) + " takes a function, got nil");
}

// The script value as an affix; null for anything else.
AffixPtr AsAffix(const lua::Value& v) {
  lua_State* L = lua::detail::StateFor(v);
  // The result is built before the guard is destroyed, so the pushed value is still on the stack
  // when Get reads it.
  lua::detail::StackGuard guard(L);
  v.Push(L);
  return lua::Stack<AffixPtr>::Check(L, -1) >= 0 ? lua::Stack<AffixPtr>::Get(L, -1) : nullptr;
}

}  // namespace

// Members not listed take their in-class defaults. reapplySteering_ therefore starts true, and the
// copied speeds reach the copy's own steering agent the first time Steer runs with one.
Actor::Actor(const Actor& other)
    : Agent(other),
      layer_(other.layer_),
      updatePeriod_(other.updatePeriod_),
      gravity_(other.gravity_),
      front_(other.front_),
      rotationConstraint_(other.rotationConstraint_),
      speed_(other.speed_),
      turnSpeed_(other.turnSpeed_) {}

Actor::~Actor() = default;

void Actor::Awake() {
  engine::GameObject* holder = gameObject();
  animator_ = holder->GetComponentInChildren<engine::Animator>(true);
  dynamo_ = holder->GetComponentInChildren<Dynamo>(true);
  steering_ = holder->GetComponentInChildren<engine::navigation::SteeringAgent>(true);
  avoidance_ = holder->GetComponentInChildren<engine::navigation::AvoidanceAgent>(true);
  holder->SetLayer(static_cast<int>(layer_));
}

void Actor::OnEnable() { ActorSystem::Add(this); }
void Actor::OnDisable() { ActorSystem::Remove(this); }

void Actor::OnDestroy() {
  ActorSystem::Remove(this);
  // The effects go with the actor, unannounced.
  affixes_.clear();
  // Raised last, when the actor is out of the system and its effect list is already empty.
  OnDestroyed(this);
}

// ---- script functions ----

void Actor::SetBehavior(UpdateDelegate fn) {
  Require(fn, "Behavior");
  behaviorFn_ = std::move(fn);
}
void Actor::SetUpdateFn(UpdateDelegate fn) {
  Require(fn, "UpdateFn");
  updateFn_ = std::move(fn);
}
void Actor::SetCalculateFn(CalculateDelegate fn) {
  Require(fn, "CalculateFn");
  calculateFn_ = std::move(fn);
}
void Actor::SetIncapacitatedFn(BooleanDelegate fn) {
  Require(fn, "IncapacitatedFn");
  incapacitatedFn_ = std::move(fn);
}
void Actor::SetMobilityCheckFn(BooleanDelegate fn) {
  Require(fn, "MobilityCheckFn");
  mobilityCheckFn_ = std::move(fn);
}

bool Actor::IsIncapacitated() {
  // Calls a copy, so a script that replaces this function from inside it does not destroy the
  // callable that is running. The other callbacks are run the same way.
  BooleanDelegate fn = incapacitatedFn_;
  return fn ? fn(this) : false;
}

bool Actor::IsMobile() {
  BooleanDelegate fn = mobilityCheckFn_;
  return fn ? fn(this) : !IsAnimatorBusy();
}

bool Actor::IsAnimatorBusy() const {
  engine::Animator* a = animator_.Get();
  return a && a->GetBool(kImmobile);
}

// ---- life ----

engine::Routine Actor::DriverOffAfter(float delay) {
  co_await engine::Seconds(delay);
  SetDriverEnabled(false);
}

void Actor::SetState(States state) {
  actorState_ = state;
  // Stopped before anything else, or a switch-off left from an earlier death would disable the
  // driver of a revived actor. Writing Dead again restarts the full delay.
  if (driverOff_) engine::StopRoutine(driverOff_);
  driverOff_ = 0;
  if (state == States::Dead) {
    SetDestination(std::nullopt);
    if (dynamo_) driverOff_ = engine::StartRoutine(this, DriverOffAfter(kDriverOffDelay));
    SetAvoidanceEnabled(false);
  } else {
    // Suspended takes this branch too: here it differs from Live only in the stored value.
    SetDriverEnabled(true);
    SetAvoidanceEnabled(true);
  }
  if (engine::Animator* a = animator_.Get()) a->SetBool(kDead, state == States::Dead);
  gameObject()->SetLayer(static_cast<int>(state == States::Dead ? moxa::Layer::Suspended : layer_));
}

void Actor::SetDriverEnabled(bool enabled) {
  if (Dynamo* d = dynamo_.Get()) d->SetEnabled(enabled);
}

void Actor::SetAvoidanceEnabled(bool enabled) {
  if (engine::navigation::AvoidanceAgent* a = avoidance_.Get()) a->SetEnabled(enabled);
}

void Actor::SetSuspended(bool suspended) { suspended_ = suspended; }

void Actor::SetLayer(moxa::Layer layer) {
  // Stored first because SetState reads layer_. On a dead actor the new layer is only remembered,
  // and it is applied when a later state write leaves Dead.
  layer_ = layer;
  SetState(actorState_);
}

const lua::Table& Actor::EventAgents() {
  if (!eventAgents_) eventAgents_ = Lua::Instance().env.NewTable();
  return eventAgents_;
}

// ---- pose ----

Dynamo* Actor::GetDynamo() const { return dynamo_.Get(); }
engine::navigation::SteeringAgent* Actor::GetSteeringAgent() const { return steering_.Get(); }
engine::navigation::AvoidanceAgent* Actor::GetAvoidanceAgent() const { return avoidance_.Get(); }

engine::Vector3 Actor::Position() const {
  if (Dynamo* d = dynamo_.Get()) return d->Position();
  return transform()->position();
}

engine::Vector3 Actor::Forward() const {
  if (Dynamo* d = dynamo_.Get()) return d->Forward();
  return transform()->forward();
}

float Actor::Radius() const {
  Dynamo* d = dynamo_.Get();
  return d ? d->Radius() : 0;
}

float Actor::GetDistance(const Actor& other) const {
  // Positions 5 apart with radii 0.5 and 1 give 3.5; overlapping bodies would give a negative
  // number, which becomes 0.
  return std::max(0.0f, glm::distance(Position(), other.Position()) - Radius() - other.Radius());
}

bool Actor::Orient(const engine::Quaternion& rotation) {
  if (Dynamo* d = dynamo_.Get()) d->Teleport(d->Position(), rotation);
  return true;
}

bool Actor::Teleport(const engine::Vector3& position, const engine::Quaternion& rotation) {
  if (Dynamo* d = dynamo_.Get()) d->Teleport(position, rotation);
  StopSteeringAt(position, rotation);
  return true;
}

// ---- stats and animation ----

void Actor::Calculate(bool immediate) {
  if (!calculateFn_) return;
  if (immediate) {
    // An immediate run leaves a pending one in the queue, so the calculation may run again at the
    // end of the frame.
    CalculateDelegate fn = calculateFn_;
    fn(this);
    return;
  }
  // The flag keeps the actor in the queue at most once, however many changes ask for a
  // calculation.
  if (calculateScheduled_) return;
  calculateScheduled_ = true;
  ActorSystem::QueueCalculate(this);
}

// The flag stays set while the function runs, so a Calculate(false) made from inside it is dropped
// instead of queueing another run.
void Actor::RunScheduledCalculate() {
  if (!calculateScheduled_) return;
  // Cleared also when the calculation fails, so the next change schedules one again.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{calculateScheduled_};
  if (CalculateDelegate fn = calculateFn_) fn(this);
}

bool Actor::GetAnimLength(const std::string& clip, float& length) {
  length = 0;
  if (!animLengths_) {
    engine::Animator* a = animator_.Get();
    // Returns before the cache is created, so a call made too early does not fix an empty clip
    // list; a later call tries again.
    if (!a || !a->isInitialized()) return false;
    animLengths_.emplace();
    // Filled once and kept for the actor's life. Of several clips with the same name, emplace
    // keeps the first.
    for (const engine::AnimationClip& c : a->animationClips()) animLengths_->emplace(c.name, c.length);
  }
  auto it = animLengths_->find(clip);
  if (it == animLengths_->end()) return false;
  length = it->second;
  return true;
}

void Actor::Play(const std::string& state, float duration) {
  engine::Animator* a = animator_.Get();
  if (!a || IsAnimatorBusy()) return;
  // A 2 s clip fitted into 0.5 s plays at 2 / 0.5 = 4. The multiplier is written on every play, so
  // a value from an earlier call does not carry over.
  float multiplier = 1;
  if (duration > 0) {
    float length = 0;
    if (GetAnimLength(state, length))
      multiplier = length / duration;
    else
      engine::Log::Error(std::string(kNoClipDuration) + state + ".");
  }
  a->Play(state, 0, 0.0f);
  a->SetFloat(kMultiplier, multiplier);
}

// ---- the tick ----

void Actor::Tick(float elapsed) {
  updateTTL_ -= elapsed;
  if (updateTTL_ > 0) return;
  // Added rather than assigned, to keep the overshoot. With a period of 0.1, a countdown at 0.01
  // and a frame of 0.03, it falls to -0.02, ticks and restarts at 0.08. After a long frame it can
  // stay below 0, and the following frames each tick until it has caught up.
  updateTTL_ += updatePeriod_;
  UpdateAffixes();
  if (UpdateDelegate fn = updateFn_) fn(this, updatePeriod_);
  // Read only after the update function has run, so a behaviour installed by that function already
  // runs in this tick.
  if (UpdateDelegate fn = behaviorFn_) fn(this, updatePeriod_);
}

// ---- status effects ----

AffixPtr Actor::CreateAffix(const std::string& identifier, lua::Table parameters, Actor* owner) {
  auto templ = std::dynamic_pointer_cast<Affix>(Sandbox::Instance()->Get(identifier));
  return templ ? CreateAffix(templ, std::move(parameters), owner) : nullptr;
}

AffixPtr Actor::CreateAffix(const AffixPtr& templ, lua::Table parameters, Actor* owner) {
  if (!templ) return nullptr;
  auto affix = std::make_shared<Affix>(templ);
  double ttl = affix->GetProperty<double>(Affix::kTTL);
  // Without a positive time in its properties, the effect keeps the life span and time left that
  // its construction gave it.
  if (ttl > 0) affix->lifeSpan_ = affix->ttl_ = ttl;
  affix->SetIdentifier(templ->Identifier());
  affix->Layer = templ->Layer;
  affix->statTransforms_ = templ->statTransforms_;
  affix->volatile_ = templ->volatile_;
  affix->SetOwner(owner);
  // The owner is set before the target, and the effect joins the list only afterwards: while
  // SetTarget runs, the list queries do not find it yet.
  affix->SetTarget(this, std::move(parameters));
  affixes_.push_back(affix);
  ++affixVersion_;
  if (affix->volatile_) Calculate(false);
  // Listeners run last and find the effect already in the list.
  OnAffixCreated(affix);
  return affix;
}

// The result tells the caller whether it was the one that removed the effect, so the follow-up of
// calculation and event happens once per removal.
bool Actor::Unlist(const Affix* affix) {
  for (auto it = affixes_.begin(); it != affixes_.end(); ++it) {
    if (it->get() != affix) continue;
    affixes_.erase(it);
    ++affixVersion_;
    return true;
  }
  return false;
}

// What follows an affix leaving the list.
void Actor::EndAffix(const AffixPtr& affix) {
  affix->SetTarget(nullptr);
  if (affix->volatile_) Calculate(false);
  OnAffixDestroyed(affix);
}

bool Actor::DestroyAffix(const AffixPtr& affix) {
  // Unlisted before its target is cleared, so a nested attempt to destroy the same effect finds
  // nothing and returns false.
  if (!affix || !Unlist(affix.get())) return false;
  EndAffix(affix);
  return true;
}

const AffixPtr& Actor::GetAffix(std::size_t index) const {
  if (index >= affixes_.size())
    throw std::out_of_range("<MOXA.Actor.GetAffix> no status effect at " + std::to_string(index) + " of " +
                            std::to_string(affixes_.size()));
  return affixes_[index];
}

AffixPtr Actor::GetAffix(std::string_view text) const {
  for (const auto& a : affixes_)
    if (a->Matches(text)) return a;
  return nullptr;
}

std::vector<AffixPtr> Actor::GetAffixes(const lua::Table& categories) const {
  std::vector<AffixPtr> out;
  if (!categories) return out;
  for (const auto& a : affixes_)
    if (auto c = a->Category(); c && categories.Has(*c)) out.push_back(a);
  return out;
}

double Actor::GetAffixTTL(const lua::Table& identifiers) const {
  double best = 0;
  if (!identifiers) return best;
  identifiers.ForEach([&](const lua::Value& key, const lua::Value& value) {
    // Only the array part counts. The return skips this entry, not the rest of the table.
    if (!key.IsInteger() || !value.IsString()) return;
    for (const auto& a : affixes_)
      if (a->Identifier() == value.AsString() && a->ttl_ > best) best = a->ttl_;
  });
  return best;
}

double Actor::GetAffixTTLByCategory(std::string_view category) const {
  double best = 0;
  for (const auto& a : affixes_)
    if (a->Category() == category && a->ttl_ > best) best = a->ttl_;
  return best;
}

AffixPtr Actor::GetFirstAffixByCategory(std::string_view category) const {
  for (const auto& a : affixes_)
    if (a->Category() == category) return a;
  return nullptr;
}

bool Actor::HasAffix(std::string_view text) const { return GetAffix(text) != nullptr; }

bool Actor::HasAnyAffix(const lua::Table& list) const {
  if (!list) return false;
  bool found = false;
  list.ForEach([&](const lua::Value& key, const lua::Value& value) {
    // The callback cannot stop ForEach, so once a match is found the remaining entries are passed
    // over here.
    if (found || !key.IsInteger()) return;
    if (value.IsString()) {
      found = HasAffix(value.AsString());
    } else if (value.IsObject()) {
      if (AffixPtr other = AsAffix(value))
        for (const auto& a : affixes_) found = found || a->Matches(other.get());
    }
  });
  return found;
}

// Example with stacks of 3 (2 s left) and 4 (5 s left) and a maximum of 3: the sum is 7, so the
// first effect ends whole and leaves 4, then the second is thinned by 1 to 3.
std::int64_t Actor::TrimAffix(std::string_view text, std::int64_t maximum) {
  std::int64_t sum = 0;
  for (const auto& a : affixes_)
    if (a->Matches(text)) sum += a->Stacks();
  while (sum > maximum) {
    // The least time left, the earliest of equals; a million seconds or more is never picked.
    AffixPtr pick;
    double bound = 1'000'000;
    for (const auto& a : affixes_) {
      if (a->Matches(text) && a->ttl_ < bound) {
        pick = a;
        bound = a->ttl_;
      }
    }
    // Only effects too long-lived to be picked remain, so the returned sum can still be above the
    // maximum.
    if (!pick) break;
    std::int64_t stacks = pick->Stacks();
    std::int64_t b = std::min(stacks, sum - maximum);
    if (b < stacks) {
      pick->SetStacks(static_cast<std::int32_t>(stacks - b));
    } else {
      // pick holds its own reference, which keeps the effect alive for EndAffix after the list has
      // let go of it.
      Unlist(pick.get());
      EndAffix(pick);
    }
    sum -= b;
  }
  return sum;
}

void Actor::UpdateAffixes() {
  // Each affix in the list is ticked once, however the list changes meanwhile: ticked ones
  // carry this walk's mark, so one moved back by a removal is not ticked again and one
  // attached meanwhile is reached.
  static std::uint64_t walks = 0;
  // The counter is shared by all actors and grows with each walk, so a mark left by an earlier
  // walk does not match this one.
  const std::uint64_t walk = ++walks;
  std::size_t cursor = 0;
  std::uint64_t version = affixVersion_;
  for (;;) {
    if (version != affixVersion_) {
      version = affixVersion_;
      // Positions may have shifted, so the search restarts at the front; effects already marked
      // are skipped.
      cursor = 0;
    }
    while (cursor < affixes_.size() && affixes_[cursor]->walk_ == walk) ++cursor;
    if (cursor >= affixes_.size()) break;
    // A copy of the pointer, because Update or the detach function may remove the effect from the
    // list while it is still in use here.
    AffixPtr affix = affixes_[cursor];
    // Marked before Update runs, so a list change made during it cannot bring the same effect up
    // again.
    affix->walk_ = walk;
    affix->Update(updatePeriod_);
    if (affix->ttl_ > 0) continue;
    // Ends: its detach function runs before it leaves the list.
    affix->SetTarget(nullptr);
    // Whoever removed it has already requested the calculation and raised the event; going on
    // would announce the end twice.
    if (!Unlist(affix.get())) continue;  // the detach function took it out already
    if (affix->volatile_) Calculate(false);
    OnAffixDestroyed(affix);
  }
}

}  // namespace moxa
