// The world's spatial queries, path searches and site lookups.
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/navigation/nav_world.h"
#include "engine/navigation/steering.h"
#include "engine/physics/collider.h"
#include "engine/runtime.h"
#include "engine/transform.h"
#include "world/actor.h"
#include "world/bounding_volume_viz.h"
#include "world/kosmos.h"
#include "world/layers.h"
#include "world/sites.h"
#include "world/waypoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace moxa {

using engine::GameObject;
using engine::Vector3;
using engine::physics::Collider;

Actor* ActorList::At(std::size_t i) const { return items_.at(i).Get(); }
void ActorList::Add(Actor* actor) { items_.emplace_back(actor); }

namespace {

engine::physics::PhysicsWorld& Physics() { return engine::Runtime::Get().physics(); }

engine::physics::LayerMask MaskBits(std::int32_t mask) { return static_cast<engine::physics::LayerMask>(mask); }

// Direction and length of a sweep; a direction of zero below 0.00001.
void SweepOf(const Vector3& origin, const Vector3& destination, Vector3& direction, float& distance) {
  // From (0,0,0) to (3,0,4) this gives distance 5 and direction (0.6,0,0.8).
  Vector3 d = destination - origin;
  distance = glm::length(d);
  direction = distance > 0.00001f ? d / distance : Vector3(0);
}

// The first living actor of a hit object, or null.
Actor* ActorOf(const GameObject& obj) {
  // Only the first actor found is tested: if it is being destroyed the result is null, with no
  // search for a second one.
  Actor* actor = obj.GetComponentInChildren<Actor>();
  return actor && !actor->IsDestroying() && !actor->gameObject()->IsDestroying() ? actor : nullptr;
}

// The drawer to hand a query's shape, or none; the switch is read first, so queries cost no
// object lookup while it is off.
BoundingVolumeViz* DebugDrawer(const engine::Ref<BoundingVolumeViz>& drawer) {
  return BoundingVolumeViz::VizEnabled ? drawer.Get() : nullptr;
}

}  // namespace

// Starts a new round without clearing the table: a slot counts as filled only if it carries the
// current stamp, so raising the stamp frees them all. The size is a power of two of at least twice
// the capacity, which leaves Insert a free slot to stop at. A capacity of 100 gives 256, since 128
// is below 200.
void Kosmos::DupeSet::Begin(std::size_t capacity) {
  std::size_t want = 16;
  while (want < capacity * 2) want *= 2;
  if (slots.size() < want) {
    // Fresh slots carry stamp 0, and the increment below makes the round 1, so they all read as
    // free.
    slots.assign(want, {nullptr, 0});
    stamp = 0;
  }
  if (++stamp == 0) {  // wrapped: old stamps could match again
    std::fill(slots.begin(), slots.end(), std::pair<const void*, std::uint32_t>{nullptr, 0});
    stamp = 1;
  }
}

// True the first time a key comes in a round. Begin must have run, since the mask needs a
// non-empty table with a power of two as its size.
bool Kosmos::DupeSet::Insert(const void* key) {
  std::size_t mask = slots.size() - 1;
  std::size_t i = (reinterpret_cast<std::uintptr_t>(key) >> 4) * 0x9E3779B97F4A7C15ull & mask;
  for (;; i = (i + 1) & mask) {
    auto& slot = slots[i];
    // Nothing is removed during a round, so reaching a free slot proves that the key is absent.
    if (slot.second != stamp) {
      slot = {key, stamp};
      return true;
    }
    if (slot.first == key) return false;
  }
}

// Must run before the first Report of a query. The actor queries share colResult_, so a caller
// that keeps a returned list sees it change with the next query.
void Kosmos::BeginQuery() {
  colDupeHash_.Begin(std::max(colArray_.size(), raycastHits_.size()));
  colResult_->Clear();
}

// Duplicates are judged by game object, so several colliders on one object add its actor once.
// Objects without a living actor are recorded too, which saves repeated lookups.
void Kosmos::Report(Collider* collider) {
  GameObject* obj = collider ? collider->gameObject() : nullptr;
  if (!obj || !colDupeHash_.Insert(obj)) return;
  if (Actor* actor = ActorOf(*obj)) colResult_->Add(actor);
}

// A full buffer may have cut off further hits, so it doubles for later queries, say from 64 to
// 128; the current one isn't repeated.
void Kosmos::GrowIfFull(int hits, bool sweep) {
  if (sweep) {
    if (static_cast<std::size_t>(hits) == raycastHits_.size()) raycastHits_.resize(raycastHits_.size() * 2);
  } else if (static_cast<std::size_t>(hits) == colArray_.size()) {
    colArray_.resize(colArray_.size() * 2);
  }
  colResult_->Reserve(std::max(colArray_.size(), raycastHits_.size()));
}

const std::shared_ptr<ActorList>& Kosmos::Overlaps(int hits) {
  for (int i = 0; i < hits; ++i) Report(colArray_[i]);
  GrowIfFull(hits, false);
  return colResult_;
}

const std::shared_ptr<ActorList>& Kosmos::EnumerateActors(const Vector3& center, float radius, std::int32_t mask) {
  BeginQuery();
  const auto& found = Overlaps(Physics().OverlapSphere(center, radius, colArray_, MaskBits(mask)));
  if (auto* viz = DebugDrawer(boundingVolViz_)) viz->InsertSphere(center, radius);
  return found;
}

// The height reaches from the center to each end of the axis: center y 1 and height 2 give an axis
// from y -1 to 3.
const std::shared_ptr<ActorList>& Kosmos::EnumerateActors(const Vector3& center, float radius, float height,
                                                          std::int32_t mask) {
  BeginQuery();
  Vector3 up(0, height, 0);
  const auto& found = Overlaps(Physics().OverlapCapsule(center - up, center + up, radius, colArray_, MaskBits(mask)));
  if (auto* viz = DebugDrawer(boundingVolViz_)) viz->InsertCapsule(center, radius, height);
  return found;
}

const std::shared_ptr<ActorList>& Kosmos::EnumerateActors(const Vector3& origin, const engine::Quaternion& orientation,
                                                          float range, float width, float height, std::int32_t mask) {
  BeginQuery();
  // The origin lies on the near face. Unrotated at zero with range 10, the center is (0,0,5) and
  // the box covers z 0 to 10.
  Vector3 center = origin + orientation * Vector3(0, 0, range / 2);
  Vector3 half(width / 2, height / 2, range / 2);
  const auto& found = Overlaps(Physics().OverlapBox(center, half, orientation, colArray_, MaskBits(mask)));
  if (auto* viz = DebugDrawer(boundingVolViz_)) viz->InsertOBB(origin, orientation, range, width, height);
  return found;
}

// Collects candidates with a capsule whose radius is the range, then keeps those whose object
// position lies within spread / 2 radians of forward, seen from above. The angle is right only for
// a forward of unit length. With forward (0,0,1), an offset of (3,0,3) is at about 0.785 radians:
// a spread of 2 accepts it, 1.5 doesn't.
const std::shared_ptr<ActorList>& Kosmos::EnumerateActors(const Vector3& center, const Vector3& forward, float range,
                                                          float spread, float height, std::int32_t mask) {
  BeginQuery();
  Vector3 up(0, height, 0);
  int hits = Physics().OverlapCapsule(center - up, center + up, range, colArray_, MaskBits(mask));
  for (int i = 0; i < hits; ++i) {
    GameObject* obj = colArray_[i]->gameObject();
    if (!obj) continue;
    Vector3 offset = obj->transform()->position() - center;
    offset.y = 0;
    float length = glm::length(offset);
    // An object straight above, below or at the center has no horizontal direction and is left
    // out.
    if (length <= std::numeric_limits<float>::min()) continue;
    // Rounding can push the dot product just past 1, where acos gives NaN.
    float cosine = std::clamp(glm::dot(offset / length, forward), -1.0f, 1.0f);
    if (std::acos(cosine) < spread / 2) Report(colArray_[i]);
  }
  GrowIfFull(hits, false);
  if (auto* viz = DebugDrawer(boundingVolViz_)) viz->InsertFan(center, forward * range, spread, height);
  return colResult_;
}

const std::shared_ptr<ActorList>& Kosmos::SphereCast(const Vector3& origin, const Vector3& destination, float radius,
                                                     std::int32_t mask) {
  BeginQuery();
  Vector3 direction;
  float distance;
  SweepOf(origin, destination, direction, distance);
  int hits = Physics().SweepSphere(origin, radius, direction, distance, raycastHits_, MaskBits(mask));
  for (int i = 0; i < hits; ++i) Report(raycastHits_[i].collider);
  GrowIfFull(hits, true);
  return colResult_;
}

// Leaves colResult_ alone, so an earlier actor list survives this call. Without a hit the point is
// zero, and only the return value tells that from a hit at the origin.
bool Kosmos::QueryNearestCollision(const Vector3& origin, const Vector3& destination, float radius, std::int32_t mask,
                                   Vector3& nearestHitPt) {
  nearestHitPt = Vector3(0);
  if (mask == 0) mask = environCollisionMask_;
  Vector3 direction;
  float distance;
  SweepOf(origin, destination, direction, distance);
  int hits = Physics().SweepSphere(origin, radius, direction, distance, raycastHits_, MaskBits(mask));
  // The nearest hit is searched for, so the order of the hits doesn't matter; on a tie the first
  // one stays.
  float best = std::numeric_limits<float>::infinity();
  for (int i = 0; i < hits; ++i)
    if (raycastHits_[i].distance < best) {
      best = raycastHits_[i].distance;
      nearestHitPt = raycastHits_[i].point;
    }
  if (static_cast<std::size_t>(hits) == raycastHits_.size()) raycastHits_.resize(raycastHits_.size() * 2);
  return hits > 0;
}

// Measures between collider surfaces where there are colliders, else from the positions. The
// second point is taken from the already moved first one: spheres of radius 1 at x 0 and 5 give
// points 1 and 4, so 3. A null object gives 0.
float Kosmos::Distance(GameObject* obj1, GameObject* obj2) const {
  if (!obj1 || !obj2) return 0;
  Vector3 p1 = obj1->transform()->position(), p2 = obj2->transform()->position();
  if (auto* c = obj1->GetComponentInChildren<Collider>()) p1 = c->ClosestPoint(p2);
  if (auto* c = obj2->GetComponentInChildren<Collider>()) p2 = c->ClosestPoint(p1);
  return glm::length(p1 - p2);
}

// The id is one above the highest still pending, so ids come back into use: with 0 and 1 pending
// the next is 2, and once all are collected it is 0 again.
int Kosmos::QueuePathSearch(const Vector3& start, const Vector3& destination) {
  int id = pathQueries_.empty() ? 0 : pathQueries_.rbegin()->first + 1;
  engine::navigation::NavWorld* nav = Navigation();
  // Without a navigation world the search is one that failed.
  pathQueries_[id] = nav ? nav->RequestPath(start, destination) : 0;
  return id;
}

// An id can be redeemed once: its entry is erased whatever the outcome, and a second call gives
// null unless the id was issued again. Null also stands for a failed search.
std::shared_ptr<Waypoints> Kosmos::GetPathSearchResult(int id) {
  auto it = pathQueries_.find(id);
  if (it == pathQueries_.end()) return nullptr;
  std::uint64_t request = it->second;
  pathQueries_.erase(it);
  engine::navigation::NavWorld* nav = Navigation();
  if (!nav || request == 0) return nullptr;
  auto points = nav->CollectPath(request);
  if (!points) return nullptr;
  return std::make_shared<Waypoints>(std::move(*points));
}

// The node nearest refPoint selects the connected area, and the answer is the point of that area
// nearest to point. Without such a node an error is logged and the zero vector returned.
Vector3 Kosmos::GetNearestNavigablePosition(const Vector3& refPoint, const Vector3& point) {
  engine::navigation::NavWorld* nav = Navigation();
  engine::navigation::NavNode node = nav ? nav->NearestNode(refPoint) : engine::navigation::NavNode{};
  if (!node) {
    engine::Log::Error(std::string(kNoRefNode));
    return Vector3(0);
  }
  Vector3 out(0);
  nav->NearestPointConnected(node, point, out);
  return out;
}

std::vector<Entrance*> Kosmos::EnumerateEntrances() const { return gameObject()->GetComponentsInChildren<Entrance>(); }

// Skips an entrance on the world's own object; the first match wins, and null means none.
Entrance* Kosmos::FindEntrance(std::string_view name) const {
  for (Entrance* e : gameObject()->GetComponentsInChildren<Entrance>())
    if (e->gameObject() != gameObject() && e->gameObject()->name == name) return e;
  return nullptr;
}

namespace {

// Takes its hits from a separate list, not the shared buffers, so it leaves actor query results
// intact. A site is listed once for each collider that leads to it.
template <class Site>
std::vector<Site*> SitesNear(const Vector3& center, float radius) {
  std::vector<Site*> out;
  for (Collider* c :
       Physics().OverlapSphereAll(center, radius, engine::physics::MaskOf(static_cast<int>(Layer::Logic))))
    if (GameObject* obj = c->gameObject())
      if (Site* site = obj->GetComponentInChildren<Site>()) out.push_back(site);
  return out;
}

}  // namespace

std::vector<Portal*> Kosmos::EnumeratePortals(const Vector3& center, float radius) const {
  return SitesNear<Portal>(center, radius);
}

std::vector<Spawner*> Kosmos::EnumerateSpawners(const Vector3& center, float radius) const {
  return SitesNear<Spawner>(center, radius);
}

}  // namespace moxa
