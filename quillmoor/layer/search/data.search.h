#pragma once
// A feature search: the query (location, maximum distance, flags) and its
// bounded result list, nearest first. Distances are squared differences of
// longitude and latitude in radians, with no correction for latitude or the
// date line. Main thread only. The record holds one reference on the feature
// of every kept result.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/vector.h"

class IFeature;

namespace VectorLayer {

struct SearchResult {
  double distance = 0;  // squared, radians²
  uint32_t vertex = 0;  // the node vertex that made the hit
  Vector2<double> point{0, 0};  // nearest point of the geometry, radians
  IFeature* feature = nullptr;
};

class DataSearch {
 public:
  enum Flags : uint8_t { kRectangle = 1, kUnique = 2, kVisible = 4, kLoaded = 8, kRoot = 16 };
  // The largest limit a script may set: more would only allocate.
  static constexpr unsigned kMaxLimit = 65536;

  DataSearch() = default;
  // Releases the kept results' features.
  ~DataSearch();
  DataSearch(const DataSearch&) = delete;
  DataSearch& operator=(const DataSearch&) = delete;

  // A new limit empties the list; the same limit again changes nothing.
  void setsize(unsigned n);
  // Releases every result's feature and empties the list.
  void clear();
  // Keeps `r` in distance order when it ranks among the `limit` nearest,
  // taking a reference on its feature while it is kept. In unique mode a
  // feature keeps one result, replaced only by a strictly nearer hit.
  void insert(const SearchResult& r);

  // Whether a candidate at squared distance `d` can still be kept.
  bool Accepts(double d) const { return d < max_distance; }
  bool AcceptsOrEquals(double d) const { return d <= max_distance; }
  bool Full() const { return count() >= limit; }
  unsigned count() const { return unsigned(results.size()); }

  qm::vector<SearchResult> results;  // at most limit, nearest first
  uint8_t flags = 0;
  unsigned limit = 0;
  double max_distance = 0;  // squared, radians²
  double half_width = 0, half_height = 0;  // radians
  Vector2<double> location{0, 0};  // radians

 private:
  static void Drop(SearchResult& r);
};

}  // namespace VectorLayer
