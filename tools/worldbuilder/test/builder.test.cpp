// The builder as a program: deterministic and cached output, the coverage
// shapefile inside the starter cache read back by an independent reader,
// and bad sources refused with a message and nothing half-written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "tools/worldbuilder/test/world.test.util.h"

namespace {

using worldtest::Shell;

// A file that cannot be opened gives an empty string, not a failure, so a caller that needs the
// file to exist has to check that separately.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The manifest's output lines: one sha256 per output file.
std::string Outputs(const std::string& world) {
  std::istringstream in(Slurp(world + "/world.manifest"));
  std::string line, out;
  // The lines keep the manifest's order, so the same outputs listed in another order count as a
  // difference.
  while (std::getline(in, line))
    if (line.compare(0, 7, "output ") == 0) out += line + "\n";
  return out;
}

// gtest makes a new fixture for each test, so no test sees a bundle or a damaged copy left by
// another.
class Builder : public ::testing::Test {
 protected:
  // Returns the builder's exit status, 0 for success, with its messages in log.
  int Build(const std::string& sources, const std::string& out, std::string* log) {
    return worldtest::BuildWorld(sources, out, log);
  }
  // A private copy of the fetched sources, to damage.
  std::string CopySources() {
    worldtest::Source("xplanet-images", "earth.jpg");
    // The path is the same on every call, so a test that copies twice must delete the first copy:
    // cp -r into an existing directory would nest the new copy inside it and leave the damaged
    // files in place.
    std::string copy = m_dir / "sources";
    // EXPECT, because gtest's ASSERT macros only work in functions returning void. A failed copy
    // is recorded and the test runs on.
    EXPECT_EQ(Shell("cp -r '" + std::string(QM_SOURCE_CACHE_DIR) + "' '" + copy + "'"), 0);
    return copy;
  }
  filetest::TempDir m_dir;
};

TEST_F(Builder, SameInputsGiveTheSameBytesAndASecondRunDoesNothing) {
  worldtest::Source("xplanet-images", "earth.jpg");
  std::string log;
  ASSERT_EQ(Build(QM_SOURCE_CACHE_DIR, m_dir / "a", &log), 0) << log;
  EXPECT_NE(log.find("earth_terrain level 5: 352/352 tiles"), std::string::npos) << log;
  // A second directory, because another build into the first would find it up to date and leave
  // nothing to compare.
  ASSERT_EQ(Build(QM_SOURCE_CACHE_DIR, m_dir / "b", &log), 0) << log;
  std::string outputs = Outputs(m_dir / "a");
  // Two missing manifests would compare equal as empty strings, so named entries are looked for
  // first.
  EXPECT_NE(outputs.find("data/starter_cache.zip"), std::string::npos) << outputs;
  EXPECT_NE(outputs.find("init_app_data.zip"), std::string::npos) << outputs;
  EXPECT_EQ(outputs, Outputs(m_dir / "b"));
  // Independent of the manifest: the files themselves.
  EXPECT_NE(outputs.find("packs/world.qmp"), std::string::npos) << outputs;
  for (const char* f : {"config.ini", "data/starter_cache.zip", "init_app_data.zip", "CREDITS", "packs/world.qmp",
                        "media/images/Earth/atmo.bmp"})
    EXPECT_EQ(Slurp(m_dir / "a/" + f), Slurp(m_dir / "b/" + f)) << f;
  // The receiver log the application replays by default, as fetched.
  EXPECT_EQ(Slurp(m_dir / "a/nmea/bundg_zeus_9.log"), Slurp(QM_SOURCE_CACHE_DIR "/gpsd/bundg_zeus_9.log"));

  struct stat before, after;
  ASSERT_EQ(stat((m_dir / "a/world.manifest").c_str(), &before), 0);
  ASSERT_EQ(Build(QM_SOURCE_CACHE_DIR, m_dir / "a", &log), 0) << log;
  EXPECT_NE(log.find("up to date; nothing to do"), std::string::npos) << log;
  ASSERT_EQ(stat((m_dir / "a/world.manifest").c_str(), &after), 0);
  // Replacing the manifest with a newly created file would normally change its inode number. A
  // rewrite in place would keep it, which is why the log message is checked as well.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(Builder, BundleHoldsTheConfigurationAndTheCoverageShapefile) {
  worldtest::Source("xplanet-images", "earth.jpg");
  std::string log;
  ASSERT_EQ(Build(QM_SOURCE_CACHE_DIR, m_dir / "w", &log), 0) << log;
  std::string config = Slurp(m_dir / "w/config.ini");
  // The closing newline pins the end of each value: "render_mode = 1" does not match "render_mode
  // = 10". The order of the lines is left free.
  for (const char* line : {"local_packs = $(BUNDLE_PATH)/packs\n", "iphone.stack0 = earth_day\n",
                           "iphone.stack3 = earth_terrain\n", "imagery_format = jpeg\n", "network_disable = true\n",
                           "local_composite = false\n", "render_mode = 1\n", "atmo_scattering = true\n",
                           "app_data_root = $(HOME)/Documents/Kestrova/Quillmoor iPhone Basic\n"})
    EXPECT_NE(config.find(line), std::string::npos) << line;
  // pyshp reads the shapefile straight out of the archive.
  std::string python = test::RequirePython("shapefile");
  ASSERT_FALSE(python.empty());
  // fields[1:] drops the deletion flag that pyshp lists first. The timestamp is printed only as
  // whether it is below 2**63, so the expected text does not depend on its exact value.
  std::string script =
      "import io, sys, zipfile, shapefile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(sorted(z.namelist()))\n"
      "r = shapefile.Reader(shp=io.BytesIO(z.read('clientmap/clientmap.shp')),"
      " shx=io.BytesIO(z.read('clientmap/clientmap.shx')), dbf=io.BytesIO(z.read('clientmap/clientmap.dbf')))\n"
      "print([f[0] for f in r.fields[1:]])\n"
      "for s in r.iterShapeRecords():\n"
      "  print(s.record[0], s.record[1], int(s.record[2]) < 2**63, s.shape.bbox)\n";
  filetest::WriteFile(m_dir / "read.py", script);
  std::string out;
  // The / binds tighter than +, so both paths are joined before the command line is put together.
  ASSERT_EQ(Shell(python + " " + m_dir / "read.py" + " " + m_dir / "w/data/starter_cache.zip", &out), 0) << out;
  // The res column is degrees per source sample: 360 / 2048 = 0.17578125 for the picture, and a
  // third of a degree for the elevation grid.
  EXPECT_EQ(out,
            "['clientmap/', 'clientmap/clientmap.dbf', 'clientmap/clientmap.shp', 'clientmap/clientmap.shx']\n"
            "['map_name', 'res', 'timestamp']\n"
            "earth_day 0.17578125 True [-180.0, -90.0, 180.0, 90.0]\n"
            "earth_terrain 0.33333333 True [-180.0, -90.0, 180.0, 90.0]\n");
}

TEST_F(Builder, BadSourcesStopTheBuildAndLeaveNothingBehind) {
  struct Case {
    const char* name;
    // printf's octal escapes spell big-endian bytes: 177 377 377 377 is 0x7fffffff, the 2147483647
    // in the expected message, and 000 000 000 011 is type 9. conv=notrunc keeps the rest of the
    // file, which dd would otherwise cut off after the written bytes.
    const char* damage;  // shell, run in the sources copy
    // Text the log must contain, so that a build failing for some other reason does not pass the
    // case.
    const char* message;
  } cases[] = {
      {"truncated JPEG", "truncate -s 100000 xplanet-images/earth.jpg", "expected a JPEG stream from FF D8 to the end-of-image marker FF D9"},
      {"netCDF dimension longer than the file",
       // ETOPO20Y's length (offset 52) becomes 0x7fff0000.
       "printf '\\177\\377\\000\\000' | dd of=ferret-datasets/etopo20.cdf bs=1 seek=52 conv=notrunc status=none",
       "etopo20.cdf: offset"},
      {"netCDF variable type", "printf '\\000\\000\\000\\011' | dd of=ferret-datasets/etopo20.cdf bs=1 seek=572 conv=notrunc status=none",
       "etopo20.cdf: offset 572: variable ROSE type 9 (expected 1 to 6)"},
      {"netCDF data offset", "printf '\\177\\377\\377\\377' | dd of=ferret-datasets/etopo20.cdf bs=1 seek=580 conv=notrunc status=none",
       "etopo20.cdf: offset 580: variable ROSE data at 2147483647"},
      {"country table cut short", "truncate -s 2000 python3-geopandas/naturalearth_lowres.dbf",
       "naturalearth_lowres.shp: record 6 has no number in pop_est or gdp_md_est"},
      {"missing source", "rm ferret-datasets/etopo20.cdf", "run bash scripts/fetch-sources.sh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string sources = CopySources();
    ASSERT_EQ(Shell("cd '" + sources + "' && " + c.damage), 0);
    std::string log;
    EXPECT_NE(Build(sources, m_dir / "out", &log), 0);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    // All cases share this output path and nothing clears it between them, so a directory left by
    // one case also fails those after it.
    EXPECT_FALSE(filetest::Exists(m_dir / "out"));
    EXPECT_FALSE(filetest::Exists(m_dir / "out.tmp"));
    ASSERT_EQ(Shell("rm -rf '" + sources + "'"), 0);
  }
}

TEST_F(Builder, FetchScriptRefusesASourceWhoseContentChanged) {
  std::string sources = CopySources();
  ASSERT_EQ(Shell("printf x >> '" + sources + "/xplanet-images/night.jpg'"), 0);
  std::string log;
  // The variable is set for this one command only, pointing the script at the damaged copy. The
  // status must be exactly 1, so a shell that cannot find the script (127) does not count as a
  // refusal.
  EXPECT_EQ(Shell("QM_SOURCE_CACHE='" + sources + "' bash " + QM_REPO_DIR + "/scripts/fetch-sources.sh --check", &log), 1);
  EXPECT_NE(log.find(sources + "/xplanet-images/night.jpg (usr/share/xplanet/images/night.jpg from xplanet-images"),
            std::string::npos)
      << log;
  // This checksum belongs to the unmodified picture and has to change together with the one the
  // script expects.
  EXPECT_NE(log.find("expected 7caeb19e8a1d78ea569dde2b0f960abb3ce419d26a2e96517d588eb2579e42b8"), std::string::npos)
      << log;
  // The untouched cache passes.
  EXPECT_EQ(Shell("bash " + std::string(QM_REPO_DIR) + "/scripts/fetch-sources.sh --check", &log), 0) << log;
}

}  // namespace
