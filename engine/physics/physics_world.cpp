/*
 * Keeps a Bullet collision object for each registered collider with a usable shape and answers
 * overlap and sweep queries against them. Add creates a Body, Rebuild gives it a shape and enters
 * it in Bullet, and Remove undoes both and ends its trigger pairs. A fixed step first copies
 * changed transforms into the bodies, then simulates the motors, then compares the touching
 * trigger pairs with those of the last step to send enter and exit events. Queries share one query
 * object and a few reusable shapes held in Impl, so they can't run at the same time on several
 * threads.
 */
#include "engine/physics/physics_world.h"

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/physics/bullet_world.h"
#include "engine/physics/shapes.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>

#include <algorithm>
#include <exception>

namespace engine::physics {

namespace {

// Bullet's default rounding of box corners, shrunk for small boxes so they keep their size.
constexpr float kBoxMargin = 0.04f;

// A half extent of 0.5 keeps the full 0.04, while 0.05 gets 0.025, so the margin never takes up
// more than half of the thinnest side.
float BoxMargin(const btVector3& half) { return std::min(kBoxMargin, 0.5f * half.minAxis()); }

bool LayerInRange(int layer, const char* op) {
  if (layer >= 0 && layer < kLayerCount) return true;
  Log::Errorf("<PhysicsWorld.{}> A layer must be in 0-31, got {}", op, layer);
  return false;
}

// Collects the colliders a query shape overlaps: touching counts, each collider once.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* query;
  Collider** out;
  int capacity;
  std::vector<Collider*>* all;
  bool triggers;
  LayerMask mask;
  int count = 0;
  const Body* last = nullptr;

  // Results go either to the fixed array `o` of `cap` entries or, when `a` is given, to that
  // growing vector.
  OverlapCallback(const btCollisionObject* q, Collider** o, int cap, std::vector<Collider*>* a, bool t, LayerMask m)
      : query(q), out(o), capacity(cap), all(a), triggers(t), mask(m) {}

  // This replaces Bullet's own group and mask test, so the filtering by trigger flag and layer
  // happens before any exact shape test is run.
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const Body* b = BodyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return b && (triggers || !b->trigger) && PhysicsWorld::Impl::OnMask(*b, mask);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // A positive distance is a gap between the shapes, so such a contact is no overlap.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the query shape on either side, so the hit is whichever object is not the
    // query.
    const btCollisionObject* hit =
        w0->getCollisionObject() == query ? w1->getCollisionObject() : w0->getCollisionObject();
    const Body* b = BodyOf(hit);
    // Bullet reports the contacts of one object together, so the last one is enough to dedupe.
    if (!b || b == last) return 0;
    last = b;
    if (all) {
      // `count` is left at 0 on this path; the vector's own size tells how many were found.
      all->push_back(b->collider);
    } else if (count < capacity) {
      out[count++] = b->collider;
    }
    return 0;
  }
};

// Tells whether two objects really touch, where the broadphase only knows that their boxes
// overlap.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
  bool touching = false;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    if (cp.getDistance() <= 0) touching = true;
    return 0;
  }
};

// The first contact of a swept shape with one object (meshes report a contact per triangle).
struct FirstContact : btCollisionWorld::ConvexResultCallback {
  bool found = false;
  btScalar fraction = 1;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 0, 0};
  // One instance serves many objects in turn. The base class's closest fraction must be reset as
  // well, or Bullet would drop hits on the next object that lie farther than the last one's.
  void Reset() {
    found = false;
    fraction = 1;
    m_closestHitFraction = 1;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    // Only the earliest contact is kept; the `found` test lets a first contact through whatever
    // its fraction.
    if (r.m_hitFraction > fraction && found) return fraction;
    found = true;
    fraction = r.m_hitFraction;
    m_closestHitFraction = fraction;
    point = r.m_hitPointLocal;
    // Some shapes report the normal in their own frame; it is rotated by the object's basis so
    // that callers get world space in both cases.
    normal = normalInWorldSpace ? r.m_hitNormalLocal
                                : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return fraction;
  }
};

// Every collider a sphere swept along a segment touches, found through the broadphase.
struct SphereSweep : btBroadphaseRayCallback {
  PhysicsWorld::Impl& impl;
  const btConvexShape& shape;
  btTransform from, to;
  Vector3 origin, direction;
  float radius, length;
  LayerMask mask;
  SweepHit* out;
  int capacity;
  int count = 0;
  FirstContact contact;

  SphereSweep(PhysicsWorld::Impl& i, const btConvexShape& s, const Vector3& o, const Vector3& d, float r, float len,
              LayerMask m, SweepHit* res, int cap)
      : impl(i), shape(s), origin(o), direction(d), radius(r), length(len), mask(m), out(res), capacity(cap) {
    from.setIdentity();
    from.setOrigin(ToBt(o));
    to.setIdentity();
    to.setOrigin(ToBt(o + d * len));
    btVector3 dir = ToBt(d);
    // Bullet's ray test against boxes multiplies by the inverse direction. An axis without
    // movement gets a huge number instead of a division by zero.
    for (int k = 0; k < 3; ++k) {
      m_rayDirectionInverse[k] = dir[k] == 0 ? btScalar(BT_LARGE_FLOAT) : btScalar(1) / dir[k];
      m_signs[k] = m_rayDirectionInverse[k] < 0;
    }
    // The direction has unit length, so ray parameters are distances and the ray ends at the sweep
    // length.
    m_lambda_max = len;
  }

  bool process(const btBroadphaseProxy* proxy) override {
    // Once the array is full, further colliders are dropped. Hits are stored in the order the
    // trees yield them, so the ones kept need not be the nearest.
    if (count >= capacity) return false;
    auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
    Body* b = BodyOf(object);
    if (!b || b->trigger || !PhysicsWorld::Impl::OnMask(*b, mask)) return true;
    Vector3 nearest;
    float distance;
    // A sphere that already touches the collider at its start is reported at distance 0, with the
    // nearest point and a normal facing back along the sweep, since a convex sweep gives no
    // dependable contact for shapes that begin in overlap.
    if (b->Nearest(origin, radius, nearest, distance) && distance <= radius) {
      out[count++] = SweepHit{b->collider, nearest, -direction, 0};
      return true;
    }
    // Without a length only the starting overlap counts, and there is no path to sweep.
    if (length <= 0) return true;
    contact.Reset();
    // The broadphase only matched boxes; this sweeps the sphere exactly against the one object.
    btCollisionWorld::objectQuerySingle(&shape, from, to, object, object->getCollisionShape(),
                                        object->getWorldTransform(), contact, 0);
    if (contact.found)
      out[count++] = SweepHit{b->collider, FromBt(contact.point), glm::normalize(FromBt(contact.normal)),
                              static_cast<float>(contact.fraction) * length};
    return true;
  }
};

struct AabbCollector : btBroadphaseAabbCallback {
  bool (*fn)(void*, btCollisionObject*);
  void* context;
  bool process(const btBroadphaseProxy* proxy) override {
    return fn(context, static_cast<btCollisionObject*>(proxy->m_clientObject));
  }
};

}  // namespace

// ---- Body ----

namespace {
// Keeps the nearest point over the triangles Bullet hands it, comparing squared distances to save
// the roots. `point` must be in the mesh's frame, and of equally near triangles the first one
// stays.
struct NearestTriangle : btTriangleCallback {
  btVector3 point;
  btScalar best2 = BT_LARGE_FLOAT;
  btVector3 nearest{0, 0, 0};
  bool found = false;
  void processTriangle(btVector3* t, int, int) override {
    Vector3 n = NearestOnTriangle(FromBt(t[0]), FromBt(t[1]), FromBt(t[2]), FromBt(point));
    btScalar d2 = (ToBt(n) - point).length2();
    if (d2 < best2) {
      best2 = d2;
      nearest = ToBt(n);
      found = true;
    }
  }
};
}  // namespace

// Gives the nearest point of the shape and its distance, which is 0 inside a primitive. `reach`
// limits only the mesh search, and there by a cube: with a reach of 1, a triangle point at offset
// (0.9, 0.9, 0.9) may be found at about 1.56. Callers therefore compare the distance themselves.
bool Body::Nearest(const Vector3& point, float reach, Vector3& nearest, float& distance) const {
  switch (kind) {
    case ShapeKind::Sphere: nearest = NearestOnSphere(centre, radius, point); break;
    case ShapeKind::Capsule: nearest = NearestOnCapsule(centre, rotation, halfSegment, radius, point); break;
    case ShapeKind::Box: nearest = NearestOnBox(centre, rotation, halfExtents, point); break;
    case ShapeKind::Mesh: {
      // The mesh's vertices are in the object's frame, already scaled.
      const btTransform& t = object.getWorldTransform();
      NearestTriangle cb;
      cb.point = t.invXform(ToBt(point));
      btVector3 r(reach, reach, reach);
      static_cast<btBvhTriangleMeshShape*>(shape.get())->processAllTriangles(&cb, cb.point - r, cb.point + r);
      // No triangle came near the search cube; `nearest` and `distance` are then left unset.
      if (!cb.found) return false;
      nearest = FromBt(t * cb.nearest);
      break;
    }
    case ShapeKind::None: return false;
  }
  distance = glm::length(nearest - point);
  return true;
}

// ---- Impl ----

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
  pairFilter.impl = this;
  broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&pairFilter);
  // PlaceBody refreshes the box of a body when it moves, so Bullet need not recompute those of all
  // objects.
  world.setForceUpdateAllAabbs(false);
  queryObject.setCollisionShape(&querySphere);
  // The query capsule and box are built inside storage owned by Impl, so that a query of another
  // size can rebuild them in place without a heap allocation.
  queryCapsule = new (capsuleStorage) btCapsuleShape(0.5f, 1);
  queryBox = new (boxStorage) btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
  for (auto& m : matrix) m = kAllLayers;
}

PhysicsWorld::Impl::~Impl() {
  for (Body* b : bodies) {
    if (b->inWorld) world.removeCollisionObject(&b->object);
    // Colliders can outlive the world. With these pointers cleared, their destructors and setters
    // no longer call into it; no exit events are sent here.
    b->collider->world_ = nullptr;
    b->collider->body_ = nullptr;
    delete b;
  }
  bodies.clear();
  // Shapes made by placement new are not destroyed by their storage, so their destructors are
  // called by hand.
  queryCapsule->~btCapsuleShape();
  queryBox->~btBoxShape();
}

bool PhysicsWorld::Impl::PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const Body* a = BodyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
  const Body* b = BodyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
  // Only trigger pairs are kept as pairs; movement and queries ask the trees directly.
  return a && b && (a->trigger || b->trigger) && impl->CanTouch(*a, *b);
}

// The full rule for whether two bodies may touch: different bodies on different objects, layers
// that the matrix lets meet, neither collider excluding the other's layer, and no entry for the
// pair in `ignored`. Layers are read from the game objects, so a change of layer counts here at
// once.
bool PhysicsWorld::Impl::CanTouch(const Body& a, const Body& b) const {
  if (&a == &b) return false;
  const GameObject* ga = a.collider->gameObject();
  const GameObject* gb = b.collider->gameObject();
  if (ga == gb) return false;
  int la = ga->layer(), lb = gb->layer();
  // One row is enough, because SetLayerCollision writes both directions.
  if (!(matrix[la] & MaskOf(lb))) return false;
  if ((a.collider->excludeLayers() & MaskOf(lb)) || (b.collider->excludeLayers() & MaskOf(la))) return false;
  return ignored.empty() || !ignored.count(PairKey(a.serial, b.serial));
}

// Compares the collider's current pose with the stored one and then stores it, so a change is
// reported once only: whoever calls this must act on the flags or rebuild anyway.
void PhysicsWorld::Impl::ReadPose(Body& body, bool& moved, bool& rescaled) const {
  ShapePose p = ReadShapePose(*body.collider);
  moved = p.objectPosition != body.objectPosition || p.objectRotation != body.objectRotation || p.centre != body.centre;
  rescaled = p.scale != body.scale;
  body.objectPosition = p.objectPosition;
  body.objectRotation = p.objectRotation;
  body.scale = p.scale;
  body.centre = p.centre;
  body.rotation = p.objectRotation;
}

// Builds the Bullet shape from the collider's fields and the object's scale. When there is nothing
// usable it leaves `shape` null and the kind None, which Rebuild takes as a sign to keep the body
// out of Bullet. The old shape is freed here, so the object must already be out of the Bullet
// world.
void PhysicsWorld::Impl::BuildShape(Body& body) {
  Collider& c = *body.collider;
  bool moved, rescaled;
  ReadPose(body, moved, rescaled);
  body.trigger = c.isTrigger();
  body.excludeLayers = c.excludeLayers();
  body.layer = c.gameObject()->layer();
  // The mesh shape points into the triangle array, so the shape is released first.
  body.shape.reset();
  body.meshArray.reset();
  body.kind = ShapeKind::None;
  const Vector3& s = body.scale;
  if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
    body.radius = ScaledSphereRadius(std::max(0.0f, sphere->radius()), s);
    body.shape = std::make_unique<btSphereShape>(body.radius);
    body.kind = ShapeKind::Sphere;
  } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(&c)) {
    ScaledCapsule(std::max(0.0f, capsule->radius()), std::max(0.0f, capsule->height()), s, body.radius,
                  body.halfSegment);
    // Bullet wants the distance between the cap centres, not the total height: radius 0.5 and
    // height 2 at scale 1 give a half segment of 0.5 and so a length of 1.
    body.shape = std::make_unique<btCapsuleShape>(body.radius, 2 * body.halfSegment);
    body.kind = ShapeKind::Capsule;
  } else if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    body.halfExtents = ScaledHalfExtents(box->size(), s);
    btVector3 half = ToBt(body.halfExtents);
    auto shape = std::make_unique<btBoxShape>(half);
    // The margin is part of the extents: set it, then the extents again.
    shape->setMargin(BoxMargin(half));
    shape->setImplicitShapeDimensions(half - btVector3(1, 1, 1) * shape->getMargin());
    body.shape = std::move(shape);
    body.kind = ShapeKind::Box;
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
    // A mesh not given yet is quietly empty.
    if (mesh->vertices().empty() && mesh->indices().empty()) return;
    std::string problem = MeshCollider::Check(mesh->vertices(), mesh->indices());
    if (!problem.empty()) {
      Log::Errorf("<MeshCollider> '{}' has no collider: {}", c.gameObject()->GetPath(), problem);
      return;
    }
    // Bullet reads vertices and indices through pointers instead of copying them, so the body
    // keeps its own copies for as long as the shape lives. The scale is baked into the vertices,
    // which is why a new scale needs a rebuild.
    body.meshVertices.clear();
    for (const Vector3& v : mesh->vertices()) {
      body.meshVertices.push_back(v.x * s.x);
      body.meshVertices.push_back(v.y * s.y);
      body.meshVertices.push_back(v.z * s.z);
    }
    body.meshIndices = mesh->indices();
    // Each triangle is three ints and each vertex three scalars, tightly packed; the strides must
    // match that layout.
    body.meshArray = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(body.meshIndices.size() / 3), body.meshIndices.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(mesh->vertices().size()), body.meshVertices.data(), static_cast<int>(3 * sizeof(btScalar)));
    body.shape = std::make_unique<btBvhTriangleMeshShape>(body.meshArray.get(), true);
    body.kind = ShapeKind::Mesh;
  }
}

void PhysicsWorld::Impl::PlaceBody(Body& body) {
  // Mesh vertices live in the object's frame; the primitives sit at the collider's centre.
  Vector3 origin = body.kind == ShapeKind::Mesh ? body.objectPosition : body.centre;
  body.object.setWorldTransform(ToBt(origin, body.rotation));
  // A body not yet in the world has no broadphase box to update; it gets one when it is added.
  if (body.inWorld) world.updateSingleAabb(&body.object);
}

// Brings one body up to date with its object. A pure move only shifts the Bullet object, while a
// changed scale needs a new shape; the rebuild also takes over pose and layer, so nothing else
// remains to be done then.
void PhysicsWorld::Impl::Sync(Body& body) {
  bool moved, rescaled;
  ReadPose(body, moved, rescaled);
  int layer = body.collider->gameObject()->layer();
  if (rescaled) {
    owner.Rebuild(*body.collider);
    return;
  }
  if (moved) PlaceBody(body);
  if (layer != body.layer && body.inWorld) {
    body.layer = layer;
    // Pairs are filtered when they are found: find them again under the new layer.
    world.refreshBroadphaseProxy(&body.object);
  }
}

// Tests a shape placed at `at` without adding it to the world. Returns how many entries of `out`
// were filled, which is 0 when `all` collects the hits instead.
int PhysicsWorld::Impl::Overlap(btConvexShape& shape, const btTransform& at, Collider** out, int capacity,
                                bool triggers, LayerMask mask, std::vector<Collider*>* all) {
  queryObject.setCollisionShape(&shape);
  queryObject.setWorldTransform(at);
  OverlapCallback cb(&queryObject, out, capacity, all, triggers, mask);
  world.contactTest(&queryObject, cb);
  return cb.count;
}

bool PhysicsWorld::Impl::Touching(Body& a, Body& b) {
  TouchCallback cb;
  world.contactPairTest(&a.object, &b.object, cb);
  return cb.touching;
}

// Tells the trigger handlers on the object of `self` about `other`. It is called once for each
// side of a pair, so callers check before the second call that both colliders still exist.
void PhysicsWorld::Impl::Deliver(Collider& self, Collider& other, bool enter) {
  GameObject* g = self.gameObject();
  // Nothing on an object on its way out hears of it.
  for (GameObject* a = g; a; a = a->parent())
    if (a->IsDestroying()) return;
  if (!g) return;
  // Index loop: a handler may add components.
  for (std::size_t i = 0; i < g->components().size(); ++i) {
    Component* c = g->components()[i].get();
    // TriggerHandler is an interface beside Component, so it is found by a cross cast; components
    // being destroyed or retired are passed over.
    auto* handler = dynamic_cast<TriggerHandler*>(c);
    if (!handler || c->IsDestroying() || c->retired()) continue;
    // An exception from one handler is logged and the remaining handlers still hear of the event.
    try {
      if (enter)
        handler->OnTriggerEnter(other);
      else
        handler->OnTriggerExit(other);
    } catch (const std::exception& e) {
      Log::Errorf("<{}.{}> on '{}': {}", c->TypeName(), enter ? "OnTriggerEnter" : "OnTriggerExit", g->GetPath(),
                  e.what());
    }
  }
}

// Finds the trigger pairs that touch now and sorts them by key, then merges them with the pairs of
// the last step. With old keys 3 and 7 and new keys 7 and 9, pair 3 gets an exit, 7 carries on and
// 9 gets an enter. Events are gathered first and sent after the merge, because handlers may change
// the world.
void PhysicsWorld::Impl::StepTriggers() {
  broadphase.calculateOverlappingPairs(&dispatcher);
  btBroadphasePairArray& found = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
  scratchPairs.clear();
  for (int i = 0; i < found.size(); ++i) {
    Body* a = BodyOf(static_cast<btCollisionObject*>(found[i].m_pProxy0->m_clientObject));
    Body* b = BodyOf(static_cast<btCollisionObject*>(found[i].m_pProxy1->m_clientObject));
    // The broadphase keeps pairs found under earlier rules and knows only boxes, so both the
    // filter and the exact contact are checked again.
    if (!a || !b || !(a->trigger || b->trigger) || !CanTouch(*a, *b) || !Touching(*a, *b)) continue;
    // The broadphase gives the two in either order; with the lower serial first, a pair has the
    // same key in every step.
    if (a->serial > b->serial) std::swap(a, b);
    scratchPairs.push_back(TriggerPair{PairKey(a->serial, b->serial), a->collider, b->collider, false});
  }
  std::sort(scratchPairs.begin(), scratchPairs.end(), [](auto& x, auto& y) { return x.key < y.key; });

  // The events, with refs: a handler may destroy what a later event names.
  struct Event {
    Ref<Collider> a, b;
    std::uint64_t key;
  };
  std::vector<Event> exits, enters;
  std::size_t i = 0, j = 0;
  while (i < pairs.size() || j < scratchPairs.size()) {
    if (j == scratchPairs.size() || (i < pairs.size() && pairs[i].key < scratchPairs[j].key)) {
      // A pair whose enter was never sent ends silently, so no handler gets an exit without an
      // enter before it.
      if (pairs[i].announced) exits.push_back({pairs[i].a, pairs[i].b, pairs[i].key});
      ++i;
    } else if (i == pairs.size() || scratchPairs[j].key < pairs[i].key) {
      enters.push_back({scratchPairs[j].a, scratchPairs[j].b, scratchPairs[j].key});
      ++j;
    } else {
      scratchPairs[j].announced = pairs[i].announced;
      // A lasting pair that has not been announced yet gets another chance at its enter event.
      if (!pairs[i].announced) enters.push_back({scratchPairs[j].a, scratchPairs[j].b, scratchPairs[j].key});
      ++i;
      ++j;
    }
  }
  // The new list must be in place before any handler runs: removing a collider there edits `pairs`
  // through DropPairsOf. The old list's memory is reused in the next step.
  pairs.swap(scratchPairs);

  // Exits go out before enters. Their pairs are no longer in `pairs`, so a collider removed by a
  // handler does not cause the same exit twice.
  for (auto& e : exits) {
    Collider* a = e.a.Get();
    Collider* b = e.b.Get();
    if (!a || !b) continue;
    Deliver(*a, *b, false);
    // The first handler may have destroyed either collider, so both refs are read again before the
    // other side is told.
    if ((b = e.b.Get()) && (a = e.a.Get())) Deliver(*b, *a, false);
  }
  for (auto& e : enters) {
    // Earlier handlers may have erased entries, so the pair is looked up afresh by key; this
    // relies on the list staying sorted.
    auto it = std::lower_bound(pairs.begin(), pairs.end(), e.key, [](auto& p, std::uint64_t k) { return p.key < k; });
    // A handler of an earlier event may have ended this pair already.
    if (it == pairs.end() || it->key != e.key || it->announced) continue;
    Collider* a = e.a.Get();
    Collider* b = e.b.Get();
    if (!a || !b) continue;
    // Marked before delivery, so that if a handler removes one of the two colliders, DropPairsOf
    // knows an exit is due.
    it->announced = true;
    Deliver(*a, *b, true);
    if ((b = e.b.Get()) && (a = e.a.Get())) Deliver(*b, *a, true);
  }
}

// Ends everything that involves a body about to go. Pairs are erased before any exit is sent, so a
// handler that changes the world meets a consistent list; the erase keeps the order the lookups
// need.
void PhysicsWorld::Impl::DropPairsOf(Body& body) {
  std::vector<TriggerPair> ended;
  auto keep = std::remove_if(pairs.begin(), pairs.end(), [&](const TriggerPair& p) {
    if (p.a != body.collider && p.b != body.collider) return false;
    if (p.announced) ended.push_back(p);
    return true;
  });
  pairs.erase(keep, pairs.end());
  if (!ignored.empty()) {
    for (auto it = ignored.begin(); it != ignored.end();) {
      // A key packs two 32-bit serials. Serials are not handed out again, so an ignored pair is
      // forgotten here and has to be set anew after a collider is disabled and enabled.
      std::uint32_t lo = static_cast<std::uint32_t>(*it), hi = static_cast<std::uint32_t>(*it >> 32);
      it = lo == body.serial || hi == body.serial ? ignored.erase(it) : std::next(it);
    }
  }
  for (auto& p : ended) {
    Ref<Collider> a(p.a), b(p.b);
    if (a && b) Deliver(*a, *b, false);
    if (a && b) Deliver(*b, *a, false);
  }
}

// ---- PhysicsWorld ----

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(*this)) {}
PhysicsWorld::~PhysicsWorld() = default;

bool PhysicsWorld::SetLayerName(int layer, std::string name) {
  if (!LayerInRange(layer, "SetLayerName")) return false;
  impl_->layerNames[layer] = std::move(name);
  return true;
}

const std::string& PhysicsWorld::LayerToName(int layer) const {
  // The function returns a reference, so an invalid layer needs a string that outlives the call.
  static const std::string kNone;
  return layer >= 0 && layer < kLayerCount ? impl_->layerNames[layer] : kNone;
}

int PhysicsWorld::NameToLayer(std::string_view name) const {
  // Unnamed layers store empty names, so an empty query would otherwise match the first of them.
  // When two layers share a name, the lower one wins.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i)
    if (impl_->layerNames[i] == name) return i;
  return -1;
}

// Unknown names are logged and add nothing, while the others still count; with none known the mask
// is 0 and matches no layer.
LayerMask PhysicsWorld::GetMask(std::initializer_list<std::string_view> names) const {
  LayerMask mask = 0;
  for (auto name : names) {
    int layer = NameToLayer(name);
    if (layer < 0)
      Log::Errorf("<PhysicsWorld.GetMask> No layer is named '{}'", name);
    else
      mask |= MaskOf(layer);
  }
  return mask;
}

bool PhysicsWorld::SetLayerCollision(int a, int b, bool collide) {
  if (!LayerInRange(a, "SetLayerCollision") || !LayerInRange(b, "SetLayerCollision")) return false;
  if (GetLayerCollision(a, b) == collide) return true;
  if (collide) {
    // Both rows are written to keep the matrix symmetric, which the one-way test in CanTouch
    // depends on.
    impl_->matrix[a] |= MaskOf(b);
    impl_->matrix[b] |= MaskOf(a);
  } else {
    impl_->matrix[a] &= ~MaskOf(b);
    impl_->matrix[b] &= ~MaskOf(a);
  }
  // Pairs already found under the old matrix are checked again at each step; new ones need
  // the broadphase to look again.
  for (Body* body : impl_->bodies)
    if (body->inWorld && (body->layer == a || body->layer == b)) impl_->world.refreshBroadphaseProxy(&body->object);
  return true;
}

bool PhysicsWorld::GetLayerCollision(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (impl_->matrix[a] & MaskOf(b)) != 0;
}

LayerMask PhysicsWorld::CollisionMask(int layer) const {
  return layer >= 0 && layer < kLayerCount ? impl_->matrix[layer] : 0;
}

// Restores unnamed layers that all touch each other. Exclude masks and ignored pairs belong to the
// colliders and stay as they are.
void PhysicsWorld::ResetLayers() {
  for (int i = 0; i < kLayerCount; ++i) {
    impl_->layerNames[i].clear();
    impl_->matrix[i] = kAllLayers;
  }
  for (Body* body : impl_->bodies)
    if (body->inWorld) impl_->world.refreshBroadphaseProxy(&body->object);
}

void PhysicsWorld::IgnoreCollision(Collider& a, Collider& b, bool ignore) {
  // Pairs are stored by body serial, so both colliders must be in the world; otherwise the call
  // has no effect.
  if (!a.body_ || !b.body_ || &a == &b) return;
  auto key = Impl::PairKey(a.body_->serial, b.body_->serial);
  if (ignore) {
    // No refresh is needed for a new ignore: StepTriggers filters its pairs again and sends the
    // exit at the next step.
    impl_->ignored.insert(key);
  } else if (impl_->ignored.erase(key) && a.body_->inWorld) {
    // While ignored, the pair may have been turned away by the broadphase filter, so the search
    // has to be repeated. Refreshing one of the two bodies is enough to find it.
    impl_->world.refreshBroadphaseProxy(&a.body_->object);
  }
}

bool PhysicsWorld::IsIgnored(const Collider& a, const Collider& b) const {
  if (!a.body_ || !b.body_) return false;
  return impl_->ignored.count(Impl::PairKey(a.body_->serial, b.body_->serial)) > 0;
}

bool PhysicsWorld::CanTouch(const Collider& a, const Collider& b) const {
  if (!a.body_ || !b.body_) return false;
  return impl_->CanTouch(*a.body_, *b.body_);
}

int PhysicsWorld::OverlapSphere(const Vector3& center, float radius, std::span<Collider*> results, LayerMask mask) {
  // Bad numbers and an empty result span give 0 instead of reaching Bullet. A radius of 0 is
  // allowed and tests a point.
  if (!Finite(center) || !Finite(radius) || radius < 0 || results.empty()) return 0;
  impl_->querySphere.setUnscaledRadius(radius);
  return impl_->Overlap(impl_->querySphere, ToBt(center, math::Identity()), results.data(),
                        static_cast<int>(results.size()), false, mask, nullptr);
}

int PhysicsWorld::OverlapCapsule(const Vector3& point0, const Vector3& point1, float radius,
                                 std::span<Collider*> results, LayerMask mask) {
  if (!Finite(point0) || !Finite(point1) || !Finite(radius) || radius < 0 || results.empty()) return 0;
  Vector3 axis = point1 - point0;
  float length = glm::length(axis);
  Quaternion q = math::Identity();
  // Bullet's capsule stands along y, so it is turned onto the axis between the points. Coinciding
  // points have no direction and need none.
  if (length > 1e-6f) {
    Vector3 dir = axis / length;
    float d = glm::dot(math::kUp, dir);
    // For opposite vectors the shortest rotation has no definite axis, so a half turn about the
    // right axis is used. A segment from (0,2,0) to (0,0,0) gives d = -1 and comes here.
    if (d < -0.999999f)
      q = math::AngleAxis(180, math::kRight);
    else if (d < 0.999999f)
      q = Quaternion(math::kUp, dir);
  }
  // Repeated queries of one size reuse the shape; only another radius or length has it rebuilt in
  // its storage.
  if (impl_->queryCapsule->getRadius() != radius || impl_->queryCapsule->getHalfHeight() != length / 2) {
    impl_->queryCapsule->~btCapsuleShape();
    impl_->queryCapsule = new (impl_->capsuleStorage) btCapsuleShape(radius, length);
  }
  return impl_->Overlap(*impl_->queryCapsule, ToBt((point0 + point1) * 0.5f, q), results.data(),
                        static_cast<int>(results.size()), false, mask, nullptr);
}

int PhysicsWorld::OverlapBox(const Vector3& center, const Vector3& halfExtents, const Quaternion& orientation,
                             std::span<Collider*> results, LayerMask mask) {
  if (!Finite(center) || !Finite(halfExtents) || !Finite(orientation) || results.empty()) return 0;
  if (halfExtents.x < 0 || halfExtents.y < 0 || halfExtents.z < 0) return 0;
  btVector3 half = ToBt(halfExtents);
  if (impl_->queryBox->getHalfExtentsWithMargin() != half) {
    impl_->queryBox->~btBoxShape();
    impl_->queryBox = new (impl_->boxStorage) btBoxShape(half);
    impl_->queryBox->setMargin(BoxMargin(half));
    impl_->queryBox->setImplicitShapeDimensions(half - btVector3(1, 1, 1) * impl_->queryBox->getMargin());
  }
  // The orientation is normalized because a quaternion of another length would distort the
  // rotation.
  return impl_->Overlap(*impl_->queryBox, ToBt(center, math::Normalize(orientation)), results.data(),
                        static_cast<int>(results.size()), false, mask, nullptr);
}

// Unlike the queries that fill a span, this one reports triggers too and has no limit on the
// number of hits, at the cost of allocating the result.
std::vector<Collider*> PhysicsWorld::OverlapSphereAll(const Vector3& center, float radius, LayerMask mask) {
  std::vector<Collider*> all;
  if (!Finite(center) || !Finite(radius) || radius < 0) return all;
  impl_->querySphere.setUnscaledRadius(radius);
  impl_->Overlap(impl_->querySphere, ToBt(center, math::Identity()), nullptr, 0, true, mask, &all);
  return all;
}

int PhysicsWorld::SweepSphere(const Vector3& origin, float radius, const Vector3& direction, float maxDistance,
                              std::span<SweepHit> results, LayerMask mask) {
  if (!Finite(origin) || !Finite(radius) || !Finite(direction) || !Finite(maxDistance)) return 0;
  if (radius < 0 || maxDistance < 0 || results.empty()) return 0;
  Vector3 dir = math::Normalized(direction);
  // A zero direction can't be swept along, so the query falls back to the colliders touched at the
  // origin.
  float length = glm::length(dir) > 0 ? maxDistance : 0;
  impl_->querySphere.setUnscaledRadius(radius);
  SphereSweep sweep(*impl_, impl_->querySphere, origin, dir, radius, length, mask, results.data(),
                    static_cast<int>(results.size()));
  btVector3 r(radius, radius, radius);
  if (length > 0) {
    // The box corners widen the ray by the radius, so colliders the sphere would only graze are
    // visited as well.
    impl_->broadphase.rayTest(ToBt(origin), ToBt(origin + dir * length), sweep, -r, r);
  } else {
    impl_->broadphase.aabbTest(ToBt(origin) - r, ToBt(origin) + r, sweep);
  }
  return sweep.count;
}

void PhysicsWorld::SyncTransforms() {
  for (std::size_t i = 0; i < impl_->bodies.size(); ++i) impl_->Sync(*impl_->bodies[i]);
}

// The order matters: motors must see the transforms changed since the last step, and triggers are
// judged last, by the poses the motors leave behind.
void PhysicsWorld::Step(float dt) {
  SyncTransforms();
  // Motors may leave the world while others move: walk a copy of the list.
  auto motors = impl_->motors;
  for (auto& ref : motors)
    if (CharacterMotor* m = ref.Get(); m && m->world() == this) m->Simulate(dt);
  impl_->StepTriggers();
}

// Counts colliders whose mesh was refused as well, since they keep a body without a shape.
std::size_t PhysicsWorld::colliderCount() const { return impl_->bodies.size(); }
std::size_t PhysicsWorld::triggerPairCount() const { return impl_->pairs.size(); }

// Registers a collider once; a second call does nothing. The body exists even if no shape can be
// built, so that a later setter call can try again.
void PhysicsWorld::Add(Collider& collider) {
  if (collider.world_) return;
  auto* body = new Body();
  body->collider = &collider;
  body->serial = impl_->nextSerial++;
  body->index = impl_->bodies.size();
  // Bullet callbacks get back from the collision object to its Body through this pointer.
  body->object.setUserPointer(body);
  impl_->bodies.push_back(body);
  collider.world_ = this;
  collider.body_ = body;
  // Comes last because Rebuild does nothing until `world_` and `body_` are set.
  Rebuild(collider);
}

// Replaces the shape but keeps the Body and its serial, so ignored pairs and running trigger pairs
// survive a change of shape.
void PhysicsWorld::Rebuild(Collider& collider) {
  Body* body = collider.body_;
  if (!body || collider.world_ != this) return;
  if (body->inWorld) {
    // The object leaves Bullet before BuildShape frees the shape it still points to.
    impl_->world.removeCollisionObject(&body->object);
    body->inWorld = false;
  }
  impl_->BuildShape(*body);
  if (!body->shape) return;
  body->object.setCollisionShape(body->shape.get());
  impl_->PlaceBody(*body);
  impl_->world.addCollisionObject(&body->object);
  body->inWorld = true;
}

void PhysicsWorld::Remove(Collider& collider) {
  Body* body = collider.body_;
  if (!body || collider.world_ != this) return;
  if (body->inWorld) impl_->world.removeCollisionObject(&body->object);
  body->inWorld = false;
  auto& bodies = impl_->bodies;
  // The last body fills the gap, which avoids shifting the list: removing A from A, B, C leaves C,
  // B with C's index set to 0. The order of bodies therefore means nothing.
  bodies[body->index] = bodies.back();
  bodies[body->index]->index = body->index;
  bodies.pop_back();
  // Cleared before the exit events go out, so a handler that disables or changes this collider
  // again finds it already gone. The body is deleted last, as DropPairsOf still reads its serial
  // and collider.
  collider.world_ = nullptr;
  collider.body_ = nullptr;
  impl_->DropPairsOf(*body);
  delete body;
}

void PhysicsWorld::AddMotor(CharacterMotor& motor) { impl_->motors.push_back(Ref<CharacterMotor>(&motor)); }

void PhysicsWorld::RemoveMotor(CharacterMotor& motor) {
  auto& m = impl_->motors;
  // Refs to motors destroyed in the meantime are swept out along with the one asked for.
  m.erase(std::remove_if(m.begin(), m.end(), [&](auto& r) { return r.Get() == &motor || !r; }), m.end());
}

}  // namespace engine::physics
