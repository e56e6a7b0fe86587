#pragma once
// MOXA.Kosmos: the world, the scene root of battle scenes (world/fabrik.h). Here it makes the
// entities that carry a definition: units (actors from a MOXA.Unit, its "Viz" template sized by
// its "Radius" and "Scale", on the kinematic driver), announced through OnAgentCreated after
// the caller's own function has seen them, and bare agents over any trait.
#include "core/lua/value.h"
#include "core/trait.h"
#include "engine/event.h"
#include "engine/math.h"
#include "world/fabrik.h"

#include <memory>
#include <string>
#include <string_view>

namespace moxa {

class Agent;

class Kosmos : public Fabrik {
  ENGINE_COMPONENT(Kosmos)
 public:
  static constexpr const char* kViz = "Viz";
  static constexpr const char* kRadius = "Radius";
  static constexpr const char* kScale = "Scale";
  static constexpr const char* kUnitDriver = "MOXA.KCCDynamo";
  static constexpr const char* kAgentName = "Agent";

  Kosmos() = default;
  Kosmos(const Kosmos& other) : Fabrik(other) {}

  // A new unit's actor, after the post-creation function ran on it.
  engine::Event<Agent*> OnAgentCreated{"MOXA.Kosmos.OnAgentCreated"};

  // The sandbox's unit of that identifier; null (logged) when it is none.
  Actor* InstantiateUnit(const std::string& identifier, const engine::Vector3& position,
                         const engine::Quaternion& rotation, const lua::Function& then = {});
  // Null (logged) without a "Viz" template.
  Actor* InstantiateUnit(const std::shared_ptr<Unit>& unit, const engine::Vector3& position,
                         const engine::Quaternion& rotation, const lua::Function& then = {});
  // A bare agent under Agents, named by the trait's identifier; null without a trait.
  Agent* InstantiateAgent(const std::shared_ptr<Trait>& trait);
};

}  // namespace moxa
