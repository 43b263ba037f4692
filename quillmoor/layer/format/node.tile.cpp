/*
 * Decodes a node tile into vertices and the spans that say which record covers which stretch of
 * them. The tile is checked from its header through its buffers and records; the packed
 * coordinates are then unpacked over the region shared by layer and tile, and long segments are
 * divided if the snapshot asks for it. After that, records and geometries are walked side by side,
 * and FeatureTesselator cuts each geometry into record spans and gaps. Last come polygons or line
 * indices built from the spans, depending on the geometry type. The walk relies on the records
 * being sorted by geometry, which the checks enforce.
 */
#include "quillmoor/layer/format/node.tile.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "framework/generic/bit.h"

namespace VectorLayer {

namespace {

constexpr size_t kFixedSize = 40;
// Eight 32-bit words: id index, rank, label index, values index, geometry, the two floats given to
// SpanOf, and flags.
constexpr size_t kRecordSize = 32;

struct BufferView {
  uint64_t offset = 0;
  uint32_t length = 0;
};

// A geometry after densification: its run in the dense list and length.
struct GeometryX {
  // Indices into the dense list, with end one past the last vertex.
  size_t first = 0, end = 0;
  double length = 0;
};

// One record as the walk uses it: the span [lo, hi] it covers on its
// geometry and the feature range of that span. A record that covers
// nothing (a = 0 or a non-finite a or c) has `covers` false.
struct RecordSpan {
  uint32_t geometry = 0;
  float lo = 0, hi = 0, u0 = 0, u1 = 0;
  bool covers = false;
};

float Clamp01(double v) { return float(std::min(1.0, std::max(0.0, v))); }

RecordSpan SpanOf(uint32_t geometry, float a, float c) {
  RecordSpan s;
  s.geometry = geometry;
  if (!(std::isfinite(a) && std::isfinite(c)) || a == 0) return s;
  // A position t along the geometry maps to a * t + c on the feature; t0 and t1 are where that
  // reaches 0 and 1, clamped to the geometry. With a = 2 and c = -0.5 the record covers 0.25 to
  // 0.75 and the whole feature; with a = 0.5 and c = 0.25 it covers the whole geometry and 0.25 to
  // 0.75 of the feature.
  float t0 = Clamp01(-double(c) / a), t1 = Clamp01((1.0 - double(c)) / a);
  s.u0 = Clamp01(double(a) * t0 + c);
  s.u1 = Clamp01(double(a) * t1 + c);
  // A negative a runs the feature against the geometry, so t0 is then the upper end.
  s.lo = a > 0 ? t0 : t1;
  s.hi = a > 0 ? t1 : t0;
  s.covers = true;
  return s;
}

// Cuts the densified geometries into the result's spans (the tile
// sequence of vertices, cut points interpolated by cumulative distance).
class FeatureTesselator {
 public:
  FeatureTesselator(const qm::vector<Vector2<double>>& dense, const qm::vector<double>& distance,
                    DecodedTile& out)
      : m_dense(dense), m_distance(distance), m_out(out) {}

  // Must come before the first span of a geometry: it puts the cursor on that geometry's first
  // vertex.
  void StartGeometry(const GeometryX& g) {
    m_geometry = g;
    m_cursor = g.first;
    m_cut = g.first < g.end ? m_dense[g.first] : Vector2<double>();
  }

  // Appends the vertices from r0 to r1, both fractions of the geometry's length. Calls depend on
  // each other: the cursor and the last cut point carry over, so within a geometry each r0 has to
  // be the r1 of the call before, beginning at 0.
  void process_feature(int32_t record, float r0, float r1) {
    DecodedSpan span;
    span.record = record;
    span.first = uint32_t(m_out.vertices.size());
    const GeometryX& g = m_geometry;
    double target = double(r1) * g.length;
    if (r0 == 0) {
      if (m_cursor < g.end) m_out.vertices.push_back(m_dense[m_cursor++]);
    } else {
      // The previous span ended on this cut point; repeating it makes the two spans meet without a
      // hole.
      m_out.vertices.push_back(m_cut);
    }
    if (r1 == 1) {
      if (m_cursor < g.end)
        m_out.vertices.insert(m_out.vertices.end(), m_dense.begin() + m_cursor, m_dense.begin() + g.end);
      m_cursor = g.end;
    } else if (g.first < g.end) {
      while (m_cursor < g.end && target > m_distance[m_cursor]) m_out.vertices.push_back(m_dense[m_cursor++]);
      size_t under = std::min(m_cursor, g.end - 1);
      size_t before = under > g.first ? under - 1 : under;
      double d0 = m_distance[before], d1 = m_distance[under];
      // Equal distances, as with repeated points or a cut at the very first vertex, would divide
      // by zero.
      if (d0 < d1) {
        double f = (target - d0) / (d1 - d0);
        const Vector2<double>& p = m_dense[before];
        const Vector2<double>& q = m_dense[under];
        m_cut = Vector2<double>(p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f);
      } else {
        m_cut = m_dense[under];
      }
      m_out.vertices.push_back(m_cut);
    }
    span.end = uint32_t(m_out.vertices.size());
    span.r0 = record < 0 ? 0 : m_range.x;
    span.r1 = record < 0 ? 0 : m_range.y;
    m_out.spans.push_back(span);
  }

  // The feature range the next span carries.
  void SetRange(float u0, float u1) { m_range = Vector2<float>(u0, u1); }

 private:
  // The two lists run in parallel when lengths are measured. The distance list stays empty
  // otherwise, which works because it is only read for a span that ends inside a geometry.
  const qm::vector<Vector2<double>>& m_dense;
  const qm::vector<double>& m_distance;
  DecodedTile& m_out;
  GeometryX m_geometry;
  size_t m_cursor = 0;
  Vector2<double> m_cut;
  Vector2<float> m_range;
};

bool CheckBufferIndex(int32_t index, uint32_t count, uint64_t at, FormatError& error) {
  // -1 stands for no buffer and passes, so callers still have to test the sign before they use the
  // index.
  if (index >= -1 && (index < 0 || uint32_t(index) < count)) return true;
  error.Set(at, "a buffer index from -1 to " + std::to_string(int64_t(count) - 1), std::to_string(index));
  return false;
}

// Reads the record at `at` into `record`, checking every index and length
// against the tile.
bool ReadRecord(const ByteReader& in, size_t at, const qm::vector<BufferView>& buffers,
                const qm::vector<uint32_t>& column_bits, DecodedRecord& record, FormatError& error) {
  uint32_t count = uint32_t(buffers.size());
  int32_t id = in.I32(at), label = in.I32(at + 8), values = in.I32(at + 12);
  if (!CheckBufferIndex(id, count, at, error) || !CheckBufferIndex(label, count, at + 8, error) ||
      !CheckBufferIndex(values, count, at + 12, error))
    return false;
  if (id >= 0) {
    const BufferView& b = buffers[size_t(id)];
    if (b.length < 16) {
      error.Set(b.offset, "a 16-byte id", std::to_string(b.length) + " bytes");
      return false;
    }
    std::memcpy(record.id.bytes, in.at(size_t(b.offset)), 16);
  }
  record.rank = in.U32(at + 4);
  record.flags = in.U32(at + 28);
  if (label >= 0) {
    const BufferView& b = buffers[size_t(label)];
    record.label.assign(reinterpret_cast<const char*>(in.at(size_t(b.offset))), b.length);
    // A label with bytes gets a closing zero if it lacks one; an empty label stays empty, unlike
    // the empty column bytes further down.
    if (b.length != 0 && record.label.back() != '\0') record.label.push_back('\0');
  }
  if (values < 0) return true;
  const BufferView& b = buffers[size_t(values)];
  // The total is checked once, so the loop below can step through the values without a check of
  // its own. A per-feature int32 and a double need 4 + 8 = 12 bytes, with no padding between them;
  // global columns take none.
  uint64_t needed = 0;
  for (uint32_t bits : column_bits)
    if (!IsGlobalColumn(bits)) needed += ColumnValueSize(ColumnTypeOf(bits));
  if (b.length < needed) {
    error.Set(b.offset, std::to_string(needed) + " bytes of column values", std::to_string(b.length) + " bytes");
    return false;
  }
  record.has_values = true;
  // One slot for each column, global ones included, so that a value is found under its column's
  // number.
  record.values.resize(column_bits.size());
  size_t p = size_t(b.offset);
  for (size_t c = 0; c < column_bits.size(); ++c) {
    if (IsGlobalColumn(column_bits[c])) continue;
    unsigned type = ColumnTypeOf(column_bits[c]);
    DecodedValue& v = record.values[c];
    switch (type) {
      case kColumnBinary: {
        // A binary value is stored as the index of another buffer, which has to be checked like
        // the record's own.
        int32_t index = in.I32(p);
        if (!CheckBufferIndex(index, count, p, error)) return false;
        if (index >= 0) {
          const BufferView& vb = buffers[size_t(index)];
          v.kind = DecodedValue::kBytes;
          v.bytes.assign(reinterpret_cast<const char*>(in.at(size_t(vb.offset))), vb.length);
          if (v.bytes.empty() || v.bytes.back() != '\0') v.bytes.push_back('\0');
        }
        break;
      }
      case kColumnInt32: v.kind = DecodedValue::kNumber, v.number = in.I32(p); break;
      case kColumnFloat: v.kind = DecodedValue::kNumber, v.number = in.F32(p); break;
      // A double holds whole numbers exactly up to 2^53; larger ids or counts are rounded here.
      case kColumnInt64: v.kind = DecodedValue::kNumber, v.number = double(in.I64(p)); break;
      case kColumnDouble: v.kind = DecodedValue::kNumber, v.number = in.F64(p); break;
      default: break;  // not a number and not bytes: skipped
    }
    // Also steps over a value of an unknown type, which counts as 4 bytes here and in the total
    // above.
    p += ColumnValueSize(type);
  }
  return true;
}

// Empties the result on a refusal, since by then some records may already be filled in.
TileDecode Refuse(DecodedTile& out, TileDecode why) {
  out = DecodedTile();
  return why;
}

}  // namespace

// The overlap of both regions. Tile coordinates are fractions of it, so a tile decoded with
// another layer region would land elsewhere. Where the regions do not meet, a minimum exceeds its
// maximum, which DecodeNodeTile tests for.
AABR<double> TileCoordinateRegion(const AABR<double>& layer_region, const AABR<double>& tile_region) {
  return AABR<double>(std::max(layer_region.min.x, tile_region.min.x), std::max(layer_region.min.y, tile_region.min.y),
                      std::min(layer_region.max.x, tile_region.max.x), std::min(layer_region.max.y, tile_region.max.y));
}

TileDecode DecodeNodeTile(const TileSnapshot& snapshot, const void* data, size_t size, DecodedTile& out,
                          FormatError& error) {
  out = DecodedTile();
  ByteReader in(data, size);
  if (!in.Has(0, 8, "magic and version", error)) return TileDecode::kCorrupt;
  if (in.U32(0) != kLayerMagic) {
    error.Set(0, "\"QMVL\"", std::to_string(in.U32(0)));
    return TileDecode::kBadMagic;
  }
  if (in.U32(4) != kLayerFileVersion) {
    error.Set(4, "version " + std::to_string(kLayerFileVersion), std::to_string(in.U32(4)));
    return TileDecode::kBadVersion;
  }
  if (!in.Has(0, kFixedSize, "tile header", error)) return TileDecode::kCorrupt;
  unsigned bits = in.U16(10);
  uint32_t vertices = in.U32(12), geometries = in.U32(16), buffer_count = in.U32(20), records = in.U32(24);
  if (vertices == 0) {
    error.Set(12, "at least one vertex", "0");
    return TileDecode::kNoVertices;
  }
  // Zero bits would also make the coordinate scale below divide by zero.
  if (bits == 0 || bits > 32) {
    error.Set(10, "1 to 32 bits per coordinate", std::to_string(bits));
    return TileDecode::kCorrupt;
  }
  // Two values per vertex, x and y. The sections follow one another: coordinates, vertex counts,
  // records, buffer lengths, buffer data.
  uint64_t coords = bit::required_bytes(2 * uint64_t(vertices), bits);
  uint64_t counts_at = kFixedSize + coords, records_at = counts_at + 4 * uint64_t(geometries);
  uint64_t lengths_at = records_at + kRecordSize * uint64_t(records), data_at = lengths_at + 4 * uint64_t(buffer_count);
  if (!in.Has(kFixedSize, coords, "packed coordinates", error) ||
      !in.Has(counts_at, 4 * uint64_t(geometries), "geometry vertex counts", error) ||
      !in.Has(records_at, kRecordSize * uint64_t(records), "feature records", error) ||
      !in.Has(lengths_at, 4 * uint64_t(buffer_count), "buffer lengths", error))
    return TileDecode::kCorrupt;

  qm::vector<BufferView> buffers(buffer_count);
  uint64_t offset = data_at;
  for (uint32_t b = 0; b < buffer_count; ++b) {
    buffers[b].offset = offset;
    buffers[b].length = in.U32(size_t(lengths_at + 4 * uint64_t(b)));
    offset += buffers[b].length;
  }
  if (offset != size) {
    error.Set(data_at, std::to_string(offset - data_at) + " bytes of buffers up to the end",
              std::to_string(size - data_at) + " bytes");
    return TileDecode::kCorrupt;
  }
  // The unpack loops below run over these counts, so only a matching sum makes them read as many
  // pairs as the packed coordinates were measured for.
  uint64_t sum = 0;
  for (uint32_t g = 0; g < geometries; ++g) sum += in.U32(size_t(counts_at + 4 * uint64_t(g)));
  if (sum != vertices) {
    error.Set(counts_at, "geometry vertex counts adding up to " + std::to_string(vertices), std::to_string(sum));
    return TileDecode::kCorrupt;
  }
  AABR<double> r = TileCoordinateRegion(snapshot.layer_region, snapshot.tile_region);
  // Written as a negation so that a NaN bound is refused too. Regions that only touch pass, with a
  // width or height of 0.
  if (!(r.min.x <= r.max.x && r.min.y <= r.max.y)) {
    error.Set(0, "a layer region meeting the tile's region", "none");
    return TileDecode::kCorrupt;
  }

  // Records: in geometry order, each on an existing geometry.
  out.records.resize(records);
  qm::vector<RecordSpan> spans(records);
  for (uint32_t i = 0; i < records; ++i) {
    size_t at = size_t(records_at + kRecordSize * uint64_t(i));
    uint32_t geometry = in.U32(at + 16);
    // Sorted records let the walk below pass through them once with a single index; several may
    // share a geometry.
    uint32_t previous = i == 0 ? 0 : spans[i - 1].geometry;
    if (geometry >= geometries || geometry < previous) {
      error.Set(at + 16, "a geometry index from " + std::to_string(previous) + " to " + std::to_string(int64_t(geometries) - 1),
                std::to_string(geometry));
      return Refuse(out, TileDecode::kCorrupt);
    }
    if (!ReadRecord(in, at, buffers, snapshot.column_bits, out.records[i], error)) return Refuse(out, TileDecode::kCorrupt);
    spans[i] = SpanOf(geometry, in.F32(at + 20), in.F32(at + 24));
  }
  std::memcpy(out.node_header, in.at(8), sizeof out.node_header);

  // Unpack over R and densify each geometry. Lengths along the geometries
  // are needed only to densify or to cut a record's span inside a
  // geometry; without either (the usual tile) the unpack is all there is.
  bit::packer packer(in.at(kFixedSize), size_t(coords));
  // Maps the largest packed value to exactly the far edge: with 8 bits, 255 becomes 1 and 0 stays
  // 0. The shift is done in 64 bits because 32 bits per coordinate are allowed.
  const double scale = 1.0 / double((uint64_t(1) << bits) - 1);
  const double wx = r.max.x - r.min.x, wy = r.max.y - r.min.y;
  // The longest segment allowed, as a share of the tile's height. Zero, negative or non-finite
  // turns densification off.
  double step = double(snapshot.tessellation_factor) * (snapshot.tile_region.max.y - snapshot.tile_region.min.y);
  if (!(std::isfinite(step) && step > 0)) step = 0;
  bool cuts = false;
  for (const RecordSpan& s : spans) cuts = cuts || (s.covers && (s.lo != 0 || s.hi != 1));
  const bool measure = step > 0 || cuts;
  qm::vector<Vector2<double>> dense;
  qm::vector<double> distance;
  qm::vector<GeometryX> runs(geometries);
  if (!measure) {
    dense.resize(vertices);
    Vector2<double>* p = dense.data();
    size_t at = 0;
    for (uint32_t g = 0; g < geometries; ++g) {
      runs[g].first = at;
      at += in.U32(size_t(counts_at + 4 * uint64_t(g)));
      runs[g].end = at;
    }
    for (uint32_t i = 0; i < vertices; ++i) {
      // Two declarators in one statement are evaluated in order, so x is read before y. As two
      // arguments of one call their order would be open. The coordinates run on from geometry to
      // geometry without a break.
      const double qx = packer.extract(int(bits)) * scale, qy = packer.extract(int(bits)) * scale;
      p[i] = Vector2<double>(r.min.x + qx * wx, r.min.y + qy * wy);
    }
  } else {
    dense.reserve(vertices);
    distance.reserve(vertices);
  }
  for (uint32_t g = 0; measure && g < geometries; ++g) {
    uint32_t n = in.U32(size_t(counts_at + 4 * uint64_t(g)));
    GeometryX& run = runs[g];
    // A run's length starts at 0, so the distances of each geometry begin anew.
    run.first = dense.size();
    for (uint32_t k = 0; k < n; ++k) {
      const double qx = packer.extract(int(bits)) * scale, qy = packer.extract(int(bits)) * scale;
      Vector2<double> p(r.min.x + qx * wx, r.min.y + qy * wy);
      if (k == 0) {
        dense.push_back(p);
        distance.push_back(run.length);
        continue;
      }
      const Vector2<double> prev = dense.back();
      // Coordinates are radians: nothing for hypot's overflow guard to do,
      // and it cost as much as the rest of the decode.
      const double dx = p.x - prev.x, dy = p.y - prev.y;
      double length = std::sqrt(dx * dx + dy * dy);
      if (step > 0 && length > step) {
        // A segment of 2.5 steps gives 3 parts; one of exactly 2 steps also gives 3, so a part is
        // always shorter than a step.
        double parts = std::floor(length / step) + 1;
        // One more part than points put in between. This limit comes before the conversions to
        // integers below, which a huge quotient would not survive.
        if (parts > kMaxSegmentPoints + 1) {
          parts = kMaxSegmentPoints + 1;
          out.densify_capped = true;
        }
        // Near the vertex limit the segment stays whole. Its own end point is still added, so the
        // limit holds back inserted points and never drops a vertex of the tile.
        if (dense.size() + size_t(parts) > kMaxNodeVertices) {
          out.densify_capped = true;
          parts = 1;
        }
        unsigned whole = unsigned(parts);
        // Adds only the points in between; the segment's end follows after the loop.
        for (unsigned j = 1; j < whole; ++j) {
          double f = double(j) / whole;
          dense.push_back(Vector2<double>(prev.x + (p.x - prev.x) * f, prev.y + (p.y - prev.y) * f));
          distance.push_back(run.length + length * f);
        }
      }
      run.length += length;
      dense.push_back(p);
      distance.push_back(run.length);
    }
    run.end = dense.size();
  }

  // Walk records and geometries together, emitting spans.
  // Every dense vertex once, plus at most two cut points per record and
  // gap: reserved at once rather than grown through reallocations. Without
  // cuts the vertices are the dense list as it stands.
  out.vertices.reserve(dense.size() + (cuts ? 4 * size_t(records) + 2 * size_t(geometries) : 0));
  out.spans.reserve(2 * size_t(records) + size_t(geometries));
  FeatureTesselator tesselator(dense, distance, out);
  uint32_t next = 0;
  auto gap = [&](float from, float to) {
    tesselator.SetRange(0, 0);
    tesselator.process_feature(-1, from, to);
  };
  for (uint32_t g = 0; g < geometries; ++g) {
    tesselator.StartGeometry(runs[g]);
    // A geometry without records becomes one gap over its whole length, so its vertices are kept.
    if (next >= records || spans[next].geometry != g) {
      gap(0, 1);
      continue;
    }
    // How far along this geometry the spans already reach.
    float o = 0;
    while (next < records && spans[next].geometry == g) {
      RecordSpan& s = spans[next];
      // The stretch before the record is emitted first, and the loop then comes back to the same
      // record. Records over 0.25 to 0.5 and 0.4 to 0.8 give a gap to 0.25, the first record to
      // 0.5, the second from 0.5 to 0.8, and a gap to 1.
      if (s.covers && o != s.lo) {
        gap(o, s.lo);
        o = s.lo;
        continue;
      }
      // A record that covers nothing gets no span but keeps its place in the records, so the
      // spans' indices stay right.
      if (s.covers && s.hi > s.lo) {
        tesselator.SetRange(s.u0, s.u1);
        tesselator.process_feature(int32_t(next), s.lo, s.hi);
        o = s.hi;
      }
      ++next;
      // Overlapping records: the later one starts where this one ended.
      if (next < records && spans[next].geometry == g && spans[next].covers && o > spans[next].lo) {
        spans[next].lo = o;
        // A record lying wholly under the earlier one shrinks to nothing and is skipped by the
        // test above.
        if (spans[next].hi < o) spans[next].hi = o;
      }
    }
    if (o < 1) gap(o, 1);
  }
  // The reservations were upper bounds; what they left over is given back.
  out.vertices.shrink_to_fit();
  out.spans.shrink_to_fit();

  if (snapshot.geometry_type == 3) {
    // Consecutive spans of one feature (records of one id) form a polygon.
    qm::map<QMID, int32_t> first_of;
    // Stands for an id by the first record seen with it, so two records of one feature compare
    // equal. Gaps give -1, and neighbouring gaps therefore fall together as well.
    auto owner = [&](int32_t record) {
      if (record < 0) return int32_t(-1);
      return first_of.emplace(out.records[size_t(record)].id, record).first->second;
    };
    for (uint32_t i = 0; i < out.spans.size(); ++i) {
      if (i == 0 || owner(out.spans[i].record) != owner(out.spans[i - 1].record))
        out.polygons.push_back(DecodedPolygon{i, i});
      // The end is one past the last span and moves on with each span that joins.
      out.polygons.back().end_span = i + 1;
    }
  } else if (snapshot.geometry_type == 1 || snapshot.geometry_type == 2) {
    // The indices have 16 bits and reach vertex 65535 at most.
    if (out.vertices.size() > 65536) {
      out.unindexed = true;
    } else {
      // Each span of n vertices gives n - 1 pairs.
      size_t pairs = 0;
      // Spans of 3 and 2 vertices give 2 + 1 = 3 pairs, or 6 indices. No pair joins two spans. The
      // fill below writes through a bare pointer, so its loop has to match this count.
      for (const DecodedSpan& s : out.spans) pairs += s.end > s.first ? s.end - s.first - 1 : 0;
      out.line_indices.resize(2 * pairs);
      uint16_t* pair = out.line_indices.data();
      for (const DecodedSpan& s : out.spans)
        for (uint32_t i = s.first; i + 1 < s.end; ++i) {
          *pair++ = uint16_t(i);
          *pair++ = uint16_t(i + 1);
        }
    }
  }
  return TileDecode::kOk;
}

}  // namespace VectorLayer
