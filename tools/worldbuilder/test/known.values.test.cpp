// Known values from the real sources, each read two ways: by an independent
// reader of the source (djpeg for the picture, ncdump for the elevation
// grid) at the matching source pixel or cell, and through the system's own
// path (the tile at that point and level, read from the built pack by the
// pack reader and decoded by the EIF readers, at the matching texel or grid
// position). The points are chosen so that a
// longitude origin at 0 instead of 180 degrees west, a row flip, a swapped
// byte order or a wrong first longitude would each put them far apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/core/test/file.fixtures.h"
#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"
#include "quillmoor/base/node/node.h"
#include "tools/worldbuilder/test/world.test.util.h"
#include "tools/worldbuilder/tile.maker.h"

namespace {

struct Point {
  const char* name;
  double latitude, longitude;
};

// Land and sea whose colours differ from the points mirrored at the equator
// and half a turn away.
const Point kImageryPoints[] = {
    {"Sahara", 23.1, 10.1},        {"Amazon", -5.1, -62.1},     {"central Pacific", 0.1, -150.1},
    {"Australian desert", -25.1, 130.1}, {"Arabian desert", 22.1, 48.1}, {"Antarctic ice", -80.1, 30.1},
    {"Greenland ice", 72.1, -40.1},
};
const int kJpegTolerance = 40;  // per channel, quality 85 and one bilinear step

int Channel(const worldtest::Rgb8& img, double latitude, double longitude, unsigned k) {
  unsigned col = std::min(unsigned((longitude + 180) / 360 * img.width), img.width - 1);
  unsigned row = std::min(unsigned((90 - latitude) / 180 * img.height), img.height - 1);
  return img.pixels[(size_t(row) * img.width + col) * 3 + k];
}

int Distance(const worldtest::Rgb8& img, const Point& a, double lat_b, double lon_b) {
  int d = 0;
  for (unsigned k = 0; k < 3; ++k)
    d = std::max(d, std::abs(Channel(img, a.latitude, a.longitude, k) - Channel(img, lat_b, lon_b, k)));
  return d;
}

class KnownValues : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string log;
    worldtest::Source("xplanet-images", "earth.jpg");
    ASSERT_EQ(worldtest::BuildWorld(QM_SOURCE_CACHE_DIR, m_bundle, &log), 0) << log;
  }
  filetest::TempDir m_dir;
  std::string m_bundle = m_dir / "world";
};

TEST_F(KnownValues, ImageryTilesMatchTheSourcePixels) {
  std::string path = worldtest::Source("xplanet-images", "earth.jpg");
  worldtest::Rgb8 oracle = worldtest::DecodeWithDjpeg(path);
  ASSERT_EQ(oracle.width, 2048u);
  ASSERT_EQ(oracle.height, 1024u);

  int mirrored_apart = 0, shifted_apart = 0;
  for (const Point& p : kImageryPoints) {
    SCOPED_TRACE(p.name);
    // The table has the power to catch a flip or a shifted origin.
    mirrored_apart += Distance(oracle, p, -p.latitude, p.longitude) > 2 * kJpegTolerance;
    shifted_apart += Distance(oracle, p, p.latitude, p.longitude < 0 ? p.longitude + 180 : p.longitude - 180) >
                     2 * kJpegTolerance;

    world::TileNode node = world::FindNode(p.longitude, p.latitude, 3);
    std::string tile = worldtest::ReadPackTile(m_bundle, "earth_day", node.id);
    ASSERT_FALSE(tile.empty()) << node.id;
    image::Image decoded;
    base::Eif::Header header;
    ASSERT_TRUE(base::Eif::LoadImagery(decoded, header, tile.data(), tile.size()));
    EXPECT_TRUE(header.IsTerminal());
    ASSERT_EQ(decoded.GetImageInfo().width, 256u);
    const AABR<double>& r = node.region;
    // The first row is the south edge.
    unsigned x = unsigned((p.longitude - r.min.x) / (r.max.x - r.min.x) * 256);
    unsigned y = unsigned((p.latitude - r.min.y) / (r.max.y - r.min.y) * 256);
    const unsigned char* texel = decoded.Map(y) + 3 * x;
    for (unsigned k = 0; k < 3; ++k)
      EXPECT_NEAR(texel[k], Channel(oracle, p.latitude, p.longitude, k), kJpegTolerance)
          << "channel " << k << " of node " << node.id;
  }
  EXPECT_GE(mirrored_apart, 4);
  EXPECT_GE(shifted_apart, 4);
}

// A map's tile at a point as deep as the pack goes: walked down from the
// root to the tile marked terminal. Empty when the walk finds no such tile.
std::string TerminalTile(const std::string& bundle, const char* map, double longitude, double latitude,
                         world::TileNode& node) {
  for (unsigned level = 0; level <= world::kDeepestLevel; ++level) {
    node = world::FindNode(longitude, latitude, level);
    std::string tile = worldtest::ReadPackTile(bundle, map, node.id);
    if (tile.size() < base::Eif::kHeaderSize) break;
    base::Eif::Header header;
    std::memcpy(header.m_bytes, tile.data(), base::Eif::kHeaderSize);
    if (header.IsTerminal()) return tile;
  }
  return "";
}

// Cell centres of etopo20: longitude 20.1666667 + column / 3, latitude
// -89.8333333 + row / 3.
struct Cell {
  const char* name;
  unsigned row, column;
  double known;  // metres, NaN when only compared
};
const Cell kCells[] = {
    {"Challenger Deep", 304, 366, -7148.75}, {"Denver", 389, 705, 1619.1875},
    {"Tibetan plateau", 364, 199, NAN},       {"mid-Atlantic", 270, 960, NAN},
    {"Antarctic plateau", 30, 100, NAN},     {"south-east Pacific", 220, 770, NAN},
};

TEST_F(KnownValues, TerrainTilesMatchTheSourceGrid) {
  std::string path = worldtest::Source("ferret-datasets", "etopo20.cdf");
  std::vector<double> rose = worldtest::DumpWithNcdump(path, "ROSE");
  std::vector<double> lons = worldtest::DumpWithNcdump(path, "ETOPO20X1_1081");
  std::vector<double> lats = worldtest::DumpWithNcdump(path, "ETOPO20Y");
  const unsigned columns = 1081, rows = 540;
  ASSERT_EQ(rose.size(), size_t(columns) * rows);
  ASSERT_EQ(lons.size(), columns);
  ASSERT_EQ(lats.size(), rows);
  EXPECT_NEAR(lons[0], 20.1666667, 1e-6);
  EXPECT_NEAR(lats[0], -89.8333333, 1e-6);
  auto at = [&](int row, int column) {
    row = std::clamp(row, 0, int(rows) - 1);
    column = ((column % 1080) + 1080) % 1080;
    return rose[size_t(row) * columns + column];
  };
  world::ElevationGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Load(path, error)) << error;

  for (const Cell& c : kCells) {
    SCOPED_TRACE(c.name);
    if (!std::isnan(c.known)) {
      EXPECT_EQ(at(c.row, c.column), c.known);
    }
    double latitude = -89.8333333333 + c.row / 3.0, longitude = 20.1666666667 + c.column / 3.0;
    if (longitude > 180) longitude -= 360;
    // The system's value lies within the cells around the point (two cells
    // each way: the tile's samples are bilinear between the source's cells
    // and the point is bilinear between the tile's samples).
    double lo = at(c.row, c.column), hi = lo;
    for (int dr = -2; dr <= 2; ++dr)
      for (int dc = -2; dc <= 2; ++dc) {
        lo = std::min(lo, at(c.row + dr, c.column + dc));
        hi = std::max(hi, at(c.row + dr, c.column + dc));
      }
    world::TileNode node;
    std::string tile = TerminalTile(m_bundle, "earth_terrain", longitude, latitude, node);
    ASSERT_FALSE(tile.empty());
    image::Image decoded;
    base::Eif::Header header;
    Range<double> range;
    ASSERT_TRUE(base::Eif::LoadTerrain(decoded, header, range, tile.data(), tile.size()));
    EXPECT_TRUE(header.IsTerminal());
    ASSERT_FALSE(decoded.Empty());
    const float* g = static_cast<const float*>(decoded.GetData());
    const AABR<double>& r = node.region;
    double fx = (longitude - r.min.x) / (r.max.x - r.min.x) * 32, fy = (r.max.y - latitude) / (r.max.y - r.min.y) * 32;
    unsigned x0 = std::min(unsigned(fx), 31u), y0 = std::min(unsigned(fy), 31u);
    double tx = fx - x0, ty = fy - y0;
    auto metres = [&](unsigned y, unsigned x) { return range.min + (g[y * 33 + x] + 1) / 2 * (range.max - range.min); };
    double value = (metres(y0, x0) * (1 - tx) + metres(y0, x0 + 1) * tx) * (1 - ty) +
                   (metres(y0 + 1, x0) * (1 - tx) + metres(y0 + 1, x0 + 1) * tx) * ty;
    double slack = (range.max - range.min) / 65535 + 0.5;
    EXPECT_GE(value, lo - slack) << "node " << node.id;
    EXPECT_LE(value, hi + slack) << "node " << node.id;
    // The reader's own grid agrees with the oracle cell for cell.
    EXPECT_EQ(grid.Cell(c.row, c.column), at(c.row, c.column));
  }
}

}  // namespace

namespace {

// The pack holds each map's whole tree: every node its depth rule reaches,
// the child masks set along the way, the terminal flag on the tiles the rule
// ends at only, and nothing below them.
TEST_F(KnownValues, PackHoldsEveryLevelWithMasksAndTerminalTiles) {
  struct Map {
    const char* name;
    world::DepthRule rule;
    size_t tiles;
  } maps[] = {{"earth_day", {256, 360.0 / 2048, 180.0 / 1024}, 43},
              {"earth_terrain", {32, 1 / 3.0, 1 / 3.0}, 1067}};
  for (const Map& m : maps) {
    SCOPED_TRACE(m.name);
    std::vector<world::TileNode> nodes = world::ListNodes(m.rule);
    EXPECT_EQ(nodes.size(), m.tiles);
    for (const world::TileNode& node : nodes) {
      worldtest::TileHeaderBytes tile_header;
      std::string tile = worldtest::ReadPackTile(m_bundle, m.name, node.id, &tile_header);
      ASSERT_GE(tile.size(), base::Eif::kHeaderSize) << node.id;
      base::Eif::Header header;
      std::memcpy(header.m_bytes, tile.data(), base::Eif::kHeaderSize);
      ASSERT_TRUE(header.Verify());
      const bool splits = world::SplitsFurther(node, m.rule);
      EXPECT_EQ(header.IsTerminal(), !splits) << node.id;
      const unsigned mode = base::Node::compute_split_mode(base::Node::compute_region(node.id, false), node.level);
      const unsigned children = mode == base::Node::kQuadrants ? 4 : 2;
      EXPECT_EQ(tile_header.child_mask, splits ? (1u << children) - 1 : 0u) << node.id;
      if (!splits) {
        for (unsigned c = 0; c < children; ++c)
          EXPECT_TRUE(worldtest::ReadPackTile(m_bundle, m.name, 4 * node.id + 1 + c).empty()) << node.id;
      }
    }
  }
}

// Level for level a tile north of 45 degrees spans twice the longitude of
// one south of it. On both sides of that line (and of its southern twin and
// the polar circles) each map's deepest tile holds the source's detail within
// a tenth, east-west and north-south alike, and its parent did not.
TEST_F(KnownValues, DeepestTilesHoldTheSourcesDetailAtEveryLatitude) {
  struct Map {
    const char* name;
    double steps, source;  // samples across a tile; degrees between the source's samples
  } maps[] = {{"earth_day", 256, 360.0 / 2048}, {"earth_terrain", 32, 1 / 3.0}};
  const double places[][2] = {{10, 45.2}, {10, 44.8}, {-100, -44.8}, {-100, -45.2}, {30, 66.4}, {-150, -66.4}};
  for (const Map& m : maps) {
    for (const auto& p : places) {
      SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(p[0]) + ", " + std::to_string(p[1]));
      world::TileNode node;
      ASSERT_FALSE(TerminalTile(m_bundle, m.name, p[0], p[1], node).empty());
      const AABR<double>& r = node.region;
      EXPECT_LE((r.max.x - r.min.x) / m.steps, 1.1 * m.source) << node.id;
      EXPECT_LE((r.max.y - r.min.y) / m.steps, 1.1 * m.source) << node.id;
      if (node.level == 0) continue;
      const AABR<double> up = world::FindNode(p[0], p[1], node.level - 1).region;
      EXPECT_GT(std::max(up.max.x - up.min.x, up.max.y - up.min.y) / m.steps, 1.1 * m.source) << node.id;
    }
  }
}

}  // namespace
