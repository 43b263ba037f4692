// The disk cache without limits: storing, finding and reading tiles.
#include <gtest/gtest.h>
#include <linux/io_uring.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

#include "framework/core/file/file.mgr.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/imagery/eif.header.h"
#include "quillmoor/localserver/cache/file.ring.h"
#include "quillmoor/localserver/test/cache.fixture.h"

using namespace servertest;
using server::CacheLoader;

namespace {

class Cache : public ::testing::Test {
 protected:
  CacheFolder folder;
};

TEST_F(Cache, SavedTileIsFoundAgainByteIdentical) {
  TestTile t(400, 7, 3000);
  ASSERT_TRUE(SaveTile(t));
  EXPECT_EQ(filetest::ReadFile(folder.Cache() + "imagery/dxt1/mapA,mapB/5/03B.eif").size(), 3006u);
  ITileInfo found;
  EXPECT_EQ(LoadTile(400, &found), t.payload);
  EXPECT_EQ(found.size, 3000u);
  EXPECT_EQ(found.header.GetVersion(), 7u);
  EXPECT_EQ(found.header.GetChildMask(), 5u);
  EXPECT_EQ(core::Date::ToFileTime(found.time), core::Date::ToFileTime(t.info.time));
  EXPECT_EQ(folder.Outside(), (std::vector<std::string>{"beside.txt", "outside/victim.eif"}));
}

struct PathCase {
  unsigned type;
  unsigned format;
  uint64_t uid;
  unsigned depth;
  const char* name;
  const char* path;
};

TEST_F(Cache, PathsOfEveryKind) {
  const PathCase cases[] = {
      {server::kTileFile, 2, 400, 5, "mapA,mapB", "imagery/dxt1/mapA,mapB/5/03B.eif"},
      {server::kTileFile, 4, 1, 1, "mapA,mapB", "terrain/terrain/mapA,mapB/1/0.eif"},
      {server::kLayerFile, 0, 400, 5, "roads", "layers/roads/5/03B.elt"},
      {server::kLayerFile, 0, kHeaderUid, 0, "roads", "layers/roads/header.elt"},
      {server::kLayerFile, 0, 400, 5, "../up", ""},
      {server::kLayerFile, 0, 400, 5, "/abs", ""},
      {server::kLayerFile, 0, 400, 5, "bad\nname", ""},
      {3, 0, 400, 5, "roads", ""},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    CacheLoader loader;
    LayerInfo layer(c.name, c.uid, c.depth);
    ImageInfo image;
    image.uid = c.uid;
    image.stack = 0;
    image.depth = static_cast<uint16_t>(c.depth);
    image.format = c.format & 15;
    ITileInfo* info = c.type == server::kTileFile ? static_cast<ITileInfo*>(&image) : &layer;
    loader.Set(info, c.type);
    EXPECT_EQ(loader.GetPath(), c.path);
    CacheLoader::Tracker::Info record;
    record.uid = c.uid;
    record.type_format = static_cast<uint8_t>(c.type | c.format << 3);
    EXPECT_EQ(CacheLoader::m_tracker.GetPath(c.type == server::kTileFile ? "mapA,mapB" : c.name, record), c.path);
  }
}

// A file of the 6 header bytes alone is no tile; one more byte is.
TEST_F(Cache, SixByteFileIsAbsentSevenBytesIsATile) {
  std::string path = folder.Cache() + "imagery/dxt1/mapA,mapB/5/03B.eif";
  std::filesystem::create_directories(folder.Cache() + "imagery/dxt1/mapA,mapB/5");
  filetest::WriteFile(path, std::string("\x01\x00\x02\x00\x00\x00", 6));
  EXPECT_EQ(LoadTile(400), "");
  filetest::WriteFile(path, std::string("\x01\x00\x02\x00\x00\x00Z", 7));
  ITileInfo found;
  EXPECT_EQ(LoadTile(400, &found), "Z");
  EXPECT_EQ(found.header.GetVersion(), 2u);
  EXPECT_EQ(found.time, core::FileMgr::GetFileTime(path));
}

TEST_F(Cache, TileFilesLargerThanATileAreRefusedBeforeAnythingIsAllocated) {
  const std::string path = folder.Cache() + "imagery/dxt1/mapA,mapB/5/03B.eif";
  std::filesystem::create_directories(folder.Cache() + "imagery/dxt1/mapA,mapB/5");
  struct Row {
    const char* what;
    uint64_t bytes;  // of the (sparse) file
    bool found;
  } rows[] = {
      // The payload 2^32 - 1 once rounded up to whole words wrapped to 0.
      {"rounding wraps", 0x100000005ull, false},
      {"one above the ceiling", kMaxTileBytes + 7ull, false},
      {"at the ceiling", kMaxTileBytes + 6ull, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    filetest::CaptureLog();
    filetest::WriteFile(path, std::string("\x01\x00\x02\x00\x00\x00", 6));
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(r.bytes)), 0);
    ITileInfo found;
    std::string payload = LoadTile(400, &found);
    EXPECT_EQ(payload.size(), r.found ? kMaxTileBytes : 0u);
    EXPECT_EQ(filetest::LoggedContaining("is larger than a tile can be"), !r.found);
  }
}

TEST_F(Cache, SavingOverALongerFileLeavesNoTail) {
  TestTile big(400, 1, 5000), small(400, 2, 10);
  ASSERT_TRUE(SaveTile(big));
  ASSERT_TRUE(SaveTile(small));
  EXPECT_EQ(core::FileMgr::GetFileSize(folder.Cache() + "imagery/dxt1/mapA,mapB/5/03B.eif"), 16u);
  EXPECT_EQ(LoadTile(400), small.payload);
}

// The find opens the file once and the load reads that same file: a newer
// copy saved in between (written aside and renamed into place) cannot mix
// its bytes with the header and size that were found.
TEST_F(Cache, LoadReadsTheFileTheFindFound) {
  TestTile old_tile(400, 1, 3000), new_tile(400, 2, 5000);
  for (char& c : new_tile.payload) c = 'N';
  ASSERT_TRUE(SaveTile(old_tile));
  ImageInfo info = LookupInfo(400);
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  ASSERT_TRUE(SaveTile(new_tile));
  ASSERT_TRUE(loader.Load());
  ASSERT_EQ(info.size, 3000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data), info.size), old_tile.payload);
  EXPECT_EQ(info.header.GetVersion(), 1u);
  mem::freev(const_cast<unsigned char*>(info.data));
  info.data = nullptr;
  EXPECT_EQ(LoadTile(400), new_tile.payload) << "the next find sees the newer copy";
}

// The find reads the payload with the header and the load hands that buffer
// out; a second load must get a buffer of its own with the same bytes, and
// the imagery header comes from what the find read.
TEST_F(Cache, EachLoadHandsOutItsOwnBuffer) {
  TestTile t(400, 1, 3000);
  ASSERT_TRUE(SaveTile(t));
  ImageInfo info = LookupInfo(400);
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  base::Eif::Header header;
  ASSERT_TRUE(loader.LoadImageryHeader(header));
  EXPECT_EQ(0, std::memcmp(header.m_bytes, t.payload.data(), sizeof header.m_bytes));
  ASSERT_TRUE(loader.Load());
  const unsigned char* first = info.data;
  ASSERT_TRUE(loader.Load());
  EXPECT_NE(info.data, first);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first), info.size), t.payload);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data), info.size), t.payload);
  mem::freev(const_cast<unsigned char*>(first));
  mem::freev(const_cast<unsigned char*>(info.data));
  info.data = nullptr;
}

TEST_F(Cache, UpdateHeaderRewritesHeaderAndTimeOnly) {
  TestTile t(400, 1, 100);
  ASSERT_TRUE(SaveTile(t));
  ImageInfo info;
  info.uid = 400;
  info.depth = 5;
  info.stack = 0;
  info.format = 2;
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  info.header.SetVersion(9);
  info.time = core::Date::FromFileTime(1700000000);
  EXPECT_TRUE(loader.UpdateHeader());
  ITileInfo found;
  EXPECT_EQ(LoadTile(400, &found), t.payload);
  EXPECT_EQ(found.header.GetVersion(), 9u);
  EXPECT_EQ(core::Date::ToFileTime(found.time), 1700000000);
}

TEST_F(Cache, NothingBoundNothingSaved) {
  CacheLoader loader;
  EXPECT_FALSE(loader.Set(nullptr, server::kTileFile));
  EXPECT_FALSE(loader.Load());
  EXPECT_FALSE(loader.Save());
  ImageInfo empty;
  empty.stack = 0;
  loader.Set(&empty, server::kTileFile);
  EXPECT_FALSE(loader.Save());  // size 0
  EXPECT_TRUE(filetest::ListFiles(folder.Cache()).empty());
}

// Without limits there is no index: nothing is evicted and "cache.dat" is
// neither read nor written, while the hit history still counts.
TEST_F(Cache, NoLimitsNoIndexButHitHistory) {
  EXPECT_EQ(CacheLoader::m_tracker.GetRatio(), 0.0);
  for (uint64_t i = 0; i < 40; ++i) {
    TestTile t(341 + i, 1, 20);
    ASSERT_TRUE(SaveTile(t));
  }
  for (uint64_t i = 0; i < 40; ++i) EXPECT_NE(LoadTile(341 + i), "");
  EXPECT_FALSE(filetest::Exists(folder.Cache() + "cache.dat"));
  EXPECT_TRUE(CacheLoader::m_tracker.Records().empty());
  EXPECT_EQ(CacheLoader::m_tracker.GetRatio(), 40 / 64.0);
}

// The path of the test tile at `uid` below the cache folder.
std::string TilePath(const CacheFolder& f, uint64_t uid) {
  ImageInfo info = LookupInfo(uid);
  CacheLoader loader;
  loader.Set(&info, server::kTileFile);
  return f.Cache() + loader.GetPath();
}

// Whether a find of the test tile at `uid` would read its file without
// asking it for its size and time first.
bool Remembered(uint64_t uid) {
  ImageInfo info = LookupInfo(uid);
  uint32_t bytes = 0;
  core::Date time;
  return CacheLoader::m_tracker.Lookup("mapA,mapB", &info, server::kTileFile, bytes, time);
}

// Whether this kernel lets the process make an io_uring at all, asked
// without the loader's code.
bool KernelGivesRings() {
  struct io_uring_params params;
  std::memset(&params, 0, sizeof params);
  const long fd = syscall(__NR_io_uring_setup, 4, &params);
  if (fd < 0) return false;
  close(int(fd));
  return true;
}

// Without a limit there is no index, but the sizes and times of the files
// read last stand in for it: a tile read before is found without asking its
// file, on the loading thread's ring (open, read and close in one call) or,
// where the kernel gives none, by plain calls. Whatever happened to the file
// since, a find gives what it holds now.
TEST_F(Cache, AFindOfATileReadBeforeGivesWhatItsFileHoldsNow) {
  struct Row {
    const char* what;
    std::function<void(const std::string& path, TestTile& t)> change;
    bool found;
  };
  const Row rows[] = {
      {"unchanged", [](const std::string&, TestTile&) {}, true},
      {"one byte longer",
       [](const std::string& path, TestTile&) { filetest::WriteFile(path, filetest::ReadFile(path) + "+"); }, true},
      {"one byte shorter",
       [](const std::string& path, TestTile& t) {
         ASSERT_EQ(truncate(path.c_str(), off_t(6 + t.payload.size() - 1)), 0);
       },
       true},
      {"saved again, same size, another time",
       [](const std::string&, TestTile& t) {
         TestTile newer(t.info.uid, 9, uint32_t(t.payload.size()));
         ASSERT_TRUE(SaveTile(newer));
       },
       true},
      {"header and time rewritten in place",
       [](const std::string&, TestTile& t) {
         ImageInfo info = LookupInfo(t.info.uid);
         CacheLoader loader;
         ASSERT_TRUE(loader.Set(&info, server::kTileFile));
         info.header.SetVersion(12);
         info.time = core::Date::FromFileTime(1700000000);
         ASSERT_TRUE(loader.UpdateHeader());
       },
       true},
      {"a FIFO in its place",
       [](const std::string& path, TestTile&) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
       },
       false},
      {"a folder in its place",
       [](const std::string& path, TestTile&) {
         ASSERT_EQ(unlink(path.c_str()), 0);
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
       },
       false},
      {"removed", [](const std::string& path, TestTile&) { ASSERT_EQ(unlink(path.c_str()), 0); }, false},
  };
  uint64_t uid = 341;
  for (bool ring : {true, false}) {
    SCOPED_TRACE(ring ? "on the ring" : "by plain calls");
    server::FileRing::Allow(ring);
    const uint64_t served = server::FileRing::Served();
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      TestTile t(++uid, 1, 300);
      ASSERT_TRUE(SaveTile(t));
      ASSERT_EQ(LoadTile(uid), t.payload);
      ASSERT_TRUE(Remembered(uid));
      const std::string path = TilePath(folder, uid);
      row.change(path, t);
      const std::string bytes = row.found ? filetest::ReadFile(path) : std::string();
      ITileInfo found;
      EXPECT_EQ(LoadTile(uid, &found), bytes.size() > 6 ? bytes.substr(6) : std::string());
      if (!row.found) continue;
      EXPECT_EQ(found.size, bytes.size() - 6);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&found.header), 6), bytes.substr(0, 6));
      EXPECT_EQ(found.time, core::FileMgr::GetFileTime(path));
    }
    // Every row but "removed" reads the file on the ring at least once.
    if (ring && KernelGivesRings()) {
      EXPECT_GE(server::FileRing::Served() - served, uint64_t(std::size(rows) - 1));
    } else if (!ring) {
      EXPECT_EQ(server::FileRing::Served(), served);
    }
  }
  server::FileRing::Allow(true);
  EXPECT_TRUE(CacheLoader::m_tracker.Records().empty());
  EXPECT_FALSE(filetest::Exists(folder.Cache() + "cache.dat"));
}

// A forked child shares its parent's ring memory: it reads on a ring of its
// own, and the parent's ring still works after it. (A shared ring would
// leave the parent waiting for ever; the alarm ends the case instead.)
// Where the kernel gives no ring, both read by plain calls.
TEST_F(Cache, AForkedChildReadsOnARingOfItsOwn) {
  const uint64_t per_read = KernelGivesRings() ? 1 : 0;
  TestTile t(341, 1, 300);
  ASSERT_TRUE(SaveTile(t));
  ASSERT_EQ(LoadTile(341), t.payload);
  const uint64_t before = server::FileRing::Served();
  ASSERT_EQ(LoadTile(341), t.payload);
  ASSERT_EQ(server::FileRing::Served(), before + per_read) << "the parent reads on its ring";
  alarm(20);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint64_t at_fork = server::FileRing::Served();
    const bool ok = LoadTile(341) == t.payload && server::FileRing::Served() == at_fork + per_read;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadTile(341), t.payload);
  EXPECT_EQ(server::FileRing::Served(), before + 4 * per_read);
  alarm(0);
}

// What is remembered without a limit stays bounded: the file unused longest
// is forgotten first (and stays on disk, found the slow way).
TEST_F(Cache, TheFilesRememberedWithoutALimitAreBounded) {
  TestTile first(341, 1, 20);
  ASSERT_TRUE(SaveTile(first));
  ASSERT_EQ(LoadTile(341), first.payload);
  ASSERT_TRUE(Remembered(341));
  ImageInfo other = LookupInfo(341);
  other.size = 20;
  other.time = core::Date::FromFileTime(1500000000);
  const uint64_t count = CacheLoader::Tracker::kFilesRemembered;
  for (uint64_t i = 1; i < count; ++i) {
    other.uid = 341 + i;
    CacheLoader::m_tracker.Touch("mapA,mapB", &other, server::kTileFile, true);
  }
  EXPECT_TRUE(Remembered(341)) << "exactly as many as the bound";
  other.uid = 341 + count;
  CacheLoader::m_tracker.Touch("mapA,mapB", &other, server::kTileFile, true);
  EXPECT_FALSE(Remembered(341));
  EXPECT_TRUE(Remembered(342));
  EXPECT_TRUE(Remembered(341 + count));
  EXPECT_EQ(LoadTile(341), first.payload);
  EXPECT_TRUE(Remembered(341)) << "learnt again";
  EXPECT_FALSE(Remembered(342));
}

TEST(HitHistory, RatioOfTheLast64Lookups) {
  CacheLoader::Tracker t;
  EXPECT_EQ(t.GetRatio(), 0.0);
  for (int i = 0; i < 64; ++i) t.Update(true);
  EXPECT_EQ(t.GetRatio(), 1.0);
  t.Update(false);
  EXPECT_EQ(t.GetRatio(), 63 / 64.0);
  for (int i = 0; i < 63; ++i) t.Update(true);
  EXPECT_EQ(t.GetRatio(), 63 / 64.0);
  t.Update(true);
  EXPECT_EQ(t.GetRatio(), 1.0);
}

}  // namespace

// The defaults of the tile descriptions, and where format, terminal and
// incomplete sit in the image description's bit word.
TEST(TileInfo, DefaultsAndBitPositions) {
  ImageInfo image;
  EXPECT_EQ(image.depth, 0xFFFE);
  EXPECT_EQ(image.stack, 0xFFFFFFFFu);
  EXPECT_EQ(image.uid, 0u);
  EXPECT_EQ(image.size, 0u);
  EXPECT_EQ(image.data, nullptr);
  EXPECT_EQ(image.image, nullptr);
  EXPECT_EQ(image.time, core::Date::invalid);
  EXPECT_EQ(image.header.GetVersion(), 0u);
  struct Case {
    unsigned format, terminal, incomplete;
    uint32_t word;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{7, 0, 0, 7}, Case{2, 1, 0, 0x12}, Case{3, 0, 1, 0x23}, Case{15, 1, 1, 0x3F}}) {
    ImageInfo i;
    // The word's unnamed bits are never set by the constructor: zeroed here
    // so the word read back holds the three fields alone.
    char* bits = reinterpret_cast<char*>(&i.stack) + sizeof(i.stack);
    const uint32_t zero = 0;
    memcpy(bits, &zero, 4);
    i.format = c.format & 15;
    i.terminal = c.terminal & 1;
    i.incomplete = c.incomplete & 1;
    uint32_t word;
    memcpy(&word, bits, 4);
    EXPECT_EQ(word, c.word) << c.format << c.terminal << c.incomplete;
  }
  LayerInfo header("roads", kHeaderUid, 0);
  EXPECT_EQ(header.uid, ~uint64_t(0));
  EXPECT_EQ(header.depth, 0);
  EXPECT_EQ(header.size, 0u);
  EXPECT_EQ(header.name, "roads");
}

TEST(ImageryHeader, ReadFromTheCacheOrTheLoadedPayload) {
  CacheFolder folder;
  base::Eif::Header eif;
  eif.Set(2, true, false);
  TestTile t(400, 3, 200);
  memcpy(&t.payload[0], &eif, sizeof(eif));
  ASSERT_TRUE(SaveTile(t));
  ImageInfo info;
  info.uid = 400;
  info.depth = 5;
  info.stack = 0;
  info.format = 2;
  CacheLoader loader;
  ASSERT_TRUE(loader.Set(&info, server::kTileFile));
  base::Eif::Header fromFile, fromPayload;
  ASSERT_TRUE(loader.LoadImageryHeader(fromFile));
  EXPECT_TRUE(fromFile.Verify());
  EXPECT_EQ(memcmp(&fromFile, &eif, sizeof(eif)), 0);
  ASSERT_TRUE(loader.Load());
  ASSERT_TRUE(loader.LoadImageryHeader(fromPayload));
  EXPECT_EQ(memcmp(&fromPayload, &eif, sizeof(eif)), 0);
  mem::freev(const_cast<unsigned char*>(info.data));
  LayerInfo layer("roads", 400, 5);
  layer.size = 100;
  loader.Set(&layer, server::kLayerFile);
  EXPECT_FALSE(loader.LoadImageryHeader(fromFile));
}
