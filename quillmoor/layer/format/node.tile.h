#pragma once
// A node tile ("QMVL" version 17) decoded as a pure function into a private
// result: vertices (densified), spans cut along their geometries by the
// feature records, polygons or line index pairs, and the records' copied
// ids, ranks, labels and values. It runs on the server's post-processing
// thread; it reads only the snapshot and the bytes it is given, and makes no
// features (the main thread resolves the records later).
#include <cstdint>

#include "framework/core/util/uuid.h"
#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "quillmoor/layer/format/layer.format.h"

namespace VectorLayer {

// What decoding needs of the layer, copied on the main thread when the load
// is issued, so a rebind or reload meanwhile cannot change it under the
// decoder.
struct TileSnapshot {
  qm::string name;      // the data set, for messages
  uint64_t tile_id = 0;  // for messages
  uint32_t geometry_type = 0;
  AABR<double> layer_region;
  AABR<double> tile_region;  // base::Node::compute_region(id, false)
  float tessellation_factor = 0;
  qm::vector<uint32_t> column_bits;  // every column's bit-field word, in order
};

// One column value of a record: unset, a number (stored as a double) or
// bytes (ending in a zero).
struct DecodedValue {
  enum Kind : uint8_t { kUnset, kNumber, kBytes } kind = kUnset;
  double number = 0;
  qm::string bytes;
};

struct DecodedRecord {
  QMID id{};
  uint32_t rank = 0;
  uint32_t flags = 0;
  qm::string label;  // with its terminating zero; empty for none
  bool has_values = false;
  qm::vector<DecodedValue> values;  // one per column when has_values
};

// One span: vertices [first, end) of the result, the feature parameter
// range, and the record it belongs to (-1: no feature).
struct DecodedSpan {
  uint32_t first = 0, end = 0;
  float r0 = 0, r1 = 0;
  int32_t record = -1;
};

// Area tiles: consecutive spans of one feature form a polygon, one ring
// per span.
struct DecodedPolygon {
  uint32_t first_span = 0, end_span = 0;
};

struct DecodedTile {
  uint8_t node_header[32] = {};
  qm::vector<Vector2<double>> vertices;
  qm::vector<DecodedSpan> spans;
  qm::vector<DecodedPolygon> polygons;
  qm::vector<uint16_t> line_indices;
  // A line tile with more vertices than 16-bit indices reach: no index
  // pairs; each span is drawn as its own strip.
  bool unindexed = false;
  // Densification was cut short: a segment reached its point limit or the
  // node its vertex limit.
  bool densify_capped = false;
  qm::vector<DecodedRecord> records;
};

// A densified segment gains at most this many points, and a node holds at
// most kMaxNodeVertices after densification.
constexpr unsigned kMaxSegmentPoints = 1024;
constexpr size_t kMaxNodeVertices = size_t(1) << 22;

enum class TileDecode { kOk, kBadMagic, kBadVersion, kNoVertices, kCorrupt };

// Decodes the payload (the bytes after the tile header). On anything but
// kOk `out` is left empty and `error` says where and why.
TileDecode DecodeNodeTile(const TileSnapshot& snapshot, const void* data, size_t size, DecodedTile& out,
                          FormatError& error);

// R: the layer's region met with the tile's; empty (min > max) when they
// do not meet.
AABR<double> TileCoordinateRegion(const AABR<double>& layer_region, const AABR<double>& tile_region);

}  // namespace VectorLayer
