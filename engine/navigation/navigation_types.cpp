// The navigation components in the reflection registry, for templates and scenes.
#include "engine/navigation/steering.h"
#include "engine/reflection.h"

namespace engine {

// The fields registered here are the same settings that the components' copy constructors carry
// over. Positions, velocities, corridors and simulator links are left out because they are rebuilt
// at run time, so a new setting needs adding in both places.
void RegisterNavigationTypes(TypeRegistry& r) {
  using namespace navigation;
  // Names the values of the enum that the replan field below holds.
  r.RegisterEnum<SteeringAgent::Replan>(
      "SteeringAgent.Replan", {{"Off", SteeringAgent::Replan::Off}, {"Dynamic", SteeringAgent::Replan::Dynamic}});
  r.Register<PathFinder>().Field("threadCount", &PathFinder::threadCount);
  // Registered without fields: its world is a pointer handed over in code by SetWorld, or else
  // searched for.
  r.Register<PathSeeker>();
  r.Register<SteeringAgent>()
      .Field("maxSpeed", &SteeringAgent::maxSpeed)
      .Field("maxAcceleration", &SteeringAgent::maxAcceleration)
      .Field("slowdownTime", &SteeringAgent::slowdownTime)
      .Field("slowWhenNotFacingTarget", &SteeringAgent::slowWhenNotFacingTarget)
      .Field("rotationSpeed", &SteeringAgent::rotationSpeed)
      .Field("radius", &SteeringAgent::radius)
      .Field("canMove", &SteeringAgent::canMove)
      .Field("replan", &SteeringAgent::replan);
  r.Register<AvoidanceSimulator>()
      .Field("horizonTime", &AvoidanceSimulator::horizonTime)
      .Field("maxNeighbours", &AvoidanceSimulator::maxNeighbours);
  r.Register<AvoidanceAgent>().Field("radius", &AvoidanceAgent::radius);
}

}  // namespace engine
