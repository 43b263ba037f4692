// Node tiles: the encoder and the decoder agree (one table of round trips),
// the bit layout and the record walk are as the format says, and tiles
// whose tables lie are refused without reading past their bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "quillmoor/layer/format/node.tile.encoder.h"
#include "quillmoor/layer/format/node.tile.h"

using namespace VectorLayer;

namespace {

// Longitude by latitude in radians, so it is pi high; that height scales the densification step.
// Content uses it as the tile region, and kUnit lies inside it, so a layer over kUnit meets the
// tile.
const AABR<double> kWorld(-M_PI, -M_PI / 2, M_PI, M_PI / 2);
const AABR<double> kUnit(0, 0, 1, 1);

// The word fills the first four bytes in the machine's own byte order and the rest stay zero.
// Id(0) would therefore equal QMID{}, which is what a record without an id decodes to.
QMID Id(uint32_t word) {
  QMID id{};
  std::memcpy(id.bytes, &word, 4);
  return id;
}

// a and c map a position s along the geometry, 0 to 1, to r = a * s + c on the feature, and the
// record covers the part where r lies in 0 to 1. With a = 2 and c = -0.5, r is 0 at s = 0.25 and 1
// at s = 0.75. The defaults cover the whole geometry.
EncodedRecord Record(uint32_t id, uint32_t geometry, float a = 1, float c = 0) {
  EncodedRecord r;
  r.id = Id(id);
  r.rank = id;
  r.geometry = geometry;
  r.a = a;
  r.c = c;
  return r;
}

// Regions and columns are taken from the content that is encoded, so both sides quantise over the
// same region and walk the same columns. The default factor of 0 adds no points, which keeps
// vertex counts predictable.
TileSnapshot Snapshot(const NodeTileContent& content, uint32_t type, float factor = 0) {
  TileSnapshot s;
  s.name = "test";
  s.geometry_type = type;
  s.layer_region = content.layer_region;
  s.tile_region = content.tile_region;
  s.tessellation_factor = factor;
  // The type sits above the lowest bit, which marks a global column; the shift leaves that bit
  // clear, so each of these columns has its values in the tile.
  for (unsigned t : content.column_types) s.column_bits.push_back(t << 1);
  return s;
}

// A refusal is recorded as a failure but does not stop the test, since a function that returns a
// value cannot use ASSERT. Callers check sizes before they index into the tile.
DecodedTile Decode(const TileSnapshot& s, const qm::string& bytes) {
  DecodedTile tile;
  FormatError error;
  TileDecode result = DecodeNodeTile(s, bytes.data(), bytes.size(), tile, error);
  EXPECT_EQ(result, TileDecode::kOk) << error.Text();
  return tile;
}

// The region given is the layer's, over which coordinates are quantised; the tile's region stays
// kWorld. There are no records or columns until a test adds them.
NodeTileContent Content(const AABR<double>& region, qm::vector<qm::vector<Vector2<double>>> geometries, unsigned bits = 24) {
  NodeTileContent c;
  c.bits = bits;
  c.layer_region = region;
  c.tile_region = kWorld;
  c.geometries = geometries;
  return c;
}

// Spans as (first, end, r0, r1, record) for compact comparisons.
struct SpanRow {
  // Vertex indices with the end excluded: {0, 2} covers vertices 0 and 1.
  uint32_t first, end;
  // The feature's range at the span's two ends, both 0 where no record covers the span.
  float r0, r1;
  int32_t record;
};
// A wrong span count leaves this helper before it indexes past the shorter list, but the calling
// test goes on.
void ExpectSpans(const DecodedTile& t, const qm::vector<SpanRow>& rows, const char* what) {
  ASSERT_EQ(t.spans.size(), rows.size()) << what;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(t.spans[i].first, rows[i].first) << what << " span " << i;
    EXPECT_EQ(t.spans[i].end, rows[i].end) << what << " span " << i;
    EXPECT_FLOAT_EQ(t.spans[i].r0, rows[i].r0) << what << " span " << i;
    EXPECT_FLOAT_EQ(t.spans[i].r1, rows[i].r1) << what << " span " << i;
    EXPECT_EQ(t.spans[i].record, rows[i].record) << what << " span " << i;
  }
}

}  // namespace

// b = 8 with two vertices: bytes x0 y0 x1 y1, 255 the maximum, 0 the
// minimum; b = 12 straddles bytes least significant bit first.
TEST(NodeTile, CoordinatesArePackedLeastSignificantBitFirst) {
  NodeTileContent c = Content(kUnit, {{{0, 1}, {1, 0}}}, 8);
  qm::string bytes = EncodeNodeTile(c);
  // Coordinates start right after the 40-byte header. Each vertex has different x and y, so
  // swapped axes or a reversed order would show here.
  EXPECT_EQ(uint8_t(bytes[40]), 0);
  EXPECT_EQ(uint8_t(bytes[41]), 255);
  EXPECT_EQ(uint8_t(bytes[42]), 255);
  EXPECT_EQ(uint8_t(bytes[43]), 0);
  DecodedTile t = Decode(Snapshot(c, 0), bytes);
  ASSERT_EQ(t.vertices.size(), 2u);
  // The lowest and highest codes must give back the region's edges exactly, hence no tolerance.
  EXPECT_EQ(t.vertices[0].x, 0.0);
  EXPECT_EQ(t.vertices[0].y, 1.0);
  EXPECT_EQ(t.vertices[1].x, 1.0);
  EXPECT_EQ(t.vertices[1].y, 0.0);

  // 12 bits: x0 = 0xABC, y0 = 0x123 → bytes BC 3A 12.
  NodeTileContent twelve = Content(kUnit, {{{double(0xABC) / 4095, double(0x123) / 4095}}}, 12);
  // Byte 0 is the low eight bits of x0, BC. Byte 1 holds the remaining A in its low half and the
  // low digit of y0, 3, in its high half. Byte 2 is the rest of y0, 12.
  bytes = EncodeNodeTile(twelve);
  EXPECT_EQ(uint8_t(bytes[40]), 0xBC);
  EXPECT_EQ(uint8_t(bytes[41]), 0x3A);
  EXPECT_EQ(uint8_t(bytes[42]), 0x12);
}

// Every width keeps every vertex within half a quantisation step, vertices
// outside the layer's region clamped onto it.
TEST(NodeTile, RoundTripsWithinHalfAStepAtEveryWidth) {
  const AABR<double> region(-0.7, -0.3, 0.9, 0.6);
  qm::vector<Vector2<double>> points;
  // x runs from -0.8 to 0.915 and y from -0.35 to 0.63, so the points pass the region on all four
  // sides and exercise the clamping.
  for (int i = 0; i < 50; ++i) points.push_back(Vector2<double>(-0.8 + 0.035 * i, -0.35 + 0.02 * i));
  // One bit leaves just the two edges to choose from; 32 is the widest accepted, as 33 is refused
  // in LyingTablesAreRefused.
  for (unsigned bits : {1u, 8u, 12u, 16u, 24u, 32u}) {
    NodeTileContent c = Content(region, {points}, bits);
    DecodedTile t = Decode(Snapshot(c, 0), EncodeNodeTile(c));
    ASSERT_EQ(t.vertices.size(), points.size()) << bits;
    // n bits give 2^n codes and so 2^n - 1 steps: 255 for 8 bits, a single step for 1 bit. ldexp
    // works in double, so 32 bits cannot overflow an integer shift.
    double steps = std::ldexp(1.0, int(bits)) - 1;
    // The small addition absorbs double rounding when a point falls almost midway between two
    // codes.
    double hx = 0.5 * (region.max.x - region.min.x) / steps + 1e-15;
    double hy = 0.5 * (region.max.y - region.min.y) / steps + 1e-15;
    for (size_t i = 0; i < points.size(); ++i) {
      // The error is measured from the clamped point: x = -0.8 is expected back at -0.7, not at
      // its own place.
      double x = std::min(region.max.x, std::max(region.min.x, points[i].x));
      double y = std::min(region.max.y, std::max(region.min.y, points[i].y));
      EXPECT_LE(std::fabs(t.vertices[i].x - x), hx) << bits << " bits, vertex " << i;
      EXPECT_LE(std::fabs(t.vertices[i].y - y), hy) << bits << " bits, vertex " << i;
    }
  }
}

// The record walk: how records cut their geometry into spans.
TEST(NodeTile, RecordsCutGeometriesIntoSpans) {
  // One line from (0, 0) to (1, 0) in each case, 16 bits over the unit square.
  const qm::vector<Vector2<double>> line = {{0, 0}, {1, 0}};
  struct Case {
    const char* what;
    qm::vector<EncodedRecord> records;
    qm::vector<SpanRow> spans;
    qm::vector<double> xs;  // every vertex's x, in order
  } cases[] = {
      {"no record: one featureless span", {}, {{0, 2, 0, 0, -1}}, {0, 1}},
      {"a = 1, c = 0: the whole geometry", {Record(1, 0)}, {{0, 2, 0, 1, 0}}, {0, 1}},
      {"a = 2, c = -0.5: the middle half",
       {Record(1, 0, 2, -0.5f)},
       {{0, 2, 0, 0, -1}, {2, 4, 0, 1, 0}, {4, 6, 0, 0, -1}},
       {0, 0.25, 0.25, 0.75, 0.75, 1}},
      {"two records back to back",
       {Record(1, 0, 2, 0), Record(2, 0, 2, -1)},
       {{0, 2, 0, 1, 0}, {2, 4, 0, 1, 1}},
       {0, 0.5, 0.5, 1}},
      {"overlapping records: the later starts where the earlier ended",
       {Record(1, 0, 1.0f / 0.6f, 0), Record(2, 0, 2, -1)},
       {{0, 2, 0, 1, 0}, {2, 4, 0, 1, 1}},  // the feature range stays as recorded
       {0, 0.6, 0.6, 1}},
      {"a = 0 covers nothing", {Record(1, 0, 0, 0)}, {{0, 2, 0, 0, -1}}, {0, 1}},
      {"a non-finite c covers nothing",
       {Record(1, 0, 1, std::numeric_limits<float>::quiet_NaN())},
       {{0, 2, 0, 0, -1}},
       {0, 1}},
  };
  for (const Case& k : cases) {
    NodeTileContent c = Content(kUnit, {line}, 16);
    c.records = k.records;
    // With no densification, any vertex beyond the line's two ends comes from a cut. Spans do not
    // share vertices, so a cut at 0.25 appears twice, ending one span and starting the next.
    DecodedTile t = Decode(Snapshot(c, 1), EncodeNodeTile(c));
    ExpectSpans(t, k.spans, k.what);
    ASSERT_EQ(t.vertices.size(), k.xs.size()) << k.what;
    // One 16-bit step over the unit square is about 1.5e-5, well inside the tolerance.
    for (size_t i = 0; i < k.xs.size(); ++i) EXPECT_NEAR(t.vertices[i].x, k.xs[i], 1e-4) << k.what << " vertex " << i;
    // A record that covers nothing still stays in the list, so span record numbers keep matching
    // the stored order.
    EXPECT_EQ(t.records.size(), k.records.size()) << k.what;
  }
}

// Densification: k = floor(L / length) + 1 equal parts; the step is the
// factor times the tile's height. Factors that are not finite or not above
// zero add nothing; a tiny factor is capped per segment.
TEST(NodeTile, LongSegmentsAreDensifiedByTheFactor) {
  const double height = kWorld.max.y - kWorld.min.y;
  struct Case {
    float factor;
    // Both end points count: 5 parts make 6 vertices, and the capped case has the two ends plus
    // kMaxSegmentPoints between them.
    size_t vertices;
    bool capped;
  } cases[] = {
      {float(0.125 / height), 6, false},  // 0.5 / 0.125 → 5 parts
      {0, 2, false},
      {-1, 2, false},
      {std::numeric_limits<float>::infinity(), 2, false},
      {std::numeric_limits<float>::quiet_NaN(), 2, false},
      {1e-12f, 2 + kMaxSegmentPoints, true},
  };
  for (const Case& k : cases) {
    // At 32 bits over the world one step is about 1.5e-9, small enough for the 1e-8 tolerance on
    // the spacing below.
    NodeTileContent c = Content(kWorld, {{{0, 0}, {0.5, 0}}}, 32);
    DecodedTile t = Decode(Snapshot(c, 1, k.factor), EncodeNodeTile(c));
    ASSERT_EQ(t.vertices.size(), k.vertices) << k.factor;
    EXPECT_EQ(t.densify_capped, k.capped) << k.factor;
    for (size_t i = 0; i < t.vertices.size(); ++i)
      EXPECT_NEAR(t.vertices[i].x, 0.5 * double(i) / double(k.vertices - 1), 1e-8) << k.factor << " vertex " << i;
  }
}

TEST(NodeTile, AreaSpansGroupIntoPolygonsByFeature) {
  // Rings of features A, A (a hole), none, B.
  qm::vector<Vector2<double>> outer = {{0, 0}, {0.9, 0}, {0.9, 0.9}, {0, 0.9}, {0, 0}};
  // Wound the opposite way to the outer ring.
  qm::vector<Vector2<double>> hole = {{0.3, 0.3}, {0.3, 0.6}, {0.6, 0.6}, {0.3, 0.3}};
  NodeTileContent c = Content(kUnit, {outer, hole, outer, outer}, 24);
  // The first two records are separate but carry the same id, so their rings must join by feature,
  // not by record number. Ring 2 has no record and stands between the features as a polygon of its
  // own, giving spans 0 to 1, 2, and 3.
  c.records = {Record(7, 0), Record(7, 1), Record(9, 3)};
  DecodedTile t = Decode(Snapshot(c, 3), EncodeNodeTile(c));
  ASSERT_EQ(t.polygons.size(), 3u);
  EXPECT_EQ(t.polygons[0].first_span, 0u);
  EXPECT_EQ(t.polygons[0].end_span, 2u);
  EXPECT_EQ(t.spans[2].record, -1);
  EXPECT_EQ(t.polygons[2].first_span, 3u);
  EXPECT_EQ(t.polygons[2].end_span, 4u);
  EXPECT_TRUE(t.line_indices.empty());
}

TEST(NodeTile, LineIndicesPairNeighboursOrAreLeftOutPastSixteenBits) {
  NodeTileContent c = Content(kUnit, {{{0, 0}, {0.5, 0}, {1, 0}}, {{0, 1}, {1, 1}}}, 16);
  DecodedTile t = Decode(Snapshot(c, 1), EncodeNodeTile(c));
  // No pair 2, 3 appears: that would draw a line between two separate geometries.
  EXPECT_EQ(t.line_indices, (qm::vector<uint16_t>{0, 1, 1, 2, 3, 4}));
  EXPECT_FALSE(t.unindexed);

  // One vertex more than 16 bits can number: the last index would be 65536. The whole index list
  // is then dropped rather than cut short.
  qm::vector<Vector2<double>> many(65537);
  for (size_t i = 0; i < many.size(); ++i) many[i] = Vector2<double>(double(i) / 65537, 0.5);
  NodeTileContent big = Content(kUnit, {many}, 24);
  t = Decode(Snapshot(big, 1), EncodeNodeTile(big));
  EXPECT_TRUE(t.unindexed);
  EXPECT_TRUE(t.line_indices.empty());
}

TEST(NodeTile, RecordsCarryIdsRanksLabelsAndEveryValueType) {
  NodeTileContent c = Content(kUnit, {{{0.5, 0.5}}}, 24);
  // Type 0 appears twice so that one such column can carry bytes and the other none.
  c.column_types = {0, 1, 2, 3, 4, 5, 0};
  EncodedRecord r = Record(0x01020304, 0);
  r.rank = 42;
  r.flags = 0x9;
  r.has_label = true;
  r.label = "São Paulo";
  r.has_values = true;
  r.values.resize(7);
  r.values[0].has_bytes = true;
  r.values[0].bytes = "unterminated";
  r.values[1].number = -7;
  r.values[2].number = 1.5;
  // Too large for 32 bits, so a column that narrowed its value would fail the comparison below.
  r.values[3].number = 1397715000.0 * 1000;
  r.values[4].number = 1397715000.0;
  EncodedRecord bare = Record(5, 0);
  // Without an id, label or values the record must still decode, to a zero id, an empty label with
  // no terminator, and has_values false.
  bare.has_id = false;
  c.records = {r, bare};
  TileSnapshot s = Snapshot(c, 0);
  // Just the snapshot gains this column; the encoded bytes do not change. It still takes a place
  // among the decoded values, so those from index 2 on move up by one: the encoded values[2], 1.5,
  // is read back as values[3].
  s.column_bits.insert(s.column_bits.begin() + 2, 1 | 4 << 1);  // a global column takes no bytes
  DecodedTile t = Decode(s, EncodeNodeTile(c));
  ASSERT_EQ(t.records.size(), 2u);
  const DecodedRecord& d = t.records[0];
  EXPECT_EQ(d.id, Id(0x01020304));
  EXPECT_EQ(d.rank, 42u);
  EXPECT_EQ(d.flags, 9u);
  EXPECT_EQ(d.label, qm::string("São Paulo") + '\0');
  ASSERT_TRUE(d.has_values);
  ASSERT_EQ(d.values.size(), 8u);
  EXPECT_EQ(d.values[0].kind, DecodedValue::kBytes);
  EXPECT_EQ(d.values[0].bytes, qm::string("unterminated") + '\0');
  EXPECT_EQ(d.values[1].number, -7);
  EXPECT_EQ(d.values[2].kind, DecodedValue::kUnset);
  EXPECT_EQ(d.values[3].number, 1.5);
  EXPECT_EQ(d.values[4].number, 1397715000.0 * 1000);
  EXPECT_EQ(d.values[5].number, 1397715000.0);
  EXPECT_EQ(d.values[6].kind, DecodedValue::kUnset);
  EXPECT_EQ(d.values[7].kind, DecodedValue::kUnset);  // binary -1
  EXPECT_EQ(t.records[1].id, QMID{});
  EXPECT_TRUE(t.records[1].label.empty());
  EXPECT_FALSE(t.records[1].has_values);
}

// Tiles whose tables lie: each refused, naming where, with nothing decoded.
TEST(NodeTile, LyingTablesAreRefused) {
  // Three vertices of two one-byte coordinates make the 6 coordinate bytes, and the two geometry
  // counts are 2 and 1. The offsets in the cases below rest on this content, so a change here
  // moves them.
  NodeTileContent c = Content(kUnit, {{{0, 0}, {1, 1}}, {{0.5, 0.5}}}, 8);
  c.column_types = {4};
  EncodedRecord r = Record(1, 1);
  r.has_label = true;
  r.label = "x";
  r.has_values = true;
  r.values.resize(1);
  c.records = {r};
  const qm::string good = EncodeNodeTile(c);
  const TileSnapshot snapshot = Snapshot(c, 1);
  // Layout: 40 header, 6 coordinate bytes, counts at 46, the record at 54,
  // three lengths at 86 (id, label, values), buffers at 98.
  auto u32 = [](qm::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* what;
    // Where a 32-bit word of the good tile is overwritten. This can differ from the offset
    // reported: the width b is one byte of the word at 8, so 33 is shifted by 16 to land on byte
    // 10.
    size_t at;
    uint32_t value;
    TileDecode result;
    uint64_t offset;
  } cases[] = {
      {"wrong magic", 0, 0x12345678, TileDecode::kBadMagic, 0},
      {"version 16", 4, 16, TileDecode::kBadVersion, 4},
      {"no vertices", 12, 0, TileDecode::kNoVertices, 12},
      {"b = 0", 8, 0, TileDecode::kCorrupt, 10},
      {"b = 33", 8, 33u << 16, TileDecode::kCorrupt, 10},
      {"vertex count past the bytes", 12, 1000, TileDecode::kCorrupt, 40},
      {"geometry count past the bytes", 16, 0x10000000, TileDecode::kCorrupt, 46},
      {"record count past the bytes", 24, 1000, TileDecode::kCorrupt, 54},
      {"geometry counts not adding up", 46, 3, TileDecode::kCorrupt, 46},
      {"record on a missing geometry", 54 + 16, 2, TileDecode::kCorrupt, 70},
      {"label index beyond the buffers", 54 + 8, 3, TileDecode::kCorrupt, 62},
      {"buffer length past the bytes", 86, 1000, TileDecode::kCorrupt, 98},
      {"id buffer shorter than an id", 86, 15, TileDecode::kCorrupt, 98},
      {"values shorter than the columns need", 94, 4, TileDecode::kCorrupt, 116},
  };
  for (const Case& k : cases) {
    qm::string bytes = good;
    // These two cases also remove bytes, so that the buffer lengths still sum to what is there and
    // the refusal has to come from the buffer being too short for its use.
    if (k.at == 86 && k.value == 15) {
      bytes.erase(98, 1);  // a 15-byte id buffer, the rest still adding up
    } else if (k.at == 94) {
      // The id takes 16 bytes from 98 and the label with its terminator 2 from 114, so the 8-byte
      // values buffer starts at 116 and loses its second half.
      bytes.erase(114 + 2 + 4, 4);  // values buffer 4 bytes short
    }
    // Written after the removal; both shortened lengths lie before the removed bytes, so their
    // offsets have not moved.
    u32(bytes, k.at, k.value);
    DecodedTile t;
    FormatError error;
    EXPECT_EQ(DecodeNodeTile(snapshot, bytes.data(), bytes.size(), t, error), k.result) << k.what;
    EXPECT_EQ(error.offset, k.offset) << k.what << ": " << error.Text();
    EXPECT_TRUE(t.vertices.empty() && t.spans.empty() && t.records.empty()) << k.what;
  }
  // Records out of geometry order.
  NodeTileContent order = c;
  // Geometry 1 before geometry 0. Both exist, so the order alone is at fault.
  order.records = {Record(1, 1), Record(2, 0)};
  order.column_types.clear();
  qm::string bytes = EncodeNodeTile(order);
  DecodedTile t;
  FormatError error;
  EXPECT_EQ(DecodeNodeTile(Snapshot(order, 1), bytes.data(), bytes.size(), t, error), TileDecode::kCorrupt);
  // A layer region that does not meet the tile.
  TileSnapshot away = snapshot;
  // The layer covers 0 to 1 on both axes and this tile 2 to 3, so they share no point. The bytes
  // are the good ones; the refusal comes from the snapshot.
  away.tile_region = AABR<double>(2, 2, 3, 3);
  EXPECT_EQ(DecodeNodeTile(away, good.data(), good.size(), t, error), TileDecode::kCorrupt);
  // Every truncation.
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_NE(DecodeNodeTile(snapshot, good.data(), n, t, error), TileDecode::kOk) << n << " bytes";
}
