#pragma once
// The clipper's helpers for the rest of the system: tolerance as a ground
// distance, the rectangle clip, areas, strips joined for one draw call, and
// the GPC0 record in which a polygon set is stored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "framework/core/gpc/gpc.h"
#include "framework/generic/math/aabr.h"

namespace core {
namespace GPC {

const uint32_t gpc_fourcc = 0x30435047;  // "GPC0"
const uint32_t gpc_version = 0;

// Bundling tolerance from a distance on the ground: 2 m pi / 40,008 km, in
// radians. Sets the process-wide default and this thread's value.
void set_merge_threshold(double metres);
// This thread's tolerance, in radians.
double get_merge_threshold();

class Clipper {
 public:
  static const int hole = 0;
  Clipper();  // the zero rectangle
  explicit Clipper(const AABR<double>& rect);
  Clipper(const Clipper&) = delete;
  Clipper& operator=(const Clipper&) = delete;
  void Set(const AABR<double>& rect);
  // result = subject intersected with the rectangle.
  void Clip(gpc_polygon* result, gpc_polygon* subject);
  gpc_polygon* polygon() { return &m_polygon; }

 private:
  gpc_vertex m_vertices[4];
  gpc_vertex_list m_list;
  int m_hole;
  gpc_polygon m_polygon;
};

// Holes count negative.
double compute_area(const gpc_polygon& polygon);
void swap(gpc_polygon& a, gpc_polygon& b);

// Appends all strips of `polygon` to `points` as one strip (degenerate joins
// keep every strip's orientation); returns the bounds of what was appended,
// empty when nothing was.
// Made for Vector2<double> points.
template <typename Point>
AABR<double> create_tristrip(gpc_polygon& polygon, std::vector<Point>& points, bool more);

// The GPC0 record. `load` checks every count against the bytes that remain;
// on any failure it logs, returns false and leaves `polygon` unchanged.
void save(const gpc_polygon& polygon, std::vector<unsigned char>& out);
bool save(const gpc_polygon& polygon, std::FILE* file);
bool load(gpc_polygon& polygon, const unsigned char* data, size_t size, size_t* used = nullptr);
bool load(gpc_polygon& polygon, std::FILE* file);

}  // namespace GPC
}  // namespace core
