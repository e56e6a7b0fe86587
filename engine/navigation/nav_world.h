#pragma once
// A navigation world: one tiled Detour mesh over the tile grid of NavSettings, the path
// searches on it, and the nearest-point queries. Explicit and self-contained: a scene's
// PathFinder component (engine/navigation/steering.h) holds one; tools and tests make their
// own.
//
// The mesh: Reset sizes it to a tile extent (32-bit polygon refs: the tile bits cover the
// extent, the polygon bits get what is left, and an extent that leaves fewer than 8 is refused).
// Build rasterises geometry one tile at a time (Recast), replacing the tiles it builds;
// AddTiles adds a block's baked tiles at the block's offset, which must be a whole number of
// tiles: a tile index already taken keeps its first owner (a warning), and anything wrong with
// the data refuses the whole block (an error naming the asset). After every change the mesh's
// connected components are found again by a flood fill over the polygons' links.
//
// Path requests are queued and computed on the calling thread (ProcessRequests, or when one is
// collected), or by worker threads that each own a query object; CollectPath waits for its
// request. A path runs from the start to the end, each projected onto the mesh within
// kPointReach; it fails when either is off the mesh, the end can't be reached, or a point is not
// finite. The mesh never changes under a search: every change first finishes the queue.
#include "engine/math.h"
#include "engine/navigation/nav_data.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/nav_settings.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::navigation {

// How far a path's start or end may lie from the mesh (half extents of the search box).
inline const Vector3 kPointReach{1, 2, 1};
// Fewer polygon bits than this per tile and the extent is too large for 32-bit refs.
inline constexpr int kMinPolyBits = 8;

// A polygon of the mesh and the point of it nearest to what was asked; empty when none.
struct NavNode {
  std::uint32_t poly = 0;
  Vector3 point{0};
  explicit operator bool() const { return poly != 0; }
};

class NavWorld {
 public:
  using RequestId = std::uint64_t;

  NavWorld();
  ~NavWorld();
  NavWorld(const NavWorld&) = delete;
  NavWorld& operator=(const NavWorld&) = delete;

  // ---- The mesh ----
  // A new, empty mesh for tiles in `extent` (clamped to the bounds' grid); false (logged) when
  // the settings are unusable or the extent is too large, leaving no mesh.
  bool Reset(const NavSettings& settings, const TileRange& extent);
  bool hasMesh() const;
  const NavSettings& settings() const;
  const TileRange& extent() const;
  // The tiles of the grid a box touches, clamped to the bounds.
  static TileRange TilesTouching(const NavSettings& settings, const Vector3& min, const Vector3& max);
  // Builds every tile of the extent that the geometry touches; returns how many got polygons.
  int Build(const NavGeometry& geometry);
  // Reset to hold the geometry's tiles and `alsoHold`, then Build: a scan of a scene.
  bool Scan(const NavSettings& settings, const NavGeometry& geometry, const TileRange& alsoHold = {});
  // Tiles of `settings` built from `geometry`, as a block at the origin: what moxa-pack bakes.
  // They are the tiles its box touches once shrunk by the border (radius + 3 cells) on each
  // side: so that neighbouring blocks' tiles meet with neither a gap worn by the agent's radius
  // nor an overlap, a block's floor reaches past the edge of its last tiles by more than the
  // radius and less than the border.
  static NavData Bake(const NavSettings& settings, const NavGeometry& geometry);
  // Adds a block's nav data with its origin at `offset`; false (logged with the asset's name)
  // when it is refused, the mesh left as it was.
  bool AddTiles(std::string_view assetName, std::string_view bytes, const Vector3& offset);
  bool AddTiles(std::string_view assetName, const NavData& data, const Vector3& offset);
  int tileCount() const;
  int polygonCount() const;
  // Counts every change of the mesh: polygon refs taken before a change may name other polygons.
  std::uint64_t revision() const;

  // ---- Paths ----
  RequestId RequestPath(const Vector3& start, const Vector3& end);
  bool IsDone(RequestId id) const;
  // Waits for the request and forgets it: the path's points, or nothing when the search failed
  // or the id is unknown.
  std::optional<std::vector<Vector3>> CollectPath(RequestId id);
  // 0 (the default) computes on the calling thread.
  void SetWorkerThreads(int count);
  int workerThreads() const;
  // Computes up to `max` queued requests here, when there are no workers.
  void ProcessRequests(int max = INT_MAX);
  std::size_t pendingRequests() const;
  // A search computed at once, here.
  std::optional<std::vector<Vector3>> FindPath(const Vector3& start, const Vector3& end);

  // ---- Nearest points ----
  // The polygon nearest to `point`, however far.
  NavNode NearestNode(const Vector3& point);
  // The point nearest to `point` on the polygons connected to `node`'s, however far; `node`
  // itself when nothing else is nearer. False for an empty node.
  bool NearestPointConnected(const NavNode& node, const Vector3& point, Vector3& out);
  // Polygons with the same number are connected; -1 for none.
  int ComponentOf(std::uint32_t poly) const;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::navigation
