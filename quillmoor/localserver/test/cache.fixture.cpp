/*
 * Sets up a temporary cache folder with bystander files around it, and saves, finds and loads
 * tiles there through a new CacheLoader each time. The loader's cache path and tracker and the
 * global server pointer are process-wide, so a CacheFolder must be alive before any tile helper
 * runs, and two must not overlap. ExpectAFindToGiveWhatTheFileHolds ties the helpers together:
 * save, load, alter the file, load again, then compare with the bytes on disk.
 */
#include "quillmoor/localserver/test/cache.fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "framework/core/file/file.mgr.h"
#include "framework/core/global.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/node/node.h"

namespace servertest {

CacheFolder::CacheFolder() {
  mkdir(Cache().c_str(), 0755);
  filetest::WriteFile(root / "beside.txt", "keep");
  mkdir((root / "outside").c_str(), 0755);
  filetest::WriteFile(root / "outside/victim.eif", "keep");
  server::CacheLoader::m_cache_path = Cache();
  // The tracker is static, so records of an earlier fixture in the same process would otherwise
  // count here.
  server::CacheLoader::m_tracker.Clear();
  server = mem::make<server::LocalServer>();
  global::local_server = server;
  base::ImageMap& map = server->GetClientmap();
  base::ImgStack both;
  both.push_back(base::ImgStackEntry{map.AddMap("mapA"), 0});
  both.push_back(base::ImgStackEntry{map.AddMap("mapB"), 1});
  // TestTile and LookupInfo hard-code stack 0; with any other numbering they would address the
  // wrong maps, so the process stops.
  if (map.GetStack(both) != 0 || map.GetStackString(0u) != "mapA,mapB") std::abort();
}

CacheFolder::~CacheFolder() {
  server::CacheLoader::m_tracker.Clear();
  global::local_server = nullptr;
  server->~LocalServer();
  mem::free(server);
}

std::vector<std::string> CacheFolder::Outside() const {
  std::vector<std::string> out;
  for (const std::string& f : filetest::ListFiles(root.path())) {
    // Matches only at position 0, so a path such as "outside/cache/x" still counts as outside.
    if (f.rfind("cache/", 0) != 0) out.push_back(f);
  }
  return out;
}

// Repeatable bytes from a shift-and-xor generator, keeping the low 8 bits of each state. Size is
// not in the seed, so a shorter payload is a prefix of a longer one. With uid and version both 0
// the state stays 0 and so does each byte.
std::string PayloadOf(uint64_t uid, uint32_t version, uint32_t size) {
  std::string p(size, '\0');
  uint64_t x = uid * 0x9E3779B97F4A7C15ull + version;
  for (uint32_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    p[i] = static_cast<char>(x);
  }
  return p;
}

// info.data points into this object's own payload, so a copied or moved tile would not point at
// its own bytes.
TestTile::TestTile(uint64_t uid, uint32_t version, uint32_t size) : payload(PayloadOf(uid, version, size)) {
  info.uid = uid;
  info.depth = static_cast<uint16_t>(base::Node::compute_depth(uid));
  info.stack = 0;
  info.format = 2;
  info.size = size;
  info.data = reinterpret_cast<const unsigned char*>(payload.data());
  info.header.SetChildMask(5);
  info.header.SetVersion(version);
  info.time = core::Date::FromFileTime(1600000000 + version);
}

bool SaveTile(TestTile& t) {
  // Binding looks the tile up and overwrites the description with a stored
  // copy; the tile to save is put back afterwards, as a download would be.
  ImageInfo fresh = t.info;
  server::CacheLoader loader;
  // The result is ignored because a tile not cached yet is still one to save.
  loader.Set(&t.info, server::kTileFile);
  t.info = fresh;
  return loader.Save();
}

ImageInfo LookupInfo(uint64_t uid) {
  ImageInfo info;
  info.uid = uid;
  info.depth = static_cast<uint16_t>(base::Node::compute_depth(uid));
  info.stack = 0;
  info.format = 2;
  return info;
}

// After a load the buffer is the caller's to release, so the bytes are copied out first and the
// pointer is cleared before `out` receives the description. On failure `out` is left untouched.
std::string LoadTile(uint64_t uid, ITileInfo* out) {
  ImageInfo info = LookupInfo(uid);
  server::CacheLoader loader;
  if (!loader.Set(&info, server::kTileFile) || !loader.Load()) {
    if (info.data) mem::freev(const_cast<unsigned char*>(info.data));
    return std::string();
  }
  std::string bytes(reinterpret_cast<const char*>(info.data), info.size);
  mem::freev(const_cast<unsigned char*>(info.data));
  info.data = nullptr;
  if (out) *out = info;
  return bytes;
}

std::string TilePath(const CacheFolder& f, uint64_t uid) {
  ImageInfo info = LookupInfo(uid);
  server::CacheLoader loader;
  loader.Set(&info, server::kTileFile);
  return f.Cache() + loader.GetPath();
}

std::vector<FileChange> FileChanges(std::vector<FileChange> extra) {
  std::vector<FileChange> changes = {
      {"unchanged", [](const std::string&, TestTile&) {}, true},
      {"one byte longer",
       [](const std::string& path, TestTile&) { filetest::WriteFile(path, filetest::ReadFile(path) + "+"); }, true},
      {"one byte shorter",
       [](const std::string& path, TestTile& t) {
         // The file is a 6-byte header plus the payload: for 300 payload bytes it goes from 306 to
         // 305.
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
         server::CacheLoader loader;
         ASSERT_TRUE(loader.Set(&info, server::kTileFile));
         // Set fills the description from the stored tile, so the new values must come after it.
         info.header.SetVersion(12);
         info.time = core::Date::FromFileTime(1700000000);
         ASSERT_TRUE(loader.UpdateHeader());
       },
       true},
  };
  changes.insert(changes.end(), extra.begin(), extra.end());
  const FileChange gone[] = {
      {"a FIFO in its place",
       [](const std::string& path, TestTile&) {
         // mkfifo fails on an existing name, so the tile goes first.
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
  changes.insert(changes.end(), std::begin(gone), std::end(gone));
  return changes;
}

void ExpectAFindToGiveWhatTheFileHolds(const CacheFolder& f, uint64_t uid, const FileChange& change,
                                       const std::function<void()>& after_read) {
  SCOPED_TRACE(change.what);
  TestTile t(uid, 1, 300);
  ASSERT_TRUE(SaveTile(t));
  ASSERT_EQ(LoadTile(uid), t.payload);  // the cache learns the file's size and time
  if (after_read) after_read();
  const std::string path = TilePath(f, uid);
  change.change(path, t);
  // Nothing is read when no tile is expected: opening a FIFO without a writer would block.
  const std::string bytes = change.found ? filetest::ReadFile(path) : std::string();
  ITileInfo found;
  // The size check keeps substr from throwing on a file shorter than the header.
  EXPECT_EQ(LoadTile(uid, &found), bytes.size() > 6 ? bytes.substr(6) : std::string());
  // Past here `found` must be filled, and with empty bytes the size minus 6 would wrap around.
  if (!change.found) return;
  EXPECT_EQ(found.size, bytes.size() - 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&found.header), 6), bytes.substr(0, 6));
  EXPECT_EQ(found.time, core::FileMgr::GetFileTime(path));
}

}  // namespace servertest
