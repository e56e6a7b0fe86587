#pragma once
// Nav data: the navigation tiles of a map block, baked at pack time and added to a world's mesh
// when the block loads (NavWorld::AddTiles). Little-endian throughout:
//
//   "MXNV"                  magic, 4 bytes
//   u32 version             1
//   settings                f32 tileSize, cellSize, cellHeight, agentRadius, agentHeight,
//                           agentClimb, walkableSlope, boundsCenter x y z, boundsSize x y z,
//                           maxEdgeLength, maxSimplificationError; i32 minRegionSize,
//                           mergeRegionSize, maxVertsPerPoly; f32 detailSampleDistance,
//                           detailSampleMaxError (engine/navigation/nav_settings.h)
//   u32 tile count
//   per tile                i32 x, i32 y (its index in the tile grid of the bounds), u32 size,
//                           then `size` bytes of Detour tile data, as the block lies at the
//                           origin
//   u32 CRC-32              of every byte before it (zlib's)
#include "engine/navigation/nav_settings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::navigation {

inline constexpr char kNavDataMagic[4] = {'M', 'X', 'N', 'V'};
inline constexpr std::uint32_t kNavDataVersion = 1;

struct NavTile {
  int x = 0, y = 0;
  std::string data;  // Detour tile data
};

struct NavData {
  NavSettings settings;
  std::vector<NavTile> tiles;
};

std::string WriteNavData(const NavData& data);
// False with `error` set ("bad checksum", "tile 3 runs past the end", ...) when the bytes are
// not nav data of this version; the tiles' Detour data is checked when they are added.
bool ReadNavData(std::string_view bytes, NavData& out, std::string& error);

}  // namespace engine::navigation
