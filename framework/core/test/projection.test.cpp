// Inverse projections over the PROJ adapter, checked against the library's
// own command-line tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "framework/core/file/file.mgr.h"
#include "framework/core/projection/proj.adapter.h"
#include "framework/core/projection/projection.h"
#include "framework/core/test/gpc.test.helpers.h"
#include "framework/core/test/test.peer.h"

using gpctest::LogCatcher;

namespace {

// Turns projected coordinates back into angles, first through the bare adapter and then through
// the functions that take a projection's definition as text. Those functions look the text up,
// have the adapter make a projector for it and keep that one for the next call with the same text.
// The adapter's running count of projectors made is how the tests see whether one was reused.
// Since this count and the kept projector outlast a single test, the tests compare differences and
// not absolute values.
const char* kMerc = "+proj=merc +ellps=WGS84";

TEST(ProjectionAdapter, SmokeInverseMercator) {
  core::proj::Projector* p = core::proj::InitPlus(kMerc);
  ASSERT_NE(nullptr, p);
  double lon = 0, lat = 0;
  core::proj::Inverse(p, 0, 0, &lon, &lat);
  EXPECT_EQ(0, lon);
  EXPECT_EQ(0, lat);
  // The projector belongs to whoever made it and has to be given back; an unknown projection
  // yields null and leaves nothing to free.
  core::proj::Free(p);
  EXPECT_EQ(nullptr, core::proj::InitPlus("+proj=nosuchthing"));
}

TEST(Projection, CheckProjectionResults) {
  LogCatcher log;
  const unsigned before = core::proj::InitCount();
  EXPECT_EQ(0, core::Projection::CheckProjection("NONE"));
  EXPECT_EQ(0, core::Projection::CheckProjection(""));
  // Both texts mean "no projection" and are answered with 0 before the library is asked for
  // anything.
  EXPECT_EQ(before, core::proj::InitCount());
  EXPECT_EQ(1, core::Projection::CheckProjection("+proj=nosuchthing"));
  EXPECT_EQ(1, core::Projection::CheckProjection("+proj=nosuchthing"));  // retried, logged each call
  int errors = 0;
  for (const std::string& l : LogCatcher::lines()) errors += l == "\"+proj=nosuchthing\" is not a valid projection!\n";
  EXPECT_EQ(2, errors);
  EXPECT_EQ(2, core::Projection::CheckProjection(kMerc));
}

TEST(Projection, ToRadiansMatchesTheCommandLineTool) {
  struct Case {
    const char* text;
    double x, y;
  } cases[] = {
      {kMerc, 1000000, 2000000},
      {kMerc, -15000000, -8000000},
      {"+proj=laea +lat_0=52 +lon_0=10 +ellps=GRS80", -3000000, 500000},
      {"+proj=utm +zone=32 +ellps=WGS84", 500000, 5500000},
  };
  // Puts a text that isn't in the table into the kept place. If the Mercator projector were still
  // there from an earlier test, the first case would make none and the count at the end would be
  // one short.
  ASSERT_EQ(2, core::Projection::CheckProjection("+proj=longlat +ellps=WGS84"));
  const std::string invproj = test::RequirePeer("invproj");
  ASSERT_FALSE(invproj.empty());
  const unsigned before = core::proj::InitCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char command[256];
    // The doubled percent sign survives the formatting, so the tool itself receives "%.12f" and
    // prints decimal degrees, finely enough for the tolerance of 1e-9.
    std::snprintf(command, sizeof command, "echo '%.6f %.6f' | %s -f %%.12f %s", c.x, c.y, invproj.c_str(), c.text);
    FILE* p = popen(command, "r");
    ASSERT_NE(nullptr, p);
    double lon_deg = 0, lat_deg = 0;
    ASSERT_EQ(2, fscanf(p, "%lf %lf", &lon_deg, &lat_deg));
    pclose(p);
    Vector2<double> r;
    ASSERT_TRUE(core::Projection::ToRadians(c.text, {c.x, c.y}, &r));
    EXPECT_NEAR(lon_deg, r.x * 180 / M_PI, 1e-9);
    EXPECT_NEAR(lat_deg, r.y * 180 / M_PI, 1e-9);
  }
  // Same text twice in a row: made once.
  EXPECT_EQ(before + 3, core::proj::InitCount());
}

// Definition files in a "nad" folder are found through the file manager's
// search paths, not in the working folder.
TEST(Projection, NadFolderIsFoundThroughTheSearchPaths) {
  // The template has to be a writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/qm_nad_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  const std::string root = tmpl;
  ASSERT_EQ(0, mkdir((root + "/nad").c_str(), 0700));
  FILE* f = std::fopen((root + "/nad/qmdefs").c_str(), "w");
  ASSERT_NE(nullptr, f);
  // The name in angle brackets is what follows the colon in "+init=qmdefs:merc"; the empty pair
  // ends the entry.
  std::fputs("<merc> +proj=merc +ellps=WGS84 <>\n", f);
  std::fclose(f);
  const char* text = "+init=qmdefs:merc";
  core::FileMgr::SetCurrentPath("/");
  // The definition can't be found yet. The same text must succeed once the search path is added,
  // so a failure may not be remembered.
  EXPECT_EQ(1, core::Projection::CheckProjection(text));
  core::FileMgr::AddSearchPath(root, false);
  EXPECT_EQ(2, core::Projection::CheckProjection(text));
  Vector2<double> r;
  ASSERT_TRUE(core::Projection::ToRadians(text, {0, 0}, &r));
  EXPECT_EQ(0, r.x);
  EXPECT_EQ(0, r.y);
  // The search paths are shared by the whole process, so the folder is taken out before it is
  // deleted. The file goes first, since rmdir removes only empty folders.
  core::FileMgr::RemoveSearchPath(root);
  std::remove((root + "/nad/qmdefs").c_str());
  rmdir((root + "/nad").c_str());
  rmdir(root.c_str());
}

TEST(Projection, FailuresLeaveTheResultUntouched) {
  // Arbitrary values that none of the failing calls below may overwrite.
  Vector2<double> r = {7, 8};
  EXPECT_FALSE(core::Projection::ToRadians("+proj=ortho +R=6370997", {1e7, 1e7}, &r));  // off the globe
  EXPECT_FALSE(core::Projection::ToRadians("+proj=nosuchthing", {0, 0}, &r));
  EXPECT_FALSE(core::Projection::ToRadians(kMerc, {0, 0}, nullptr));
  EXPECT_EQ(7, r.x);
  EXPECT_EQ(8, r.y);
}

TEST(Projection, TransformDegreesInPlaceAndFailedPointsKept) {
  LogCatcher log;
  Vector2<double> pts[3] = {{0, 0}, {1e7, 1e7}, {-1000000, 1000000}};
  const char* ortho = "+proj=ortho +R=6370997";
  // Source and destination are the same array, so each point has to be read before its result is
  // written.
  AABR<double> b = core::Trafo::TransformDegrees(pts, pts, 3, ortho);
  EXPECT_EQ(0, pts[0].x);
  EXPECT_EQ(1e7, pts[1].x);  // not converted: kept as it was, not scaled
  EXPECT_EQ(1e7, pts[1].y);
  // One million over the radius 6370997 is about 0.157, which puts the point near -9.1 degrees of
  // longitude and 9.0 of latitude.
  EXPECT_LT(pts[2].x, -8.0);
  EXPECT_GT(pts[2].y, 8.0);
  EXPECT_EQ(pts[2].x, b.min.x);
  // The box covers converted points only; with the failed one included, the maximum would be 1e7.
  EXPECT_EQ(0, b.max.x);
  EXPECT_EQ(pts[2].y, b.max.y);
  EXPECT_TRUE(log.Has("Point #1 could not be converted to degrees.\n"));
  EXPECT_EQ("", core::Trafo::LoadProjection("anything.prj"));
}

}  // namespace
