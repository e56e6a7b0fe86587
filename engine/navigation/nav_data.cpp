/*
 * Turns navigation data into a byte string and back: magic, version, settings, tile count, tiles,
 * then a CRC of all before it. One field list, Settings, drives both directions through
 * SettingsWriter and Reader, so the two can't drift apart. Reading checks the checksum before it
 * interprets the version or the contents, and bounds each length by the bytes left.
 */
#include "engine/navigation/nav_data.h"

#include <zlib.h>

#include <cstring>

namespace engine::navigation {

namespace {

class Writer {
 public:
  std::string out;
  // Lowest byte first, whatever the machine: 0x01020304 is stored as 04 03 02 01.
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
  void F32(float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
  }
};

class Reader {
 public:
  explicit Reader(std::string_view b) : bytes(b) {}
  std::string_view bytes;
  std::size_t at = 0;
  // `at` never passes the end, so the subtraction can't wrap. On failure neither `v` nor `at`
  // changes.
  bool U32(std::uint32_t& v) {
    if (bytes.size() - at < 4) return false;
    v = 0;
    // Without the unsigned char step, a byte of 0x80 or more could sign-extend and overwrite the
    // higher bytes.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    at += 4;
    return true;
  }
  bool I32(int& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int>(u);
    return true;
  }
  bool F32(float& v) {
    std::uint32_t u;
    if (!U32(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }
};

// The order here is the stored layout: 20 fields of 4 bytes, 80 in all. Reordering, adding or
// removing one makes older data unreadable, so it calls for a new kNavDataVersion. The chain stops
// at the first failed read.
template <typename Stream, typename S>
bool Settings(Stream& s, S& n) {
  return s.F32(n.tileSize) && s.F32(n.cellSize) && s.F32(n.cellHeight) && s.F32(n.agentRadius) &&
         s.F32(n.agentHeight) && s.F32(n.agentClimb) && s.F32(n.walkableSlope) && s.F32(n.boundsCenter.x) &&
         s.F32(n.boundsCenter.y) && s.F32(n.boundsCenter.z) && s.F32(n.boundsSize.x) && s.F32(n.boundsSize.y) &&
         s.F32(n.boundsSize.z) && s.F32(n.maxEdgeLength) && s.F32(n.maxSimplificationError) && s.I32(n.minRegionSize) &&
         s.I32(n.mergeRegionSize) && s.I32(n.maxVertsPerPoly) && s.F32(n.detailSampleDistance) &&
         s.F32(n.detailSampleMaxError);
}

// The writer's calls return nothing; this lets one list of fields serve both directions.
struct SettingsWriter {
  Writer& w;
  bool F32(float v) { return w.F32(v), true; }
  bool I32(int v) { return w.I32(v), true; }
};

std::uint32_t Crc(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

std::string WriteNavData(const NavData& data) {
  Writer w;
  w.out.append(kNavDataMagic, 4);
  w.U32(kNavDataVersion);
  SettingsWriter sw{w};
  NavSettings copy = data.settings;
  Settings(sw, copy);
  w.U32(static_cast<std::uint32_t>(data.tiles.size()));
  for (const NavTile& t : data.tiles) {
    w.I32(t.x);
    w.I32(t.y);
    w.U32(static_cast<std::uint32_t>(t.data.size()));
    w.out += t.data;
  }
  // The checksum is computed before its own bytes are appended, so it covers everything from the
  // magic on.
  w.U32(Crc(w.out));
  return std::move(w.out);
}

// `out` is reset first and may be partly filled on failure, so use it only when this returns true.
// `error` is written only on failure.
bool ReadNavData(std::string_view bytes, NavData& out, std::string& error) {
  out = NavData{};
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kNavDataMagic, 4) != 0) return error = "not nav data", false;
  if (bytes.size() < 12) return error = "too short", false;
  Reader tail(bytes.substr(bytes.size() - 4));
  std::uint32_t crc = 0;
  tail.U32(crc);
  if (crc != Crc(bytes.substr(0, bytes.size() - 4))) return error = "bad checksum", false;
  // The checksum is cut off here, so no tile can run into it.
  Reader r(bytes.substr(0, bytes.size() - 4));
  r.at = 4;
  std::uint32_t version = 0;
  r.U32(version);
  if (version != kNavDataVersion)
    return error = "version " + std::to_string(version) + ", not " + std::to_string(kNavDataVersion), false;
  std::uint32_t count = 0;
  if (!Settings(r, out.settings) || !r.U32(count)) return error = "settings run past the end", false;
  // Each tile takes at least its 12-byte head: a count beyond that can't be honest.
  if (count > (r.bytes.size() - r.at) / 12)
    return error = "tile count " + std::to_string(count) + " runs past the end", false;
  // Allocated only after the count is checked: 120 bytes left admit at most 10 tiles.
  out.tiles.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    NavTile& t = out.tiles[i];
    std::uint32_t size = 0;
    // The size is compared with what remains after the head, which avoids an overflow in adding it
    // to `at`. A size of 0 is accepted.
    if (!r.I32(t.x) || !r.I32(t.y) || !r.U32(size) || size > r.bytes.size() - r.at)
      return error = "tile " + std::to_string(i) + " runs past the end", false;
    t.data.assign(r.bytes.substr(r.at, size));
    r.at += size;
  }
  if (r.at != r.bytes.size()) return error = "bytes left after the last tile", false;
  return true;
}

}  // namespace engine::navigation
