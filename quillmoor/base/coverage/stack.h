#pragma once
// Maps and stacks of the coverage map: one imagery map (a source with its own
// resolution), a map's place in a stack, and a stack restricted to a
// resolution range. Stacks are lists of map indices with ranks; the coverage
// map names each distinct stack by a small integer id.
#include <cfloat>
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/range.h"

namespace base {

const uint32_t kNoStack = 0xFFFFFFFFu;

// The stacks terrain nodes load from, by fixed id: the two stacks interned
// next after the full stack (id 0). They are slot 0's (imagery) and slot 3's
// (elevation) stacks only when each of those holds one map and slot 0 is
// activated first, as the shell does; debug builds log an error when an
// activation breaks that (ImageMap::SetActiveStack).
const uint32_t kImageryStack = 1;
const uint32_t kElevationStack = 2;

struct ImgMapEntry {
  double resolution = 0.0;  // smaller is finer; the unit is the data's
  qm::string name;
};

struct ImgStackEntry {
  uint32_t map = 0;   // index into the coverage map's maps
  uint32_t rank = 0;  // position in the caller's list; lower is preferred

  bool operator==(const ImgStackEntry& e) const { return map == e.map && rank == e.rank; }
  static bool SortRanks(const ImgStackEntry& a, const ImgStackEntry& b) { return a.rank < b.rank; }
  static bool SortMaps(const ImgStackEntry& a, const ImgStackEntry& b) { return a.map < b.map; }
};

using ImgStack = qm::vector<ImgStackEntry>;

struct StackInfo {
  Range<double> range{0.0, DBL_MAX};
  uint32_t id = kNoStack;
};

extern const ImgMapEntry empty_map;
extern const ImgStack empty_stack;

// In-place quicksort of entries first..last by ascending resolution. Entries
// of equal resolution come out in this sort's own order, which is what gets
// interned, so it is kept exactly (pivot = last entry).
void SortStackByRange(const qm::vector<ImgMapEntry>& maps, ImgStack& stack, int last, int first);
// The inclusive index range [first, last] of a resolution-sorted stack's
// first n entries that a resolution range selects (see the .cpp).
Range<int> FindMapRange(const qm::vector<ImgMapEntry>& maps, const ImgStack& stack, unsigned n,
                        const Range<double>& range);
void ExtractSubStack(ImgStack& out, const ImgStack& stack, const Range<int>& range);

}  // namespace base
