// Recast's pipeline for one tile: rasterise, filter, regions, contours, polygons, detail, and
// Detour's tile data from them.
#include "engine/navigation/detour_world.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace engine::navigation {

namespace {

// Owners of Recast's allocations.
struct HeightfieldFree {
  void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactFree {
  void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContoursFree {
  void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshFree {
  void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailFree {
  void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

// Detour's default filter skips polygons that have no flag set, so a polygon needs this bit to be
// searched.
constexpr unsigned short kWalkableFlag = 1;

// The tile's box widened by the border on x and z, with the full height of the bounds; tile y runs
// along world z. With lo.x = 0, tiles 10 wide and a border of 1, tile 0 spans -1 to 11 and tile 1
// spans 9 to 21, so neighbours see the same geometry near their shared edge.
void TileBox(const NavSettings& s, int x, int y, float* bmin, float* bmax) {
  Vector3 lo = s.BoundsMin(), hi = s.BoundsMax();
  float t = s.TileWorldSize(), border = static_cast<float>(s.BorderCells()) * s.cellSize;
  bmin[0] = lo.x + static_cast<float>(x) * t - border;
  bmin[1] = lo.y;
  bmin[2] = lo.z + static_cast<float>(y) * t - border;
  bmax[0] = lo.x + static_cast<float>(x + 1) * t + border;
  bmax[1] = hi.y;
  bmax[2] = lo.z + static_cast<float>(y + 1) * t + border;
}

}  // namespace

// Returns triangle numbers, not vertex indices, in ascending order. The test compares boxes only
// and counts touching as meeting, so a slanted triangle may be listed without crossing the tile;
// rasterising clips it later. Each call scans the whole geometry.
std::vector<int> TrianglesOfTile(const NavSettings& s, const NavGeometry& g, int x, int y) {
  float bmin[3], bmax[3];
  TileBox(s, x, y, bmin, bmax);
  std::vector<int> out;
  for (int t = 0; t < g.triangleCount(); ++t) {
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int k = 0; k < 3; ++k) {
      const float* v = &g.vertices[3 * g.triangles[3 * t + k]];
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], v[a]);
        hi[a] = std::max(hi[a], v[a]);
      }
    }
    if (lo[0] <= bmax[0] && hi[0] >= bmin[0] && lo[2] <= bmax[2] && hi[2] >= bmin[2] && lo[1] <= bmax[1] &&
        hi[1] >= bmin[1])
      out.push_back(t);
  }
  return out;
}

// Each stage feeds the next, and a failed stage returns the same empty string as a tile with
// nothing to walk on, so the caller can't tell the two apart.
std::string BuildTileData(const NavSettings& s, const NavGeometry& g, const std::vector<int>& triangles, int x, int y) {
  if (triangles.empty()) return {};
  rcConfig cfg;
  std::memset(&cfg, 0, sizeof(cfg));
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.walkableSlope;
  // Both roundings go to the strict side: with cells 0.2 high, a height of 1.9 needs 10 free cells
  // (9.5 rounded up) and a climb of 0.5 allows 2 (2.5 rounded down).
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = s.RadiusCells();
  cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / s.cellSize);
  cfg.maxSimplificationError = s.maxSimplificationError;
  // The settings give the side of a square in cells while Recast wants an area: a side of 8
  // becomes 64 cells.
  cfg.minRegionArea = s.minRegionSize * s.minRegionSize;
  cfg.mergeRegionArea = s.mergeRegionSize * s.mergeRegionSize;
  cfg.maxVertsPerPoly = s.maxVertsPerPoly;
  cfg.tileSize = s.TileCells();
  cfg.borderSize = s.BorderCells();
  // The grid includes the border on both sides, to match the box from TileBox: 64 tile cells with
  // a border of 4 make 72.
  cfg.width = cfg.tileSize + 2 * cfg.borderSize;
  cfg.height = cfg.tileSize + 2 * cfg.borderSize;
  cfg.detailSampleDist = s.detailSampleDistance * s.cellSize;
  cfg.detailSampleMaxError = s.detailSampleMaxError;
  TileBox(s, x, y, cfg.bmin, cfg.bmax);

  rcContext ctx(false);
  std::unique_ptr<rcHeightfield, HeightfieldFree> solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return {};
  // The tile's triangles, copied so Recast sees them densely indexed.
  std::vector<int> tris;
  tris.reserve(triangles.size() * 3);
  for (int t : triangles)
    for (int k = 0; k < 3; ++k) tris.push_back(g.triangles[3 * t + k]);
  // Zero means not walkable. Marking raises only triangles within the slope limit; steeper ones
  // are still rasterised, so they block as obstacles.
  std::vector<unsigned char> areas(triangles.size(), 0);
  int ntris = static_cast<int>(triangles.size());
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, g.vertices.data(), g.vertexCount(), tris.data(), ntris,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, g.vertices.data(), g.vertexCount(), tris.data(), areas.data(), ntris, *solid,
                            cfg.walkableClimb))
    return {};
  // This filter can make spans walkable, such as a kerb within climbing height, while the next two
  // only take walkability away. Running it last could bring back spans they had rejected.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  std::unique_ptr<rcCompactHeightfield, CompactFree> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf)) return {};
  solid.reset();
  // Pulls the walkable area in by the agent's radius, so a path along the mesh edge keeps the body
  // clear of walls. It must come before the distance field and regions, which are built from what
  // remains.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return {};
  if (!rcBuildDistanceField(&ctx, *chf)) return {};
  // Border cells are kept out of the walkable regions, so polygons end at the tile's own edge and
  // can join the neighbour's.
  if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return {};

  std::unique_ptr<rcContourSet, ContoursFree> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) return {};
  if (cset->nconts == 0) return {};
  std::unique_ptr<rcPolyMesh, PolyMeshFree> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return {};
  std::unique_ptr<rcPolyMeshDetail, DetailFree> dmesh(rcAllocPolyMeshDetail());
  // Heights are sampled from the compact heightfield, which therefore has to outlive the contour
  // and polygon stages.
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return {};
  if (pmesh->npolys == 0) return {};
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;

  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof(params));
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // These are world units, unlike the cell counts in cfg.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  params.tileX = x;
  params.tileY = y;
  params.tileLayer = 0;
  // The polygon mesh's bounds have the border already taken off by the contour stage; cfg's bounds
  // still include it and would misplace the tile.
  std::memcpy(params.bmin, pmesh->bmin, sizeof(params.bmin));
  std::memcpy(params.bmax, pmesh->bmax, sizeof(params.bmax));
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  // Detour also refuses meshes beyond its limits, such as more than 6 vertices per polygon, and
  // that too ends as an empty result.
  if (!dtCreateNavMeshData(&params, &data, &size)) return {};
  // The length is passed because the data holds zero bytes. After the copy the string owns the
  // tile, and Detour's buffer goes back through its own allocator.
  std::string out(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
  dtFree(data);
  return out;
}

}  // namespace engine::navigation
