// The tile compositor end to end on an inline server: a coverage shapefile
// written by pyshp, source tiles in the disk cache, and the composite's
// pixels against a reference drawn here from the same polygons.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/base/test/coverage.fixtures.h"
#include "quillmoor/localserver/requests/composite.request.h"
#include "quillmoor/localserver/test/composite.fixture.h"

using namespace comptest;

namespace {

const Rgb kRed{200, 30, 30}, kBlue{20, 40, 220}, kGreen{30, 180, 60}, kBlack{0, 0, 0};

// Even-odd test: a ray going east from the point flips `in` at each edge it crosses. For the unit
// square and (0.5, 0.5), the edge at x = 1 flips it once and the edge at x = 0 not at all, so the
// point is inside.
bool Inside(const Map& m, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = m.ring.size() - 1; i < m.ring.size(); j = i++) {
    const double xi = m.ring[i].first, yi = m.ring[i].second, xj = m.ring[j].first, yj = m.ring[j].second;
    // Comparing both ends with the same strict ">" counts a vertex shared by two edges once. It
    // also skips horizontal edges, so yj - yi is never zero in the division.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// Distance from (x, y) to the ring's edges, all in pixels of the tile.
double EdgeDistance(const Map& m, double x, double y, const AABR<double>& r) {
  // The point is already in pixels, so only the ring is converted. Latitude grows with y, which
  // puts row 0 at the south edge, as in the reference loop that calls this.
  auto px = [&](double lon) { return (lon - r.min.x) / (r.max.x - r.min.x) * 256.0; };
  auto py = [&](double lat) { return (lat - r.min.y) / (r.max.y - r.min.y) * 256.0; };
  double best = 1e300;
  for (size_t i = 0, j = m.ring.size() - 1; i < m.ring.size(); j = i++) {
    const double ax = px(m.ring[j].first), ay = py(m.ring[j].second), bx = px(m.ring[i].first),
                 by = py(m.ring[i].second);
    // `len` is the squared length, which makes t the fraction of the way along the edge. From (0,
    // 0) to (10, 0) with the point (13, 4), t is 130 / 100, clamped to 1, and the distance is
    // hypot(3, 4) = 5.
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    // An edge of no length, as a ring that repeats its first point has, is measured as a single
    // point and not divided by zero.
    double t = len > 0 ? ((x - ax) * dx + (y - ay) * dy) / len : 0;
    t = std::fmax(0, std::fmin(1, t));
    best = std::fmin(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
  }
  return best;
}

// Composites tiles that each test puts into the disk cache. SetUp fixes the node and its extent
// but makes no server, because cover and configuration differ from test to test: Start must come
// before Composite or Make. Footprints are given as fractions of the tile through Part and At, so
// the tests do not depend on where the tile lies.
class Compositor : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    id = covertest::TileAt(10, 10, 25);
    level = base::Node::compute_depth(id);
    node.m_id = id;
    node.m_level = static_cast<uint8_t>(level);
    r = covertest::RegionDegrees(id);
    w = r.max.x - r.min.x;
    h = r.max.y - r.min.y;
    cache = dir / "cache";
    std::filesystem::create_directories(cache);
  }
  void TearDown() override {
    // `s` stays null when a test ends before Start has made the server.
    if (s) DestroyServer(s);
  }
  void Start(const std::vector<Map>& maps, const std::map<std::string, std::string>& config = {}) {
    // The cover has to be on disk before the server is made from that folder.
    ASSERT_TRUE(WriteCover(dir.path(), maps));
    s = MakeCompositeServer(cache, dir.path(), config);
  }
  // Loads the composite of `stack` at `n` and pumps it to its end.
  Delivered Composite(const char* stack, base::Node* n = nullptr) {
    Delivered d;
    base::ImageMap& map = s->GetClientmap();
    const uint32_t id_of_stack = map.GetStringStack(stack);
    // An unknown stack is reported here by name, apart from any failure of the load that follows.
    EXPECT_NE(id_of_stack, base::kNoStack) << stack;
    s->LoadImagery(n ? n : &node, id_of_stack, false, mem::make<KeepingProcessor>(&d), true);
    EXPECT_TRUE(PumpUntilComplete(s, d));
    return d;
  }
  // A composite of `stack` at the test's node, made as the server's load
  // makes it but not started.
  server::LocalCompositeRequest* Make(const char* stack, Delivered& d) {
    // The caller owns what comes back until Start succeeds; from then on the pipeline ends the
    // request. After a failed Start the caller has to call Finish and DestroyRequest itself.
    ImageInfo info;
    info.uid = node.m_id;
    info.depth = node.m_level;
    info.stack = s->GetClientmap().GetStringStack(stack);
    info.format = s->GetImageryFormat();
    return mem::pool_new<server::LocalCompositeRequest>(&node, info, mem::make<KeepingProcessor>(&d));
  }
  // The rectangle of fractions of the tile, as a map.
  Map Part(const std::string& name, double fx0, double fy0, double fx1, double fy1) {
    // Fractions below 0 or above 1 reach past the tile. Part("A", -1, -1, 0.4, 2) starts one tile
    // width to the west, ends at 40 % and spans the full height with a tile to spare on both
    // sides, so only its east edge crosses the tile.
    return Rect(name, r.min.x + fx0 * w, r.min.y + fy0 * h, r.min.x + fx1 * w, r.min.y + fy1 * h);
  }
  std::pair<double, double> At(double fx, double fy) const { return {r.min.x + fx * w, r.min.y + fy * h}; }

  filetest::TempDir dir;
  std::string cache;
  server::LocalServer* s = nullptr;
  base::Node node;
  uint64_t id = 0;
  unsigned level = 0;
  AABR<double> r;
  double w = 0, h = 0;
};

TEST_F(Compositor, TwoOverlappingSourcesMatchTheReferenceRaster) {
  // A: the west 40 % (reaching past the tile); B: a quadrilateral with a
  // slanted west edge under A in the south; between them the tile is bare.
  const Map a = Part("A", -1, -1, 0.4, 2);
  // The west edge climbs from 0.25 at y = -1 to 0.7 at y = 2, which is 0.15 for each tile height.
  // It enters the tile at 0.40 and leaves it at 0.55, so the bare wedge beside A grows from
  // nothing in the south to 15 % of the width in the north.
  const Map b{"B", {At(0.25, -1), At(2, -1), At(2, 2), At(0.7, 2)}};
  Start({a, b}, {{"local_composite_cache", "true"}});
  // The child masks 1 and 4 share no bit, so the 5 expected below needs both tiles.
  StoreTile(cache, "A", base::Eif::kRaw, id, level, RawTile(kRed), 1);
  StoreTile(cache, "B", base::Eif::kRaw, id, level, RawTile(kBlue), 4);
  const Delivered d = Composite("A,B");
  ASSERT_EQ(d.result, 3u);
  ASSERT_EQ(d.post, 1);
  // 56 bytes of headers and three bytes for each pixel.
  ASSERT_EQ(d.bytes.size(), 56u + 256 * 256 * 3);

  base::Eif::Header header;
  std::memcpy(header.m_bytes, d.bytes.data(), 28);
  EXPECT_EQ(header.GetFormat(), unsigned(base::Eif::kRaw));
  EXPECT_TRUE(header.IsTerminal());
  EXPECT_TRUE(header.IsIncomplete()) << "a bare wedge between the sources";
  EXPECT_EQ(d.header.GetChildMask(), 5u) << "the union of the sources' child masks";

  // The reference: the top source where a pixel centre lies in its
  // footprint, else the next, else black. Only pixels whose centre lies
  // within one pixel of a footprint edge may differ (aliased edges).
  unsigned differing = 0, far_from_edges = 0;
  for (unsigned y = 0; y < 256; ++y) {
    for (unsigned x = 0; x < 256; ++x) {
      // The half pixel moves the sample to the pixel's centre, the point the reference is defined
      // by.
      const double lon = r.min.x + (x + 0.5) / 256 * w, lat = r.min.y + (y + 0.5) / 256 * h;
      const Rgb want = Inside(a, lon, lat) ? kRed : Inside(b, lon, lat) ? kBlue : kBlack;
      if (PixelOf(d.bytes, x, y) == want) continue;
      ++differing;
      // Near an edge the two rasters may round differently; further away a difference means a
      // wrong footprint or order.
      if (std::fmin(EdgeDistance(a, x + 0.5, y + 0.5, r), EdgeDistance(b, x + 0.5, y + 0.5, r)) > 1.0) {
        ++far_from_edges;
      }
    }
  }
  EXPECT_EQ(far_from_edges, 0u);
  // At most 654 pixels, about two and a half columns, so the tolerance at the edges cannot hide a
  // footprint that is well out of place.
  EXPECT_LT(differing, 256u * 256 / 100) << differing << " pixels differ";
  std::cout << "composite vs reference: " << differing << " of 65536 pixels differ, all at footprint edges\n";

  // Stored as a raw tile that reads back as what was handed over.
  const std::string copy = filetest::ReadFile(CachedTilePath(cache, "A,B", base::Eif::kRaw, id, level));
  // The cache file puts six bytes in front of the tile.
  ASSERT_EQ(copy.size(), 6 + d.bytes.size());
  EXPECT_EQ(copy.substr(6), d.bytes);
}

TEST_F(Compositor, CanvasIsClearedBetweenTilesAndAMapOffTheTileDrawsNothing) {
  base::Node east;
  // A point half a tile width beyond the east edge, at middle height, picks the eastern neighbour.
  east.m_id = covertest::TileAt(r.max.x + w / 2, r.min.y + h / 2, 25);
  east.m_level = node.m_level;
  ASSERT_EQ(base::Node::compute_depth(east.m_id), level);
  const AABR<double> er = covertest::RegionDegrees(east.m_id);
  // On the first tile A and B share the whole tile; on the east one only A
  // reaches in, over its western half, and B lies off it.
  Start({Rect("A", r.min.x - 1, r.min.y - 1, er.min.x + (er.max.x - er.min.x) / 2, r.max.y + 1),
         Rect("B", r.min.x + w / 2, r.min.y - 1, r.max.x, r.max.y + 1)});
  StoreTile(cache, "A", base::Eif::kRaw, id, level, RawTile(kRed));
  // B's tile is not terminal, so the composite would lose its terminal flag if B counted although
  // A hides it.
  StoreTile(cache, "B", base::Eif::kRaw, id, level, RawTile(kBlue, false));
  StoreTile(cache, "A", base::Eif::kRaw, east.m_id, level, RawTile(kGreen));
  StoreTile(cache, "B", base::Eif::kRaw, east.m_id, level, RawTile(kBlue));

  const Delivered first = Composite("A,B");
  ASSERT_EQ(first.result, 3u);
  // Column 250 lies in B's footprint too, so red also shows that A is drawn on top.
  EXPECT_EQ(PixelOf(first.bytes, 250, 128), kRed) << "A lies over the whole tile";
  base::Eif::Header full;
  std::memcpy(full.m_bytes, first.bytes.data(), 28);
  EXPECT_FALSE(full.IsIncomplete()) << "A covers the tile";
  EXPECT_TRUE(full.IsTerminal()) << "B draws nothing, so its tile does not count";

  const Delivered second = Composite("A,B", &east);
  ASSERT_EQ(second.result, 3u);
  EXPECT_EQ(PixelOf(second.bytes, 10, 10), kGreen);
  for (unsigned y = 0; y < 256; y += 5) {
    // The first composite was red over this whole area, so black here proves the canvas was
    // cleared. A ends at column 128; starting at 140 keeps clear of its edge. B has a blue tile
    // for this node, which would show if its footprint were ignored.
    for (unsigned x = 140; x < 256; x += 5) ASSERT_EQ(PixelOf(second.bytes, x, y), kBlack) << x << "," << y;
  }
  base::Eif::Header header;
  std::memcpy(header.m_bytes, second.bytes.data(), 28);
  EXPECT_TRUE(header.IsIncomplete());
  // "local_composite_cache" is not "true": composites are never stored.
  EXPECT_FALSE(std::filesystem::exists(CachedTilePath(cache, "A,B", base::Eif::kRaw, id, level)));
}

TEST_F(Compositor, NoSourceAnywhereFailsAndTerrainIsFetchedWhole) {
  Start({Part("A", -1, -1, 0.5, 2), Part("B", 0.5, -1, 2, 2)});
  const Delivered none = Composite("A,B");
  // With no tile stored for either source there is nothing to draw, and the processor's post step
  // does not run.
  EXPECT_EQ(none.result, 4u);
  EXPECT_EQ(none.post, 0);

  // Terrain is not composited: only the stack's own terrain tile serves,
  // never one of its parts.
  const std::string terrain = servertest::TerrainEif();
  StoreTile(cache, "A", base::Eif::kTerrain, id, level, terrain);
  Delivered part;
  // The third argument asks for terrain. A's terrain tile is in the cache, so a failure shows that
  // parts of the stack are not searched.
  s->LoadImagery(&node, s->GetClientmap().GetStringStack("A,B"), true, mem::make<KeepingProcessor>(&part), true);
  ASSERT_TRUE(PumpUntilComplete(s, part));
  EXPECT_EQ(part.result, 4u);
  StoreTile(cache, "A,B", base::Eif::kTerrain, id, level, terrain);
  Delivered d;
  s->LoadImagery(&node, s->GetClientmap().GetStringStack("A,B"), true, mem::make<KeepingProcessor>(&d), true);
  ASSERT_TRUE(PumpUntilComplete(s, d));
  EXPECT_EQ(d.result, 3u);
  EXPECT_EQ(d.bytes, terrain);
}

TEST_F(Compositor, ALeftOutSourceShiftsNoPolygonAndKeepsTheTileOutOfTheCache) {
  // B's tile is nowhere and the network is off: B is left out. C must still
  // draw its own footprint, not B's.
  Start({Part("A", -1, -1, 1.0 / 3, 2), Part("B", 1.0 / 3, -1, 2.0 / 3, 2), Part("C", -1, -1, 2, 2)},
        {{"local_composite_cache", "true"}});
  StoreTile(cache, "A", base::Eif::kRaw, id, level, RawTile(kRed));
  // C is stored as not terminal, so the composite's flag tells whether C took part.
  StoreTile(cache, "C", base::Eif::kRaw, id, level, RawTile(kGreen, false));
  const Delivered d = Composite("A,B,C");
  ASSERT_EQ(d.result, 3u);
  base::Eif::Header header;
  std::memcpy(header.m_bytes, d.bytes.data(), 28);
  EXPECT_FALSE(header.IsTerminal()) << "C is drawn and not terminal";
  EXPECT_EQ(PixelOf(d.bytes, 20, 128), kRed);
  EXPECT_EQ(PixelOf(d.bytes, 128, 128), kGreen) << "C under B's share";
  // If the polygons had moved up when B dropped out, C would be drawn with B's middle third and
  // column 240 would stay black.
  EXPECT_EQ(PixelOf(d.bytes, 240, 128), kGreen) << "C's own share";
  // Storing composites is switched on, so it is the left-out source that keeps this one out of the
  // cache.
  EXPECT_FALSE(std::filesystem::exists(CachedTilePath(cache, "A,B,C", base::Eif::kRaw, id, level)));
}

TEST_F(Compositor, AStoredTileOfTheWholeStackPassesThroughUnchanged) {
  Start({Part("A", -1, -1, 0.5, 2), Part("B", 0.5, -1, 2, 2)}, {{"local_composite_cache", "true"}});
  // A 16 x 16 tile cannot be mistaken for a fresh composite, which is 256 x 256.
  const std::string whole = RawTile(kGreen, true, 16, 16);
  StoreTile(cache, "A,B", base::Eif::kRaw, id, level, whole, 9);
  // A's own tile is there as well, so compositing would have been possible and would have given
  // red in the west.
  StoreTile(cache, "A", base::Eif::kRaw, id, level, RawTile(kRed));
  const std::string path = CachedTilePath(cache, "A,B", base::Eif::kRaw, id, level);
  const auto stamp = std::filesystem::last_write_time(path);
  const Delivered d = Composite("A,B");
  ASSERT_EQ(d.result, 3u);
  EXPECT_EQ(d.bytes, whole);
  EXPECT_EQ(d.header.GetChildMask(), 9u);
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp) << "nothing is written again";
}

// Each entry offers two ways to go on: its own tile, or one stored tile for it and everything
// below it. For "A,B,C" the second entry pairs "B" with "B,C"; the last entry has the same name on
// both sides.
TEST_F(Compositor, StartPairsEachEntryAloneWithTheRestOfTheStackFromIt) {
  Start({Part("A", -1, -1, 2, 2), Part("B", -1, -1, 2, 2), Part("C", -1, -1, 2, 2)});
  struct Case {
    const char* stack;
    std::vector<std::pair<std::string, std::string> > single_and_rest;
  };
  for (const Case& c : {Case{"A,B,C", {{"A", "A,B,C"}, {"B", "B,C"}, {"C", "C"}}}, Case{"B", {{"B", "B"}}}}) {
    SCOPED_TRACE(c.stack);
    Delivered d;
    // Made by hand and not through LoadImagery, so the list built by Start can be read before
    // anything is pumped.
    server::LocalCompositeRequest* q = Make(c.stack, d);
    ASSERT_TRUE(q->Start());
    base::ImageMap& map = s->GetClientmap();
    const auto& potential = q->potential();
    ASSERT_EQ(potential.size(), c.single_and_rest.size());
    for (size_t i = 0; i < potential.size(); ++i) {
      EXPECT_EQ(potential[i].single_name, c.single_and_rest[i].first) << i;
      EXPECT_EQ(potential[i].rest_name, c.single_and_rest[i].second) << i;
      EXPECT_EQ(map.GetStackString(potential[i].single_id), potential[i].single_name) << i;
      EXPECT_EQ(map.GetStackString(potential[i].rest_id), potential[i].rest_name) << i;
    }
    EXPECT_EQ(potential[0].rest_id, q->info().stack) << "the first rest is the whole stack";
    if (potential.size() == 1) {
      EXPECT_EQ(potential[0].single_id, potential[0].rest_id);
    }
    // Start has queued the request, so the test must not destroy it, and it does not touch `q`
    // after this point.
    ASSERT_TRUE(PumpUntilComplete(s, d));  // queued: the pipeline ends it
    EXPECT_EQ(d.result, 4u) << "no tile anywhere";
  }
  // Every request has to give back its reference to the node, including those that found no tile.
  EXPECT_EQ(node.m_refcount, 0u);
}

TEST_F(Compositor, AFullIncomingRingRefusesTheCompositeAtOnce) {
  Start({Part("A", -1, -1, 2, 2)});
  StoreTile(cache, "A", base::Eif::kRaw, id, level, RawTile(kRed));
  const uint32_t stack = s->GetClientmap().GetStringStack("A");
  // Sized once and never grown, because each processor keeps a pointer to its element. 64 loads
  // without a pump in between fill the ring, and the 65th is refused.
  std::vector<Delivered> queued(64);
  for (Delivered& d : queued) s->LoadImagery(&node, stack, false, mem::make<KeepingProcessor>(&d), true);

  // Refused by the load itself: ended before anything was pumped.
  Delivered refused;
  s->LoadImagery(&node, stack, false, mem::make<KeepingProcessor>(&refused), true);
  EXPECT_EQ(refused.complete, 1);
  EXPECT_EQ(refused.result, 2u);
  EXPECT_EQ(refused.post, 0);
  // The same refusal seen from the request: nothing is built.
  Delivered direct;
  server::LocalCompositeRequest* q = Make("A", direct);
  EXPECT_FALSE(q->Start());
  // The name behind the number 2 that the processor receives.
  EXPECT_EQ(q->result(), server::TileResult::Cancelled);
  EXPECT_TRUE(q->potential().empty());
  // No queue took this request, so the test ends and frees it.
  q->Finish();
  server::DestroyRequest(q);
  EXPECT_EQ(direct.result, 2u);

  for (const Delivered& d : queued) {
    // The refusal must not disturb the loads queued before it: all 64 still deliver.
    ASSERT_TRUE(PumpUntilComplete(s, d));
    EXPECT_EQ(d.result, 3u);
  }
  EXPECT_EQ(node.m_refcount, 0u) << "the refused composites gave their node references back";
}

TEST_F(Compositor, ATerminalAncestorIsMagnifiedAndNotStored) {
  // A's tile of this node is missing; its parent's is terminal: west half
  // red, east half blue. The node is one quarter of the parent.
  Start({Part("A", -1, -1, 2, 2)}, {{"local_composite_cache", "true"}});
  // The children of node p are numbered 4p + 1 to 4p + 4, so nodes 5 to 8 all lead back to (5 - 1)
  // / 4 = (8 - 1) / 4 = 1.
  const uint64_t parent = (id - 1) / 4;
  const AABR<double> pr = covertest::RegionDegrees(parent);
  std::string tile = RawTile(kRed);
  for (unsigned y = 0; y < 256; ++y) {
    for (unsigned x = 128; x < 256; ++x) {
      // Three bytes a pixel behind 56 bytes of headers: row 1, column 128 is pixel 384 and starts
      // at 56 + 1152 = 1208.
      const size_t at = 56 + (size_t{y} * 256 + x) * 3;
      tile[at] = char(kBlue.r), tile[at + 1] = char(kBlue.g), tile[at + 2] = char(kBlue.b);
    }
  }
  StoreTile(cache, "A", base::Eif::kRaw, parent, level - 1, tile);
  const Delivered d = Composite("A");
  ASSERT_EQ(d.result, 3u);
  ASSERT_EQ(d.bytes.size(), 56u + 256 * 256 * 3);
  // The colour seam of the parent, in degrees. The expected colour is worked out from longitude,
  // so the test holds whichever quarter the node is.
  const double middle = pr.min.x + (pr.max.x - pr.min.x) / 2;
  for (unsigned x = 3; x < 256; x += 8) {
    const double lon = r.min.x + (x + 0.5) / 256 * w;
    // Two pixels of this node are one of the parent's, the reach within which magnifying blends
    // both colours.
    if (std::fabs(lon - middle) < 2 * w / 256) continue;  // the bilinear seam
    EXPECT_EQ(PixelOf(d.bytes, x, 100), lon < middle ? kRed : kBlue) << x;
  }
  EXPECT_FALSE(std::filesystem::exists(CachedTilePath(cache, "A", base::Eif::kRaw, id, level)));
}

TEST_F(Compositor, JpegCompositesAreStoredAndReadBack) {
  Start({Part("A", -1, -1, 0.5, 2), Part("B", 0.5, -1, 2, 2)},
        {{"local_composite_cache", "true"}, {"imagery_format", "jpeg"}});
  StoreTile(cache, "A", base::Eif::kJpeg, id, level, JpegTile(kRed));
  StoreTile(cache, "B", base::Eif::kJpeg, id, level, JpegTile(kBlue));
  const Delivered d = Composite("A,B");
  ASSERT_EQ(d.result, 3u);
  const std::string copy = filetest::ReadFile(CachedTilePath(cache, "A,B", base::Eif::kJpeg, id, level));
  ASSERT_GT(copy.size(), 6u + 28);
  const std::vector<Rgb> pixels = Decode(copy.substr(6));
  ASSERT_EQ(pixels.size(), 65536u);
  // Row 30, column 30 in A's half and row 200, column 220 in B's; the remainder by 256 gives the
  // column back.
  for (unsigned at : {30u * 256 + 30, 200u * 256 + 220}) {
    const Rgb want = at % 256 < 128 ? kRed : kBlue;
    // JPEG is lossy, and the colours have been encoded once for the sources and again for the
    // stored composite.
    EXPECT_NEAR(pixels[at].r, want.r, 8);
    EXPECT_NEAR(pixels[at].g, want.g, 8);
    EXPECT_NEAR(pixels[at].b, want.b, 8);
  }
}

TEST_F(Compositor, Dxt1CompositesAreStoredAsRealTiles) {
  Start({Part("A", -1, -1, 0.5, 2), Part("B", 0.5, -1, 2, 2)},
        {{"local_composite_cache", "true"}, {"imagery_format", "dxt1"}});
  // Full and empty channels survive DXT1's 5:6:5 endpoints unchanged, so the colours can be
  // compared exactly.
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  StoreTile(cache, "A", base::Eif::kDxt1, id, level, Dxt1Tile(red));
  StoreTile(cache, "B", base::Eif::kDxt1, id, level, Dxt1Tile(blue));
  const Delivered d = Composite("A,B");
  ASSERT_EQ(d.result, 3u);
  EXPECT_EQ(PixelOf(d.bytes, 30, 30), red) << "decoded dxt1 sources draw their colours";
  EXPECT_EQ(PixelOf(d.bytes, 220, 30), blue);

  const std::string copy = filetest::ReadFile(CachedTilePath(cache, "A,B", base::Eif::kDxt1, id, level));
  // DXT1 packs 4 x 4 pixels into 8 bytes: 64 x 64 blocks make 32768 bytes.
  ASSERT_EQ(copy.size(), 6u + 56 + 32768);
  base::Eif::Header header;
  std::memcpy(header.m_bytes, copy.data() + 6, 28);
  EXPECT_EQ(header.GetFormat(), unsigned(base::Eif::kDxt1));
  // 62 is the six bytes of the cache file and the 56 of the headers, the start of the blocks.
  EXPECT_NE(copy.find_first_not_of('\0', 62), std::string::npos) << "no all-zero blocks";
  unsigned width = 0;
  const std::vector<Rgb> pixels = Decode(copy.substr(6), &width);
  ASSERT_EQ(pixels.size(), 65536u);
  EXPECT_EQ(pixels[30 * 256 + 30], red);
  EXPECT_EQ(pixels[30 * 256 + 220], blue);
}

// One way for a cached source to be bad. `format` sets both the server's imagery format and the
// encoding of the good tiles, `payload` builds B's tile, and `logged` is looked for in the log
// only if it holds text.
struct BadSource {
  const char* name;
  const char* format;
  std::string (*payload)();
  const char* logged;
  Rgb east;  // what shows where the bad source lies
};

// Lets gtest name the case in its messages instead of dumping the struct's bytes.
void PrintTo(const BadSource& b, std::ostream* out) { *out << b.name; }

class CompositorBadSource : public Compositor, public ::testing::WithParamInterface<BadSource> {};

TEST_P(CompositorBadSource, IsLeftOutLoggedAndTheTileNotStored) {
  const BadSource& p = GetParam();
  // A over the west half, the bad B over the east half, C under both.
  Start({Part("A", -1, -1, 0.5, 2), Part("B", 0.5, -1, 2, 2), Part("C", -1, -1, 2, 2)},
        {{"local_composite_cache", "true"}, {"imagery_format", p.format}});
  // The number selects both the cache path and the encoder, so one test body serves all three
  // formats.
  const unsigned format = base::Eif::GetFormat(p.format);
  auto tile = [format](Rgb colour) {
    return format == base::Eif::kJpeg   ? JpegTile(colour)
           : format == base::Eif::kDxt1 ? Dxt1Tile(colour)
                                        : RawTile(colour);
  };
  StoreTile(cache, "A", format, id, level, tile(kRed));
  StoreTile(cache, "B", format, id, level, p.payload());
  StoreTile(cache, "C", format, id, level, tile(kGreen));
  const Delivered d = Composite("A,B,C");
  ASSERT_EQ(d.result, 3u);
  ASSERT_EQ(d.bytes.size(), 56u + 256 * 256 * 3);
  // Lossy formats shift the colours a little; 6 a channel is far less than the gap between any two
  // colours used here.
  auto near = [](Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 6 && std::abs(a.g - b.g) <= 6 && std::abs(a.b - b.b) <= 6;
  };
  EXPECT_TRUE(near(PixelOf(d.bytes, 20, 128), kRed));
  // The expected colour depends on how far B gets. A tile refused when read from the cache is left
  // out and C shows; one that fails when it is drawn leaves its footprint black, although C lies
  // beneath.
  EXPECT_TRUE(near(PixelOf(d.bytes, 230, 128), p.east)) << "nothing of the bad source";
  if (p.logged[0]) {
    EXPECT_TRUE(filetest::LoggedContaining(p.logged)) << p.logged;
  }
  EXPECT_FALSE(std::filesystem::exists(CachedTilePath(cache, "A,B,C", format, id, level)));
}

// The first case keeps the 28-byte header and replaces what follows, so the tile is recognised and
// fails in the decoder. The log text it expects names B, the source at fault.
INSTANTIATE_TEST_SUITE_P(
    Sources, CompositorBadSource,
    ::testing::Values(BadSource{"UndecodableJpeg", "jpeg",
                                [] { return JpegTile(kBlue).substr(0, 28) + std::string(600, '\x5a'); },
                                "Attempted to composite bad imagery! \"Imagery Tile: imagery='B'", kBlack},
                      BadSource{"GreyJpeg", "jpeg", [] { return JpegTile(kBlue, 1); },
                                "Cannot composite imagery with 1 channels", kBlack},
                      // Refused when read from the cache: left out, so C shows through.
                      BadSource{"ShortRaw", "raw", [] { return RawTile(kBlue).substr(0, 1000); }, "", kGreen},
                      // DXT1 blocks fewer than the tile's 256 x 256 claim never reach the decoder.
                      BadSource{"ShortDxt1", "dxt1",
                                [] {
                                  // Cutting 8 bytes removes exactly one block, which leaves 4095
                                  // of 4096: the smallest shortfall in whole blocks.
                                  const std::string whole = Dxt1Tile(kBlue);
                                  return whole.substr(0, whole.size() - 8);
                                },
                                "", kGreen}),
    [](const ::testing::TestParamInfo<BadSource>& info) { return std::string(info.param.name); });

}  // namespace
