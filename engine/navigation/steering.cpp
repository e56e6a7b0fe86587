/*
 * Turns a destination into a proposed pose for each time step and bends the motion round other
 * agents. SearchPath runs Detour directly on the world's own query and stores a polygon corridor;
 * MovementUpdate follows that corridor, picks a wanted velocity, lets the avoidance simulator
 * change it, then limits the acceleration, the step and the turn. The caller has to feed the
 * accepted pose back through SetPosition and SetRotation, since each update starts from those.
 * Simulators and avoidance agents point at each other with raw pointers, which both sides clear on
 * disable and destruction.
 */
#include "engine/navigation/steering.h"

#include "engine/game_object.h"
#include "engine/navigation/detour_world.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "engine/transform.h"

#include <DetourObstacleAvoidance.h>
#include <DetourPathCorridor.h>

#include <algorithm>
#include <cmath>

namespace engine::navigation {

namespace {

// Sizes both the corridor and the buffer findPath fills, so a found path can't outgrow the
// corridor's storage.
constexpr int kMaxCorridor = 512;
constexpr int kMaxCorners = 4;
// An agent farther than this from its corridor has been moved away: it plans again.
constexpr float kLostCorridor = 1;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, 0, v.z); }

// Goes through scenes and roots in their listed order and takes one candidate from each root, so
// with several active components the earliest wins.
template <typename T>
T* FirstInScenes() {
  for (Scene* s : Runtime::Get().scenes().LoadedScenes())
    for (GameObject* root : s->GetRootGameObjects())
      if (T* t = root->GetComponentInChildren<T>(); t && t->isActiveAndEnabled()) return t;
  return nullptr;
}

}  // namespace

// ---- PathFinder ----

PathFinder::PathFinder() : world_(std::make_unique<NavWorld>()) {}
// A copy gets a new world without a mesh; only the thread count carries over, and it takes effect
// in Awake.
PathFinder::PathFinder(const PathFinder& other)
    : Component(other), threadCount(other.threadCount), world_(std::make_unique<NavWorld>()) {}
PathFinder::~PathFinder() = default;

PathFinder* PathFinder::FindInScenes() { return FirstInScenes<PathFinder>(); }
void PathFinder::Awake() { world_->SetWorkerThreads(threadCount); }
void PathFinder::Update() { world_->ProcessRequests(); }

// ---- PathSeeker ----

NavWorld* FoundPathFinder::world() {
  PathFinder* f = finder.Get();
  // The frame number keeps many callers from scanning the scenes over and over when there is no
  // finder: if a search in frame 10 finds nothing, later calls in frame 10 return null at once and
  // frame 11 searches again.
  if ((!f || !f->isActiveAndEnabled()) && searchedFrame != Time::frameCount()) {
    searchedFrame = Time::frameCount();
    finder = f = PathFinder::FindInScenes();
  }
  return f && f->isActiveAndEnabled() ? &f->world() : nullptr;
}

NavWorld* PathSeeker::world() const { return world_ ? world_ : found_.world(); }

// ---- SteeringAgent ----

struct SteeringAgent::Corridor {
  dtPathCorridor path;
  bool valid = false;
  float remaining = 0;
  Corridor() { path.init(kMaxCorridor); }
};

SteeringAgent::SteeringAgent() : corridor_(std::make_unique<Corridor>()) {}

// Copies the settings only: the copy has no destination, path or velocity, and reads its pose in
// Awake.
SteeringAgent::SteeringAgent(const SteeringAgent& other)
    : Component(other),
      maxSpeed(other.maxSpeed),
      maxAcceleration(other.maxAcceleration),
      slowdownTime(other.slowdownTime),
      slowWhenNotFacingTarget(other.slowWhenNotFacingTarget),
      rotationSpeed(other.rotationSpeed),
      radius(other.radius),
      canMove(other.canMove),
      replan(other.replan),
      corridor_(std::make_unique<Corridor>()) {}

SteeringAgent::~SteeringAgent() = default;

void SteeringAgent::Awake() {
  position_ = transform()->position();
  rotation_ = transform()->rotation();
}

NavWorld* SteeringAgent::World() const {
  // A seeker on the object decides alone: when it has no world, the agent's own search is not
  // tried.
  if (PathSeeker* seeker = seeker_.Get(*this)) return seeker->world();
  return found_.world();
}

// Plans nothing itself. With Replan::Dynamic the next MovementUpdate does; with Off the caller
// must call SearchPath.
void SteeringAgent::SetDestination(const Vector3& value) {
  destination_ = value;
  hasDestination_ = true;
}

bool SteeringAgent::hasPath() const { return corridor_->valid; }
float SteeringAgent::remainingDistance() const { return corridor_->valid ? corridor_->remaining : 0; }
bool SteeringAgent::reachedEnd() const { return corridor_->valid && corridor_->remaining <= kArrived; }

void SteeringAgent::ClearPath() {
  corridor_->valid = false;
  corridor_->remaining = 0;
}

// The destination and velocity are kept, so later updates still brake to rest within
// maxAcceleration rather than halting at once.
void SteeringAgent::Stop() {
  canMove = false;
  replan = Replan::Off;
  ClearPath();
}

// Clears the old path first, so every early return leaves the agent without one. Nothing goes
// through the request queue: the search is finished when this returns.
bool SteeringAgent::SearchPath() {
  ClearPath();
  NavWorld* world = World();
  if (!world || !world->hasMesh() || !hasDestination_ || !Finite(position_) || !Finite(destination_)) return false;
  NavWorld::Impl& nav = world->impl();
  dtNavMeshQuery& q = *nav.query;
  dtPolyRef from = 0, to = 0;
  float fromPos[3], toPos[3];
  q.findNearestPoly(Ptr(position_), Ptr(kPointReach), &nav.filter, &from, fromPos);
  if (!from) return false;
  q.findNearestPoly(Ptr(destination_), Ptr(kPointReach), &nav.filter, &to, toPos);
  if (!to) {
    // An end off the mesh: head for the nearest point of it.
    NavNode nearest = world->NearestNode(destination_);
    if (!nearest) return false;
    to = nearest.poly;
    std::copy(Ptr(nearest.point), Ptr(nearest.point) + 3, toPos);
  }
  dtPolyRef polys[kMaxCorridor];
  int count = 0;
  // Detour reports a partial path as a success, so a corridor that stops short of the destination
  // passes this test and has its end moved below.
  if (dtStatusFailed(q.findPath(from, to, fromPos, toPos, &nav.filter, polys, &count, kMaxCorridor)) || count == 0)
    return false;
  // An end out of reach: as near to it as the corridor goes.
  if (polys[count - 1] != to) q.closestPointOnPoly(polys[count - 1], toPos, toPos, nullptr);
  // reset sets the corridor's starting position, which setCorridor leaves alone, so both calls are
  // needed and in this order.
  corridor_->path.reset(from, fromPos);
  corridor_->path.setCorridor(toPos, polys, count);
  corridor_->valid = true;
  // MovementUpdate compares these two with the current destination and mesh revision to tell when
  // the corridor is out of date.
  plannedFor_ = destination_;
  plannedOn_ = world->revision();
  return true;
}

void SteeringAgent::MovementUpdate(float dt, Vector3& nextPosition, Quaternion& nextRotation) {
  nextPosition = position_;
  nextRotation = rotation_;
  // Written this way round so that a NaN step is refused along with zero and negative ones; the
  // outputs then hold the current pose.
  if (!(dt > 0)) return;
  // A failed search leaves the corridor invalid, so in Dynamic mode it is tried again at each
  // update until it succeeds.
  if (replan == Replan::Dynamic && hasDestination_ &&
      (!corridor_->valid || glm::length(destination_ - plannedFor_) > 1e-3f))
    SearchPath();

  Vector3 desired(0), heading(0);
  float remaining = 0;
  NavWorld* world = corridor_->valid ? World() : nullptr;
  // A corridor of a mesh that has changed since names polygons that may be gone.
  if (world && world->revision() != plannedOn_ && !(hasDestination_ && SearchPath())) {
    ClearPath();
    world = nullptr;
  }
  if (world && world->hasMesh()) {
    NavWorld::Impl& nav = world->impl();
    dtPathCorridor& path = corridor_->path;
    // Moves the start of the corridor along the mesh to the agent, dropping polygons already
    // passed. The gap is then measured horizontally, so height alone never counts as being lost.
    path.movePosition(Ptr(position_), nav.query, &nav.filter);
    if (glm::length(Flat(Vec(path.getPos()) - position_)) > kLostCorridor && SearchPath()) {
      path.movePosition(Ptr(position_), nav.query, &nav.filter);
    }
    float corners[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef refs[kMaxCorners];
    int n = path.findCorners(corners, flags, refs, kMaxCorners, nav.query, &nav.filter);
    Vector3 from = position_;
    // Sums the horizontal legs and heads for the first corner that isn't right under the agent.
    // From (0,0,0) with corners (3,0,0) and (3,0,4), remaining is 3 + 4 = 7 and the heading is
    // along +x.
    for (int i = 0; i < n; ++i) {
      Vector3 c = Vec(&corners[3 * i]);
      remaining += glm::length(Flat(c - from));
      from = c;
      if (glm::length(heading) < 1e-4f) heading = Flat(c - position_);
    }
    corridor_->remaining = remaining;
    if (remaining > kArrived && glm::length(heading) > 1e-5f) {
      heading = glm::normalize(heading);
      float speed = maxSpeed;
      // With maxSpeed 5 and slowdownTime 2 the deceleration is 2.5: at 5 units from the end the
      // limit is sqrt(2 * 2.5 * 5) = 5, so braking starts there, and at 1.25 units it is 2.5.
      if (slowdownTime > 0) {
        // Braking at maxSpeed / slowdownTime stops exactly at the end.
        float braking = std::sqrt(2 * maxSpeed / slowdownTime * remaining);
        speed = std::min(speed, braking);
      }
      // A corner 60 degrees off halves the speed, and 90 or more gives 0. The agent still turns,
      // because the rotation below falls back to the heading when there is no velocity.
      if (slowWhenNotFacingTarget) {
        Vector3 facing = math::Normalized(Flat(rotation_ * math::kForward));
        speed *= std::max(0.0f, glm::dot(facing, heading));
      }
      desired = heading * speed;
    }
  }

  // Runs without a path too, so a standing agent can give way to others. Its position and wish are
  // published before Avoid, and its velocity only once the acceleration limit has been applied.
  if (auto* avoidance = avoidance_.Get(*this); avoidance && avoidance->isActiveAndEnabled()) {
    avoidance->position = position_;
    avoidance->desiredVelocity = desired;
    if (AvoidanceSimulator* sim = avoidance->simulator())
      desired = sim->Avoid(*avoidance, position_, velocity_, desired, maxSpeed);
  }

  // With maxAcceleration 100 and dt 0.02 the velocity changes by at most 2 per update, so stopping
  // from 5 goes 3, 1, 0.
  Vector3 change = desired - velocity_;
  float most = maxAcceleration * dt;
  if (glm::length(change) > most) change *= most / glm::length(change);
  velocity_ = Flat(velocity_ + change);
  Vector3 step = velocity_ * dt;
  // Never past the end.
  if (corridor_->valid && glm::length(step) > remaining)
    step = remaining > 0 ? step * (remaining / glm::length(step)) : Vector3(0);
  nextPosition = position_ + step;
  if (auto* avoidance = avoidance_.Get(*this)) avoidance->velocity = velocity_;

  // Faces the actual motion, or the next corner when standing still. With neither, the rotation
  // stays as it is, since a zero vector gives no direction to look in.
  Vector3 facing = glm::length(velocity_) > 1e-4f ? velocity_ : heading;
  if (glm::length(facing) > 1e-4f)
    nextRotation = math::RotateTowards(rotation_, math::LookRotation(facing, math::kUp), rotationSpeed * dt);
}

// ---- AvoidanceSimulator ----

struct AvoidanceSimulator::Query {
  dtObstacleAvoidanceQuery* query = dtAllocObstacleAvoidanceQuery();
  dtObstacleAvoidanceParams params;
  Query() {
    // Room for 8 circles and no wall segments. Detour ignores circles beyond that, so raising
    // maxNeighbours above 8 needs a larger number here.
    query->init(8, 0);
    // Detour's crowd defaults for good quality.
    params.velBias = 0.4f;
    params.weightDesVel = 2;
    params.weightCurVel = 0.75f;
    params.weightSide = 0.75f;
    params.weightToi = 2.5f;
    // Only a starting value: Avoid overwrites it with the simulator's horizonTime on each call.
    params.horizTime = 2.5f;
    params.gridSize = 33;
    params.adaptiveDivs = 7;
    params.adaptiveRings = 2;
    params.adaptiveDepth = 5;
  }
  ~Query() { dtFreeObstacleAvoidanceQuery(query); }
};

AvoidanceSimulator::AvoidanceSimulator() : query_(std::make_unique<Query>()) {}
AvoidanceSimulator::AvoidanceSimulator(const AvoidanceSimulator& other)
    : Component(other),
      horizonTime(other.horizonTime),
      maxNeighbours(other.maxNeighbours),
      query_(std::make_unique<Query>()) {}

// Without this, an agent destroyed later would call Remove on a dead simulator.
AvoidanceSimulator::~AvoidanceSimulator() {
  for (AvoidanceAgent* a : agents_) a->simulator_ = nullptr;
}

AvoidanceSimulator* AvoidanceSimulator::FindInScenes() { return FirstInScenes<AvoidanceSimulator>(); }

// Picks up agents enabled before the simulator was; those enabled later add themselves. Agents
// already held by another simulator stay with it.
void AvoidanceSimulator::OnEnable() {
  for (Scene* s : Runtime::Get().scenes().LoadedScenes())
    for (GameObject* root : s->GetRootGameObjects())
      for (AvoidanceAgent* a : root->GetComponentsInChildren<AvoidanceAgent>())
        if (a->isActiveAndEnabled() && !a->simulator_) Add(*a);
}

void AvoidanceSimulator::OnDisable() {
  for (AvoidanceAgent* a : agents_) a->simulator_ = nullptr;
  agents_.clear();
}

void AvoidanceSimulator::Add(AvoidanceAgent& agent) {
  // An agent can arrive from its own OnEnable as well as from the simulator's, so duplicates are
  // filtered here.
  if (std::find(agents_.begin(), agents_.end(), &agent) == agents_.end()) agents_.push_back(&agent);
  agent.simulator_ = this;
}

void AvoidanceSimulator::Remove(AvoidanceAgent& agent) {
  agents_.erase(std::remove(agents_.begin(), agents_.end(), &agent), agents_.end());
  if (agent.simulator_ == this) agent.simulator_ = nullptr;
}

Vector3 AvoidanceSimulator::Avoid(const AvoidanceAgent& agent, const Vector3& position, const Vector3& velocity,
                                  const Vector3& desired, float maxSpeed) {
  dtObstacleAvoidanceQuery& q = *query_->query;
  q.reset();
  // With radius 0.5, maxSpeed 5 and horizonTime 2.5 the range is 13. A neighbour of radius 0.5
  // whose centre is 13.4 away counts, as its edge is at 12.9.
  float range = agent.radius + maxSpeed * horizonTime;
  std::vector<std::pair<float, const AvoidanceAgent*>> near;
  for (const AvoidanceAgent* other : agents_) {
    if (other == &agent || !other->isActiveAndEnabled()) continue;
    float d = glm::length(Flat(other->position - position)) - other->radius;
    if (d < range) near.emplace_back(d, other);
  }
  // Nearest first, so the maxNeighbours limit drops the farthest. Overlapping agents have negative
  // distances and lead the list.
  std::sort(near.begin(), near.end(), [](auto& a, auto& b) { return a.first < b.first; });
  if (near.empty()) return desired;
  for (std::size_t i = 0; i < near.size() && static_cast<int>(i) < maxNeighbours; ++i) {
    const AvoidanceAgent& o = *near[i].second;
    q.addCircle(Ptr(o.position), o.radius, Ptr(o.velocity), Ptr(o.desiredVelocity));
  }
  query_->params.horizTime = horizonTime;
  Vector3 result(0);
  q.sampleVelocityAdaptive(Ptr(position), agent.radius, maxSpeed, Ptr(velocity), Ptr(desired), &result.x,
                           &query_->params);
  return Flat(result);
}

// ---- AvoidanceAgent ----

AvoidanceAgent::~AvoidanceAgent() {
  if (simulator_) simulator_->Remove(*this);
}

void AvoidanceAgent::OnEnable() {
  // Gives the others a correct place to avoid before the first steering update publishes one.
  position = transform()->position();
  if (AvoidanceSimulator* sim = AvoidanceSimulator::FindInScenes()) sim->Add(*this);
}

void AvoidanceAgent::OnDisable() {
  if (simulator_) simulator_->Remove(*this);
  velocity = desiredVelocity = Vector3(0);
}

}  // namespace engine::navigation
