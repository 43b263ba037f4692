// Resolution order and resolution ranges over stacks.
#include <utility>

#include "quillmoor/base/coverage/stack.h"

namespace base {

const ImgMapEntry empty_map;
const ImgStack empty_stack;

namespace {

// An index past the end of maps counts as resolution 0.0, so such an entry sorts among the finest.
double ResolutionOf(const qm::vector<ImgMapEntry>& maps, const ImgStackEntry& e) {
  return e.map < maps.size() ? maps[e.map].resolution : 0.0;
}

// Binary search for `value` over lo..hi; the index found, or the insertion
// point, capped at cap.
int Search(const qm::vector<ImgMapEntry>& maps, const ImgStack& stack, int lo, int hi, int cap, double value) {
  // Needs ascending resolutions; among equal ones it may stop at any, so FindMapRange widens the
  // result.
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    double r = ResolutionOf(maps, stack[mid]);
    if (r < value) {
      lo = mid + 1;
    } else if (r > value) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  return lo > cap ? cap : lo;
}

}  // namespace

// Resolutions 4, 1, 2 with pivot 2 become 1, 4, 2, then 1, 2, 4 once the pivot moves in.
void SortStackByRange(const qm::vector<ImgMapEntry>& maps, ImgStack& stack, int last, int first) {
  while (first < last) {
    const double pivot = ResolutionOf(maps, stack[last]);
    int i = first, j = last - 1;
    while (j >= i) {
      if (ResolutionOf(maps, stack[i]) > pivot) {
        std::swap(stack[i], stack[j]);
        // i stays put, because the entry just swapped in has not been compared yet.
        --j;
      } else {
        ++i;
      }
    }
    std::swap(stack[last], stack[j + 1]);
    SortStackByRange(maps, stack, j, first);
    // The pivot at j + 1 is final; the left part recurses and the loop takes the right.
    first = j + 2;
  }
}

Range<int> FindMapRange(const qm::vector<ImgMapEntry>& maps, const ImgStack& stack, unsigned n,
                        const Range<double>& range) {
  if (n == 0) return Range<int>(0, -1);
  const int cap = static_cast<int>(n) - 1;
  int first = Search(maps, stack, 0, cap, cap, range.min);
  while (first > 0 && ResolutionOf(maps, stack[first - 1]) == range.min) --first;
  // Without an exact match this is the next coarser entry: over 1, 2, 4, 8 the range 3 to 5 gives
  // indices 2 to 3.
  int last = Search(maps, stack, first, cap, cap, range.max);
  while (last < cap && ResolutionOf(maps, stack[last + 1]) == range.max) ++last;
  return Range<int>(first, last);
}

void ExtractSubStack(ImgStack& out, const ImgStack& stack, const Range<int>& range) {
  out.clear();
  for (int i = range.min; i <= range.max && i < static_cast<int>(stack.size()); ++i) {
    if (i >= 0) out.push_back(stack[i]);
  }
}

}  // namespace base
