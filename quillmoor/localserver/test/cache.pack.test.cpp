// Lookups in real pack files (made by the pack writer) before the cache.
#include <gtest/gtest.h>
#include <unistd.h>

#include "framework/core/system/memory.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/base/pack/pack.writer.h"
#include "quillmoor/localserver/test/cache.fixture.h"

using namespace servertest;
using server::CacheLoader;

namespace {

const core::Date kPackDate = core::Date::FromFileTime(1500000000);

// A pack holding the imagery tile `uid` of "mapA,mapB" (with every ancestor,
// as packs require) and, optionally, the layer header file of "roads".
std::string WritePack(const filetest::TempDir& dir, const std::string& name, uint64_t uid, uint32_t version,
                      const char* layerHeader) {
  pack::PackWriter w;
  unsigned f = w.AddFile("mapA,mapB", pack::kPackImagery, kPackDate);
  for (uint64_t id = uid;; id = (id - 1) >> 2) {
    TestTile t(id, version, 40 + unsigned(id % 7));
    w.AddChunk(f, id, t.info.header, t.payload.data(), t.info.size);
    if (id == 0) break;
  }
  if (layerHeader) {
    TileHeader h;
    h.SetVersion(version);
    w.AddFile("roads", pack::kPackLayer, kPackDate, &h, layerHeader, uint32_t(strlen(layerHeader)));
  }
  std::string path = dir / (name + ".qmp");
  EXPECT_TRUE(w.Write(path));
  EXPECT_NE(pack::g_pack_mgr.LoadPack(path, false), nullptr);
  return path;
}

class Packs : public ::testing::Test {
 protected:
  CacheFolder folder;
  filetest::TempDir packs;
};

TEST_F(Packs, FirstPackBeatsLaterPacksAndTheCache) {
  TestTile cached(400, 9, 30);
  ASSERT_TRUE(SaveTile(cached));
  WritePack(packs, "first", 400, 1, nullptr);
  WritePack(packs, "second", 400, 2, nullptr);
  ImageInfo info;
  info.uid = 400;
  info.depth = 5;
  info.stack = 0;
  info.format = 2;
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  EXPECT_EQ(loader.source(), server::Source::Pack);
  EXPECT_EQ(info.header.GetVersion(), 1u);
  EXPECT_EQ(info.time, kPackDate);
  TestTile want(400, 1, 40 + 400 % 7);
  EXPECT_EQ(info.size, want.info.size);
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data), info.size), want.payload);
  base::Eif::Header eif;
  mem::freev(const_cast<unsigned char*>(info.data));
  info.data = nullptr;
  EXPECT_TRUE(loader.LoadImageryHeader(eif));
  EXPECT_EQ(memcmp(&eif, want.payload.data(), sizeof(eif)), 0);
  EXPECT_FALSE(loader.UpdateHeader());  // a pack tile has no cache file
  EXPECT_EQ(filetest::ReadFile(folder.Cache() + loader.GetPath()).size(), 36u);
  // A tile no pack holds comes from the cache.
  TestTile other(401, 3, 20);
  ASSERT_TRUE(SaveTile(other));
  EXPECT_EQ(LoadTile(401), other.payload);
}

TEST_F(Packs, AChunkLargerThanATileIsPassedOverForTheCache) {
  TestTile cached(400, 9, 30);
  ASSERT_TRUE(SaveTile(cached));
  pack::PackWriter w;
  unsigned f = w.AddFile("mapA,mapB", pack::kPackImagery, kPackDate);
  const std::string huge(kMaxTileBytes + 1, 'h');
  for (uint64_t id = 400;; id = (id - 1) >> 2) {
    TestTile t(id, 1, 40);
    if (id == 400) {
      w.AddChunk(f, id, t.info.header, huge.data(), uint32_t(huge.size()));
    } else {
      w.AddChunk(f, id, t.info.header, t.payload.data(), t.info.size);
    }
    if (id == 0) break;
  }
  std::string path = packs / "huge.qmp";
  ASSERT_TRUE(w.Write(path));
  ASSERT_NE(pack::g_pack_mgr.LoadPack(path, false), nullptr);
  filetest::CaptureLog();
  ImageInfo info;
  info.uid = 400;
  info.depth = 5;
  info.stack = 0;
  info.format = 2;
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  EXPECT_EQ(loader.source(), server::Source::Cache);
  EXPECT_EQ(info.size, 30u);
  EXPECT_TRUE(filetest::LoggedContaining("is larger than a tile can be"));
}

// A pack found holding the tile but cut short on disk afterwards (a copy
// still being written, a disk that failed): the read falls short and the
// load fails, rather than handing over whatever the buffer held.
TEST_F(Packs, AChunkThatCannotBeReadFailsTheLoad) {
  const std::string path = WritePack(packs, "cut", 400, 1, nullptr);
  ImageInfo info;
  info.uid = 400;
  info.depth = 5;
  info.stack = 0;
  info.format = 2;
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  ASSERT_EQ(loader.source(), server::Source::Pack);
  ASSERT_EQ(truncate(path.c_str(), 64), 0);
  EXPECT_FALSE(loader.Load());
  mem::freev(const_cast<unsigned char*>(info.data));
}

TEST_F(Packs, LayerHeaderFileIsReadWhole) {
  WritePack(packs, "layers", 400, 1, "header bytes");
  LayerInfo info("roads", kHeaderUid, 0);
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kLayerFile));
  EXPECT_EQ(loader.source(), server::Source::Pack);
  EXPECT_EQ(info.size, 12u);
  EXPECT_EQ(info.header.GetVersion(), 1u);
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data), info.size), "header bytes");
  mem::freev(const_cast<unsigned char*>(info.data));
}

// An empty layer-header entry ends the pack search: the cache serves the
// file even though a later pack holds it.
TEST_F(Packs, EmptyHeaderEntryFallsToTheCache) {
  {
    pack::PackWriter w;
    TestTile root(0, 1, 10);
    w.AddChunk(w.AddFile("mapA,mapB", pack::kPackImagery, kPackDate), 0, root.info.header, root.payload.data(), 10);
    w.AddFile("roads", pack::kPackLayer, kPackDate, nullptr, nullptr, 0);
    std::string path = packs / "empty.qmp";
    ASSERT_TRUE(w.Write(path));
    ASSERT_NE(pack::g_pack_mgr.LoadPack(path, false), nullptr);
  }
  WritePack(packs, "full", 400, 1, "from the pack");
  LayerInfo saved("roads", kHeaderUid, 0);
  std::string bytes = "from the cache";
  CacheLoader saver;
  saver.Set(&saved, server::kLayerFile);
  saved.size = uint32_t(bytes.size());
  saved.data = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_TRUE(saver.Save());

  LayerInfo info("roads", kHeaderUid, 0);
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kLayerFile));
  EXPECT_EQ(loader.source(), server::Source::Cache);
  ASSERT_TRUE(loader.Load());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data), info.size), bytes);
  mem::freev(const_cast<unsigned char*>(info.data));
}

}  // namespace
