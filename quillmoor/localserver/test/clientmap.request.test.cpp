// The coverage-map request of each server start, on the inline pipeline:
// loading, the patch merge with its tile deletion (map names taken
// literally), and the failures that must keep the clientmap.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/global.h"
#include "framework/core/system/event.h"
#include "framework/core/test/file.fixtures.h"
#include "framework/core/test/test.peer.h"
#include "quillmoor/base/coverage/image.map.h"
#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

int g_events = 0;
void CountEvent(handle::Handle, CallbackMap&) { ++g_events; }

const char* const kTile = "/0/1.eif";

class Clientmap : public ::testing::Test {
 protected:
  void SetUp() override {
    filetest::CaptureLog();
    static bool subscribed = [] {
      global::event_mgr->Subscribe("LocalServer.Clientmap", Callback(&CountEvent, handle::Handle()), 0);
      return true;
    }();
    (void)subscribed;
    g_events = 0;
    cache = dir / "cache/";
    std::filesystem::create_directories(cache + "clientmap");
  }
  void TearDown() override {
    if (s) Destroy(s);
  }

  // Writes cache + base (".shp", ".shx", ".dbf") with one map per name.
  void Write(const std::string& base, const std::vector<std::string>& names) {
    const std::string python = test::RequirePython("shapefile");
    ASSERT_FALSE(python.empty());
    std::string command = python + " " QM_SERVER_TEST_DIR "/clientmap.fixtures.py write '" + cache + base + "'";
    for (const std::string& n : names) command += " '" + n + "'";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }
  std::string Tile(const std::string& folder, const std::string& stack) { return cache + folder + "/" + stack + kTile; }
  static void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    filetest::WriteFile(path, bytes);
  }
  void AddTile(const std::string& folder, const std::string& stack) { Put(Tile(folder, stack), "tile"); }
  void Start() {
    s = MakeServer({{"load_priority", "none"},
                    {"post_priority", "none"},
                    {"net_priority", "none"},
                    {"network_disable", "true"},
                    {"imagery_format", "dxt1"},
                    {"local_cache", cache}});
    for (int i = 0; i < 5; ++i) Pump(s);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    base::ImageMap& map = s->GetClientmap();
    for (unsigned i = 0; i < map.GetMapCount(); ++i) names.push_back(map.GetMap(i).name);
    return names;
  }
  bool PatchGone() {
    return !filetest::Exists(cache + "clientmap/_clientmap.shp") && !filetest::Exists(cache + "clientmap/_clientmap.shx") &&
           !filetest::Exists(cache + "clientmap/_clientmap.dbf");
  }

  filetest::TempDir dir;
  std::string cache;
  server::LocalServer* s = nullptr;
};

TEST_F(Clientmap, NoFilesStillReportsAClientmapAndPublishes) {
  Start();
  EXPECT_TRUE(s->HasClientmap());
  EXPECT_EQ(g_events, 1);
  EXPECT_EQ(s->GetClientmap().GetMapCount(), 0u);
}

TEST_F(Clientmap, LoadsTheClientmapWithoutPatchAndDeletesNothing) {
  Write("clientmap/clientmap", {"m1", "m2"});
  AddTile("imagery/dxt1", "m1");
  Put(cache + "cache.dat", "x");
  Start();
  EXPECT_TRUE(s->HasClientmap());
  EXPECT_EQ(g_events, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", "m1")));
  EXPECT_TRUE(filetest::Exists(cache + "cache.dat"));
}

// The patch's maps replace those of the same name and follow the others;
// every stack folder whose name holds a replaced name loses its tiles, in
// the current imagery format and in terrain only.
TEST_F(Clientmap, PatchReplacesMapsAndDropsTheirStacksTiles) {
  Write("clientmap/clientmap", {"m1", "m2"});
  Write("clientmap/_clientmap", {"m1"});
  const std::vector<std::string> gone = {"m1", "m1,m2", "m12"};
  for (const char* folder : {"imagery/dxt1", "terrain/terrain"}) {
    for (const std::string& stack : gone) AddTile(folder, stack);
    AddTile(folder, "m2");
  }
  AddTile("imagery/jpeg", "m1");
  Put(cache + "imagery/dxt1/m1/0/2.eif.part", "not a tile");
  Put(cache + "cache.dat", "x");
  Put(cache + "clientmap/clientmap.cache", "x");
  Start();
  EXPECT_TRUE(s->HasClientmap());
  EXPECT_EQ(g_events, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"m2", "m1"}));
  for (const char* folder : {"imagery/dxt1", "terrain/terrain"}) {
    for (const std::string& stack : gone) EXPECT_FALSE(filetest::Exists(Tile(folder, stack))) << folder << stack;
    EXPECT_TRUE(filetest::Exists(Tile(folder, "m2"))) << folder;
  }
  EXPECT_TRUE(filetest::Exists(Tile("imagery/jpeg", "m1")));
  EXPECT_TRUE(filetest::Exists(cache + "imagery/dxt1/m1/0/2.eif.part"));
  EXPECT_FALSE(filetest::Exists(cache + "cache.dat"));
  EXPECT_TRUE(PatchGone());
  EXPECT_FALSE(filetest::Exists(cache + "clientmap/clientmap.shp.new"));
}

// Names with characters that patterns treat specially are found as they
// are, and only as they are.
TEST_F(Clientmap, MapNamesAreMatchedLiterally) {
  const std::vector<std::string> odd = {"a.b(c", "x+y[1]", "p*q"};
  Write("clientmap/clientmap", {"a.b(c", "x+y[1]", "p*q", "keep"});
  Write("clientmap/_clientmap", odd);
  for (const char* stack : {"a.b(c", "keep,x+y[1]", "p*q"}) AddTile("imagery/dxt1", stack);
  for (const char* stack : {"aXb(c", "xy[1]", "pq", "keep"}) AddTile("imagery/dxt1", stack);
  Start();
  EXPECT_EQ(Names(), (std::vector<std::string>{"keep", "a.b(c", "x+y[1]", "p*q"}));
  for (const char* stack : {"a.b(c", "keep,x+y[1]", "p*q"}) {
    EXPECT_FALSE(filetest::Exists(Tile("imagery/dxt1", stack))) << stack;
  }
  for (const char* stack : {"aXb(c", "xy[1]", "pq", "keep"}) {
    EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", stack))) << stack;
  }
}

// A patch map name that is empty would match every stack folder, and one
// with a separator or ".." reaches past them: the merge is refused, no tile
// is deleted and the clientmap stays as it was.
TEST_F(Clientmap, PatchWithAnEmptyOrUnsafeMapNameDeletesNothing) {
  for (const char* bad : {"", "../m1", "a/b", ".."}) {
    SCOPED_TRACE(bad);
    filetest::Logged().clear();
    Write("clientmap/clientmap", {"m1", ""});
    Write("clientmap/_clientmap", {"m2", bad});
    AddTile("imagery/dxt1", "m1");
    AddTile("terrain/terrain", "m2");
    Put(cache + "cache.dat", "x");
    Start();
    EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", "m1")));
    EXPECT_TRUE(filetest::Exists(Tile("terrain/terrain", "m2")));
    EXPECT_TRUE(filetest::Exists(cache + "cache.dat"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"m1", ""}));
    EXPECT_TRUE(filetest::LoggedContaining("is empty or unsafe; not merged"));
    Destroy(s);
    s = nullptr;
  }
}

// A patch listing more maps than any tile server serves is not read: it is
// dropped, the clientmap and every tile stay.
TEST_F(Clientmap, PatchOfTooManyMapsIsDroppedUnread) {
  Write("clientmap/clientmap", {"m1", "m2"});
  std::vector<std::string> many;
  for (int i = 0; i < 10001; ++i) many.push_back("p" + std::to_string(i));
  many.push_back("m1");
  Write("clientmap/_clientmap", many);
  AddTile("imagery/dxt1", "m1");
  Put(cache + "cache.dat", "x");
  Start();
  EXPECT_TRUE(filetest::LoggedContaining("Clientmap patch holds 10002 maps, more than 10000; not merged"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", "m1")));
  EXPECT_TRUE(filetest::Exists(cache + "cache.dat"));
  EXPECT_TRUE(PatchGone());
}

TEST_F(Clientmap, PatchWithoutClientmapBecomesTheClientmap) {
  Write("clientmap/_clientmap", {"n1", "n2"});
  AddTile("imagery/dxt1", "n1");
  Put(cache + "cache.dat", "x");
  Start();
  EXPECT_EQ(Names(), (std::vector<std::string>{"n1", "n2"}));
  EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", "n1")));
  EXPECT_FALSE(filetest::Exists(cache + "cache.dat"));
  EXPECT_TRUE(filetest::Exists(cache + "clientmap/clientmap.shp"));
  EXPECT_TRUE(PatchGone());
}

TEST_F(Clientmap, UnreadablePatchIsDroppedAndTheClientmapKept) {
  Write("clientmap/clientmap", {"m1", "m2"});
  for (const char* ext : {".shp", ".shx", ".dbf"}) Put(cache + "clientmap/_clientmap" + ext, "junk");
  AddTile("imagery/dxt1", "m1");
  Start();
  EXPECT_TRUE(filetest::LoggedContaining("Unable to open clientmap patch file!?\n"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", "m1")));
  EXPECT_TRUE(PatchGone());
}

TEST_F(Clientmap, DuplicateNameFailsTheLoadAndDeletesTheClientmap) {
  Write("clientmap/clientmap", {"a", "b", "a"});
  Start();
  EXPECT_FALSE(s->HasClientmap());
  EXPECT_EQ(g_events, 1);
  EXPECT_FALSE(filetest::Exists(cache + "clientmap/clientmap.shp"));
  EXPECT_FALSE(filetest::Exists(cache + "clientmap/clientmap.dbf"));
}

// A merge that cannot complete keeps the clientmap whole and the patch for
// the next start: here the new clientmap cannot be put in place.
TEST_F(Clientmap, FailedReplacementKeepsTheClientmap) {
  Write("clientmap/clientmap", {"m1", "m2"});
  Write("clientmap/_clientmap", {"m1", "m3"});
  mkdir((cache + "clientmap/clientmap.dbf.new").c_str(), 0755);  // blocks the copy of the last file
  Put(cache + "clientmap/clientmap.dbf.new/x", "x");
  Put(cache + "cache.dat", "x");
  Start();
  EXPECT_EQ(Names(), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(s->HasClientmap());
  EXPECT_TRUE(filetest::Exists(cache + "clientmap/_clientmap.shp"));
  EXPECT_TRUE(filetest::Exists(cache + "cache.dat"));
  EXPECT_FALSE(filetest::Exists(cache + "clientmap/clientmap.shp.new"));
}

// The merged file cannot be written over the patch (read-only folder and
// files): the merge stops and nothing the clientmap had is lost.
TEST_F(Clientmap, MergedFileThatCannotBeCreatedKeepsTheClientmap) {
  Write("clientmap/clientmap", {"m1", "m2"});
  Write("clientmap/_clientmap", {"m1"});
  AddTile("imagery/dxt1", "m1");
  const std::string folder = cache + "clientmap";
  for (const char* ext : {".shp", ".shx", ".dbf"}) chmod((folder + "/_clientmap" + ext).c_str(), 0444);
  chmod(folder.c_str(), 0555);
  dir.ShareWithOthers();
  const int status = filetest::RunUnprivileged([&] {
    filetest::CaptureLog();
    Start();
    EXPECT_TRUE(filetest::LoggedContaining("Failed to create patch file!\n"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"m1", "m2"}));
    Destroy(s);
    s = nullptr;
  });
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(filetest::Exists(Tile("imagery/dxt1", "m1")));
  EXPECT_TRUE(filetest::Exists(folder + "/clientmap.shp"));
}

}  // namespace
