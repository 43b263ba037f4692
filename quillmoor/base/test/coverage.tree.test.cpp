// The coverage quadtree: minimal stacks on pyshp-written footprints, the
// "QMCM" cache file's life cycle and its rejection of damaged or stale files,
// the 256-node cache and the coverage accumulator.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/core/gpc/gpc.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/generic/test/thread.cpu.clock.h"
#include "quillmoor/base/coverage/coverage.record.h"
#include "quillmoor/base/coverage/footprint.crossings.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/base/coverage/footprint.clip.h"
#include "quillmoor/base/coverage/img.processor.h"
#include "quillmoor/base/test/coverage.fixtures.h"

namespace {

using base::ImageMap;
using base::ImgStack;
using base::kNoStack;
using covertest::RegionDegrees;
using covertest::TileAt;

struct CoverageTest : testing::Test {
  void SetUp() override {
    filetest::CaptureLog();
    ASSERT_TRUE(covertest::MakeFixtures(dir.path()));
  }
  // The slot-0 stack of the maps listed (preferred first), over all
  // resolutions.
  base::StackInfo Listed(ImageMap& map, const std::string& names) {
    const ImgStack& listed = map.GetStack(map.GetStringStack(names));
    map.SetActiveStack(0, ImgStack(listed));
    return map.GetCurrentStack(0, 0);
  }
  std::string Minimal(ImageMap& map, const base::StackInfo& info, uint64_t id) {
    const uint32_t s = map.GetMinimalStack(info, id, 0, nullptr, nullptr);
    return s == kNoStack ? "none" : map.GetStackString(s);
  }
  std::string Cache() const { return dir / "cover.cache"; }

  filetest::TempDir dir;
};

bool Inside(const AABR<double>& r, double x0, double y0, double x1, double y1) {
  return r.min.x >= x0 && r.min.y >= y0 && r.max.x <= x1 && r.max.y <= y1;
}

TEST_F(CoverageTest, MinimalStacksKeepOnlyMapsThatShow) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  const uint64_t inFine = TileAt(15, 15, 4);
  ASSERT_TRUE(Inside(RegionDegrees(inFine), 10, 10, 20, 20));
  const uint64_t acrossFine = TileAt(19, 19, 25);
  const AABR<double> across = RegionDegrees(acrossFine);
  ASSERT_TRUE(Inside(across, 0, 0, 40, 40) && across.max.x > 20 && across.min.x < 20);
  const uint64_t inHole = TileAt(-25, -25, 4);
  ASSERT_TRUE(Inside(RegionDegrees(inHole), -30, -30, -20, -20));
  const uint64_t acrossHole = TileAt(-31, -25, 8);
  const uint64_t speck = TileAt(30.005, 30.005, 25);
  ASSERT_TRUE(Inside(RegionDegrees(speck), 20, 20, 45, 45));

  struct Case {
    const char* listed;
    uint64_t tile;
    const char* expected;
  };
  const Case cases[] = {
      {"fine,coarse,world", inFine, "fine"},          // the finer map hides the others
      {"world,fine,coarse", inFine, "world"},         // ranks decide, not resolution
      {"fine,coarse,world", acrossFine, "fine,coarse"},
      {"holey,world", inHole, "world"},               // a hole shows what lies behind
      {"holey,world", acrossHole, "holey,world"},
      {"speck,coarse,world", speck, "coarse,world"},  // less than 2^-16 of the tile
      {"coarse", inHole, "none"},                     // no map of the stack there
      {"fine,coarse,world,holey,speck", 0, "fine,coarse,world"},  // world hides holey
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Minimal(map, Listed(map, c.listed), c.tile)) << c.listed << " at " << c.tile;
  }

  // The potential stack (before the area test) and the node's own stack.
  base::StackInfo info = Listed(map, "world,fine");
  uint32_t potential = 0, own = 0;
  map.GetMinimalStack(info, inFine, 0, &potential, &own);
  EXPECT_EQ("world,fine", map.GetStackString(potential));
  EXPECT_EQ("fine,coarse,world", map.GetStackString(own));
  // A resolution range leaves the maps outside it out.
  map.SetStackRange(0, 500, 2000);
  EXPECT_EQ("world", Minimal(map, map.GetCurrentStack(0, 0), inFine));

  EXPECT_EQ(2u, map.GetGeometry(acrossFine, map.GetStringStack("coarse,fine")).size());
  EXPECT_EQ(1u, map.GetGeometry(inHole, map.GetStringStack("holey,world")).size());
}

TEST_F(CoverageTest, NoStackAnswersWithoutBuildingTheTree) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  const unsigned reads = map.ShapeReads();
  uint32_t potential = 7, own = 7;
  EXPECT_EQ(kNoStack, map.GetMinimalStack(base::StackInfo(), TileAt(15, 15, 4), 0, &potential, &own));
  EXPECT_EQ(7u, potential);
  EXPECT_EQ(reads, map.ShapeReads());
  EXPECT_EQ(16u, filetest::ReadFile(Cache()).size());
}

TEST_F(CoverageTest, CacheIsWrittenThenAnswersWithoutTheShapefile) {
  const uint64_t deep = TileAt(15.5, 15.5, 0.5);
  std::string first;
  {
    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "cover"));
    const std::string header = filetest::ReadFile(Cache());
    ASSERT_EQ(16u, header.size());
    EXPECT_EQ(0, std::memcmp(header.data(), "QMCM\x01\x00\x00\x00\xC8\0\0\0\0\0\0\0", 16));
    map.GetNode(0);
    EXPECT_GT(filetest::ReadFile(Cache()).size(), 16u);  // the root at 16
    first = Minimal(map, Listed(map, "fine,coarse,world"), deep);
  }
  const size_t size = filetest::ReadFile(Cache()).size();
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  const unsigned reads = map.ShapeReads();
  EXPECT_EQ(first, Minimal(map, Listed(map, "fine,coarse,world"), deep));
  EXPECT_EQ("fine", first);
  EXPECT_EQ(reads, map.ShapeReads());  // every node came from the cache
  EXPECT_EQ(size, filetest::ReadFile(Cache()).size());
}

TEST_F(CoverageTest, StaleCacheIsRewrittenInPlace) {
  {
    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "cover"));
    map.GetNode(TileAt(15, 15, 4));
  }
  ASSERT_TRUE(covertest::MakeFixtures(dir.path(), "300"));  // a newer map
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  EXPECT_TRUE(filetest::LoggedContaining("Imagemap cache file is out of date and will be recreated: " + Cache()));
  EXPECT_TRUE(filetest::LoggedContaining("Bad header in imagemap cache file: " + dir.path() + "/cover"));
  EXPECT_EQ(Cache(), map.GetCachePath());
  EXPECT_FALSE(filetest::Exists(dir / "cover.1.cache"));  // nothing piles up
  const std::string header = filetest::ReadFile(Cache());
  ASSERT_EQ(16u, header.size());
  EXPECT_EQ('\x2C', header[8]);  // 300
  EXPECT_EQ('\x01', header[9]);
}

TEST_F(CoverageTest, DamagedCachesAreRecomputedNeverTrusted) {
  const uint64_t deep = TileAt(15.5, 15.5, 0.5);
  std::string good;
  ImgStack root;
  {
    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "cover"));
    good = Minimal(map, Listed(map, "fine,coarse,world"), deep);
    root = map.GetNode(0)->entries;
  }
  const std::string bytes = filetest::ReadFile(Cache());
  // The root's entry count sits at 16 + 32.
  auto withCount = [&](uint32_t count) {
    std::string b = bytes;
    std::memcpy(&b[48], &count, 4);
    return b;
  };
  auto withFirstMap = [&](uint32_t index) {
    std::string b = bytes;
    std::memcpy(&b[52], &index, 4);
    return b;
  };
  std::string badMagic = bytes;
  badMagic[0] = 'X';
  const std::string cases[] = {
      withCount(0xFFFFFFF0u),     // more entries than maps
      withCount(5),               // fits the map count, not the bytes
      withFirstMap(6),            // no such map
      bytes.substr(0, 60),        // truncated
      bytes.substr(0, bytes.size() - 3),
      badMagic,
  };
  for (const std::string& damaged : cases) {
    filetest::WriteFile(Cache(), damaged);
    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "cover"));
    EXPECT_EQ(good, Minimal(map, Listed(map, "fine,coarse,world"), deep));
    EXPECT_EQ(root, map.GetNode(0)->entries);
    EXPECT_EQ(Cache(), map.GetCachePath());
  }
  // The last case's bad fourcc is named.
  EXPECT_TRUE(filetest::LoggedContaining("Imagemap cache file has bad fourcc: (fourcc: XMCM)"));
}

unsigned CacheFailuresLogged() {
  unsigned n = 0;
  for (const filetest::LogLine& l : filetest::Logged())
    n += l.src == "imagemap" && l.msg.find("Failed to create imagemap cache file:") != std::string::npos;
  return n;
}

TEST_F(CoverageTest, CacheThatCannotBeWrittenStillAnswers) {
  // Every name is a folder: nothing can be opened, nodes live in memory only.
  ASSERT_EQ(0, mkdir(Cache().c_str(), 0700));
  for (unsigned n = 1; n < 32; ++n) {
    ASSERT_EQ(0, mkdir((dir / ("cover." + std::to_string(n) + ".cache")).c_str(), 0700));
  }
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  EXPECT_TRUE(map.CacheUnusable());
  EXPECT_EQ(0u, CacheFailuresLogged());
  const base::StackInfo info = Listed(map, "fine,coarse,world");
  EXPECT_EQ("fine", Minimal(map, info, TileAt(15, 15, 4)));
  // Tried once more before the first node, and named by its absolute path.
  EXPECT_TRUE(filetest::LoggedContaining("Failed to create imagemap cache file: " + Cache() + "!\n"));
  const unsigned reads = map.ShapeReads();
  EXPECT_EQ("fine", Minimal(map, info, TileAt(15, 15, 4)));
  EXPECT_EQ("fine", Minimal(map, info, TileAt(14, 15, 4)));
  EXPECT_EQ(reads, map.ShapeReads());  // the tree stays in memory
  EXPECT_EQ(1u, CacheFailuresLogged());
  EXPECT_EQ("", map.GetCachePath());
}

// A cache that could not be made when the map was loaded (its place taken
// for a while) is made before the first node, and the tree is kept in it.
TEST_F(CoverageTest, ACacheThatCouldNotBeMadeAtLoadIsMadeBeforeTheFirstNode) {
  for (unsigned n = 0; n < 32; ++n) {
    const std::string name = n ? dir / ("cover." + std::to_string(n) + ".cache") : Cache();
    ASSERT_EQ(0, mkdir(name.c_str(), 0700));
  }
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  ASSERT_TRUE(map.CacheUnusable());
  ASSERT_EQ(0, rmdir(Cache().c_str()));
  const base::StackInfo info = Listed(map, "fine,coarse,world");
  const uint64_t deep = TileAt(15, 15, 4);
  EXPECT_EQ("fine", Minimal(map, info, deep));
  EXPECT_FALSE(map.CacheUnusable());
  EXPECT_EQ(Cache(), map.GetCachePath());
  EXPECT_EQ(0u, CacheFailuresLogged());
  map.Close(false);

  // The next load reads the nodes from that file, not the shapefile.
  ImageMap again;
  ASSERT_TRUE(again.Load(dir / "cover"));
  const unsigned reads = again.ShapeReads();
  EXPECT_EQ("fine", Minimal(again, Listed(again, "fine,coarse,world"), deep));
  EXPECT_EQ(reads, again.ShapeReads());
  EXPECT_GT(again.CacheLoads(), 1u);
}

TEST_F(CoverageTest, AFifoInPlaceOfTheCacheIsPassedOverWithoutWaiting) {
  ASSERT_EQ(0, mkfifo(Cache().c_str(), 0600));
  std::atomic<bool> loaded{false};
  std::atomic<bool> unblocked{false};
  // Should the load wait on the FIFO, bytes that come after 3 s release it.
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !loaded; ++i) usleep(10000);
    if (loaded) return;
    unblocked = true;
    int fd = open(Cache().c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      (void)!write(fd, "not a cache file", 16);
      close(fd);
    }
  });
  ImageMap map;
  bool ok = map.Load(dir / "cover");
  loaded = true;
  watchdog.join();
  ASSERT_TRUE(ok);
  EXPECT_FALSE(unblocked);
  EXPECT_EQ(dir / "cover.1.cache", map.GetCachePath());
  EXPECT_EQ("fine", Minimal(map, Listed(map, "fine,coarse,world"), TileAt(15, 15, 4)));
}

TEST_F(CoverageTest, TheLeastRecentlyTouchedNodeGoesWithItsDescendants) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  const uint64_t first = TileAt(15, 15, 4);
  ImageMap::Node* node = map.GetNode(first);
  ImageMap::Node* parent = node->parent;
  ASSERT_NE(nullptr, parent);
  // 255 further nodes: the root's other subtrees (ids 1, 2 and their children).
  std::vector<uint64_t> ids;
  for (uint64_t id = 1; ids.size() < 300; ++id) {
    uint64_t a = id;
    while (a > 0 && a != first) a = (a - 1) / 4;
    bool onPath = false;
    for (uint64_t b = first; b > 0; b = (b - 1) / 4) onPath |= b == id;
    if (!onPath && a != first) ids.push_back(id);
  }
  const size_t before = filetest::ReadFile(Cache()).size();
  for (uint64_t id : ids) {
    map.GetNode(0);
    if (!(map.GetNode(id)->id == id)) FAIL() << id;
  }
  // Never more than 256 nodes (an evicted subtree frees several at once).
  // The first walk's deepest node, least recently touched, went and comes
  // back from the cache, not from the shapefile.
  EXPECT_LE(map.NodesInUse(), ImageMap::kMaxNodes);
  const size_t grown = filetest::ReadFile(Cache()).size();
  EXPECT_GT(grown, before);
  const unsigned loads = map.CacheLoads(), reads = map.ShapeReads();
  ImageMap::Node* again = map.GetNode(first);
  EXPECT_EQ(first, again->id);
  EXPECT_EQ(3u, again->entries.size());
  EXPECT_GT(map.CacheLoads(), loads);
  EXPECT_EQ(reads, map.ShapeReads());
  EXPECT_EQ(grown, filetest::ReadFile(Cache()).size());
  EXPECT_LE(map.NodesInUse(), ImageMap::kMaxNodes);
}

TEST_F(CoverageTest, TwoThreadsShareTheStackTable) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "cover"));
  const base::StackInfo info = Listed(map, "fine,coarse,world");
  std::thread slots([&] {
    for (int i = 0; i < 200; ++i) {
      map.SetActiveStack(2, ImgStack{{uint32_t(i % 4), 0}, {5, 1}});
      map.SetStackRange(2, 0, 1e9);
      map.GetCurrentStack(2, 3);
      map.GetStackString(map.GetActiveStack(2));
    }
  });
  for (int i = 0; i < 50; ++i) EXPECT_EQ("fine", Minimal(map, info, TileAt(15, 15, 4 - i * 0.05)));
  slots.join();
}

// The root's footprints are clipped with no tolerance, set for the calling
// thread alone and put back as that thread had it: its own value, or none,
// so that it goes on following the process-wide default.
TEST_F(CoverageTest, BuildingTheRootLeavesTheThreadsToleranceAsItWas) {
  gpc_clear_thread_epsilon();
  const double default_epsilon = gpc_get_epsilon();
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "own tolerance" : "the default");
    // A folder without a coverage cache, so the root is built, not read.
    filetest::TempDir fresh;
    if (own) {
      gpc_set_epsilon(1e-7);
    } else {
      ASSERT_TRUE(covertest::MakeFixtures(fresh.path()));
    }
    ImageMap map;
    ASSERT_TRUE(map.Load((own ? dir : fresh) / "cover"));
    EXPECT_EQ(Minimal(map, Listed(map, "fine,coarse"), TileAt(15, 15, 4)), "fine");
    EXPECT_EQ(gpc_has_thread_epsilon(), own);
    gpc_set_default_epsilon(3e-9);
    EXPECT_EQ(gpc_get_epsilon(), own ? 1e-7 : 3e-9);
    gpc_set_default_epsilon(default_epsilon);
    gpc_clear_thread_epsilon();
  }
}

gpc_polygon* NewSquare(double x0, double y0, double x1, double y1) {
  gpc_polygon* p = base::NewPolygon();
  gpc_vertex v[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  gpc_vertex_list list = {4, v};
  gpc_add_contour(p, &list, 0);
  return p;
}

TEST(ImgProcessorTest, CountsOnlyWhatIsNotCoveredYet) {
  auto square = NewSquare;
  // Tile 1: the western half, [-pi, 0] x [-pi/2, pi/2].
  base::ImgProcessor p(1, base::kMinimalStackRatio);
  EXPECT_NEAR(M_PI * M_PI * base::kMinimalStackRatio, p.minimum_area(), 1e-15);
  gpc_polygon* a = square(-1, -1, 1, 1);
  gpc_polygon* b = square(-2, -0.5, -0.5, 0.5);
  gpc_polygon* tiny = square(-2, 1.0, -1.999, 1.001);
  struct Step {
    gpc_polygon* polygon;
    bool keep;
    double area, total;
  };
  const Step steps[] = {
      {a, false, 2.0, 2.0},   // clipped to the tile: [-1, 0] x [-1, 1]
      {a, true, 0.0, 2.0},    // all covered already
      {b, true, 1.0, 3.0},    // only [-2, -1] x [-0.5, 0.5] is new
      {tiny, true, 0.0, 3.0}, // below the minimum
  };
  for (const Step& s : steps) {
    EXPECT_NEAR(s.area, p.Process(s.polygon, s.keep), 1e-9);
    EXPECT_NEAR(s.total, p.total(), 1e-9);
  }
  EXPECT_NEAR(3.0, core::GPC::compute_area(*p.accepted()), 1e-9);  // kept: both pieces
  p.Setup(1, base::kMinimalStackRatio);
  EXPECT_NEAR(2.0, p.Process(a, true), 1e-9);
  EXPECT_NEAR(1.0, p.Process(b, false), 1e-9);
  EXPECT_NEAR(1.0, core::GPC::compute_area(*p.accepted()), 1e-9);  // replaced
  for (gpc_polygon* q : {a, b, tiny}) base::DeletePolygon(q);
}

// A polygon that fills the tile (a world map under finer ones) adds the tile
// less what is covered; its piece is built only when asked for, and from
// then on all of the tile is covered.
TEST(ImgProcessorTest, APolygonFillingTheTileAddsWhatIsLeft) {
  auto square = NewSquare;
  // Tile 1: [-pi, 0] x [-pi/2, pi/2]; `a` covers [-1, 0] x [-1, 1] of it.
  gpc_polygon* a = square(-1, -1, 1, 1);
  gpc_polygon* b = square(-2, -0.5, -0.5, 0.5);
  gpc_polygon* world = square(-4, -2, 1, 2);
  const double tile = M_PI * M_PI;
  struct Step {
    gpc_polygon* polygon;
    bool keep;
    double area;
  };
  const struct {
    const char* what;
    std::vector<Step> steps;
    double accepted, overlap_with_a;
  } cases[] = {
      {"after a part is covered", {{a, false, 2}, {world, false, tile - 2}}, tile - 2, 0},
      {"asked for after a later polygon", {{a, false, 2}, {world, false, tile - 2}, {b, false, 0}}, tile - 2, 0},
      {"kept with what came before", {{a, true, 2}, {world, true, tile - 2}}, tile, 2},
      {"before anything is covered", {{world, false, tile}, {a, false, 0}, {b, true, 0}}, tile, 2},
  };
  for (const auto& c : cases) {
    base::ImgProcessor p(1, base::kMinimalStackRatio);
    for (const Step& s : c.steps) EXPECT_NEAR(s.area, p.Process(s.polygon, s.keep), 1e-9) << c.what;
    EXPECT_NEAR(tile, p.total(), 1e-9) << c.what;
    EXPECT_NEAR(c.accepted, core::GPC::compute_area(*p.accepted()), 1e-9) << c.what;
    gpc_polygon overlap = {0, nullptr, nullptr};
    gpc_polygon_clip(GPC_INT, p.accepted(), a, &overlap);
    EXPECT_NEAR(c.overlap_with_a, core::GPC::compute_area(overlap), 1e-9) << c.what;
    gpc_free_polygon(&overlap);
    EXPECT_NEAR(tile, core::GPC::compute_area(p.covered()), 1e-9) << c.what;
    EXPECT_EQ(0.0, p.Process(b, false)) << c.what << ": all of the tile is covered";
  }
  for (gpc_polygon* q : {a, b, world}) base::DeletePolygon(q);
}

// The coverage shapefile comes from the tile server: a footprint whose ring
// crosses itself everywhere is made simple once when the map loads, so each
// tile's minimal stack stays cheap (a generous bound, for sanitizer builds).
TEST_F(CoverageTest, SelfCrossingFootprintKeepsTilesCheap) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "tangle"));
  const base::StackInfo info = Listed(map, "tangle,world");
  const double start = ThreadCpuSeconds();
  unsigned tiles = 0;
  for (double lat = 10.5; lat < 20; lat += 3)
    for (double lon = 10.5; lon < 20; lon += 3, ++tiles) Minimal(map, info, TileAt(lon, lat, 0.7));
  const double seconds = ThreadCpuSeconds() - start;
  EXPECT_LT(seconds, 30.0) << tiles << " tiles";
  EXPECT_EQ("world", Minimal(map, info, TileAt(50.5, 50.5, 0.7)));
  EXPECT_FALSE(filetest::LoggedContaining("crosses itself more than"));  // a few hundred crossings are made simple
}

}  // namespace

namespace {

// A ring through 1,600 random points crosses itself hundreds of thousands of
// times; making it simple took minutes and gave some 580,000 vertices for
// every tile's clip and the cache. The map is dropped at once with a warning
// naming it; the others answer as before (a generous bound, for sanitizer
// builds).
TEST_F(CoverageTest, AFootprintThatCrossesItselfEverywhereDropsItsMap) {
  ImageMap map;
  ASSERT_TRUE(map.Load(dir / "scatter"));
  const base::StackInfo info = Listed(map, "scatter,world");
  const double start = ThreadCpuSeconds();
  EXPECT_EQ("world", Minimal(map, info, TileAt(15.5, 15.5, 0.7)));
  EXPECT_LT(ThreadCpuSeconds() - start, 5.0);
  EXPECT_TRUE(filetest::LoggedContaining("Image map \"scatter\": its footprint crosses itself more than"));
  EXPECT_EQ("world", Minimal(map, info, TileAt(50.5, 50.5, 0.7)));
}

// One outer contour through `points` (radians, as the cache holds them).
gpc_polygon* Contour(const std::vector<gpc_vertex>& points) {
  gpc_polygon* p = base::NewPolygon();
  gpc_vertex_list list{int(points.size()), const_cast<gpc_vertex*>(points.data())};
  gpc_add_contour(p, &list, 0);
  return p;
}

// A cache file is the program's own, but another build or a hand may have
// written it: a root record whose footprint crosses itself everywhere gets
// the shapefile's bound too. It is refused with a warning, the root is
// computed again from the shapefile (where that map is dropped) and the cache
// stays small; a footprint crossing itself once is taken as it is.
TEST_F(CoverageTest, ACacheRecordIsHeldToTheShapefilesBoundOnCrossings) {
  const std::string cache = dir / "scatter.cache";
  {
    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "scatter"));  // writes the cache's header
  }
  const std::string header = filetest::ReadFile(cache);
  ASSERT_EQ(16u, header.size());
  const double kDeg = M_PI / 180;
  std::vector<gpc_vertex> tangle;  // 3,200 random points between 10 and 20 degrees
  uint32_t seed = 27;
  for (int k = 0; k < 3200; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const double x = 10 + 10 * (seed >> 8) / double(1u << 24);
    seed = seed * 1664525u + 1013904223u;
    const double y = 10 + 10 * (seed >> 8) / double(1u << 24);
    tangle.push_back({x * kDeg, y * kDeg});
  }
  const std::vector<gpc_vertex> bowtie = {
      {10 * kDeg, 10 * kDeg}, {20 * kDeg, 20 * kDeg}, {20 * kDeg, 10 * kDeg}, {10 * kDeg, 20 * kDeg}};
  const std::vector<gpc_vertex> world = {{-M_PI, -M_PI / 2}, {-M_PI, M_PI / 2}, {M_PI, M_PI / 2}, {M_PI, -M_PI / 2}};
  struct Case {
    const char* what;
    const std::vector<gpc_vertex>& ring;
    bool kept;
  } cases[] = {
      {"a bow tie", bowtie, true},
      {"a ring through 3,200 random points", tangle, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    filetest::Logged().clear();
    qm::vector<gpc_polygon*> footprints = {Contour(world), Contour(c.ring)};
    qm::vector<unsigned char> record;
    const uint64_t no_children[4] = {0, 0, 0, 0};
    base::WriteCoverageRecord(no_children, {0, 1}, footprints, record);
    for (gpc_polygon* p : footprints) base::DeletePolygon(p);
    filetest::WriteFile(cache, header + std::string(record.begin(), record.end()));

    ImageMap map;
    ASSERT_TRUE(map.Load(dir / "scatter"));
    const ImgStack root = map.GetNode(0)->entries;
    const bool refused = filetest::LoggedContaining(
        "Coverage cache record at offset 16: the footprint of map 1 crosses itself more than 10000 times");
    ASSERT_EQ(!c.kept, refused);  // before any clip: a tangle kept would take minutes below
    EXPECT_EQ(c.kept ? ImgStack({{0, 0}, {1, 0}}) : ImgStack({{0, 0}}), root);
    if (c.kept) continue;
    EXPECT_EQ("world", Minimal(map, Listed(map, "scatter,world"), TileAt(15.5, 15.5, 0.7)));
    EXPECT_LT(filetest::ReadFile(cache).size(), 4096u);  // the root again, and the nodes down to the tile
  }
}

core::Shape Rings(const std::vector<std::vector<Vector2<double>>>& rings) {
  core::Shape shape(core::kShapePolygons);
  for (const auto& ring : rings) {
    const unsigned first = unsigned(shape.points.size());
    shape.points.insert(shape.points.end(), ring.begin(), ring.end());
    shape.rings.push_back({first, unsigned(shape.points.size()), false});
  }
  shape.groups.push_back({0, unsigned(shape.rings.size())});
  return shape;
}

TEST(FootprintCrossings, CountsProperCrossingsOfAnyTwoEdgesUpToTheLimit) {
  using P = Vector2<double>;
  const std::vector<P> square = {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};
  const std::vector<P> shifted = {{1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}};
  const std::vector<P> bowtie = {{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}};
  const std::vector<P> star = {{0, 3}, {2, -3}, {-3, 1}, {3, 1}, {-2, -3}, {0, 3}};
  const std::vector<P> touching = {{0, 0}, {0, 2}, {1, 1}, {2, 2}, {2, 0}, {1, 1}, {0, 0}};
  struct Case {
    const char* what;
    core::Shape shape;
    size_t limit, crossings;
  } cases[] = {
      {"a square", Rings({square}), 100, 0},
      {"a bow tie", Rings({bowtie}), 100, 1},
      {"a star", Rings({star}), 100, 5},
      {"a star, counted to 2", Rings({star}), 2, 3},
      {"two squares over each other", Rings({square, shifted}), 100, 2},
      {"a ring touching itself at a vertex", Rings({touching}), 100, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(base::CountCrossings(c.shape, c.limit), c.crossings) << c.what;
}

gpc_polygon Square(double x0, double y0, double x1, double y1) {
  gpc_vertex v[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
  gpc_vertex_list list = {4, v};
  gpc_polygon p = {0, nullptr, nullptr};
  gpc_add_contour(&p, &list, 0);
  return p;
}

// A footprint as the coverage tree holds it (the clipper's simple form): a
// square inside the region, one outside, one across its east edge, and a
// frame across its west edge whose hole lies inside. Cut by regions that
// take all, some or none of it, the area and the ground covered are the
// clipper's own.
TEST(FootprintClip, CoversWhatTheClipperCoversWhereverTheContoursLie) {
  gpc_polygon footprint = {0, nullptr, nullptr};
  for (gpc_polygon part : {Square(1, 1, 3, 3), Square(20, 20, 25, 25), Square(8, 4, 12, 6), Square(-2, 5, 6, 9)}) {
    gpc_polygon_clip(GPC_UNION, &footprint, &part, &footprint);
    gpc_free_polygon(&part);
  }
  gpc_polygon hole = Square(1, 6, 3, 8);
  gpc_polygon_clip(GPC_DIFF, &footprint, &hole, &footprint);
  gpc_free_polygon(&hole);
  ASSERT_EQ(footprint.num_contours, 5);

  const struct {
    const char* what;
    AABR<double> region;
    double area;
  } cases[] = {
      {"inside, across and outside", {0, 0, 10, 10}, 4 + 4 + 24 - 4},
      {"all of it inside", {-100, -100, 100, 100}, 4 + 25 + 8 + 32 - 4},
      {"none of it", {30, 30, 40, 40}, 0},
      {"a region on a square's own outline", {1, 1, 3, 3}, 4},
      {"a region inside one square", {2, 2, 2.5, 2.5}, 0.25},
      {"a region inside the hole", {1.5, 6.5, 2.5, 7.5}, 0},
  };
  for (const auto& c : cases) {
    gpc_polygon ours = {0, nullptr, nullptr}, theirs = {0, nullptr, nullptr}, apart = {0, nullptr, nullptr};
    core::GPC::Clipper clip(c.region);
    base::ClipFootprint(&ours, footprint, c.region, clip);
    clip.Clip(&theirs, &footprint);
    EXPECT_NEAR(core::GPC::compute_area(ours), c.area, 1e-9) << c.what;
    EXPECT_NEAR(core::GPC::compute_area(theirs), c.area, 1e-9) << c.what;
    gpc_polygon_clip(GPC_XOR, &ours, &theirs, &apart);
    EXPECT_NEAR(core::GPC::compute_area(apart), 0.0, 1e-9) << c.what << ": ground only one of them covers";
    for (gpc_polygon* p : {&ours, &theirs, &apart}) gpc_free_polygon(p);
  }
  gpc_free_polygon(&footprint);
}

}  // namespace
