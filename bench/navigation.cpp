// Path searches on a map of 4 x 4 blocks (16 x 16 tiles of 10 units, scenery scattered on
// each) through the navigation world's queue against the same searches written on Detour
// (findNearestPoly, findPath, findStraightPath) on the same mesh in the same run; the nearest
// navigable point with no distance limit; building the whole mesh.
#include "engine/navigation/detour_world.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_world.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using engine::Vector3;
using namespace engine::navigation;

// Map builds the same geometry on each call from a fixed seed, and Fixture scans it into one
// NavWorld and picks 64 short and 64 long trips that are known to have a path. Ours and Raw cycle
// through those same trips, one through the world's request queue and the other through a Detour
// query on the world's own mesh, and both report the average number of path points so the results
// can be compared as well as the times. Get creates the fixture on first use, before a timed loop
// starts. BM_Build4x4 scans into worlds of its own and leaves the shared one alone.
constexpr int kBlocks = 4;
constexpr float kBlock = 40;
// The map's corner, on the tile grid of the bounds (whose lines fall at 5 modulo 10).
constexpr float kCorner = -75;

// Bits 0, 1 and 2 of a corner's index choose hi over lo on x, y and z, so corner 5 is (hi.x, lo.y,
// hi.z). The face table relies on this numbering, and lo must be below hi on each axis or the
// winding turns inward.
void AddBox(NavGeometry& g, const Vector3& lo, const Vector3& hi) {
  int v[8];
  for (int i = 0; i < 8; ++i)
    v[i] = g.AddVertex(Vector3((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z));
  // Faces wound to point out.
  const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (auto& f : faces) {
    g.AddTriangle(v[f[0]], v[f[1]], v[f[2]]);
    g.AddTriangle(v[f[0]], v[f[2]], v[f[3]]);
  }
}

NavGeometry Map() {
  NavGeometry g;
  std::mt19937 rng(11);
  // Offsets run from 2 to 36 and a box is 2 wide, so it stays within 2 to 38 of its 40-unit block.
  // Boxes of neighbouring blocks are thus about 4 units apart or more, though those within a block
  // may overlap.
  std::uniform_real_distribution<float> at(2, kBlock - 4);
  float size = kBlocks * kBlock;
  // The ground's top face is at y 0, where the boxes stand, and it reaches 0.6 past the map on
  // each side.
  AddBox(g, Vector3(kCorner - 0.6f, -1, kCorner - 0.6f), Vector3(kCorner + size + 0.6f, 0, kCorner + size + 0.6f));
  for (int bx = 0; bx < kBlocks; ++bx)
    for (int bz = 0; bz < kBlocks; ++bz)
      for (int k = 0; k < 12; ++k) {
        Vector3 lo(kCorner + bx * kBlock + at(rng), 0, kCorner + bz * kBlock + at(rng));
        AddBox(g, lo, lo + Vector3(2, 2, 2));
      }
  return g;
}

struct Fixture {
  NavWorld world;
  std::vector<std::pair<Vector3, Vector3>> shortTrips, longTrips;
  Fixture() {
    world.Scan(NavSettings{}, Map());
    std::mt19937 rng(5);
    float size = kBlocks * kBlock;
    std::uniform_real_distribution<float> any(kCorner + 1, kCorner + size - 1);
    std::uniform_real_distribution<float> near(-6, 6);
    auto onMesh = [&](Vector3 p) { return world.NearestNode(p).point; };
    // Both ends are snapped to the mesh first, and a pair without a path is drawn again. The loop
    // ends only at 64 successes, so the map has to stay walkable.
    while (shortTrips.size() < 64) {
      Vector3 a = onMesh(Vector3(any(rng), 0, any(rng)));
      Vector3 b = onMesh(a + Vector3(near(rng), 0, near(rng)));
      if (world.FindPath(a, b)) shortTrips.emplace_back(a, b);
    }
    while (longTrips.size() < 64) {
      // Long trips cross the whole map, from x -73 to x 83 before snapping.
      Vector3 a = onMesh(Vector3(kCorner + 2, 0, any(rng)));
      Vector3 b = onMesh(Vector3(kCorner + size - 2, 0, any(rng)));
      if (world.FindPath(a, b)) longTrips.emplace_back(a, b);
    }
  }
};

Fixture& Get() {
  // Allocated once and never deleted, so the trip lists passed by reference stay valid for the
  // whole run.
  static Fixture* f = new Fixture();
  return *f;
}

void Ours(benchmark::State& state, const std::vector<std::pair<Vector3, Vector3>>& trips) {
  NavWorld& w = Get().world;
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    auto& [a, b] = trips[i++ % trips.size()];
    // Each request is collected at once, so the queue holds one of these searches at a time and
    // the figure is the full round trip.
    auto path = w.CollectPath(w.RequestPath(a, b));
    points += path ? path->size() : 0;
  }
  state.counters["points"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
}

void Raw(benchmark::State& state, const std::vector<std::pair<Vector3, Vector3>>& trips) {
  NavWorld::Impl& nav = Get().world.impl();
  // The query and its buffers are made once and reused, which keeps allocation out of the timed
  // loop. The mesh still belongs to the world; only the query is freed here.
  dtNavMeshQuery* q = dtAllocNavMeshQuery();
  q->init(nav.mesh, 8192);
  dtQueryFilter filter;
  std::vector<dtPolyRef> polys(2048);
  std::vector<float> straight(512 * 3);
  std::size_t i = 0, points = 0;
  for (auto _ : state) {
    auto& [a, b] = trips[i++ % trips.size()];
    dtPolyRef from = 0, to = 0;
    float fromPos[3], toPos[3];
    // Detour reads three consecutive floats from each pointer, so this needs x, y and z to lie
    // next to each other in Vector3.
    q->findNearestPoly(&a.x, &kPointReach.x, &filter, &from, fromPos);
    q->findNearestPoly(&b.x, &kPointReach.x, &filter, &to, toPos);
    int count = 0, n = 0;
    q->findPath(from, to, fromPos, toPos, &filter, polys.data(), &count, 2048);
    // The last argument caps the result at 512 points, which is what the 1,536 floats of the
    // buffer hold.
    q->findStraightPath(fromPos, toPos, polys.data(), count, straight.data(), nullptr, nullptr, &n, 512);
    points += static_cast<std::size_t>(n);
  }
  dtFreeNavMeshQuery(q);
  state.counters["points"] = benchmark::Counter(static_cast<double>(points), benchmark::Counter::kAvgIterations);
}

void BM_OursShort(benchmark::State& state) { Ours(state, Get().shortTrips); }
void BM_DetourShort(benchmark::State& state) { Raw(state, Get().shortTrips); }
void BM_OursLong(benchmark::State& state) { Ours(state, Get().longTrips); }
void BM_DetourLong(benchmark::State& state) { Raw(state, Get().longTrips); }

// From far outside the map: the nearest node, then the nearest point connected to it.
void BM_NearestNavigable(benchmark::State& state) {
  NavWorld& w = Get().world;
  std::mt19937 rng(9);
  // The map covers -75 to 85 on both axes, so a probe can lie more than 300 units from the nearest
  // edge.
  std::uniform_real_distribution<float> far(-400, 400);
  std::vector<Vector3> probes;
  for (int i = 0; i < 64; ++i) probes.emplace_back(far(rng), 0, far(rng));
  NavNode ref = w.NearestNode(Vector3(0));
  std::size_t i = 0;
  for (auto _ : state) {
    Vector3 p;
    w.NearestPointConnected(ref, probes[i++ % probes.size()], p);
    benchmark::DoNotOptimize(p);
  }
}

void BM_Build4x4(benchmark::State& state) {
  NavGeometry map = Map();
  for (auto _ : state) {
    // A new world each time makes every scan start from nothing; its destruction is timed too.
    NavWorld w;
    w.Scan(NavSettings{}, map);
    benchmark::DoNotOptimize(w.tileCount());
  }
}

BENCHMARK(BM_OursShort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetourShort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursLong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetourLong)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NearestNavigable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Build4x4)->Unit(benchmark::kMillisecond);

}  // namespace
