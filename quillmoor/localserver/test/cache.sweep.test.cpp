// Temporary files a crash left in the cache folder: at start the server
// removes those whose writer is gone and that have lain unwritten for a
// while, and the index's spares of ended writers, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/test/test.request.h"

using namespace servertest;

namespace {

// The id of a process that has ended and been reaped.
long DeadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

void Write(const std::string& path, bool old) {
  filetest::WriteFile(path, "bytes");
  if (!old) return;
  struct timeval hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimes(path.c_str(), hour_ago);
}

struct Leftover {
  std::string name;
  bool old;
  bool swept;
};

class CacheSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dead = std::to_string(DeadPid());
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());
    files = {
        {"imagery/dxt1/mapA/5/000.eif.part-" + dead + "-3", true, true},
        {"cache.dat.part-" + dead + "-0", true, true},
        {"imagery/dxt1/mapA/5/000.eif", true, false},                        // a tile
        {"imagery/dxt1/mapA/5/001.eif.part-" + dead + "-4", false, false},   // written a moment ago
        {"imagery/dxt1/mapA/5/002.eif.part-" + self + "-5", true, false},    // this process writes it
        {"imagery/dxt1/mapA/5/003.eif.part-" + parent + "-1", true, false},  // its writer still runs
        {"004.eif.part-x-1", true, false},
        {"005.eif.part-" + dead + "-", true, false},
        {"006.eif.part-+" + dead + "-1", true, false},
        {"007.eif.part-" + dead + "-1.eif", true, false},
        // The index's spare goes once its writer is gone, however young: a
        // run killed again and again leaves one each time.
        {"cache.dat.spare.part-" + dead + "-2", false, true},
        // This process's writer removed its own spare when the index was
        // read: one with this id is an earlier process's.
        {"cache.dat.spare.part-" + self + "-999999", false, true},
        {"cache.dat.spare.part-" + parent + "-1", false, false},  // its writer still runs
        {"cache.dat.spare.part-" + dead + "-x", false, false},
    };
    std::filesystem::create_directories(cache() + "/imagery/dxt1/mapA/5");
    for (const Leftover& f : files) Write(cache() + "/" + f.name, f.old);
  }
  std::string cache() const { return dir / "cache"; }
  filetest::TempDir dir;
  std::vector<Leftover> files;
};

TEST_F(CacheSweep, StaleTemporariesOfGoneWritersAreRemovedAtStart) {
  filetest::CaptureLog();
  server::LocalServer* s = MakeServer({{"network_disable", "true"}, {"local_cache", cache()}});
  for (const Leftover& f : files) EXPECT_EQ(filetest::Exists(cache() + "/" + f.name), !f.swept) << f.name;
  EXPECT_TRUE(filetest::LoggedContaining("Removed 4 stale temporary files from the cache.\n"));
  Destroy(s);
}

TEST_F(CacheSweep, AReadOnlyCacheKeepsEverything) {
  server::LocalServer* s =
      MakeServer({{"network_disable", "true"}, {"local_cache", cache()}, {"local_cache_readonly", "true"}});
  for (const Leftover& f : files) EXPECT_TRUE(filetest::Exists(cache() + "/" + f.name)) << f.name;
  Destroy(s);
}


// Tiles that reached the disk after the index was last saved (a crash) are
// taken into the index at start, and anything else in the tile folders that
// names no tile goes, so the limits hold for every file there is.
TEST(CacheOrphans, UnlistedTilesAreIndexedOrRemovedAtStartAndTheLimitsHold) {
  filetest::TempDir dir;
  const std::string cache = dir / "cache";
  std::vector<std::string> tiles;
  for (uint64_t uid = 341; uid < 347; ++uid) {
    tiles.push_back(base::Node::compute_path("mapA", 2, uid, 5) + ".eif");
  }
  tiles.push_back("terrain/terrain/mapA/12/00A/BCD.eif");
  tiles.push_back("layers/roads/header.elt");
  tiles.push_back("layers/roads/3/15.elt");
  const std::vector<std::string> junk = {"imagery/dxt1/mapA/5/zzz.eif", "imagery/dxt1/mapA/notes.txt",
                                         "layers/roads/3/015.elt", "imagery/dxt1/mapA/5/0AB.eif/x.eif"};
  const std::vector<std::string> kept = {"extra/readme.txt", "imagery.txt"};
  for (const std::vector<std::string>* list : std::vector<const std::vector<std::string>*>{&tiles, &junk, &kept}) {
    for (const std::string& f : *list) {
      std::filesystem::create_directories(std::filesystem::path(cache + "/" + f).parent_path());
      filetest::WriteFile(cache + "/" + f, "\x01\x00\x02\x00\x00\x00payload of " + f);
    }
  }
  filetest::CaptureLog();
  server::LocalServer* s = MakeServer({{"network_disable", "true"}, {"local_cache", cache}, {"local_cache_tile_limit", "5"}});
  const auto records = server::CacheLoader::m_tracker.Records();
  EXPECT_EQ(records.size(), 5u);
  unsigned present = 0;
  for (const std::string& f : tiles) present += filetest::Exists(cache + "/" + f);
  EXPECT_EQ(present, 5u);
  for (const std::string& f : junk) EXPECT_FALSE(filetest::Exists(cache + "/" + f)) << f;
  for (const std::string& f : kept) EXPECT_TRUE(filetest::Exists(cache + "/" + f)) << f;
  // Every record kept names a file of its size.
  for (const auto& r : records) {
    qm::string path = server::CacheLoader::m_tracker.GetPath(server::CacheLoader::m_tracker.Names()[r.name - 1], r);
    EXPECT_EQ(filetest::ReadFile(cache + "/" + path).size(), r.size) << path;
  }
  EXPECT_TRUE(filetest::LoggedContaining("took in 9 tile files it did not list; 4 other files removed"));
  Destroy(s);
}

}  // namespace
