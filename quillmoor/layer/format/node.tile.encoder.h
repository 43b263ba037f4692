#pragma once
// Writes node tiles ("QMVL" version 17) the decoder reads: the world builder
// and the tests make layers with it. Pure function, any thread.
#include <cstdint>

#include "framework/core/util/uuid.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"

namespace VectorLayer {

// A per-feature column value: none (binary -1, or zero bytes for a
// number), a number, or bytes stored as they are in a buffer of their own.
struct EncodedValue {
  bool has_bytes = false;
  double number = 0;
  qm::string bytes;
};

struct EncodedRecord {
  bool has_id = true;
  QMID id{};
  uint32_t rank = 0;
  bool has_label = false;
  qm::string label;  // written with a terminating zero
  uint32_t geometry = 0;
  float a = 1, c = 0;
  uint32_t flags = 0;
  bool has_values = false;
  qm::vector<EncodedValue> values;  // one per per-feature column, in column order
};

struct NodeTileContent {
  unsigned bits = 24;
  AABR<double> layer_region;
  AABR<double> tile_region;  // base::Node::compute_region(id, false)
  qm::vector<qm::vector<Vector2<double>>> geometries;  // radians
  qm::vector<EncodedRecord> records;                   // in geometry order
  qm::vector<unsigned> column_types;                   // of the per-feature columns
};

// The payload (no tile header). Coordinates are clamped into the layer's
// region met with the tile's and quantised to `bits` (1 to 32).
qm::string EncodeNodeTile(const NodeTileContent& content);

}  // namespace VectorLayer
