// The collision world's queries against the same queries written directly on Bullet, on the
// same world in the same run: a 120 x 120 floor, 300 blocks of scenery and 400 actor capsules.
// A counting operator new (and a counting Bullet allocator) show what a query allocates after
// warm-up. Also the cost of the capsule motor per capsule and step.
#include "bench/counting_new.h"
#include "engine/game_object.h"
#include "engine/physics/bullet_world.h"
#include "engine/physics/character_motor.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/runtime.h"
#include "engine/transform.h"

#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

using engine::GameObject;
using engine::Vector3;
using namespace engine::physics;

// Times overlap and sweep queries through the engine's physics layer and directly on the Bullet
// world beneath it, then the stepping of the character motors. World() builds one scene on first
// use and the benchmarks share it. It installs this allocator pair first, so Bullet's allocations
// land in the counter that Measure() reads. Measure() runs either kind of query over the same
// probes, and both kinds fill the same result arrays under the same mask, so their hit counts can
// be compared.
void* CountedAlignedAlloc(size_t size, int alignment) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20 bytes
  // at alignment 16 become 35 / 16 * 16 = 32.
  return std::aligned_alloc(static_cast<size_t>(alignment), (size + alignment - 1) / alignment * alignment);
}
// std::free is the match for aligned_alloc; replace both functions together or neither.
void CountedAlignedFree(void* p) { std::free(p); }

constexpr int kActorLayer = 7;
// Bits 7 and 0, 128 + 1 = 129. Wanted() applies the same mask on the Bullet side.
constexpr LayerMask kMask = (1u << kActorLayer) | 1u;

// Overwrites the velocity it is handed on every update, so a collision can't slow a walker for
// good. At the default of zero it asks for no movement.
class Walker : public CharacterController {
 public:
  Vector3 velocity{0};
  void UpdateRotation(engine::Quaternion&, float) override {}
  void UpdateVelocity(Vector3& v, float) override { v = velocity; }
};

struct Scene {
  std::vector<Vector3> probes;  // query centres, cycled
  // Paired with `probes` by index: query k uses entry k of both.
  std::vector<Vector3> directions;
  std::vector<CharacterMotor*> motors;
  // The motors keep pointers to these elements, so the vector must not grow or shrink once they
  // are set.
  std::vector<Walker> walkers;
};

Scene& World() {
  static Scene* scene = [] {
    btAlignedAllocSetCustomAligned(CountedAlignedAlloc, CountedAlignedFree);
    engine::Runtime::Reset();
    auto* s = new Scene();
    // A fixed seed, so runs of the same build query the same layout.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> spot(-55, 55);
    auto* floor = GameObject::Create("floor");
    // One unit thick and centred at -0.5, the floor has its top at y = 0; the blocks, 2 high and
    // centred at 1, stand on it.
    floor->transform()->localPosition = Vector3(0, -0.5f, 0);
    floor->AddComponent<BoxCollider>()->SetSize(Vector3(120, 1, 120));
    for (int i = 0; i < 300; ++i) {
      auto* block = GameObject::Create("block");
      block->transform()->localPosition = Vector3(spot(rng), 1, spot(rng));
      block->transform()->localRotation = engine::math::Euler(0, spot(rng) * 3, 0);
      block->AddComponent<BoxCollider>()->SetSize(Vector3(2, 2, 1));
    }
    s->walkers.resize(400);
    for (int i = 0; i < 400; ++i) {
      auto* actor = GameObject::Create("actor");
      actor->SetLayer(kActorLayer);
      // A grid of 20 by 20, 5 apart: actor 0 is at (-50, -50), actor 399 at (45, 45).
      actor->transform()->localPosition = Vector3(-50 + (i % 20) * 5.0f, 0.01f, -50 + (i / 20) * 5.0f);
      auto* motor = actor->AddComponent<CharacterMotor>();
      motor->SetCapsuleDimensions(0.5f, 2, 1);
      motor->controller = &s->walkers[i];
      s->motors.push_back(motor);
    }
    std::uniform_real_distribution<float> turn(0, 6.2831853f);
    for (int i = 0; i < 256; ++i) {
      s->probes.push_back(Vector3(spot(rng), 1, spot(rng)));
      float a = turn(rng);
      // Of length 1 in the horizontal plane, so a sweep's distance is in world units.
      s->directions.push_back(Vector3(std::cos(a), 0, std::sin(a)));
    }
    // The objects were placed through their transforms and no step has run yet, so the collision
    // world is brought up to date before the first query.
    engine::Runtime::Get().physics().SyncTransforms();
    return s;
  }();
  return *scene;
}

PhysicsWorld& Physics() { return engine::Runtime::Get().physics(); }

// Runs `once` (a query at probe k, giving its hit count) over every probe to warm up, then
// measured; reports the allocations per query after warm-up and the average hits.
template <typename Once>
void Measure(benchmark::State& state, Once once) {
  Scene& s = World();
  std::size_t i = 0, found = 0;
  for (std::size_t k = 0; k < s.probes.size(); ++k) once(s, k);
  // Read after the warm-up pass, so buffers that grow to their full size during it don't count
  // against the queries.
  long before = bench::g_allocations.load();
  for (auto _ : state) {
    // The sum feeds the "hits" counter; a gap between a pair of benchmarks there means that they
    // don't find the same things.
    found += static_cast<std::size_t>(once(s, i));
    i = (i + 1) % s.probes.size();
  }
  state.counters["allocs_per_query"] = benchmark::Counter(static_cast<double>(bench::g_allocations.load() - before) /
                                                          static_cast<double>(state.iterations()));
  state.counters["hits"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}

// ---- through our layer ----

Collider* g_hits[256];
// The raw callbacks stop at 256 results, the size of both arrays; change the three together.
SweepHit g_sweeps[256];

void BM_OursSphere(benchmark::State& state) {
  Measure(state, [](Scene& s, std::size_t i) { return Physics().OverlapSphere(s.probes[i], 3, g_hits, kMask); });
}
void BM_OursCapsule(benchmark::State& state) {
  Measure(state, [](Scene& s, std::size_t i) {
    Vector3 c = s.probes[i];
    // The segment ends 1 above and 1 below the probe, which is the Bullet capsule of radius 3 and
    // height 2, measured between the cap centres.
    return Physics().OverlapCapsule(c - Vector3(0, 1, 0), c + Vector3(0, 1, 0), 3, g_hits, kMask);
  });
}
void BM_OursBox(benchmark::State& state) {
  Measure(state, [](Scene& s, std::size_t i) {
    // Half extents, as btBoxShape takes them too: the box measures 3 x 2 x 6.
    return Physics().OverlapBox(s.probes[i], Vector3(1.5f, 1, 3), engine::math::LookRotation(s.directions[i]), g_hits,
                                kMask);
  });
}
void BM_OursSweep(benchmark::State& state) {
  Measure(state, [](Scene& s, std::size_t i) {
    return Physics().SweepSphere(s.probes[i], 0.5f, s.directions[i], 12, g_sweeps, kMask);
  });
}

// ---- the same on Bullet directly ----

bool Wanted(const btCollisionObject* o) {
  const Body* b = BodyOf(o);
  // The null test comes first because the other two read through `b`.
  return b && !b->trigger && (kMask & MaskOf(b->collider->gameObject()->layer()));
}

// Bullet reports contact points, often several for one pair of objects. `last` folds consecutive
// points on the same object into one result.
struct RawContacts : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* query;
  Collider** out;
  int count = 0;
  const btCollisionObject* last = nullptr;
  bool needsCollision(btBroadphaseProxy* p) const override {
    return Wanted(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    // The probe can arrive as either of the two wrappers; the other one is the object hit.
    const btCollisionObject* o =
        w0->getCollisionObject() == query ? w1->getCollisionObject() : w0->getCollisionObject();
    // A positive distance is a gap, not a touch. The count test keeps the write below inside the
    // array.
    if (cp.getDistance() > 0 || o == last || count >= 256) return 0;
    last = o;
    out[count++] = BodyOf(o)->collider;
    return 0;
  }
};

struct RawSweep : btCollisionWorld::ConvexResultCallback {
  SweepHit* out;
  int count = 0;
  bool needsCollision(btBroadphaseProxy* p) const override {
    return Wanted(static_cast<btCollisionObject*>(p->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
    Collider* c = BodyOf(r.m_hitCollisionObject)->collider;
    // Consecutive hits on one collider are merged and the smallest fraction kept: 0.4 and then 0.3
    // leave 0.3. Fractions run from 0 to 1 over the path, so 0.5 is 6 units of the 12.
    if (count > 0 && out[count - 1].collider == c) {
      out[count - 1].distance = std::min(out[count - 1].distance, static_cast<float>(r.m_hitFraction));
    } else if (count < 256) {
      out[count++] =
          SweepHit{c, FromBt(r.m_hitPointLocal), FromBt(r.m_hitNormalLocal), static_cast<float>(r.m_hitFraction)};
    }
    // The value starts at 1 and is not lowered here, so a hit at 0.2 doesn't hide one at 0.7.
    return m_closestHitFraction;  // keep every hit
  }
};

// The probe object and its shape are made once and only moved per query, so the measured time
// holds no shape construction. The probe is not added to the world. `turned` aligns it with the
// probe's direction, which only the box needs.
template <typename Shape>
void RawOverlap(benchmark::State& state, Shape& shape, bool turned) {
  auto& impl = Physics().impl();
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  Measure(state, [&](Scene& s, std::size_t i) {
    probe.setWorldTransform(
        ToBt(s.probes[i], turned ? engine::math::LookRotation(s.directions[i]) : engine::math::Identity()));
    // A fresh callback per query, since `count` and `last` must start over.
    RawContacts cb;
    cb.query = &probe;
    cb.out = g_hits;
    impl.world.contactTest(&probe, cb);
    return cb.count;
  });
}

void BM_BulletSphere(benchmark::State& state) {
  btSphereShape sphere(3);
  RawOverlap(state, sphere, false);
}
void BM_BulletCapsule(benchmark::State& state) {
  btCapsuleShape capsule(3, 2);
  RawOverlap(state, capsule, false);
}
void BM_BulletBox(benchmark::State& state) {
  btBoxShape box(btVector3(1.5f, 1, 3));
  RawOverlap(state, box, true);
}
void BM_BulletSweep(benchmark::State& state) {
  auto& impl = Physics().impl();
  btSphereShape sphere(0.5f);
  Measure(state, [&](Scene& s, std::size_t i) {
    RawSweep cb;
    cb.out = g_sweeps;
    Vector3 from = s.probes[i];
    impl.world.convexSweepTest(&sphere, ToBt(from, engine::math::Identity()),
                               ToBt(from + s.directions[i] * 12.0f, engine::math::Identity()), cb);
    return cb.count;
  });
}

// ---- the motor ----

void BM_MotorStep(benchmark::State& state) {
  Scene& s = World();
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> turn(0, 6.2831853f);
  for (auto& w : s.walkers) {
    float a = turn(rng);
    // Speed 4 in a random horizontal direction, 4 * 0.02 = 0.08 units per step.
    w.velocity = Vector3(std::cos(a), 0, std::sin(a)) * 4.0f;
  }
  auto& world = Physics();
  // Ten untimed steps, 0.2 s of simulated time, get the walkers moving before the measurement.
  for (int k = 0; k < 10; ++k) world.Step(0.02f);
  for (auto _ : state) world.Step(0.02f);
  // Capsules times iterations over time, inverted, gives the time per capsule: a 2 ms step over
  // 400 capsules is 5 us.
  state.counters["ns_per_capsule"] =
      benchmark::Counter(static_cast<double>(s.motors.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The scene is shared, so the walkers are stopped again; they stay where they have got to.
  for (auto& w : s.walkers) w.velocity = Vector3(0);
}

// Each query runs next to its Bullet twin. The motor benchmark comes last because it moves the
// actors that the queries look for.
BENCHMARK(BM_OursSphere)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BulletSphere)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_OursCapsule)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BulletCapsule)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_OursBox)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BulletBox)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_OursSweep)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BulletSweep)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MotorStep)->Unit(benchmark::kMillisecond);

}  // namespace
