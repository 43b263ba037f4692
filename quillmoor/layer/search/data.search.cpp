#include "quillmoor/layer/search/data.search.h"

#include "interfaces/layer/feature.h"

namespace VectorLayer {

DataSearch::~DataSearch() { clear(); }

void DataSearch::Drop(SearchResult& r) {
  if (r.feature) r.feature->dec_ref();
  r.feature = nullptr;
}

void DataSearch::clear() {
  // Taken out first: releasing a feature may run code that looks at the list.
  qm::vector<SearchResult> old;
  old.swap(results);
  for (SearchResult& r : old) Drop(r);
  // The storage serves the next search unless a release refilled the list.
  if (results.empty()) {
    old.clear();
    results.swap(old);
  }
}

void DataSearch::setsize(unsigned n) {
  if (n == limit) return;
  clear();
  limit = n;
}

void DataSearch::insert(const SearchResult& r) {
  if (r.feature) r.feature->inc_ref();
  const size_t n = results.size();
  if (!(flags & kUnique)) {
    // Before every result at the same distance or farther.
    size_t p = n;
    while (p > 0 && !(results[p - 1].distance < r.distance)) --p;
    results.insert(results.begin() + long(p), r);
  } else {
    // From the back: p is where r goes (after equal distances), h the hole
    // left by a worse result of the same feature.
    size_t p = n, h = n;
    for (size_t i = n; i-- > 0;) {
      SearchResult& old = results[i];
      if (r.distance < old.distance) {
        p = i;
      } else if (h < n) {
        break;
      }
      if (old.feature != r.feature) continue;
      if (i >= p) {
        Drop(old);
        h = i;
        continue;
      }
      // An earlier result of the same feature is at least as near; a
      // feature has one result, so nothing else can change.
      if (r.feature) r.feature->dec_ref();
      return;
    }
    if (h == n) results.emplace_back();
    for (size_t i = h; i > p; --i) results[i] = results[i - 1];
    results[p] = r;
  }
  if (results.size() > limit) {
    Drop(results.back());
    results.pop_back();
  }
  // Deliberately not after every insertion: shrinking the radius before
  // the list is full would keep only ever nearer hits, fewer than `limit`
  // and not the nearest ones. Only a full list bounds the next candidates.
  if (limit > 0 && results.size() >= limit) max_distance = results.back().distance;
}

}  // namespace VectorLayer
