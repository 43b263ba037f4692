// A long run of tile requests (packs, cache and nginx; a cache tile limit;
// batches that cancel what earlier ones still wait for) checked by counts,
// not by time: the request pool never holds more free blocks than requests
// were ever in flight at once, the resident set stays flat after the
// warm-up, and the cache index agrees with the files on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>

#include "framework/core/system/memory.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

// AddressSanitizer keeps freed blocks in a quarantine of up to 256 MB, which
// would grow the resident set through the whole run. A small one fills
// during the warm-up (with the cache reaching its tile limit; about 5,000
// requests), after which the resident set shows the process's own growth.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

using namespace servertest;
using server::TileResult;

namespace {

size_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  unsigned long total = 0, resident = 0;
  if (!f) return 0;
  if (std::fscanf(f, "%lu %lu", &total, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * size_t(sysconf(_SC_PAGESIZE));
}

class Soak : public NginxTileTest {};

TEST_F(Soak, PoolsAndResidentSetStayBoundedOverTenThousandRequests) {
  Begin("", {{"load_priority", "none"},
             {"post_priority", "none"},
             {"net_priority", "none"},
             {"local_cache_tile_limit", "500"}});
  ServeLevel(6, 300, 1000);
  ASSERT_EQ(nodes.size(), 1000u);
  PackFirst(200);

  std::mt19937 random(6);
  const int rounds = 20, per_round = 500, batch = 50, warm_rounds = 10;
  int issued = 0, peak_in_flight = 0;
  std::vector<size_t> node_of;
  int loaded = 0;
  size_t warm_resident = 0;
  std::vector<int> loaded_from(4, 0);
  for (int round = 0; round < rounds; ++round) {
    for (int b = 0; b < per_round / batch; ++b) {
      for (int j = 0; j < batch; ++j) {
        node_of.push_back(random() % nodes.size());
        s->LoadImagery(nodes[node_of.back()], 0, false, Processor(issued), false);
        ++issued;
      }
      int destroyed = 0;
      for (int i = 0; i < issued; ++i) destroyed += SeenOf(i).destroyed;
      peak_in_flight = std::max(peak_in_flight, issued - destroyed);
      for (int k = 0; k < 3; ++k) PumpUntil(s, [] { return true; });
    }
    ASSERT_TRUE(PumpUntil(
        s,
        [issued] {
          for (int i = 0; i < issued; ++i)
            if (SeenOf(i).destroyed == 0) return false;
          return true;
        },
        60))
        << "round " << round;
    // Each request ended once, a delivered tile as its origin holds it. The
    // delivered bytes and the captured log are the test's, not the server's:
    // drop them.
    for (int i = round * per_round; i < issued; ++i) {
      Seen& seen = SeenOf(i);
      ASSERT_EQ(seen.complete, 1) << i;
      ASSERT_EQ(seen.destroyed, 1) << i;
      ASSERT_TRUE(seen.result == unsigned(TileResult::Cancelled) || seen.result == unsigned(TileResult::Loaded))
          << i << ": " << seen.result;
      if (seen.result == unsigned(TileResult::Loaded)) {
        ++loaded;
        const size_t n = node_of[i];
        const bool from_pack =
            n < packed.size() && seen.bytes.size() > 6 && seen.bytes.compare(6, std::string::npos, packed[n]) == 0;
        EXPECT_TRUE(from_pack || seen.bytes == bodies[n]) << i;
      }
      std::string().swap(seen.bytes);
    }
    std::vector<filetest::LogLine>().swap(filetest::Logged());
    if (round + 1 == warm_rounds) warm_resident = ResidentBytes();
  }
  const size_t end_resident = ResidentBytes();

  EXPECT_GT(loaded, issued / 10);
  EXPECT_EQ(tree.root.m_refcount, 0u);
  const int free_requests = mem::Pool::_Object<server::LocalImageryRequest>::FreeCount();
  EXPECT_GT(free_requests, 0);
  EXPECT_LE(free_requests, peak_in_flight);
  ASSERT_GT(warm_resident, 0u);
  EXPECT_LE(double(end_resident), double(warm_resident) * 1.05)
      << "resident " << warm_resident / 1024 << " KiB after the warm-up, " << end_resident / 1024 << " KiB at the end";

  // The index on disk names exactly the tile files in the cache, each of its
  // size, no more than the limit; pack tiles were never copied in.
  DestroyTileServer(s);
  s = nullptr;
  const std::string cache = CacheFolder() + "/";
  server::CacheLoader::Tracker index;
  const std::string bytes = filetest::ReadFile(cache + "cache.dat");
  ASSERT_TRUE(index.Parse(bytes.data(), bytes.size()));
  EXPECT_LE(index.Records().size(), 500u);
  std::set<std::string> indexed;
  for (const server::CacheLoader::Tracker::Info& r : index.Records()) {
    const std::string path = index.GetPath(index.Names()[r.name - 1], r);
    indexed.insert(path);
    ASSERT_TRUE(filetest::Exists(cache + path)) << path;
    EXPECT_EQ(std::filesystem::file_size(cache + path), r.size) << path;
  }
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(cache + "imagery")) {
    if (!e.is_regular_file()) continue;
    ++files;
    EXPECT_TRUE(indexed.count(std::filesystem::relative(e.path(), cache).string())) << e.path();
  }
  EXPECT_EQ(files, indexed.size());
  for (size_t i = 0; i < 200; ++i) EXPECT_FALSE(filetest::Exists(cache + rels[i])) << rels[i];
  CheckCache();
}

}  // namespace
