#pragma once
// A cache folder inside a temporary folder (so the test can see that nothing
// around it changes), tiles with recognisable bytes, and the index reset.
#include <functional>
#include <string>
#include <vector>

#include "framework/core/test/file.fixtures.h"
#include "quillmoor/localserver/cache/cache.h"
#include "quillmoor/localserver/localserver.h"

namespace servertest {

class CacheFolder {
 public:
  CacheFolder();
  ~CacheFolder();
  std::string Cache() const { return root.path() + "/cache/"; }
  // Every file below the temporary folder but outside the cache folder.
  std::vector<std::string> Outside() const;
  filetest::TempDir root;
  // A server that is not started, whose coverage map knows the maps "mapA"
  // and "mapB" and, as stack 0, the two together.
  server::LocalServer* server;
};

// An imagery tile of stack 0 ("mapA,mapB"), dxt1, at `uid`, whose payload is
// `size` bytes derived from (uid, version); the caller frees nothing.
struct TestTile {
  TestTile(uint64_t uid, uint32_t version, uint32_t size);
  ImageInfo info;
  std::string payload;
};

std::string PayloadOf(uint64_t uid, uint32_t version, uint32_t size);
// Saves through a fresh loader; true when saved.
bool SaveTile(TestTile& t);
// The description a lookup of the test tile at `uid` starts from.
ImageInfo LookupInfo(uint64_t uid);
// Finds and loads through a fresh loader; the payload, or "" when not found.
std::string LoadTile(uint64_t uid, ITileInfo* out = nullptr);
// The path of the test tile at `uid` below the cache folder.
std::string TilePath(const CacheFolder& f, uint64_t uid);

// A change made to a cached tile's file behind the cache's back, and whether
// a find still gives a tile afterwards.
struct FileChange {
  const char* what;
  std::function<void(const std::string& path, TestTile& t)> change;
  bool found;
};
// Every change a find that trusts a known size and time must survive: the
// file longer, shorter, saved again, rewritten in place, replaced by a FIFO
// or a folder, removed. `extra` goes in before the changes that remove it.
std::vector<FileChange> FileChanges(std::vector<FileChange> extra = {});
// Saves a tile at `uid`, reads it once (so its size and time are known),
// makes `change` to its file, and expects the next find to give exactly
// what the file holds now (or nothing, where the change leaves no tile).
// `after_read`, if given, runs between the first read and the change.
void ExpectAFindToGiveWhatTheFileHolds(const CacheFolder& f, uint64_t uid, const FileChange& change,
                                       const std::function<void()>& after_read = {});

}  // namespace servertest
