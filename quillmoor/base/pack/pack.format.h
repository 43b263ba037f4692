#pragma once
// The pieces of a ".qmp" pack file shared by its reader and its writer. All
// integers are little-endian.
//
//   header     "QMPK", u16 version 4, u16 directory count, u64 root record
//              offset (0 = none), u64 directory offset                (24 bytes)
//   directory  per file: u64 date, u16 type, u16 name length L, u32 data size
//              S (counting the 6-byte tile header), the name, padding to 4,
//              the data, padding to 4
//   node       four u64 child record offsets, u32 chunk count C, C chunks:
//              u32 payload size P, u16 file index, 6-byte tile header, the
//              payload, padding to 4
#include <cstdint>

#include "framework/core/system/date.h"
#include "framework/generic/containers.h"
#include "interfaces/tile.header.h"

namespace pack {

// What a directory file holds; the same codes label the tile server's cache.
enum PackFileType : uint16_t {
  kPackImagery = 1,  // imagery and terrain tiles, named by their stack string
  kPackLayer = 2,    // vector-layer files
};

const char kPackMagic[4] = {'Q', 'M', 'P', 'K'};
const uint16_t kPackVersion = 4;
const unsigned kPackHeaderSize = 24;
const unsigned kDirectoryEntrySize = 16;  // before the name
const unsigned kNodeRecordSize = 36;      // before the chunks
const unsigned kChunkHeaderSize = 12;     // before the payload

inline uint64_t PadTo4(uint64_t n) { return (4 - (n & 3)) & 3; }

struct PackHeader {
  char magic[4] = {'Q', 'M', 'P', 'K'};
  uint16_t version = kPackVersion;
  uint16_t count = 0;
  uint64_t root = 0;
  uint64_t directory = 0;
};

// The first 12 bytes of a chunk.
struct PackDataHeader {
  uint32_t size = 0;  // payload bytes after the tile header
  uint16_t file = 0;  // index of the directory file
  TileHeader header;
};
static_assert(sizeof(PackDataHeader) == 12, "the chunk header is 12 bytes on the wire");

}  // namespace pack
