#pragma once
// The 6 bytes in front of every tile payload, wherever the tile comes from
// (pack file, disk cache, HTTP). Kept as the bytes themselves, so copying
// the header carries the bits nobody here reads. A plain value: copied
// between threads with the tile description that holds it.
#include <cstddef>
#include <cstdint>

struct TileHeader {
  uint8_t m_bytes[6] = {0, 0, 0, 0, 0, 0};

  // Bit i set: child i of the tile's node has data of its own.
  unsigned GetChildMask() const { return m_bytes[0] & 15u; }
  void SetChildMask(unsigned mask) { m_bytes[0] = uint8_t((m_bytes[0] & 0xF0u) | (mask & 15u)); }
  uint32_t GetVersion() const {
    return uint32_t(m_bytes[2]) | (uint32_t(m_bytes[3]) << 8) | (uint32_t(m_bytes[4]) << 16) |
           (uint32_t(m_bytes[5]) << 24);
  }
  void SetVersion(uint32_t v) {
    for (int i = 0; i < 4; ++i) m_bytes[2 + i] = uint8_t(v >> (8 * i));
  }
};
static_assert(sizeof(TileHeader) == 6, "the header is 6 bytes on the wire");

// The most payload bytes one tile may have, wherever it comes from. A 256 x
// 256 RGBA imagery tile is 256 KiB and terrain and layer tiles are smaller,
// so 16 MiB is generous; a size above it read from a pack, a cache file, the
// cache index or a server is a lie, refused before anything is allocated.
const uint32_t kMaxTileBytes = 16u << 20;
