// A cache that must not, cannot or may not be used. With
// "local_cache_readonly" nothing fetched is stored, though
// "local_cache_unpack" still copies pack tiles in (as configured); a cache
// folder that cannot exist (its path runs through a regular file) fails each
// write with a logged error, and the tiles are delivered all the same; a
// disabled cache takes the packs out of the lookup too.
#include <gtest/gtest.h>

#include "quillmoor/localserver/requests/tile.request.h"
#include "quillmoor/localserver/test/nginx.tiles.h"

using namespace servertest;
using server::TileResult;

namespace {

class ReadOnlyCache : public NginxTileTest {
 protected:
  void LoadAll() {
    for (size_t i = 0; i < nodes.size(); ++i) s->LoadImagery(nodes[i], 0, false, Processor(int(i)), false);
    ASSERT_TRUE(PumpUntilComplete(s, int(nodes.size()), 20));
  }
  // Tile i arrived Loaded, from the pack when it has one there.
  void ExpectDelivered(size_t i) {
    EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Loaded)) << i;
    if (i < packed.size()) {
      EXPECT_EQ(SeenOf(int(i)).bytes.substr(6), packed[i]) << i;
    } else {
      EXPECT_EQ(SeenOf(int(i)).bytes, bodies[i]) << i;
    }
  }
};

TEST_F(ReadOnlyCache, ConfiguredReadOnlyStoresOnlyUnpackedPackTiles) {
  ServeLevel(3, 500, 6);
  PackFirst(2);
  Begin("", {{"load_priority", "none"},
             {"post_priority", "none"},
             {"net_priority", "none"},
             {"local_cache_readonly", "true"},
             {"local_cache_unpack", "true"}});
  LoadAll();
  for (size_t i = 0; i < nodes.size(); ++i) {
    ExpectDelivered(i);
    const std::string cached = CacheFolder() + "/" + rels[i];
    if (i < packed.size()) {
      ASSERT_TRUE(filetest::Exists(cached)) << i;
      EXPECT_EQ(filetest::ReadFile(cached).substr(6), packed[i]) << i;
    } else {
      EXPECT_FALSE(filetest::Exists(cached)) << i;
    }
  }
  // The next run finds the fetched tiles nowhere but on the network.
  const std::string log = nginx->AccessLog();
  DestroyTileServer(s);
  s = MakeTileServer({});
  ResetSeen();
  LoadAll();
  for (size_t i = 0; i < nodes.size(); ++i) ExpectDelivered(i);
  for (size_t i = packed.size(); i < nodes.size(); ++i)
    EXPECT_NE(nginx->AccessLog().find(rels[i], log.size()), std::string::npos) << i;
}

TEST_F(ReadOnlyCache, CacheFolderThatCannotExistLogsAndStillDelivers) {
  ServeLevel(3, 500, 4);
  filetest::WriteFile(dir / "blocker", "a file, not a folder");
  Begin("", {{"load_priority", "none"},
             {"post_priority", "none"},
             {"net_priority", "none"},
             {"local_cache", dir / "blocker/cache"}});
  LoadAll();
  for (size_t i = 0; i < nodes.size(); ++i) ExpectDelivered(i);
  size_t logged = 0;
  for (const filetest::LogLine& l : filetest::Logged())
    logged += l.src == "file" && l.msg.find("could not create the temporary file") != std::string::npos;
  EXPECT_EQ(logged, nodes.size()) << "one \"file\" error per tile that could not be stored";
  EXPECT_EQ(filetest::ReadFile(dir / "blocker"), "a file, not a folder");
}

// A disabled cache is neither read nor written, and the packs are consulted
// only through it: every tile comes from the network.
TEST_F(ReadOnlyCache, DisabledCacheSkipsPacksAndStoresNothing) {
  ServeLevel(3, 500, 4);
  PackFirst(2);
  Begin("", {{"load_priority", "none"},
             {"post_priority", "none"},
             {"net_priority", "none"},
             {"local_cache_disabled", "true"},
             {"local_cache_unpack", "true"}});
  LoadAll();
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(SeenOf(int(i)).result, unsigned(TileResult::Loaded)) << i;
    EXPECT_EQ(SeenOf(int(i)).bytes, bodies[i]) << i;
    EXPECT_NE(nginx->AccessLog().find(rels[i]), std::string::npos) << i;
  }
  EXPECT_TRUE(filetest::ListFiles(CacheFolder()).empty());
}

}  // namespace
