/*
 * Derives the tile grid's counts from the settings and grows rectangles of tile indices. The cell
 * counts fix the real tile edge, on which the tiles per axis then depend.
 */
#include "engine/navigation/nav_settings.h"

#include <algorithm>
#include <cmath>

namespace engine::navigation {

// A hair over the quotient: neither 10 nor 0.1 is exact in binary, and 10 / 0.1 must count 100.
int NavSettings::TileCells() const {
  return static_cast<int>(std::trunc(static_cast<double>(tileSize) / static_cast<double>(cellSize) + 1e-4));
}

// Rounded up so the margin is never short of the radius: 0.5 over 0.1 gives 5 cells, 0.52 gives 6.
int NavSettings::RadiusCells() const { return static_cast<int>(std::ceil(agentRadius / cellSize - 1e-6f)); }

// A part tile at the far edge counts as a whole one; a tile of no size gives 0 instead of a
// division by zero.
int NavSettings::TilesX() const {
  float t = TileWorldSize();
  return t > 0 ? static_cast<int>(std::ceil(boundsSize.x / t - 1e-6f)) : 0;
}

int NavSettings::TilesZ() const {
  float t = TileWorldSize();
  return t > 0 ? static_cast<int>(std::ceil(boundsSize.z / t - 1e-6f)) : 0;
}

// Compared exactly, without tolerance.
bool NavSettings::SameAs(const NavSettings& o) const {
  return tileSize == o.tileSize && cellSize == o.cellSize && cellHeight == o.cellHeight &&
         agentRadius == o.agentRadius && agentHeight == o.agentHeight && agentClimb == o.agentClimb &&
         walkableSlope == o.walkableSlope && boundsCenter == o.boundsCenter && boundsSize == o.boundsSize &&
         maxEdgeLength == o.maxEdgeLength && maxSimplificationError == o.maxSimplificationError &&
         minRegionSize == o.minRegionSize && mergeRegionSize == o.mergeRegionSize &&
         maxVertsPerPoly == o.maxVertsPerPoly && detailSampleDistance == o.detailSampleDistance &&
         detailSampleMaxError == o.detailSampleMaxError;
}

// The first tile replaces the empty corners; stretching them instead would turn (5, 5) into the
// range 0 to 5.
void TileRange::Add(int x, int y) {
  if (empty()) {
    minX = maxX = x;
    minY = maxY = y;
    return;
  }
  minX = std::min(minX, x);
  maxX = std::max(maxX, x);
  minY = std::min(minY, y);
  maxY = std::max(maxY, y);
}

// Two opposite corners are enough to cover the other rectangle.
void TileRange::Add(const TileRange& o) {
  if (o.empty()) return;
  Add(o.minX, o.minY);
  Add(o.maxX, o.maxY);
}

}  // namespace engine::navigation
