// Pack files: the header, the directory and the node records a lookup walks
// through, read from a file as the tile server reads them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "quillmoor/base/pack/pack.reader.h"

namespace {
std::string TemporaryPack() {
  const char* dir = getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/fuzz_pack_" + std::to_string(getpid()) + ".qmp";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TemporaryPack();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  pack::PackReader reader;
  if (!reader.Open(path)) return 0;
  std::vector<unsigned char> buffer;
  TileHeader header;
  for (unsigned file = 0; file < reader.GetFileCount() && file < 4; ++file) {
    const pack::PackReader::FileEntry& e = reader.GetFileInfo(file);
    reader.FindFile(e.name, pack::PackFileType(e.type));
    buffer.resize(e.size);
    reader.ReadFileHeader(&header, buffer.data(), file, 0, e.size);
    // The root, a path down child 0 and one down the last children.
    for (uint64_t id : {0ull, 1ull, 5ull, 21ull, 4ull, 20ull, 84ull}) {
      pack::PackReader::ChunkInfo c = reader.FindDataChunk(id, file);
      const pack::PackDataHeader* info = reader.GetDataChunkInfo(c);
      if (!info) continue;
      buffer.resize(info->size);
      reader.ReadDataChunk(&header, buffer.data(), c, 0, info->size);
    }
  }
  return 0;
}
