// The cache index with limits: eviction, "cache.dat" and its reader. Limits
// are read once per process; every case runs in its own process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "framework/core/file/file.mgr.h"
#include "framework/core/resource/resource.mgr.h"
#include "quillmoor/localserver/test/cache.fixture.h"

using namespace servertest;
using server::CacheLoader;

namespace {

CacheLoader::Tracker& Index() { return CacheLoader::m_tracker; }

void Limits(const char* tiles, const char* bytes) {
  global::g_resourcemgr.AddGlobal("local_cache_tile_limit", tiles);
  global::g_resourcemgr.AddGlobal("local_cache_size_limit", bytes);
}

// Each test on a cache folder of its own.
class Index_ : public ::testing::Test {
 protected:
  CacheFolder folder;
};

TEST_F(Index_, TileLimitEvictsTheLeastRecentlyUsed) {
  Limits("3", "");
  for (uint64_t uid : {341, 342, 343}) {
    TestTile t(uid, 1, 50);
    ASSERT_TRUE(SaveTile(t));
  }
  TestTile fourth(344, 1, 50);
  ASSERT_TRUE(SaveTile(fourth));
  EXPECT_FALSE(filetest::Exists(TilePath(folder, 341)));
  for (uint64_t uid : {342, 343, 344}) EXPECT_TRUE(filetest::Exists(TilePath(folder, uid))) << uid;
  EXPECT_EQ(Index().Records().size(), 3u);
  EXPECT_EQ(Index().TotalSize(), 3u * 56);
}

TEST_F(Index_, ReadingATileRenewsItsPlace) {
  Limits("3", "");
  for (uint64_t uid : {341, 342, 343}) {
    TestTile t(uid, 1, 50);
    ASSERT_TRUE(SaveTile(t));
  }
  EXPECT_NE(LoadTile(341), "");
  TestTile fourth(344, 1, 50);
  ASSERT_TRUE(SaveTile(fourth));
  EXPECT_TRUE(filetest::Exists(TilePath(folder, 341)));
  EXPECT_FALSE(filetest::Exists(TilePath(folder, 342)));
}

TEST_F(Index_, SameTileTwiceLeavesOneRecordOfTheNewerSize) {
  Limits("10", "");
  TestTile a(341, 1, 50), b(341, 2, 80);
  ASSERT_TRUE(SaveTile(a));
  ASSERT_TRUE(SaveTile(b));
  ASSERT_EQ(Index().Records().size(), 1u);
  EXPECT_EQ(Index().Records()[0].size, 86u);
  EXPECT_EQ(Index().TotalSize(), 86u);
}

TEST_F(Index_, SizeLimitBelowOneTileEvictsItAndEverythingOlder) {
  Limits("", "100");
  TestTile a(341, 1, 20), b(342, 1, 20), big(343, 1, 200);
  ASSERT_TRUE(SaveTile(a));
  ASSERT_TRUE(SaveTile(b));
  ASSERT_TRUE(SaveTile(big));
  EXPECT_TRUE(Index().Records().empty());
  EXPECT_EQ(Index().TotalSize(), 0u);
  EXPECT_TRUE(filetest::ListFiles(folder.Cache()).empty());
}

// Limits of 2^32 and more are clamped, not wrapped into small numbers.
TEST_F(Index_, HugeLimitIsClampedNotWrapped) {
  filetest::CaptureLog();
  Limits("4294967297", "");
  for (uint64_t uid = 341; uid < 345; ++uid) {
    TestTile t(uid, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  EXPECT_EQ(Index().Records().size(), 4u);
  EXPECT_TRUE(filetest::LoggedContaining("local_cache_tile_limit"));
}

TEST_F(Index_, WrittenEvery32ndTouchAndRoundTrips) {
  Limits("1000", "");
  const std::string dat = folder.Cache() + "cache.dat";
  for (uint64_t i = 0; i < 31; ++i) {
    TestTile t(341 + i, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  Index().WaitForSaves();
  EXPECT_FALSE(filetest::Exists(dat));
  TestTile t32(372, 1, 10);
  ASSERT_TRUE(SaveTile(t32));
  Index().WaitForSaves();
  ASSERT_TRUE(filetest::Exists(dat));
  std::string first = filetest::ReadFile(dat);
  for (uint64_t i = 32; i < 63; ++i) {
    TestTile t(341 + i, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  Index().WaitForSaves();
  EXPECT_EQ(filetest::ReadFile(dat), first);
  TestTile t64(404, 1, 10);
  ASSERT_TRUE(SaveTile(t64));
  Index().WaitForSaves();
  std::string bytes = filetest::ReadFile(dat);
  EXPECT_EQ(bytes, Index().Serialize());

  CacheLoader::Tracker copy;
  ASSERT_TRUE(copy.Parse(bytes.data(), bytes.size()));
  EXPECT_EQ(copy.Names(), Index().Names());
  EXPECT_EQ(copy.TotalSize(), Index().TotalSize());
  ASSERT_EQ(copy.Records().size(), 64u);
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(copy.Records()[i].uid, Index().Records()[i].uid);
    EXPECT_EQ(copy.Records()[i].name, Index().Records()[i].name);
    EXPECT_EQ(copy.Records()[i].size, Index().Records()[i].size);
    EXPECT_EQ(copy.Records()[i].type_format, Index().Records()[i].type_format);
  }
  EXPECT_EQ(copy.Serialize(), bytes);
}

// Many periodic saves while the writer runs (the index growing, then held at
// the limit, its records changing size): once the writer has stopped after
// the last 32nd touch, the file is the index in memory and no spare file
// stays behind.
TEST_F(Index_, PeriodicSavesEndAsTheIndexAndLeaveNoSpare) {
  Limits("150", "");
  for (uint64_t i = 0; i < 12 * 32; ++i) {
    TestTile t(341 + i % 200, 1 + static_cast<uint32_t>(i), 10 + static_cast<uint32_t>(i % 7));
    ASSERT_TRUE(SaveTile(t));
  }
  Index().WaitForSaves();
  // Compared whole, printed by size only: the index is some kilobytes.
  const std::string dat = filetest::ReadFile(folder.Cache() + "cache.dat");
  EXPECT_TRUE(dat == Index().Serialize()) << dat.size() << " bytes on disk, " << Index().Serialize().size()
                                          << " in memory";
  for (const std::string& f : filetest::ListFiles(folder.root.path())) {
    EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
  }
  std::string saved = Index().Serialize();
  Index().Clear();
  Index().Load();
  EXPECT_TRUE(Index().Serialize() == saved);
  EXPECT_EQ(Index().Records().size(), 150u);
}

// A clock that moves on by a millisecond each time it is read.
std::chrono::steady_clock::time_point g_ticks{};
std::chrono::steady_clock::time_point TickingClock() { return g_ticks += std::chrono::milliseconds(1); }

// Until `path` holds `bytes` (the writer thread's save landed), at most 10 s.
bool Holds(const std::string& path, const std::string& bytes) {
  for (int i = 0; i < 1000; ++i) {
    if (filetest::Exists(path) && filetest::ReadFile(path) == bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Periodic saves are spaced by what serializing the index costs. On a clock
// that moves a tick each time it is read, serializing takes one tick (the
// save of the 32nd touch reads it three times), so the next save is due 31
// ticks later. The 64th touch and the 72nd (a waiting save is looked at every
// 8th touch) read it once each and wait; with the clock set on to one tick
// before the save is due, the 80th touch's read makes it due, and that touch
// saves the index as it is then.
TEST_F(Index_, ASaveDueSoonAfterTheLastWaitsForALaterTouch) {
  Limits("1000", "");
  Index().Pacer().SetClock(&TickingClock);
  const std::string dat = folder.Cache() + "cache.dat";
  // Touches `from` to `to`, counted from 1.
  auto touches = [](uint64_t from, uint64_t to) {
    for (uint64_t n = from; n <= to; ++n) {
      TestTile t(340 + n, 1, 10);
      ASSERT_TRUE(SaveTile(t));
    }
  };
  const auto start = g_ticks;
  touches(1, 32);
  const std::string first = Index().Serialize();
  ASSERT_TRUE(Holds(dat, first));
  touches(33, 79);
  EXPECT_EQ(g_ticks - start, std::chrono::milliseconds(5)) << "the clock is read at other touches";
  g_ticks = start + std::chrono::milliseconds(33);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(filetest::ReadFile(dat) == first) << "a touch before the 80th saved";
  touches(80, 80);
  EXPECT_TRUE(Holds(dat, Index().Serialize())) << "the 80th touch did not save";
  Index().Pacer().SetClock(nullptr);
}

// A clock that moves on by a millisecond each time it is read, and is 100 ms
// later once "cache.dat" is on disk: writing the index takes that long.
std::string g_index_path;
std::chrono::steady_clock::time_point ClockSlowedByTheWrite() {
  g_ticks += std::chrono::milliseconds(1);
  return g_ticks + std::chrono::milliseconds(filetest::Exists(g_index_path) ? 100 : 0);
}

// A small index is written by the touch that saves it, and that write is
// the loading thread's time as much as the serializing: the next save waits
// 31 times both (over 3 s here), not 31 times the serializing alone (31 ms).
TEST_F(Index_, TheWriteOfASmallIndexSpacesTheNextSave) {
  Limits("1000", "");
  g_index_path = folder.Cache() + "cache.dat";
  Index().Pacer().SetClock(&ClockSlowedByTheWrite);
  for (uint64_t n = 1; n <= 32; ++n) {
    TestTile t(340 + n, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  ASSERT_TRUE(filetest::Exists(g_index_path)) << "the 32nd touch did not write the index at once";
  const auto now = ClockSlowedByTheWrite();
  EXPECT_FALSE(Index().Pacer().Due(now + std::chrono::seconds(1))) << "the write was not counted";
  EXPECT_TRUE(Index().Pacer().Due(now + std::chrono::seconds(4)));
  Index().Pacer().SetClock(nullptr);
}

TEST_F(Index_, IndexSurvivesAServerRestart) {
  Limits("100", "");
  for (uint64_t i = 0; i < 5; ++i) {
    TestTile t(341 + i, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  Index().Save();
  std::string saved = Index().Serialize();
  Index().Clear();
  Index().Load();
  EXPECT_EQ(Index().Serialize(), saved);
  EXPECT_EQ(Index().Records().size(), 5u);
}

// Little-endian pieces of hand-made index files.
std::string U32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string U64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string Name(const std::string& s) { return U32(static_cast<uint32_t>(s.size())) + s; }
std::string Record(uint32_t name, uint32_t size, uint64_t uid, uint8_t typeFormat) {
  return U32(name) + U32(size) + U64(uid) + std::string(1, static_cast<char>(typeFormat)) + std::string(3, '\0');
}

struct HostileCase {
  const char* what;
  std::string bytes;
  const char* logged;  // null: parses
  size_t records;
};

// A small index is saved at once by the 32nd touch, on the touching thread;
// a large one goes to the writer thread and is on disk once it has stopped.
// Either way the file is then the index in memory and no spare is left.
TEST_F(Index_, SmallIndexesAreSavedAtOnceLargeOnesByTheWriter) {
  Limits("1000000", "");
  const std::string dat = folder.Cache() + "cache.dat";
  for (uint32_t records : {100u, 5000u}) {
    SCOPED_TRACE(std::to_string(records) + " records");
    std::string index = "QMCI" + U32(1) + Name("mapA,mapB") + U64(0) + U32(records);
    for (uint32_t i = 0; i < records; ++i) index += Record(1, 16, 1000000 + i, 1 | 2 << 3);
    ASSERT_TRUE(Index().Parse(index.data(), index.size()));
    const bool at_once = index.size() <= server::IndexWriter::kWrittenAtOnce;
    ASSERT_EQ(at_once, records == 100u);
    ImageInfo info = LookupInfo(0);
    info.size = 10;
    for (int i = 0; i < 32; ++i) {
      info.uid = Index().Oldest()->uid;
      Index().Touch("mapA,mapB", &info, server::kTileFile);
    }
    if (!at_once) Index().WaitForSaves();
    const std::string bytes = filetest::ReadFile(dat);
    EXPECT_TRUE(bytes == Index().Serialize()) << bytes.size() << " bytes on disk";
    Index().WaitForSaves();
    for (const std::string& f : filetest::ListFiles(folder.root.path())) {
      EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
    }
  }
}

TEST_F(Index_, HostileIndexFilesAreDiscarded) {
  Limits("100", "");
  const std::string good = "QMCI" + U32(2) + Name("mapA,mapB") + Name("roads") + U64(56) + U32(2) +
                           Record(1, 30, 400, 1 | 2 << 3) + Record(2, 26, 400, 2);
  const HostileCase cases[] = {
      {"good", good, nullptr, 2},
      {"bad magic", "QMCX" + good.substr(4), "Bad header on cache info file!\n", 0},
      {"empty", "", "Bad header on cache info file!\n", 0},
      {"huge name count", "QMCI" + U32(0xFFFFFFF0u) + Name("a"), "more names than bytes", 0},
      {"name past the end", "QMCI" + U32(1) + U32(1000) + "abc", "a name runs past the end", 0},
      {"huge record count", "QMCI" + U32(1) + Name("a") + U64(0) + U32(0x7FFFFFFF) + Record(1, 7, 400, 1),
       "more records than bytes", 0},
      {"record name 0", "QMCI" + U32(1) + Name("a") + U64(0) + U32(1) + Record(0, 7, 400, 1), "names no name", 0},
      {"record name N+1", "QMCI" + U32(1) + Name("a") + U64(0) + U32(1) + Record(2, 7, 400, 1), "names no name", 0},
      {"unknown type", "QMCI" + U32(1) + Name("a") + U64(0) + U32(1) + Record(1, 7, 400, 0), "unknown type", 0},
      {"duplicate name", "QMCI" + U32(2) + Name("a") + Name("a") + U64(0) + U32(0), "occurs twice", 0},
      {"a file listed twice",
       "QMCI" + U32(1) + Name("a") + U64(0) + U32(2) + Record(1, 7, 400, 2) + Record(1, 9, 400, 2),
       "a file is listed twice", 0},
      {"no total", "QMCI" + U32(1) + Name("a") + U32(5), "no record count", 0},
      {"names leaving the folder are skipped",
       "QMCI" + U32(4) + Name("../../outside") + Name("/etc") + Name("bad\x01") + Name("ok") + U64(0) + U32(4) +
           Record(1, 7, 400, 2) + Record(2, 7, 400, 2) + Record(3, 7, 400, 2) + Record(4, 7, 400, 2),
       nullptr, 1},
  };
  // The files the parsing records name, each of the size its record says,
  // so that only the parsing decides what is kept.
  for (const auto& file : {std::make_pair("imagery/dxt1/mapA,mapB/5/03B.eif", 30),
                           std::make_pair("layers/roads/5/03B.elt", 26), std::make_pair("layers/ok/5/03B.elt", 7)}) {
    std::filesystem::create_directories(std::filesystem::path(folder.Cache() + file.first).parent_path());
    filetest::WriteFile(folder.Cache() + file.first, std::string(size_t(file.second), 'f'));
  }
  filetest::CaptureLog();
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    filetest::Logged().clear();
    filetest::WriteFile(folder.Cache() + "cache.dat", c.bytes);
    Index().Clear();
    Index().Load();
    EXPECT_EQ(Index().Records().size(), c.records);
    if (c.logged) {
      ASSERT_FALSE(filetest::Logged().empty());
      EXPECT_EQ(filetest::Logged()[0].src, "cache");
      EXPECT_TRUE(filetest::LoggedContaining(c.logged));
    } else {
      EXPECT_TRUE(filetest::Logged().empty());
    }
  }
  // Every truncation of a good file either parses or is discarded cleanly.
  for (size_t n = 0; n < good.size(); ++n) {
    CacheLoader::Tracker t;
    if (!t.Parse(good.data(), n)) {
      EXPECT_TRUE(t.Records().empty()) << n;
    }
  }
}

// A record that disagrees with its file (missing, or claiming more than the
// file holds) is dropped when the index loads, so it can never make a later
// save evict the good tiles.
TEST_F(Index_, RecordsUnlikeTheirFilesAreDroppedWhenTheIndexLoads) {
  Limits("", "100000");
  for (uint64_t uid : {341u, 342u}) {
    TestTile t(uid, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  Index().Clear();
  const std::string index = "QMCI" + U32(1) + Name("mapA,mapB") + U64(0) + U32(3) + Record(1, 16, 341, 1 | 2 << 3) +
                            Record(1, 1000000, 342, 1 | 2 << 3) +  // a 16-byte file
                            Record(1, 16, 343, 1 | 2 << 3);        // no file
  filetest::WriteFile(folder.Cache() + "cache.dat", index);
  filetest::CaptureLog();
  Index().Load();
  ASSERT_EQ(Index().Records().size(), 1u);
  EXPECT_EQ(Index().Records()[0].uid, 341u);
  EXPECT_EQ(Index().TotalSize(), 16u);
  EXPECT_TRUE(filetest::LoggedContaining("does not match its file; dropped"));
  TestTile next(344, 1, 10);
  ASSERT_TRUE(SaveTile(next));
  EXPECT_TRUE(filetest::Exists(TilePath(folder, 341)));
  EXPECT_TRUE(filetest::Exists(TilePath(folder, 342)));
}

// Once a tile has been read, the index knows its file's size and time and
// the next find reads the file without asking it for them. Whatever happened
// to the file since, a find gives what the file holds now.
TEST_F(Index_, AFindOfAnIndexedTileGivesWhatItsFileHoldsNow) {
  Limits("100", "");
  const FileChange reloaded = {"index saved and read again",
                               [](const std::string&, TestTile&) {
                                 Index().Save();
                                 Index().Clear();
                                 Index().Load();
                               },
                               true};
  uint64_t uid = 341;
  for (const FileChange& change : FileChanges({reloaded})) ExpectAFindToGiveWhatTheFileHolds(folder, ++uid, change);
}

// A FIFO in the index's place must not hold the start: the open would wait
// for a writer, a read for data, for ever.
TEST_F(Index_, AFifoInPlaceOfTheIndexIsRefusedAtOnce) {
  Limits("100", "");
  const std::string fifo = folder.Cache() + "cache.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> loaded{false};
  std::atomic<bool> unblocked{false};
  // Should the load hang, a writer that comes and goes after 3 s releases it.
  std::thread watchdog([&] {
    for (int i = 0; i < 300 && !loaded; ++i) usleep(10000);
    if (loaded) return;
    unblocked = true;
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  filetest::CaptureLog();
  Index().Load();
  loaded = true;
  watchdog.join();
  EXPECT_FALSE(unblocked);
  EXPECT_TRUE(Index().Records().empty());
  EXPECT_TRUE(filetest::LoggedContaining("is no regular file"));
}

// Eviction by names read from a hostile index deletes nothing outside the
// cache folder; the index is rebuilt by the next save.
TEST_F(Index_, EvictionNeverLeavesTheCacheFolder) {
  Limits("2", "");
  // The first two records name files outside: "imagery/dxt1/../../../outside/5/000.eif"
  // and "layers/../../outside/header.elt" below the cache folder.
  std::string hostile = "QMCI" + U32(3) + Name("../../../outside") + Name("../../outside") + Name("mapA,mapB") +
                        U64(0) + U32(3) + Record(1, 7, 341, 1 | 2 << 3) + Record(2, 7, kHeaderUid, 2) +
                        Record(3, 7, 341, 1 | 2 << 3);
  filetest::WriteFile(folder.Cache() + "cache.dat", hostile);
  mkdir((folder.root / "outside/5").c_str(), 0755);
  filetest::WriteFile(folder.root / "outside/5/000.eif", "keep");
  filetest::WriteFile(folder.root / "outside/header.elt", "keep");
  std::vector<std::string> before = folder.Outside();
  Index().Load();
  for (uint64_t i = 0; i < 40; ++i) {
    TestTile t(342 + i, 1, 10);
    ASSERT_TRUE(SaveTile(t));
  }
  EXPECT_EQ(folder.Outside(), before);
  EXPECT_EQ(filetest::ReadFile(folder.root / "outside/victim.eif"), "keep");
  Index().WaitForSaves();
  CacheLoader::Tracker reread;
  std::string bytes = filetest::ReadFile(folder.Cache() + "cache.dat");
  ASSERT_TRUE(reread.Parse(bytes.data(), bytes.size()));
  EXPECT_EQ(reread.Records().size(), 2u);
  EXPECT_EQ(filetest::ReadFile(folder.root / "outside/5/000.eif"), "keep");
}

// A read-only cache folder: Save fails with a logged error, leaves no tile
// and no record, and "cache.dat" stays as it was.
TEST_F(Index_, ReadOnlyFolderFailsCleanly) {
  Limits("100", "");
  TestTile first(341, 1, 10);
  ASSERT_TRUE(SaveTile(first));
  Index().Save();
  std::string dat = filetest::ReadFile(folder.Cache() + "cache.dat");
  chmod(folder.Cache().c_str(), 0555);
  folder.root.ShareWithOthers();
  int status = filetest::RunUnprivileged([&] {
    filetest::CaptureLog();
    TestTile t(342, 1, 10);
    EXPECT_FALSE(SaveTile(t));
    EXPECT_FALSE(filetest::Logged().empty());
    EXPECT_EQ(Index().Records().size(), 1u);
    TestTile again(341, 2, 10);
    EXPECT_FALSE(SaveTile(again));  // its folder is writable by nobody either
    Index().Save();
    EXPECT_TRUE(filetest::LoggedContaining("Unable to save cache information!\n"));
  });
  chmod(folder.Cache().c_str(), 0755);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(filetest::Exists(TilePath(folder, 342)));
  EXPECT_EQ(filetest::ReadFile(folder.Cache() + "cache.dat"), dat);
  EXPECT_EQ(LoadTile(341), first.payload);
}

// A full disk (a file-size limit): the save fails, no torn tile and no
// record remain, and "cache.dat" is never cut short.
TEST_F(Index_, FullDiskFailsCleanly) {
  Limits("100", "");
  TestTile small(341, 1, 10);
  ASSERT_TRUE(SaveTile(small));
  Index().Save();
  std::string dat = filetest::ReadFile(folder.Cache() + "cache.dat");
  bool ok = 0 == filetest::RunInChild([&] {
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{2000, 2000};
              setrlimit(RLIMIT_FSIZE, &limit);
              filetest::CaptureLog();
              TestTile big(342, 1, 5000);
              EXPECT_FALSE(SaveTile(big));
              EXPECT_EQ(Index().Records().size(), 1u);
              EXPECT_EQ(filetest::ReadFile(folder.Cache() + "cache.dat"), dat);
              // An index larger than the disk allows: its save fails, the old file stays.
              for (uint64_t i = 0; i < 100; ++i) {
                TestTile t(343 + i, 1, 4);
                EXPECT_TRUE(SaveTile(t));
              }
              Index().WaitForSaves();
              std::string before = filetest::ReadFile(folder.Cache() + "cache.dat");
              filetest::Logged().clear();
              Index().Save();
              EXPECT_TRUE(filetest::LoggedContaining("Unable to save cache information!\n"));
              EXPECT_EQ(filetest::ReadFile(folder.Cache() + "cache.dat"), before);
              EXPECT_TRUE(filetest::Exists(TilePath(folder, 442)));
            });
  EXPECT_TRUE(ok);
  EXPECT_FALSE(filetest::Exists(TilePath(folder, 342)));
  CacheLoader::Tracker reread;
  std::string bytes = filetest::ReadFile(folder.Cache() + "cache.dat");
  EXPECT_TRUE(reread.Parse(bytes.data(), bytes.size()));
  for (const std::string& f : filetest::ListFiles(folder.Cache())) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
}

}  // namespace
