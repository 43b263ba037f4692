// A full disk (a file-size limit in a child process, SIGXFSZ ignored, so
// writes fail with EFBIG) under tiles fetched from nginx: every tile is still
// delivered as Loaded with its bytes, a tile too large to store leaves no
// file, no partial file and no index record, and smaller tiles are stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>

#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

using namespace servertest;
using server::TileResult;

namespace {

class DiskFull : public NginxTileTest {};

TEST_F(DiskFull, TilesAreDeliveredButOnlyThoseThatFitAreCached) {
  Begin("", {{"load_priority", "none"},
             {"post_priority", "none"},
             {"net_priority", "none"},
             {"local_cache_tile_limit", "100"}});
  ServeLevel(3, 1000, 8);
  const size_t kLimit = 64 * 1024;
  for (size_t i = 0; i < nodes.size(); i += 2) {  // every other tile is too large to store
    bodies[i] = TileBody(uint32_t(i), JpegEif(std::string(100 * 1024, char('A' + i))));
    Serve(rels[i], bodies[i]);
  }
  const int status = filetest::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{kLimit, kLimit};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (size_t i = 0; i < nodes.size(); ++i) s->LoadImagery(nodes[i], 0, false, Processor(int(i)), false);
    ASSERT_TRUE(PumpUntilComplete(s, int(nodes.size()), 30));
    for (size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Loaded)) << i;
      EXPECT_EQ(SeenOf(int(i)).bytes, bodies[i]) << i;
    }
    // Only the tiles that fit are in the index.
    std::set<uint64_t> indexed;
    for (const auto& r : server::CacheLoader::m_tracker.Records()) indexed.insert(r.uid);
    for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(indexed.count(nodes[i]->m_id), i % 2) << i;
  });
  EXPECT_EQ(status, 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::string cached = CacheFolder() + "/" + rels[i];
    if (i % 2 == 0) {
      EXPECT_FALSE(filetest::Exists(cached)) << rels[i];
    } else {
      EXPECT_EQ(filetest::ReadFile(cached), bodies[i]) << rels[i];
    }
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(CacheFolder()))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

}  // namespace
