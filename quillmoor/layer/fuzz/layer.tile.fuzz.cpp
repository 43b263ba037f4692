// The node tile decoder over arbitrary bytes. The first byte picks the
// geometry type, the second the column layout, so one corpus reaches the
// polygon, line and point paths and every value type.
#include <cstddef>
#include <cstdint>

#include "quillmoor/layer/format/node.tile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  VectorLayer::TileSnapshot snapshot;
  snapshot.name = "fuzz";
  snapshot.geometry_type = data[0] & 3u;
  snapshot.tessellation_factor = (data[0] & 4u) ? 0.01f : 0.0f;
  snapshot.layer_region = AABR<double>(-3.2, -1.6, 3.2, 1.6);
  snapshot.tile_region = AABR<double>(-3.14159, -1.5708, 3.14159, 1.5708);
  for (unsigned c = 0; c < (data[1] & 7u); ++c) snapshot.column_bits.push_back((data[1] >> 3 & 1u) | c << 1);
  VectorLayer::DecodedTile tile;
  VectorLayer::FormatError error;
  if (VectorLayer::DecodeNodeTile(snapshot, data + 2, size - 2, tile, error) == VectorLayer::TileDecode::kOk) {
    for (const VectorLayer::DecodedSpan& s : tile.spans)
      if (s.first > s.end || s.end > tile.vertices.size()) __builtin_trap();
    for (uint16_t i : tile.line_indices)
      if (i >= tile.vertices.size()) __builtin_trap();
  }
  return 0;
}
