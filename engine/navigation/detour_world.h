#pragma once
// Internal to engine/navigation: the navigation world's Recast and Detour side. Only the .cpp
// files of this folder include it.
#include "engine/navigation/nav_world.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine::navigation {

inline const float* Ptr(const Vector3& v) { return &v.x; }
inline Vector3 Vec(const float* p) { return Vector3(p[0], p[1], p[2]); }
inline bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Detour tile data for tile (x, y) of the grid from the triangles of `geometry` listed in
// `triangles`; empty when the tile has no walkable polygon.
std::string BuildTileData(const NavSettings& settings, const NavGeometry& geometry, const std::vector<int>& triangles,
                          int x, int y);
// The triangles of `geometry` whose box meets tile (x, y) with its border.
std::vector<int> TrianglesOfTile(const NavSettings& settings, const NavGeometry& geometry, int x, int y);

// A path from start to end on the mesh of `query`, or false.
bool SearchPath(dtNavMeshQuery& query, const dtQueryFilter& filter, const Vector3& start, const Vector3& end,
                std::vector<Vector3>& points);

struct NavWorld::Impl {
  NavSettings settings;
  TileRange extent;
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;  // the calling thread's
  dtQueryFilter filter;
  int polyBits = 0;
  std::vector<std::vector<int>> components;  // per tile slot, per polygon
  std::uint64_t revision = 0;
  bool anyTile = false;  // the box round every tile with polygons
  Vector3 tilesMin{0}, tilesMax{0};

  struct Request {
    RequestId id = 0;
    Vector3 start{0}, end{0};
    bool done = false, ok = false;
    std::vector<Vector3> points;
  };
  mutable std::mutex mutex;
  std::condition_variable work, finished;
  std::deque<std::shared_ptr<Request>> queue;
  std::unordered_map<RequestId, std::shared_ptr<Request>> requests;
  int running = 0;
  bool stopping = false;
  std::vector<std::thread> workers;
  std::vector<dtNavMeshQuery*> workerQueries;
  RequestId nextId = 1;

  ~Impl();
  void Compute(dtNavMeshQuery& q, Request& r) const;
  void WorkerLoop(dtNavMeshQuery* q);
  void StartWorkers(int count);
  void StopWorkers();
  // Finishes every queued search; the mesh may change after this.
  void Drain();
  void FreeMesh();
  void FindComponents();
  int Component(dtPolyRef ref) const;
  bool AddBlockTiles(std::string_view asset, const NavData& data, const Vector3& offset);
  // The polygon nearest to `point` among those `accept` takes, searched in growing boxes.
  template <typename Accept>
  NavNode Nearest(const Vector3& point, Accept accept) const;
};

}  // namespace engine::navigation
