// The cache survives kill -9 while tiles and the index are written: a child
// saves in a loop and is killed at a random moment, a hundred times; after
// every kill the cache is reopened and checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "framework/core/resource/resource.mgr.h"
#include "quillmoor/localserver/test/cache.fixture.h"

using namespace servertest;
using server::CacheLoader;

namespace {

const uint64_t kFirstUid = 341;
const unsigned kTiles = 30;

uint32_t SizeOf(uint32_t version) { return 100 + (version % 100000) * 37 % 3000; }

[[noreturn]] void SaveForever(uint32_t round) {
  for (uint32_t i = 0;; ++i) {
    uint32_t version = round * 100000 + i % 100000;
    TestTile t(kFirstUid + i * 7 % kTiles, version, SizeOf(version));
    SaveTile(t);
    if (i % 5 == 0) CacheLoader::m_tracker.Save();
  }
}

std::string Expected(uint64_t uid, const std::string& file) {
  if (file.size() < 6) return "too short";
  TileHeader h;
  memcpy(&h, file.data(), 6);
  uint32_t v = h.GetVersion();
  TestTile t(uid, v, SizeOf(v));
  std::string want(reinterpret_cast<const char*>(&t.info.header), 6);
  return want + t.payload;
}

TEST(KillNine, CacheSurvivesKillsDuringWrites) {
  global::g_resourcemgr.AddGlobal("local_cache_tile_limit", "20");
  CacheFolder folder;
  std::map<std::string, uint64_t> tile_paths;
  for (unsigned i = 0; i < kTiles; ++i) {
    ImageInfo info;
    info.uid = kFirstUid + i;
    info.depth = 5;
    info.stack = 0;
    info.format = 2;
    CacheLoader loader;
    loader.Set(&info, server::kTileFile);
    tile_paths["cache/" + loader.GetPath()] = info.uid;
  }
  const std::vector<std::string> outside = folder.Outside();
  unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int discarded = 0, loaded = 0;
  for (uint32_t round = 1; round <= 100; ++round) {
    pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) SaveForever(round);
    // On a busy machine (slow syncs) the first tile and index saves alone
    // can outlast the kill window: it opens once an index exists (bounded
    // wait; from the second round on it is there at once).
    for (int i = 0; i < 5000 && !filetest::Exists(folder.Cache() + "cache.dat"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + rng() % 15000));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));

    filetest::CaptureLog();
    filetest::Logged().clear();
    CacheLoader::m_tracker.Clear();
    CacheLoader::m_tracker.Load();
    if (CacheLoader::m_tracker.Records().empty()) {
      ++discarded;
      if (filetest::Exists(folder.Cache() + "cache.dat")) {
        EXPECT_FALSE(filetest::Logged().empty()) << round;
      }
    } else {
      ++loaded;
      // The index was saved before the last writes: the only notices allowed
      // are records dropped for files that changed since.
      for (const auto& line : filetest::Logged()) {
        EXPECT_NE(line.msg.find("does not match its file"), std::string::npos) << round << ": " << line.msg;
      }
    }
    for (const std::string& f : filetest::ListFiles(folder.root.path())) {
      if (f.rfind("cache/", 0) != 0) continue;
      if (f == "cache/cache.dat" || f.find(".part-") != std::string::npos) continue;
      auto tile = tile_paths.find(f);
      ASSERT_NE(tile, tile_paths.end()) << "unexpected file " << f;
      std::string bytes = filetest::ReadFile(folder.root / f);
      ASSERT_EQ(bytes, Expected(tile->second, bytes)) << f << " in round " << round;
    }
    ASSERT_EQ(folder.Outside(), outside);
  }
  EXPECT_GT(loaded, 0);
  // A kill between two saves leaves the index's spare behind, one per killed
  // writer; the walk of the next start removes them all, however young.
  auto spares = [&] {
    size_t n = 0;
    for (const std::string& f : filetest::ListFiles(folder.root.path()))
      n += f.find(".spare.part-") != std::string::npos;
    return n;
  };
  const size_t left = spares();
  CacheLoader::m_tracker.Sweep(600);
  EXPECT_EQ(spares(), 0u);
  // The reopened cache stores and finds tiles again.
  TestTile t(kFirstUid, 7, 123);
  ASSERT_TRUE(SaveTile(t));
  EXPECT_EQ(LoadTile(kFirstUid), t.payload);
  std::printf("index loaded after %d kills, empty or discarded after %d; %zu spare files left, none after the walk\n",
              loaded, discarded, left);
}

}  // namespace
