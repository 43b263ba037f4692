// Pack files: the header, the directory and the node records a lookup walks
// through, read from a file as the tile server reads them. An input that
// starts like a zip archive is put on the search path instead and its entry
// "fuzz.qmp" opened: the pack is then copied out of the archive first.
#include <unistd.h>

#include <cstring>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/file/file.mgr.h"
#include "quillmoor/base/pack/pack.reader.h"

namespace {
std::string Temporary(const char* extension) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/fuzz_pack_" + std::to_string(getpid()) + extension;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string pack = Temporary(".qmp");
  static const std::string archive = Temporary(".zip");
  const bool zipped = size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
  const std::string& path = zipped ? archive : pack;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  pack::PackReader reader;
  if (zipped) core::FileMgr::AddSearchPath(archive, false);
  bool opened = reader.Open(zipped ? "fuzz.qmp" : pack);
  if (zipped) core::FileMgr::RemoveSearchPath(archive);
  if (!opened) return 0;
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
