#pragma once
// How navigation meshes are built, as plain data. A world's mesh and every block's baked nav
// data use the same settings; nav data baked under other settings is refused.
//
// The tile grid starts at the bounds' lower corner: tile (x, y) covers
//   [min.x + x * tile, min.x + (x + 1) * tile) by [min.z + y * tile, min.z + (y + 1) * tile)
// with tile = TileWorldSize(). Recast's settings, in world units unless said:
//   agent radius 0.5, height 2, climb 0.5, walkable slope 45 degrees
//   cell 0.1 wide and 0.05 high; tile of trunc(tileSize / 0.1) cells (10 gives 100)
//   border: the radius in cells plus 3 cells
//   longest edge 12, simplification error 1.3 (cells)
//   regions: smaller than 8 x 8 cells dropped, below 20 x 20 merged
//   polygons of at most 6 vertices
//   detail mesh sampled every 6 cells, within 0.05 of the surface
#include "engine/math.h"

namespace engine::navigation {

struct NavSettings {
  float tileSize = 10;  // asked-for tile edge; the built one is TileWorldSize()
  float cellSize = 0.1f;
  float cellHeight = 0.05f;
  float agentRadius = 0.5f;
  float agentHeight = 2;
  float agentClimb = 0.5f;
  float walkableSlope = 45;  // degrees
  Vector3 boundsCenter{0};
  Vector3 boundsSize{990, 50, 990};
  float maxEdgeLength = 12;
  float maxSimplificationError = 1.3f;
  int minRegionSize = 8;     // cells a side
  int mergeRegionSize = 20;  // cells a side
  int maxVertsPerPoly = 6;
  float detailSampleDistance = 6;  // cells
  float detailSampleMaxError = 0.05f;

  // trunc(tileSize / cellSize): 10 gives 100 cells, 7.5 gives 75.
  int TileCells() const;
  float TileWorldSize() const { return static_cast<float>(TileCells()) * cellSize; }
  Vector3 BoundsMin() const { return boundsCenter - boundsSize * 0.5f; }
  Vector3 BoundsMax() const { return boundsCenter + boundsSize * 0.5f; }
  int RadiusCells() const;
  int BorderCells() const { return RadiusCells() + 3; }
  // Tiles of the grid inside the bounds, per axis.
  int TilesX() const;
  int TilesZ() const;
  bool SameAs(const NavSettings& other) const;
};

// A rectangle of tile indices, both corners included.
struct TileRange {
  int minX = 0, minY = 0, maxX = -1, maxY = -1;
  bool empty() const { return maxX < minX || maxY < minY; }
  int count() const { return empty() ? 0 : (maxX - minX + 1) * (maxY - minY + 1); }
  bool Contains(int x, int y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
  void Add(int x, int y);
  void Add(const TileRange& other);
};

}  // namespace engine::navigation
