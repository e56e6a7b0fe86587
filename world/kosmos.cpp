/*
 * Turns traits into scene objects and sets up the buffers used by the world's queries. A unit
 * named by identifier is looked up in the sandbox and passed to the overload that builds its actor
 * through the factory, with size and model read from the unit's properties. The trait is attached
 * first, then the caller's function runs, then the creation event fires. Bare agents take a
 * shorter path without model or event.
 */
#include "world/kosmos.h"

#include "core/lua/env.h"
#include "core/sandbox.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "world/actor.h"
#include "world/agent.h"

namespace moxa {

namespace {

// A positive number under the key, else 1.
float SizeOf(const Trait& unit, const char* key) {
  TraitValue v = unit.GetProperty<TraitValue>(key);
  double d = v.kind() == TraitValue::Kind::Number    ? v.AsNumber()
             : v.kind() == TraitValue::Kind::Integer ? static_cast<double>(v.AsInteger())
                                                     : 0;
  // Integer 2 gives 2.0; 0, -3, NaN or a string all give 1.0.
  return d > 0 ? static_cast<float>(d) : 1.0f;
}

}  // namespace

// The two arrays are sized, not merely reserved, because their size is what counts as the buffer
// size.
Kosmos::Kosmos()
    : colResult_(std::make_shared<ActorList>()), colArray_(kFirstBufferSize), raycastHits_(kFirstBufferSize) {
  colResult_->Reserve(kFirstBufferSize);
}

// A copy (from a template) shares nothing of the original's state.
Kosmos::Kosmos(const Kosmos& other)
    : Fabrik(other),
      colResult_(std::make_shared<ActorList>()),
      colArray_(kFirstBufferSize),
      raycastHits_(kFirstBufferSize) {
  colResult_->Reserve(kFirstBufferSize);
}

Kosmos::~Kosmos() = default;

Actor* Kosmos::InstantiateUnit(const std::string& identifier, const engine::Vector3& position,
                               const engine::Quaternion& rotation, const lua::Function& then) {
  // The cast makes a trait that is not a Unit look the same as a missing one, so both are logged
  // below.
  auto unit = std::dynamic_pointer_cast<Unit>(Sandbox::Instance()->Get(identifier));
  if (!unit) {
    engine::Log::Errorf("<Kosmos.InstantiateUnit> Unit identifier {} does not exist.", identifier);
    return nullptr;
  }
  return InstantiateUnit(unit, position, rotation, then);
}

Actor* Kosmos::InstantiateUnit(const std::shared_ptr<Unit>& unit, const engine::Vector3& position,
                               const engine::Quaternion& rotation, const lua::Function& then) {
  if (!unit) return nullptr;
  TraitValue viz = unit->GetProperty<TraitValue>(kViz);
  if (viz.kind() != TraitValue::Kind::String) {
    engine::Log::Errorf("<Kosmos.InstantiateUnit> Unit identifier {} does not define a VIZ object.",
                        unit->Identifier().value_or(""));
    return nullptr;
  }
  Actor* actor =
      CreateActor(viz.AsString(), position, rotation, SizeOf(*unit, kScale), SizeOf(*unit, kRadius), kUnitDriver);
  // CreateActor has already logged the missing template.
  if (!actor) return nullptr;
  // Before the function and the event, so both see an actor that has its trait.
  actor->SetTrait(unit);
  if (then) then.Call<void>(actor);
  OnAgentCreated(actor);
  return actor;
}

Agent* Kosmos::InstantiateAgent(const std::shared_ptr<Trait>& trait) {
  if (!trait) return nullptr;
  engine::GameObject* obj = engine::GameObject::Create(trait->Identifier().value_or(kAgentName));
  obj->SetParent(Agents.Get(), false);
  Agent* agent = obj->AddComponent<Agent>();
  agent->SetTrait(trait);
  return agent;
}

}  // namespace moxa
