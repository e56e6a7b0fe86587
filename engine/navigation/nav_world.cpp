/*
 * Keeps one Detour mesh of tiles and answers path and nearest-point queries on it. Reset makes the
 * mesh empty, Build fills it from geometry, and AddTiles fills it from baked data moved by whole
 * tiles. Each of these first drains the queued searches, since workers read the mesh without the
 * lock, and relabels the connected polygons in FindComponents after changing tiles. Path requests
 * share one queue, served by worker threads or, when there are none, by ProcessRequests,
 * CollectPath and Drain. The mutex guards the queue, the request map and the done flags.
 */
#include "engine/navigation/nav_world.h"

#include "engine/log.h"
#include "engine/navigation/detour_world.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::navigation {

namespace {

// The path limits size stack arrays in SearchPath. A corridor cut off at 2048 polygons doesn't end
// at the goal, so it counts as no path.
constexpr int kMaxPathPolys = 2048;
constexpr int kMaxStraightPoints = 512;
// Search nodes per query. A search that runs out of them yields a partial corridor, which
// SearchPath refuses.
constexpr int kQueryNodes = 8192;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
int Align4(int x) { return (x + 3) & ~3; }

// Where the parts of a Detour tile lie, as dtNavMesh::addTile reads them.
struct TileLayout {
  // The pointers lead into the buffer given to Read and own nothing: they last as long as it does,
  // and Move edits the tile in place.
  dtMeshHeader* header = nullptr;
  float* verts = nullptr;
  dtPoly* polys = nullptr;
  dtPolyDetail* detailMeshes = nullptr;
  float* detailVerts = nullptr;
  unsigned char* detailTris = nullptr;
  dtBVNode* bvTree = nullptr;
  dtOffMeshConnection* offMeshCons = nullptr;

  // False when the data is no Detour tile or its counts don't fill exactly its size.
  bool Read(unsigned char* data, int size, std::string& error) {
    // The size comes first, as the header can't be read from fewer bytes.
    if (size < static_cast<int>(sizeof(dtMeshHeader))) return error = "a tile is too short", false;
    header = reinterpret_cast<dtMeshHeader*>(data);
    const dtMeshHeader& h = *header;
    if (h.magic != DT_NAVMESH_MAGIC) return error = "a tile is not Detour data", false;
    if (h.version != DT_NAVMESH_VERSION)
      return error = "a tile is of Detour version " + std::to_string(h.version), false;
    // The cap of 2^24 keeps each byte count below within an int; their sum is taken in a long
    // long.
    for (int count : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount, h.detailTriCount,
                      h.bvNodeCount, h.offMeshConCount})
      if (count < 0 || count > (1 << 24)) return error = "a tile has an impossible count", false;
    long long parts[] = {Align4(sizeof(dtMeshHeader)),
                         Align4(static_cast<int>(sizeof(float)) * 3 * h.vertCount),
                         Align4(static_cast<int>(sizeof(dtPoly)) * h.polyCount),
                         Align4(static_cast<int>(sizeof(dtLink)) * h.maxLinkCount),
                         Align4(static_cast<int>(sizeof(dtPolyDetail)) * h.detailMeshCount),
                         Align4(static_cast<int>(sizeof(float)) * 3 * h.detailVertCount),
                         Align4(4 * h.detailTriCount),
                         Align4(static_cast<int>(sizeof(dtBVNode)) * h.bvNodeCount),
                         Align4(static_cast<int>(sizeof(dtOffMeshConnection)) * h.offMeshConCount)};
    long long total = 0;
    for (long long p : parts) total += p;
    // The match must be exact: the pointers below are found by adding up the parts, so a wrong
    // count would shift every part after it.
    if (total != size) return error = "a tile's counts don't match its size", false;
    unsigned char* d = data + parts[0];
    verts = reinterpret_cast<float*>(d);
    d += parts[1];
    polys = reinterpret_cast<dtPoly*>(d);
    // The links are stepped over as well, because addTile fills them in when it connects the tile.
    d += parts[2] + parts[3];
    detailMeshes = reinterpret_cast<dtPolyDetail*>(d);
    d += parts[4];
    detailVerts = reinterpret_cast<float*>(d);
    d += parts[5];
    detailTris = d;
    d += parts[6];
    bvTree = reinterpret_cast<dtBVNode*>(d);
    d += parts[7];
    offMeshCons = reinterpret_cast<dtOffMeshConnection*>(d);
    // What queries index with must stay inside the tile.
    for (int i = 0; i < h.polyCount; ++i) {
      const dtPoly& p = polys[i];
      if (p.vertCount > DT_VERTS_PER_POLYGON) return error = "a polygon has too many vertices", false;
      for (int k = 0; k < p.vertCount; ++k)
        if (p.verts[k] >= h.vertCount) return error = "a polygon names a vertex past the tile's", false;
    }
    for (int i = 0; i < h.detailMeshCount && i < h.polyCount; ++i) {
      const dtPolyDetail& m = detailMeshes[i];
      if (static_cast<int>(m.vertBase) + m.vertCount > h.detailVertCount ||
          static_cast<int>(m.triBase) + m.triCount > h.detailTriCount)
        return error = "a detail mesh runs past the tile's", false;
    }
    // Polygons that stand for off-mesh connections have no detail mesh: 12 polygons with 2
    // connections need 10.
    if (h.detailMeshCount < h.polyCount - h.offMeshConCount) return error = "a tile lacks detail meshes", false;
    return true;
  }

  // Shifts everything stored as a position. Polygons hold only indices, and the bounding volume
  // nodes are quantized relative to the header's lower corner, so both stay as they are.
  void Move(const Vector3& offset, int dx, int dy) {
    header->x += dx;
    header->y += dy;
    for (int a = 0; a < 3; ++a) {
      header->bmin[a] += offset[a];
      header->bmax[a] += offset[a];
    }
    auto shift = [&](float* v, int n) {
      for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a) v[3 * i + a] += offset[a];
    };
    shift(verts, header->vertCount);
    shift(detailVerts, header->detailVertCount);
    // Each connection stores its two end points in one array.
    for (int i = 0; i < header->offMeshConCount; ++i) shift(offMeshCons[i].pos, 2);
  }
};

// Collects the polygons a box touches, keeping the one nearest to a point.
template <typename Accept>
class NearestCollector : public dtPolyQuery {
 public:
  NearestCollector(const dtNavMeshQuery& q, const Vector3& p, const Accept& a) : query_(q), point_(p), accept_(a) {}
  // Detour may call this several times for one query, so the best so far lives in the members.
  // Nearest relies on that too when it queries again with the same collector.
  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      if (!accept_(refs[i])) continue;
      float closest[3];
      if (dtStatusFailed(query_.closestPointOnPoly(refs[i], Ptr(point_), closest, nullptr))) continue;
      float d2 = dtVdistSqr(closest, Ptr(point_));
      if (d2 < best2) {
        best2 = d2;
        node.poly = refs[i];
        node.point = Vec(closest);
      }
    }
  }
  NavNode node;
  float best2 = 1e30f;

 private:
  const dtNavMeshQuery& query_;
  Vector3 point_;
  // Held by reference, so the predicate must outlive the collector.
  const Accept& accept_;
};

}  // namespace

// ---- searches ----

bool SearchPath(dtNavMeshQuery& q, const dtQueryFilter& filter, const Vector3& start, const Vector3& end,
                std::vector<Vector3>& points) {
  // Cleared before any check, so a false return leaves no points from an earlier search.
  points.clear();
  if (!Finite(start) || !Finite(end)) return false;
  dtPolyRef from = 0, to = 0;
  float fromPos[3], toPos[3];
  // The statuses can be ignored: a miss leaves the ref at 0, which is tested below. The path runs
  // between the snapped points, not the ones asked for.
  q.findNearestPoly(Ptr(start), Ptr(kPointReach), &filter, &from, fromPos);
  q.findNearestPoly(Ptr(end), Ptr(kPointReach), &filter, &to, toPos);
  if (!from || !to) return false;
  dtPolyRef path[kMaxPathPolys];
  int count = 0;
  // Detour reports success for a goal it can't reach and gives the corridor to the nearest polygon
  // it found. Comparing the last polygon with the goal's turns that into a failure.
  if (dtStatusFailed(q.findPath(from, to, fromPos, toPos, &filter, path, &count, kMaxPathPolys)) || count == 0 ||
      path[count - 1] != to)
    return false;
  float straight[kMaxStraightPoints * 3];
  int n = 0;
  if (dtStatusFailed(
          q.findStraightPath(fromPos, toPos, path, count, straight, nullptr, nullptr, &n, kMaxStraightPoints)))
    return false;
  points.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) points.push_back(Vec(&straight[3 * i]));
  return n > 0;
}

// ---- Impl ----

NavWorld::Impl::~Impl() {
  // The threads must be gone before the mesh they search is freed.
  StopWorkers();
  FreeMesh();
}

// Worker queries still refer to the old mesh after this, so callers drain the queue first and
// Reset initialises them again.
void NavWorld::Impl::FreeMesh() {
  if (query) dtFreeNavMeshQuery(query);
  query = nullptr;
  if (mesh) dtFreeNavMesh(mesh);
  mesh = nullptr;
  components.clear();
}

void NavWorld::Impl::Compute(dtNavMeshQuery& q, Request& r) const {
  // The mesh is tested first: after a failed Reset the worker queries are stale, and this keeps
  // them from being used.
  r.ok = mesh && SearchPath(q, filter, r.start, r.end, r.points);
}

void NavWorld::Impl::WorkerLoop(dtNavMeshQuery* q) {
  // The lock is held all through the loop except during the search itself.
  std::unique_lock lock(mutex);
  for (;;) {
    work.wait(lock, [&] { return stopping || !queue.empty(); });
    if (stopping) return;
    auto r = queue.front();
    queue.pop_front();
    // Raised under the same lock as the pop, so Drain can't see an empty queue and no running
    // search while this one is still to be done.
    ++running;
    lock.unlock();
    Compute(*q, *r);
    lock.lock();
    r->done = true;
    --running;
    // Wakes all waiters, since Drain and CollectPath wait on the same condition for different
    // things.
    finished.notify_all();
  }
}

void NavWorld::Impl::StartWorkers(int count) {
  for (int i = 0; i < count; ++i) {
    // Each worker has its own query, because a Detour query keeps its search state inside and
    // can't serve two threads at once.
    dtNavMeshQuery* q = dtAllocNavMeshQuery();
    // Without a mesh the query stays uninitialised until Reset prepares it.
    if (mesh) q->init(mesh, kQueryNodes);
    workerQueries.push_back(q);
    workers.emplace_back([this, q] { WorkerLoop(q); });
  }
}

void NavWorld::Impl::StopWorkers() {
  // Lets queued requests finish first; a worker that sees `stopping` leaves without looking at the
  // queue.
  Drain();
  {
    std::lock_guard lock(mutex);
    // Set under the mutex, so a worker between testing the condition and going to sleep can't miss
    // it.
    stopping = true;
  }
  work.notify_all();
  for (auto& t : workers) t.join();
  workers.clear();
  for (dtNavMeshQuery* q : workerQueries) dtFreeNavMeshQuery(q);
  workerQueries.clear();
  // Cleared so that StartWorkers can start new threads, which would otherwise return at once.
  stopping = false;
}

// Returns once no search is queued or running. Without workers it computes the queue here, on the
// caller's thread and under the lock.
void NavWorld::Impl::Drain() {
  std::unique_lock lock(mutex);
  if (workers.empty()) {
    while (!queue.empty()) {
      auto r = queue.front();
      queue.pop_front();
      if (query) Compute(*query, *r);
      // Marked done even when there is no query to compute it with, so that nobody waits for it.
      r->done = true;
    }
    return;
  }
  finished.wait(lock, [&] { return queue.empty() && running == 0; });
}

// Gives every polygon the number of the connected group it lies in, by a flood fill along the
// links. The revision goes up on each call, also without a mesh.
void NavWorld::Impl::FindComponents() {
  ++revision;
  components.assign(mesh ? static_cast<std::size_t>(mesh->getMaxTiles()) : 0, {});
  if (!mesh) return;
  const dtNavMesh& m = *mesh;
  for (int t = 0; t < m.getMaxTiles(); ++t) {
    const dtMeshTile* tile = m.getTile(t);
    // -1 marks a polygon the fill hasn't reached.
    if (tile && tile->header) components[t].assign(static_cast<std::size_t>(tile->header->polyCount), -1);
  }
  anyTile = false;
  for (int t = 0; t < m.getMaxTiles(); ++t) {
    const dtMeshHeader* h = m.getTile(t)->header;
    // Tiles without polygons don't widen the box that Nearest starts from.
    if (!h || h->polyCount == 0) continue;
    Vector3 lo = Vec(h->bmin), hi = Vec(h->bmax);
    tilesMin = anyTile ? glm::min(tilesMin, lo) : lo;
    tilesMax = anyTile ? glm::max(tilesMax, hi) : hi;
    anyTile = true;
  }
  int next = 0;
  std::vector<dtPolyRef> stack;
  for (int t = 0; t < m.getMaxTiles(); ++t) {
    const dtMeshTile* tile = m.getTile(t);
    if (!tile || !tile->header) continue;
    dtPolyRef base = m.getPolyRefBase(tile);
    for (int p = 0; p < tile->header->polyCount; ++p) {
      if (components[t][p] >= 0) continue;
      int label = next++;
      components[t][p] = label;
      // The base ref has polygon index 0 in its low bits, so or-ing in p names polygon p of the
      // tile.
      stack.push_back(base | static_cast<dtPolyRef>(p));
      while (!stack.empty()) {
        dtPolyRef ref = stack.back();
        stack.pop_back();
        const dtMeshTile* at = nullptr;
        const dtPoly* poly = nullptr;
        m.getTileAndPolyByRefUnsafe(ref, &at, &poly);
        // Links lead to polygons of the same tile and of its neighbours alike, so a group can span
        // many tiles.
        for (unsigned int l = poly->firstLink; l != DT_NULL_LINK; l = at->links[l].next) {
          dtPolyRef n = at->links[l].ref;
          unsigned int salt, it, ip;
          m.decodePolyId(n, salt, it, ip);
          if (components[it][ip] >= 0) continue;
          // Labelled when pushed, not when popped, so no polygon enters the stack twice.
          components[it][ip] = label;
          stack.push_back(n);
        }
      }
    }
  }
}

// A ref whose tile has been removed fails Detour's check of the salt and gives -1, as a zero ref
// does.
int NavWorld::Impl::Component(dtPolyRef ref) const {
  if (!mesh || !ref || !mesh->isValidPolyRef(ref)) return -1;
  unsigned int salt, it, ip;
  mesh->decodePolyId(ref, salt, it, ip);
  return it < components.size() && ip < components[it].size() ? components[it][ip] : -1;
}

template <typename Accept>
NavNode NavWorld::Impl::Nearest(const Vector3& point, Accept accept) const {
  if (!mesh || !query || !Finite(point) || !anyTile) return {};
  // Start from the distance to the tiles' box, grow until something is found, then look once
  // more as far as the best so far, which a box of that half size holds whole.
  const Vector3& lo = tilesMin;
  const Vector3& hi = tilesMax;
  // The distance to the farthest corner of the tiles' box. With tiles from 10 to 50 straight ahead
  // along x, `far` is 50 and h goes 10, 40, 160; a miss at 160 ends the search, as that box held
  // every tile.
  float far = glm::length(glm::max(glm::abs(point - lo), glm::abs(point - hi)));
  float h = std::max(1.0f, glm::length(point - glm::clamp(point, lo, hi)));
  NearestCollector<Accept> collector(*query, point, accept);
  for (;;) {
    Vector3 half(h);
    query->queryPolygons(Ptr(point), Ptr(half), &filter, &collector);
    if (collector.node) {
      // A box reaches farther at its corners than along its axes. With h at 10, a find 14 away may
      // hide one 12 straight ahead, so the second look uses 14.001.
      float reach = std::sqrt(collector.best2) + 1e-3f;
      if (reach > h) {
        Vector3 wider(reach);
        query->queryPolygons(Ptr(point), Ptr(wider), &filter, &collector);
      }
      return collector.node;
    }
    if (h > far) return {};
    h *= 4;
  }
}

// Places a block's tiles moved by `offset`, or none of them if one is refused. Tiles whose place
// is already taken are skipped and don't count as a failure. The caller drains the searches first.
bool NavWorld::Impl::AddBlockTiles(std::string_view asset, const NavData& data, const Vector3& offset) {
  auto fail = [&](const std::string& why) {
    Log::Errorf("<NavWorld.AddTiles> {}: {}; the block has no navigation", asset, why);
    return false;
  };
  if (!mesh) return fail("there is no mesh to add to");
  if (!data.settings.SameAs(settings))
    return fail("baked with other settings (tile size " + std::to_string(data.settings.tileSize) + ", the world's " +
                std::to_string(settings.tileSize) + ")");
  if (!Finite(offset)) return fail("its offset is not a finite point");
  float t = settings.TileWorldSize();
  // Only x and z must fit the grid; y may be anything. With tiles of 10, an offset of 30 moves by
  // 3 tiles, while 35 rounds to 4, is half a tile off and is refused.
  double fx = offset.x / t, fz = offset.z / t;
  int dx = static_cast<int>(std::lround(fx)), dy = static_cast<int>(std::lround(fz));
  if (std::fabs(fx - dx) > 1e-3 || std::fabs(fz - dy) > 1e-3)
    return fail("its offset (" + std::to_string(offset.x) + ", " + std::to_string(offset.z) +
                ") is not a whole number of tiles of " + std::to_string(t));
  // Every tile is checked and moved before any is added.
  struct Ready {
    // Null once the mesh has taken the data or it has been freed, so clean-up can skip it.
    unsigned char* data;
    int size, x, y;
  };
  std::vector<Ready> ready;
  auto release = [&] {
    for (auto& r : ready) dtFree(r.data);
  };
  for (const NavTile& tile : data.tiles) {
    int size = static_cast<int>(tile.data.size());
    // Copied with Detour's allocator, because the mesh will free it and Move writes to it. An
    // empty tile still gets one byte, and Read then refuses it as too short.
    auto* copy = static_cast<unsigned char*>(dtAlloc(static_cast<std::size_t>(std::max(size, 1)), DT_ALLOC_PERM));
    std::memcpy(copy, tile.data.data(), tile.data.size());
    ready.push_back({copy, size, tile.x + dx, tile.y + dy});
    TileLayout layout;
    std::string why;
    if (!layout.Read(copy, size, why)) return release(), fail(why);
    // Compared before Move, while the header still holds the index the tile was baked with.
    if (layout.header->x != tile.x || layout.header->y != tile.y || layout.header->layer != 0)
      return release(), fail("a tile's index disagrees with its data");
    if (ready.back().x < 0 || ready.back().y < 0 || ready.back().x >= settings.TilesX() ||
        ready.back().y >= settings.TilesZ())
      return release(), fail("a tile lands outside the bounds");
    // A ref has only polyBits bits for the polygon, so a higher index would run into the tile's
    // bits.
    if (layout.header->polyCount > (1 << polyBits)) return release(), fail("a tile has more polygons than refs hold");
    layout.Move(offset, dx, dy);
  }
  std::vector<dtTileRef> added;
  for (auto& r : ready) {
    if (!r.data) continue;
    if (mesh->getTileAt(r.x, r.y, 0)) {
      Log::Warningf("<NavWorld.AddTiles> {}: tile ({}, {}) is taken; the first one stays", asset, r.x, r.y);
      dtFree(r.data);
      r.data = nullptr;
      continue;
    }
    dtTileRef ref = 0;
    // The flag makes the mesh free the data, but only once the tile is in; on failure it is still
    // ours.
    if (dtStatusFailed(mesh->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, &ref))) {
      // Undoes this block's earlier tiles; removing them also frees their data.
      for (auto a : added) mesh->removeTile(a, nullptr, nullptr);
      // The entries before r are already null, so this frees the refused tile and those not tried
      // yet.
      for (auto& rest : ready)
        if (&rest >= &r && rest.data) dtFree(rest.data);
      FindComponents();
      return fail("Detour refused tile (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ")");
    }
    r.data = nullptr;  // the mesh owns it now
    added.push_back(ref);
  }
  FindComponents();
  return true;
}

// ---- NavWorld ----

NavWorld::NavWorld() : impl_(std::make_unique<Impl>()) {}
NavWorld::~NavWorld() = default;

// The tiles a box touches, cut to the bounds. A box outside them, also above or below, gives an
// empty range.
TileRange NavWorld::TilesTouching(const NavSettings& s, const Vector3& min, const Vector3& max) {
  TileRange r;
  float t = s.TileWorldSize();
  if (t <= 0) return r;
  Vector3 lo = s.BoundsMin();
  auto cell = [&](float v, float origin, int count) {
    // The far edge of the bounds floors to one past the last tile: 990 / 10 gives 99, clamped to
    // 98.
    return std::clamp(static_cast<int>(std::floor((v - origin) / t)), 0, count - 1);
  };
  Vector3 bmin = glm::max(min, lo), bmax = glm::min(max, s.BoundsMax());
  if (bmin.x > bmax.x || bmin.z > bmax.z || bmin.y > bmax.y) return r;
  r.minX = cell(bmin.x, lo.x, s.TilesX());
  r.maxX = cell(bmax.x, lo.x, s.TilesX());
  r.minY = cell(bmin.z, lo.z, s.TilesZ());
  r.maxY = cell(bmax.z, lo.z, s.TilesZ());
  return r;
}

bool NavWorld::Reset(const NavSettings& settings, const TileRange& wanted) {
  Impl& d = *impl_;
  // No search may be running when the mesh goes.
  d.Drain();
  d.FreeMesh();
  d.settings = settings;
  // Emptied early, so a failed reset leaves no extent behind along with no mesh.
  d.extent = {};
  if (settings.TileCells() <= 0 || settings.cellSize <= 0 || settings.cellHeight <= 0) {
    Log::Errorf("<NavWorld.Reset> A tile of {} with cells of {} holds no cell", settings.tileSize, settings.cellSize);
    return false;
  }
  TileRange extent = wanted;
  extent.minX = std::max(extent.minX, 0);
  extent.minY = std::max(extent.minY, 0);
  extent.maxX = std::min(extent.maxX, settings.TilesX() - 1);
  extent.maxY = std::min(extent.maxY, settings.TilesZ() - 1);
  // An empty extent still makes a valid mesh, with room for one tile.
  int tiles = std::max(1, extent.count());
  // The smallest power of two that holds the tiles: 100 tiles take 7 bits (128), leaving 22 - 7 =
  // 15 bits, or 32768 polygons per tile.
  int tileBits = 0;
  while ((1 << tileBits) < tiles) ++tileBits;
  // Salt takes 10 of the 32 bits, the tile index what the extent needs, polygons the rest.
  d.polyBits = 22 - tileBits;
  if (d.polyBits < kMinPolyBits) {
    Log::Errorf("<NavWorld.Reset> A map of {} tiles is too large for 32-bit polygon refs (at most {})", tiles,
                1 << (22 - kMinPolyBits));
    return false;
  }
  dtNavMeshParams params;
  Vector3 origin = settings.BoundsMin();
  std::memcpy(params.orig, Ptr(origin), sizeof(params.orig));
  params.tileWidth = params.tileHeight = settings.TileWorldSize();
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << d.polyBits;
  d.mesh = dtAllocNavMesh();
  d.query = dtAllocNavMeshQuery();
  if (!d.mesh || !d.query || dtStatusFailed(d.mesh->init(&params)) ||
      dtStatusFailed(d.query->init(d.mesh, kQueryNodes))) {
    Log::Error("<NavWorld.Reset> Detour refused the mesh");
    d.FreeMesh();
    return false;
  }
  // The workers are idle after the drain, so their queries can be pointed at the new mesh from
  // here.
  for (dtNavMeshQuery* q : d.workerQueries) q->init(d.mesh, kQueryNodes);
  d.extent = extent;
  // Sizes the labels for the new mesh and notes that it has no tile yet, so Nearest returns at
  // once.
  d.FindComponents();
  return true;
}

bool NavWorld::hasMesh() const { return impl_->mesh != nullptr; }
const NavSettings& NavWorld::settings() const { return impl_->settings; }
const TileRange& NavWorld::extent() const { return impl_->extent; }

// Rebuilds the tiles the geometry touches within the extent and returns how many were placed.
// Tiles it doesn't touch stay as they are.
int NavWorld::Build(const NavGeometry& geometry) {
  Impl& d = *impl_;
  if (!d.mesh || geometry.empty()) return 0;
  d.Drain();
  Vector3 lo, hi;
  geometry.Bounds(lo, hi);
  TileRange touched = TilesTouching(d.settings, lo, hi);
  int built = 0;
  for (int y = touched.minY; y <= touched.maxY; ++y) {
    for (int x = touched.minX; x <= touched.maxX; ++x) {
      if (!d.extent.Contains(x, y)) continue;
      std::string data = BuildTileData(d.settings, geometry, TrianglesOfTile(d.settings, geometry, x, y), x, y);
      // Removed before the new data is looked at: addTile refuses a taken place, and a tile that
      // now comes out empty must not keep its old surface.
      if (dtTileRef old = d.mesh->getTileRefAt(x, y, 0)) d.mesh->removeTile(old, nullptr, nullptr);
      if (data.empty()) continue;
      auto size = static_cast<int>(data.size());
      if (reinterpret_cast<const dtMeshHeader*>(data.data())->polyCount > (1 << d.polyBits)) {
        Log::Errorf("<NavWorld.Build> Tile ({}, {}) has more polygons than refs hold; left out", x, y);
        continue;
      }
      // The mesh frees its tiles with dtFree, so the string's bytes are copied into dtAlloc
      // memory.
      auto* copy = static_cast<unsigned char*>(dtAlloc(data.size(), DT_ALLOC_PERM));
      std::memcpy(copy, data.data(), data.size());
      if (dtStatusFailed(d.mesh->addTile(copy, size, DT_TILE_FREE_DATA, 0, nullptr))) {
        dtFree(copy);
        Log::Errorf("<NavWorld.Build> Detour refused tile ({}, {})", x, y);
        continue;
      }
      ++built;
    }
  }
  // Done once after the loop, as it walks the whole mesh. Without it the labels would still
  // describe the removed tiles.
  d.FindComponents();
  return built;
}

// The extent is fixed by Reset, so `alsoHold` reserves room for tiles added later. True means the
// mesh exists, not that any tile was built.
bool NavWorld::Scan(const NavSettings& settings, const NavGeometry& geometry, const TileRange& alsoHold) {
  TileRange extent = alsoHold;
  Vector3 lo, hi;
  if (geometry.Bounds(lo, hi)) extent.Add(TilesTouching(settings, lo, hi));
  if (!Reset(settings, extent)) return false;
  Build(geometry);
  return true;
}

NavData NavWorld::Bake(const NavSettings& settings, const NavGeometry& geometry) {
  NavData out;
  out.settings = settings;
  Vector3 lo, hi;
  if (settings.TileCells() <= 0 || !geometry.Bounds(lo, hi)) return out;
  // What lies within the border of the box's edge is there for the tiles inside it.
  Vector3 border(static_cast<float>(settings.BorderCells()) * settings.cellSize, 0,
                 static_cast<float>(settings.BorderCells()) * settings.cellSize);
  // A radius of 0.5 with cells of 0.1 makes a border of 5 + 3 cells, 0.8 wide. Geometry from 0.5
  // before a tile of 10 to 0.5 past it shrinks to 0.3 to 9.7 and bakes that tile alone. A box
  // narrower than two borders bakes nothing.
  TileRange touched = TilesTouching(settings, lo + border, hi - border);
  for (int y = touched.minY; y <= touched.maxY; ++y)
    for (int x = touched.minX; x <= touched.maxX; ++x) {
      std::string data = BuildTileData(settings, geometry, TrianglesOfTile(settings, geometry, x, y), x, y);
      if (!data.empty()) out.tiles.push_back(NavTile{x, y, std::move(data)});
    }
  return out;
}

bool NavWorld::AddTiles(std::string_view asset, std::string_view bytes, const Vector3& offset) {
  NavData data;
  std::string error;
  if (!ReadNavData(bytes, data, error)) {
    Log::Errorf("<NavWorld.AddTiles> {}: {}; the block has no navigation", asset, error);
    return false;
  }
  return AddTiles(asset, data, offset);
}

bool NavWorld::AddTiles(std::string_view asset, const NavData& data, const Vector3& offset) {
  // Both overloads come through here, so the mesh is never changed under a running search.
  impl_->Drain();
  return impl_->AddBlockTiles(asset, data, offset);
}

int NavWorld::tileCount() const {
  const dtNavMesh* m = impl_->mesh;
  int n = 0;
  // Slots without a header are free; without a mesh the count is 0.
  for (int t = 0; m && t < m->getMaxTiles(); ++t)
    if (m->getTile(t)->header) ++n;
  return n;
}

std::uint64_t NavWorld::revision() const { return impl_->revision; }

int NavWorld::polygonCount() const {
  const dtNavMesh* m = impl_->mesh;
  int n = 0;
  for (int t = 0; m && t < m->getMaxTiles(); ++t)
    if (const dtMeshHeader* h = m->getTile(t)->header) n += h->polyCount;
  return n;
}

NavWorld::RequestId NavWorld::RequestPath(const Vector3& start, const Vector3& end) {
  Impl& d = *impl_;
  // Shared by the map and the queue, so a worker can finish a request that CollectPath has already
  // taken out of the map.
  auto r = std::make_shared<Impl::Request>();
  r->start = start;
  r->end = end;
  {
    std::lock_guard lock(d.mutex);
    r->id = d.nextId++;
    d.requests[r->id] = r;
    d.queue.push_back(r);
  }
  d.work.notify_one();
  return r->id;
}

// False as well for an id that is unknown or already collected.
bool NavWorld::IsDone(RequestId id) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->requests.find(id);
  return it != impl_->requests.end() && it->second->done;
}

// Waits for the result and hands it out once. An unknown id, a second call and a search that found
// no path all give nullopt.
std::optional<std::vector<Vector3>> NavWorld::CollectPath(RequestId id) {
  Impl& d = *impl_;
  std::unique_lock lock(d.mutex);
  auto it = d.requests.find(id);
  if (it == d.requests.end()) return std::nullopt;
  auto r = it->second;
  d.requests.erase(it);
  if (!r->done) {
    auto queued = std::find(d.queue.begin(), d.queue.end(), r);
    if (queued != d.queue.end() && d.workers.empty()) {
      // Nobody else computes it: do it here, now.
      d.queue.erase(queued);
      // Unlocked for the search so that other requests can go on; this one has left both the map
      // and the queue, so no one else can reach it.
      lock.unlock();
      if (d.query) d.Compute(*d.query, *r);
      lock.lock();
      r->done = true;
    } else {
      // A worker has it or will take it from the queue, and signals after setting `done`.
      d.finished.wait(lock, [&] { return r->done; });
    }
  }
  if (!r->ok) return std::nullopt;
  return std::move(r->points);
}

// Negative counts mean none. A change finishes all queued searches before the new threads start,
// so it can block.
void NavWorld::SetWorkerThreads(int count) {
  count = std::max(0, count);
  if (count == workerThreads()) return;
  impl_->StopWorkers();
  impl_->StartWorkers(count);
}

int NavWorld::workerThreads() const { return static_cast<int>(impl_->workers.size()); }

void NavWorld::ProcessRequests(int max) {
  Impl& d = *impl_;
  // The workers serve the queue themselves.
  if (!d.workers.empty()) return;
  for (int i = 0; i < max; ++i) {
    std::shared_ptr<Impl::Request> r;
    {
      std::lock_guard lock(d.mutex);
      if (d.queue.empty()) return;
      r = d.queue.front();
      d.queue.pop_front();
    }
    if (d.query) d.Compute(*d.query, *r);
    // The search above ran unlocked; only the flag needs the mutex.
    std::lock_guard lock(d.mutex);
    r->done = true;
  }
}

// Counts requests not yet collected, finished ones included.
std::size_t NavWorld::pendingRequests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests.size();
}

// Searches at once on the caller's thread, past the queue. It uses the same query as Nearest and
// the requests computed without workers, so these calls must not overlap.
std::optional<std::vector<Vector3>> NavWorld::FindPath(const Vector3& start, const Vector3& end) {
  std::vector<Vector3> points;
  if (!impl_->query || !SearchPath(*impl_->query, impl_->filter, start, end, points)) return std::nullopt;
  return points;
}

NavNode NavWorld::NearestNode(const Vector3& point) {
  return impl_->Nearest(point, [](dtPolyRef) { return true; });
}

// False, with `out` untouched, when the node's polygon is no longer in the mesh. Otherwise the
// nearest point within the node's connected group, or the node's own point if the search finds
// none.
bool NavWorld::NearestPointConnected(const NavNode& node, const Vector3& point, Vector3& out) {
  int component = impl_->Component(node.poly);
  if (component < 0) return false;
  NavNode found = impl_->Nearest(point, [&](dtPolyRef ref) { return impl_->Component(ref) == component; });
  out = found ? found.point : node.point;
  return true;
}

int NavWorld::ComponentOf(std::uint32_t poly) const { return impl_->Component(poly); }

}  // namespace engine::navigation
