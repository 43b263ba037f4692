// Reading and writing the coverage cache file's header and node records.
#include "quillmoor/base/coverage/coverage.record.h"

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/le.reader.h"
#include "framework/core/gpc/gpc.core.h"
#include "quillmoor/base/coverage/footprint.crossings.h"

namespace base {

namespace {

const unsigned char kMagic[4] = {'Q', 'M', 'C', 'M'};
// The smallest GPC0 record: magic, version and a contour count.
const size_t kMinPolygonBytes = 12;

// Lowest byte first whatever the host's byte order: 0x0102 is written as 02 01 and six zeros.
void PutU64(unsigned char* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutU32(qm::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

bool U64(core::LEReader& in, uint64_t* v) {
  uint32_t lo = 0, hi = 0;
  if (!in.U32(&lo) || !in.U32(&hi)) return false;
  *v = uint64_t(lo) | (uint64_t(hi) << 32);
  return true;
}

}  // namespace

gpc_polygon* NewPolygon() { return new gpc_polygon{0, nullptr, nullptr}; }

// gpc_free_polygon frees the contours but not the struct itself, which NewPolygon took from new.
void DeletePolygon(gpc_polygon* polygon) {
  if (!polygon) return;
  gpc_free_polygon(polygon);
  delete polygon;
}

// The record owns its polygons. A caller that wants to keep them swaps the list out, as LoadNode
// does, and leaves nothing here to free.
void CoverageRecord::Clear() {
  for (gpc_polygon* p : footprints) DeletePolygon(p);
  footprints.clear();
  maps.clear();
  for (uint64_t& c : children) c = 0;
}

// Sixteen bytes: the magic, version 1 and a zero as 16-bit values, then the timestamp.
void WriteCoverageHeader(uint64_t timestamp, unsigned char out[kCoverageHeaderSize]) {
  std::memcpy(out, kMagic, 4);
  out[4] = 1;
  out[5] = 0;
  out[6] = 0;
  out[7] = 0;
  PutU64(out + 8, timestamp);
}

// stale is set only when the rest of the header is good and the timestamp differs, whether older
// or newer, so the caller can tell an outdated file from a damaged one.
bool CheckCoverageHeader(const unsigned char* data, size_t size, uint64_t timestamp, bool* stale) {
  *stale = false;
  core::LEReader in(data, size);
  unsigned char magic[4];
  uint16_t version = 0, zero = 0;
  uint64_t stamp = 0;
  if (!in.Bytes(magic, 4) || !in.U16(&version) || !in.U16(&zero) || !U64(in, &stamp)) return false;
  if (std::memcmp(magic, kMagic, 4) != 0 || version != 1 || zero != 0) return false;
  *stale = stamp != timestamp;
  return !*stale;
}

bool ReadCoverageRecord(const unsigned char* file, size_t size, uint64_t offset, uint32_t map_count,
                        CoverageRecord& out) {
  out.Clear();
  if (offset < kCoverageRootOffset || offset >= size) return false;
  core::LEReader in(file + offset, size - offset);
  uint32_t count = 0;
  for (uint64_t& c : out.children) {
    if (!U64(in, &c)) return false;
  }
  for (uint64_t c : out.children) {
    // Zero means no child. Any other child must lie after its parent and inside the file, so
    // following offsets moves forward and cannot loop.
    if (c != 0 && (c <= offset || c >= size)) return false;
  }
  // Tested before the resize, so a damaged count cannot ask for a huge allocation: three maps need
  // at least 3 * (4 + 12) = 48 bytes still to come.
  if (!in.U32(&count) || count > map_count || uint64_t(count) * (4 + kMinPolygonBytes) > in.remaining()) {
    out.Clear();
    return false;
  }
  out.maps.resize(count);
  for (uint32_t& m : out.maps) {
    if (!in.U32(&m) || m >= map_count) {
      out.Clear();
      return false;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    gpc_polygon* p = NewPolygon();
    size_t used = 0;
    const bool ok = core::GPC::load(*p, in.cursor(), in.remaining(), &used);
    // Stored before the result is tested, so that Clear also frees a polygon whose load failed.
    out.footprints.push_back(p);
    // No polygon length is stored in the record; the bytes load used lead to the next one.
    if (!ok || !in.Skip(used)) {
      out.Clear();
      return false;
    }
    // The same bound as a footprint read from the shapefile: a ring crossing
    // itself everywhere would take the clipper minutes per tile.
    if (CountCrossings(*p, kMaxFootprintCrossings) > kMaxFootprintCrossings) {
      debug::LogWarning("imagemap",
                        "Coverage cache record at offset %llu: the footprint of map %u crosses itself more than %zu "
                        "times; the node is computed again\n",
                        static_cast<unsigned long long>(offset), out.maps[i], kMaxFootprintCrossings);
      out.Clear();
      return false;
    }
  }
  return true;
}

// The offsets fill the first 32 bytes of a record, so SaveChildPositions can rewrite them in place
// without moving the rest.
void WriteCoverageChildren(const uint64_t children[4], unsigned char out[32]) {
  for (int i = 0; i < 4; ++i) PutU64(out + 8 * i, children[i]);
}

// One count serves both lists, so maps and footprints must be equally long and in the same order.
// With two maps the first polygon starts at byte 32 + 4 + 8 = 44.
void WriteCoverageRecord(const uint64_t children[4], const qm::vector<uint32_t>& maps,
                         const qm::vector<gpc_polygon*>& footprints, qm::vector<unsigned char>& out) {
  out.resize(32);
  WriteCoverageChildren(children, out.data());
  PutU32(out, static_cast<uint32_t>(maps.size()));
  for (uint32_t m : maps) PutU32(out, m);
  qm::vector<unsigned char> polygon;
  for (gpc_polygon* p : footprints) {
    polygon.clear();
    core::GPC::save(*p, polygon);
    out.insert(out.end(), polygon.begin(), polygon.end());
  }
}

}  // namespace base
