// A tile found and loaded as the tile requests do it, from bytes that are
// either a disk-cache tile file or a whole pack file (an input starting with
// the pack magic): the sizes that come out of them decide the buffer the
// loader allocates and fills, so a lying size must be refused, never turned
// into a small buffer and a large read.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "framework/core/fuzz/fuzz.temp.h"
#include "framework/core/system/memory.h"
#include "quillmoor/base/pack/pack.mgr.h"
#include "quillmoor/localserver/cache/cache.h"

namespace {

void Write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

// The layer header file of "roads" and one node tile of it (at level 3):
// the two shapes of lookup, a whole pack entry and a node chunk.
void FindAndLoad(uint64_t uid, unsigned depth) {
  LayerInfo info("roads", uid, depth);
  server::CacheLoader loader;
  if (!loader.Set(&info, server::kLayerFile)) return;
  if (info.size > kMaxTileBytes) std::abort();
  loader.Load();
  if (info.data) {
    // The whole buffer is there to be read (ASan checks the bounds).
    volatile unsigned char sum = 0;
    for (uint32_t i = 0; i < info.size; ++i) sum = sum + info.data[i];
    mem::freev(const_cast<unsigned char*>(info.data));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = fuzz::MakeTempFolder("tile_load_");
  static const std::string cache = folder + "/cache/";
  static const std::string pack = folder + "/fuzz.qmp";
  static const std::string node = cache + "layers/roads/3/15.elt";
  static bool ready = [] {
    std::filesystem::create_directories(cache + "layers/roads/3");
    server::CacheLoader::m_cache_path = cache;
    return true;
  }();
  (void)ready;
  const bool packed = size >= 4 && std::memcmp(data, "QMPK", 4) == 0;
  if (packed) {
    unlink(node.c_str());
    Write(pack, data, size);
  } else {
    Write(node, data, size);
    Write(pack, data, 0);  // no pack: reopening the empty file drops the reader
  }
  // One reader at most, opened again on every input.
  pack::g_pack_mgr.LoadPack(pack, false);
  FindAndLoad(kHeaderUid, 0);
  FindAndLoad(42, 3);
  return 0;
}
