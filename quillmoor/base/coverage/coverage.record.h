#pragma once
// The coverage cache file's bytes (little-endian): a 16-byte header ("QMCM",
// version 1, 0, the shapefile's newest map timestamp) and node records, the
// root's at offset 16 and the others appended: four u64 child record offsets
// (0 = not computed), a u32 entry count C, C u32 map indices, C GPC0 polygons.
#include <cstddef>
#include <cstdint>

#include "framework/core/gpc/gpc.h"
#include "framework/generic/containers.h"

namespace base {

const size_t kCoverageHeaderSize = 16;
const uint64_t kCoverageRootOffset = 16;

void WriteCoverageHeader(uint64_t timestamp, unsigned char out[kCoverageHeaderSize]);
// True when the header is this format's; `stale` tells a header whose only
// fault is another timestamp.
bool CheckCoverageHeader(const unsigned char* data, size_t size, uint64_t timestamp, bool* stale);

struct CoverageRecord {
  uint64_t children[4] = {0, 0, 0, 0};
  qm::vector<uint32_t> maps;
  qm::vector<gpc_polygon*> footprints;  // owned until handed over

  CoverageRecord() = default;
  ~CoverageRecord() { Clear(); }
  CoverageRecord(const CoverageRecord&) = delete;
  CoverageRecord& operator=(const CoverageRecord&) = delete;
  void Clear();
};

// Reads the record at `offset` of a whole cache file. Every count, map index
// (below map_count) and child offset (0, or after this record's start and
// inside the file) is checked, and each footprint may cross itself no more
// often than one from the shapefile; any failure leaves `out` empty.
bool ReadCoverageRecord(const unsigned char* file, size_t size, uint64_t offset, uint32_t map_count,
                        CoverageRecord& out);
void WriteCoverageRecord(const uint64_t children[4], const qm::vector<uint32_t>& maps,
                         const qm::vector<gpc_polygon*>& footprints, qm::vector<unsigned char>& out);
void WriteCoverageChildren(const uint64_t children[4], unsigned char out[32]);

gpc_polygon* NewPolygon();
void DeletePolygon(gpc_polygon* polygon);

}  // namespace base
