/*
 * Drops index pairs whose end positions repeat an earlier pair's, in either direction: sorting
 * brings equal segments together, repeats are marked by pair number, and the list is compacted in
 * place, keeping its order.
 */
#include "quillmoor/layer/line/repeated.segments.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace VectorLayer {

namespace {

typedef std::array<uint32_t, 3> Bits;

// Bits make equality exact: 0.0 and -0.0 differ, and a NaN cannot upset the sort.
Bits PositionBits(const float* v) {
  Bits b;
  std::memcpy(b.data(), v, sizeof b);
  return b;
}

// A segment's two ends, the smaller first, and its pair's place.
struct Entry {
  Bits low, high;
  uint32_t pair;
  bool operator<(const Entry& o) const {
    if (low != o.low) return low < o.low;
    if (high != o.high) return high < o.high;
    return pair < o.pair;
  }
  bool Same(const Entry& o) const { return low == o.low && high == o.high; }
};

}  // namespace

void DropRepeatedSegments(const qm::vector<float>& vertices, qm::vector<uint16_t>& pairs) {
  const size_t count = vertices.size() / 3;
  const size_t n = pairs.size() / 2;
  // Static to reuse their memory between calls, so two threads must not run this at once.
  static qm::vector<Entry> entries;
  static qm::vector<uint8_t> repeated;
  entries.clear();
  for (size_t k = 0; k < n; ++k) {
    const uint16_t a = pairs[2 * k], b = pairs[2 * k + 1];
    // A pair naming no vertex gets no entry, so it is never marked and stays.
    if (a >= count || b >= count) continue;
    Bits pa = PositionBits(&vertices[3 * size_t(a)]), pb = PositionBits(&vertices[3 * size_t(b)]);
    if (pb < pa) std::swap(pa, pb);
    entries.push_back(Entry{pa, pb, uint32_t(k)});
  }
  std::sort(entries.begin(), entries.end());
  repeated.assign(n, 0);
  // With distinct positions, pairs (0,1), (2,3), (1,0) mark only the third, as ties sort by place.
  for (size_t i = 1; i < entries.size(); ++i)
    if (entries[i].Same(entries[i - 1])) repeated[entries[i].pair] = 1;
  size_t kept = 0;
  for (size_t k = 0; k < n; ++k) {
    if (repeated[k]) continue;
    pairs[2 * kept] = pairs[2 * k];
    pairs[2 * kept + 1] = pairs[2 * k + 1];
    ++kept;
  }
  pairs.resize(2 * kept);
}

}  // namespace VectorLayer
