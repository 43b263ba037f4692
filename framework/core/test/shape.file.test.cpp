// Shapefiles: fixtures written by an independent library are read right,
// files this system writes are read back by it, and real map data loads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/core/file/file.mgr.h"
#include "framework/core/shape/qm.shape.h"
#include "framework/core/shape/shapefile.h"
#include "framework/core/system/memory.h"
#include "framework/core/test/gpc.test.helpers.h"
#include "framework/core/test/test.peer.h"

using gpctest::LogCatcher;

namespace {

// The spaces at both ends let the string sit between an interpreter command and a subcommand, so
// that `script + "make " + dir` is a whole command line.
const std::string kFixtures = " " QM_TEST_SOURCE_DIR "/shape.fixtures.py ";
const std::string kRealData = "/usr/lib/python3/dist-packages/geopandas/datasets/";

// Runs `command` through the shell and gives back its standard output. A non-zero exit or a death
// by signal is recorded as a test failure, but the output read so far is still returned. Arguments
// are not quoted here, so paths put into a command must hold no spaces or shell characters.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(0, pclose(p)) << command;
  return out;
}

// Each test gets a directory of its own under /tmp, filled by the Python fixture script, so that
// it may overwrite or remove fixtures without touching another test's.
struct ShapeFileTest : testing::Test {
  void SetUp() override {
    // A writable array, since mkdtemp puts the final name over the X's in place.
    char tmpl[] = "/tmp/qm_shape_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir = tmpl;
    script = test::RequirePython("shapefile") + kFixtures;
    // Stops here on a non-fatal failure too, before a command with no usable interpreter is run.
    ASSERT_FALSE(HasFailure());
    Shell(script + "make " + dir);
  }
  void TearDown() override { Shell("rm -rf " + dir); }
  std::string dir;
  // Interpreter and script path with a space at the end; a subcommand such as "read " is appended
  // directly.
  std::string script;
};

TEST_F(ShapeFileTest, PolygonsWithHolesAndAnUnclosedRing) {
  LogCatcher log;
  core::ShapeFile f;
  ASSERT_TRUE(f.Open(dir + "/poly", true));  // ".shp" added
  EXPECT_EQ(2u, f.Count());
  EXPECT_EQ(core::kShapePolygons, f.Kind());
  EXPECT_EQ("NAME", f.Column(0));
  EXPECT_EQ("AREA", f.Column(1));
  // A column number past the last gives an empty name, not a failure.
  EXPECT_EQ("", f.Column(2));
  EXPECT_EQ(1, f.ColumnIndex("AREA"));
  EXPECT_EQ(-1, f.ColumnIndex("area"));
  EXPECT_EQ("open ring", f.ReadData(1, 0));
  EXPECT_EQ("", f.ReadData(2, 0));
  EXPECT_TRUE(log.Has("Cannot read shape from file! Invalid index: 2!\n"));

  // Asking for 100 records of a file of 2 is allowed: the range is cut to what exists, hence the
  // two groups below.
  core::Shape s = f.Read(0, 100);
  ASSERT_EQ(2u, s.groups.size());
  ASSERT_EQ(3u, s.rings.size());
  // Groups are half-open ranges of rings, and rings are half-open ranges of points: group 0 is [0,
  // 2), the outer ring and its hole, so ring 2 belongs to the second record.
  EXPECT_EQ(0u, s.groups[0].first);
  EXPECT_EQ(2u, s.groups[0].end);
  EXPECT_FALSE(s.rings[0].hole);
  EXPECT_TRUE(s.rings[1].hole);
  EXPECT_FALSE(s.rings[2].hole);
  EXPECT_EQ(5u, s.rings[2].end - s.rings[2].first);  // closed with one point
  // The message numbers the ring within its own record: ring #0 of shape #1 is `s.rings[2]` here,
  // where the rings of all records read stand in one list.
  EXPECT_TRUE(log.Has("Unclosed polygon detected in shape #1, ring #0.\n"));
  EXPECT_EQ(0, s.bounds.min.x);
  EXPECT_EQ(12, s.bounds.max.x);
  // Columns in name order: AREA before NAME.
  EXPECT_EQ("AREA", s.data.GetColumnName(0));
  EXPECT_EQ("NAME", s.data.GetColumnName(1));
  EXPECT_EQ("square with hole", s.data.Get("NAME", 0));
  // The `u` picks the overload that takes a column number; a plain 0 could also be a null pointer
  // standing for a name. Column 0 is AREA in name order, though it is column 1 in the file.
  EXPECT_EQ("4", s.data.Get(0u, 1));

  gpc_polygon united = {0, nullptr, nullptr};
  s.ToGPC(&united);
  // The hole is subtracted: 12 for the holed square and 4 for the second record give 16.
  EXPECT_NEAR(12 + 4, core::GPC::compute_area(united), 1e-12);
  gpc_free_polygon(&united);
}

TEST_F(ShapeFileTest, PointsAndLines) {
  core::Shape lines, points;
  ASSERT_TRUE(lines.Load(dir + "/lines.shp", true));
  EXPECT_EQ(core::kShapeLines, lines.kind);
  ASSERT_EQ(2u, lines.rings.size());
  EXPECT_EQ(5u, lines.points.size());
  EXPECT_FALSE(lines.rings[0].hole);
  EXPECT_EQ("A1", lines.data.Get("ROAD", 0));
  ASSERT_TRUE(points.Load(dir + "/points", false));
  EXPECT_EQ(core::kShapePoints, points.kind);
  ASSERT_EQ(2u, points.groups.size());
  EXPECT_EQ(-70.5, points.points[1].x);
  EXPECT_EQ("south", points.data.Get("CITY", 1));
  points.ToRadians();
  // The bounds must be converted along with the points: -70.5 degrees becomes about -1.2305.
  EXPECT_DOUBLE_EQ(-70.5 * M_PI / 180, points.bounds.min.x);
}

// A shapefile held open, read or written, is no child's to inherit (a page
// worker held the client map's): each of its descriptors is close-on-exec.
TEST_F(ShapeFileTest, OpenFilesAreClosedOnExec) {
  core::ShapeFile read, written, made;
  ASSERT_TRUE(read.Open(dir + "/poly", true));
  ASSERT_TRUE(written.Open(dir + "/points", false));
  ASSERT_TRUE(made.Create(dir + "/made.shp", core::kShapePoints));
  // Each matching name is added with one space before it, so counting the spaces counts the
  // descriptors.
  std::string held;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    // `rfind` at position 0 is a prefix test. It passes over descriptors outside the fixture
    // directory, and links that could not be read, whose target is empty.
    if (target.rfind(dir + "/", 0) != 0) continue;
    held += " " + target.substr(dir.size() + 1);
    EXPECT_TRUE(fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC) << target;
  }
  // The .shp and .dbf of each at least (shapelib keeps a written one's .shx).
  EXPECT_GE(std::count(held.begin(), held.end(), ' '), 6) << held;
}

// The scriptable wrapper holds its own copy of a shape, is known by its type
// (it has no registered class id) and outlives a release to 0.
TEST_F(ShapeFileTest, ScriptableWrapperHoldsACopy) {
  core::Shape points;
  ASSERT_TRUE(points.Load(dir + "/points", false));
  core::qmShape* wrapper = mem::pool_new<core::qmShape>(points);
  // Emptying the source shows that the wrapper shares no storage with it.
  points.Reset(core::kShapeNone);
  qmClass* object = wrapper;
  ASSERT_EQ(dynamic_cast<core::qmShape*>(object), wrapper);
  EXPECT_EQ(object->classId(), 0u);
  EXPECT_EQ(wrapper->shape.groups.size(), 2u);
  EXPECT_EQ("south", wrapper->shape.data.Get("CITY", 1));
  object->retain();
  object->release();
  EXPECT_EQ(wrapper->shape.points.size(), 2u);  // still there: its maker destroys it
  // The object came from `pool_new`, so it must go back through `pool_delete`.
  mem::pool_delete(wrapper);
}

TEST_F(ShapeFileTest, OpenFindsNamesInTheBundleThenTheSearchPaths) {
  core::ShapeFile f;
  core::FileMgr::SetCurrentPath(dir);
  ASSERT_TRUE(f.Open("poly", true));
  const unsigned count = f.Count();
  EXPECT_GT(count, 0u);
  // Moves away from the fixtures, so the same bare name must now fail until the search path is
  // added.
  core::FileMgr::SetCurrentPath("/");
  EXPECT_FALSE(f.Open("poly", true));
  core::FileMgr::AddSearchPath(dir, false);
  ASSERT_TRUE(f.Open("poly", true));
  EXPECT_EQ(count, f.Count());
  // FileMgr's paths are set through static calls and outlast the test, so the added one is taken
  // out again.
  core::FileMgr::RemoveSearchPath(dir);
}

// A shapefile inside a zip search path opens from its three parts there,
// read-only, and leaves no copies behind; a missing part fails.
TEST_F(ShapeFileTest, OpenFindsAShapefileInsideAZip) {
  core::ShapeFile plain;
  ASSERT_TRUE(plain.Open(dir + "/poly", true));
  const core::Shape want = plain.Read(0, 1);
  const std::string zip = dir + "/maps.zip";
  // Zipped from inside `z`, so that the entries are named maps/poly.* and match the relative name
  // opened below.
  Shell("cd " + dir + " && mkdir -p z/maps && cp poly.shp poly.shx poly.dbf z/maps/ && cd z && " +
        test::RequirePython("") + " -m zipfile -c " + zip + " maps");
  Shell("cd " + dir + " && mkdir -p b/maps && cp poly.shp b/maps/noshx.shp && cp poly.dbf b/maps/noshx.dbf && cd b && " +
        test::RequirePython("") + " -m zipfile -c " + dir + "/broken.zip maps");
  core::FileMgr::SetCurrentPath("/");
  core::FileMgr::AddSearchPath(zip, false);
  core::FileMgr::AddSearchPath(dir + "/broken.zip", false);
  core::ShapeFile f;
  const bool opened = f.Open("maps/poly", true);
  const bool written = f.Open("maps/poly", false);
  const bool without_shx = core::ShapeFile().Open("maps/noshx", true);
  // Opened again because the refused open for writing came in between, and a failed Open leaves no
  // records. The zip then leaves the search paths while `f` is still to be read from.
  ASSERT_TRUE(f.Open("maps/poly", true));
  core::FileMgr::RemoveSearchPath(zip);
  core::FileMgr::RemoveSearchPath(dir + "/broken.zip");
  EXPECT_TRUE(opened);
  EXPECT_FALSE(written);
  EXPECT_FALSE(without_shx);
  EXPECT_EQ(plain.Count(), f.Count());
  const core::Shape got = f.Read(0, 1);
  EXPECT_EQ(got.points.size(), want.points.size());
  // `grep -c` exits with 1 when it counts 0, which Shell would report as a failure; `|| true`
  // prevents that. `f` is still open at this point, so the copies must be gone already, not just
  // after Close.
  EXPECT_EQ(Shell("ls " + core::FileMgr::GetTempFolder() + " | grep -c quillmoor_shape_ || true"), "0\n");
}

TEST_F(ShapeFileTest, OpenFailures) {
  LogCatcher log;
  core::ShapeFile f;
  EXPECT_FALSE(f.Open(dir + "/absent", true));
  EXPECT_TRUE(log.Has("Shape file does not exist: " + dir + "/absent.shp\n"));
  EXPECT_FALSE(f.Open(dir + "/poly.dat", true));  // another extension stays
  EXPECT_TRUE(log.Has("poly.dat\n"));
  // Pairs short.shp with the table of another fixture, whose number of rows differs.
  Shell("cp " + dir + "/one.dbf " + dir + "/short.dbf");
  EXPECT_FALSE(f.Open(dir + "/short", true));
  EXPECT_TRUE(log.Has("Count mismatch with dbf in shape file: " + dir + "/short.shp\n!"));
  EXPECT_EQ(0u, f.Count());
  Shell("rm " + dir + "/one.dbf");
  EXPECT_FALSE(f.Open(dir + "/one", true));
  EXPECT_TRUE(log.Has("Failed to open dbf for shape file: "));
  // Reading after a failed Open gives an empty shape of kind 0.
  EXPECT_EQ(0, f.Read(0, 1).kind);
}

core::Shape SquareWithHole() {
  core::Shape s(core::kShapePolygons);
  // Outer counter-clockwise and hole clockwise, unclosed: Write fixes both.
  s.points = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}};
  s.rings = {{0, 4, false}, {4, 8, true}};
  s.groups = {{0, 2}};
  s.data.Set("square", "NAME", 0);
  s.data.Set("lost", "MISSING", 0);
  s.data.Set("kept", "LONGCOLUMNAM", 0);  // cut to 11 in the table, 10 in the file
  // The points were filled in directly, so the bounds have to be worked out from them.
  s.RecomputeBounds();
  return s;
}

TEST_F(ShapeFileTest, WrittenFilesReadBackIndependently) {
  LogCatcher log;
  const std::string path = dir + "/out";
  {
    // The scope ends the ShapeFile's life before the Python reader opens the same path.
    core::ShapeFile f;
    ASSERT_TRUE(f.Create(path + ".shp", core::kShapePolygons));
    EXPECT_EQ(0, f.AddColumn("NAME"));
    EXPECT_EQ(1, f.AddColumn("LONGCOLUMNAME"));
    // A name that already exists adds nothing and gives back its index, here 0.
    EXPECT_EQ(0, f.AddColumn("NAME"));
    const core::Shape s = SquareWithHole();
    ASSERT_TRUE(f.Write(s, 0));
    EXPECT_EQ(-1, f.AddColumn("LATE"));
    EXPECT_TRUE(log.Has("Cannot add column 'LATE' to the shape file because the file already contains shapes.\n"));
    ASSERT_TRUE(f.Write(s, 1));   // first == count appends
    ASSERT_TRUE(f.Write(s, -1));  // so does any index outside
    EXPECT_EQ(3u, f.Count());
    core::Shape lines(core::kShapeLines);
    EXPECT_FALSE(f.Write(lines, 0));
    EXPECT_TRUE(log.Has("Cannot write shape to file! Wrong type!\n"));
  }
  int missing = 0;
  for (const std::string& l : LogCatcher::lines()) missing += l.find("Failed to find column 'MISSING'") != std::string::npos;
  EXPECT_EQ(3, missing);  // once per column, per write

  std::istringstream records(Shell(script + "read " + path + ".shp"));
  std::string first;
  ASSERT_TRUE(std::getline(records, first));
  // Outer clockwise, hole counter-clockwise, both closed; the long column kept.
  EXPECT_NE(std::string::npos, first.find("\"parts\": [0, 5]"));
  EXPECT_NE(std::string::npos,
            first.find("[[0.0, 4.0], [4.0, 4.0], [4.0, 0.0], [0.0, 0.0], [0.0, 4.0], "
                       "[3.0, 1.0], [3.0, 3.0], [1.0, 3.0], [1.0, 1.0], [3.0, 1.0]]"))
      << first;
  EXPECT_NE(std::string::npos, first.find("\"NAME\": \"square\", \"LONGCOLUMN\": \"kept\"")) << first;
  // Starts at 1 because the first record's line has been taken already.
  int count = 1;
  for (std::string l; std::getline(records, l);) ++count;
  EXPECT_EQ(3, count);
}

TEST_F(ShapeFileTest, ReplaceThenAppendAndReadOnlyRefusals) {
  const std::string path = dir + "/points.shp";
  core::Shape three(core::kShapePoints);
  for (int i = 0; i < 3; ++i) {
    three.points.push_back({double(i), double(i)});
    three.rings.push_back({unsigned(i), unsigned(i) + 1, false});
    three.groups.push_back({unsigned(i), unsigned(i) + 1});
    three.data.Set("p" + std::to_string(i), "CITY", i);
  }
  {
    LogCatcher log;
    core::ShapeFile ro;
    ASSERT_TRUE(ro.Open(path, true));
    EXPECT_EQ(-1, ro.AddColumn("X"));
    EXPECT_TRUE(log.Has("Cannot add column 'X' to the shape file. File is read only!\n"));
    EXPECT_FALSE(ro.Write(three, 0));
    EXPECT_TRUE(log.Has("Cannot write shape to file! File is read only!\n"));
  }
  core::ShapeFile f;
  ASSERT_TRUE(f.Open(path, false));
  // The file holds north and south. Starting at index 1, p0 takes the place of south, and p1 and
  // p2 are appended: 2 + 2 = 4 records.
  ASSERT_TRUE(f.Write(three, 1));  // replaces record 1, then appends two
  EXPECT_EQ(4u, f.Count());
  f.Close();
  const std::string out = Shell(script + "read " + path);
  EXPECT_NE(std::string::npos, out.find("\"CITY\": \"north\""));
  EXPECT_NE(std::string::npos, out.find("\"CITY\": \"p0\""));
  EXPECT_NE(std::string::npos, out.find("\"CITY\": \"p2\""));
  EXPECT_EQ(std::string::npos, out.find("south"));
}

TEST(ShapeFileRealData, NaturalEarthLoadsWithTheRecordCountsAnotherReaderSees) {
  for (const char* name : {"naturalearth_cities", "naturalearth_lowres"}) {
    SCOPED_TRACE(name);
    const std::string path = kRealData + name + "/" + name + ".shp";
    ASSERT_TRUE(test::RequirePeerFile(path, "python3-geopandas"));
    const std::string python = test::RequirePython("shapefile");
    ASSERT_FALSE(python.empty());
    // The expected count comes from the Python reader, so a miscount in ShapeFile cannot confirm
    // itself.
    const unsigned expected = std::stoul(Shell(python + kFixtures + "count " + path));
    core::ShapeFile f;
    ASSERT_TRUE(f.Open(path, true));
    EXPECT_EQ(expected, f.Count());
    core::Shape s = f.Read(0, f.Count());
    EXPECT_EQ(expected, s.groups.size());
    EXPECT_EQ(expected, s.data.RowCount());
    EXPECT_GE(s.bounds.min.x, -180.0 - 1e-9);
    EXPECT_LE(s.bounds.max.x, 180.0 + 1e-9);
  }
}

TEST(ShapeData, SetGrowsRowsAndColumns) {
  core::ShapeData d;
  // Setting row 2 in an empty table makes rows 0 to 2; cells never set read as empty.
  d.Set("x", "B", 2);
  d.Set("y", "ABCDEFGHIJKLMN", 0);
  EXPECT_EQ(3u, d.RowCount());
  EXPECT_EQ("ABCDEFGHIJK", d.GetColumnName(0));
  // The name looked up is cut to 11 characters as well, so the trailing "zz" makes no difference.
  EXPECT_EQ("y", d.Get("ABCDEFGHIJKzz", 0));
  EXPECT_EQ("", d.Get("ABCDEFGHIJK", 2));
  EXPECT_EQ("", d.Get(5u, 0));
  d.SetRowCount(1);
  EXPECT_EQ("", d.Get("B", 2));
}

// Holes listed before their outer ring still cut it; tiny rings drop out.
TEST(ShapeToGPC, HoleBeforeOuterAndTheMergeThreshold) {
  core::Shape s(core::kShapePolygons);
  s.points = {{1, 1}, {1, 3}, {3, 3}, {3, 1}, {0, 0}, {4, 0}, {4, 4}, {0, 4}};
  s.rings = {{0, 4, true}, {4, 8, false}};
  s.groups = {{0, 2}};
  gpc_polygon p = {0, nullptr, nullptr};
  s.ToGPC(&p);
  // The 4 by 4 square less the 2 by 2 hole: 16 - 4 = 12.
  EXPECT_NEAR(12.0, core::GPC::compute_area(p), 1e-12);
  gpc_free_polygon(&p);

  // Sides chosen for areas of 1e-7 and 1e-5, one on each side of the 1e-6 epsilon set below, so
  // just the second square is left as a contour.
  const double side_small = std::sqrt(1e-7), side_big = std::sqrt(1e-5);
  core::Shape t(core::kShapePolygons);
  t.points = {{0, 0}, {side_small, 0}, {side_small, side_small}, {0, side_small},
              {5, 5}, {5 + side_big, 5}, {5 + side_big, 5 + side_big}, {5, 5 + side_big}};
  t.rings = {{0, 4, false}, {4, 8, false}};
  t.groups = {{0, 1}, {1, 2}};
  gpc_set_epsilon(1e-6);
  t.ToGPC(&p);
  EXPECT_EQ(1, p.num_contours);
  EXPECT_NEAR(1e-5, core::GPC::compute_area(p), 1e-15);
  gpc_free_polygon(&p);
}

}  // namespace
