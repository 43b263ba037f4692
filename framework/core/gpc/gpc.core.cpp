/*
 * Adapts the clipper to the framework's types. It sets the merge tolerance, intersects polygons
 * with a rectangle, measures area and flattens a polygon into one triangle strip. Clipper builds
 * its rectangle from its own members, so the clip shape needs no heap blocks.
 */
#include "framework/core/gpc/gpc.core.h"

#include <cmath>
#include <cstdlib>

namespace core {
namespace GPC {

void set_merge_threshold(double metres) {
  // Converts metres to radians, taking 40008000 metres as a full turn; 1 metre gives about
  // 1.57e-7.
  const double epsilon = 2.0 * metres * M_PI / 40008000.0;
  gpc_set_default_epsilon(epsilon);
  gpc_set_epsilon(epsilon);
}

double get_merge_threshold() { return gpc_get_epsilon(); }

Clipper::Clipper() : Clipper(AABR<double>(0, 0, 0, 0)) {}

Clipper::Clipper(const AABR<double>& rect) {
  m_hole = hole;
  m_list.num_vertices = 4;
  // These pointers lead to members, so m_polygon must never go to gpc_free_polygon.
  m_list.vertex = m_vertices;
  m_polygon.num_contours = 1;
  m_polygon.hole = &m_hole;
  m_polygon.contour = &m_list;
  Set(rect);
}

void Clipper::Set(const AABR<double>& r) {
  m_vertices[0] = {r.min.x, r.min.y};
  m_vertices[1] = {r.min.x, r.max.y};
  m_vertices[2] = {r.max.x, r.max.y};
  m_vertices[3] = {r.max.x, r.min.y};
}

void Clipper::Clip(gpc_polygon* result, gpc_polygon* subject) { gpc_polygon_clip(GPC_INT, subject, &m_polygon, result); }

double compute_area(const gpc_polygon& polygon) {
  double total = 0.0;
  for (int c = 0; c < polygon.num_contours; ++c) {
    const gpc_vertex_list& l = polygon.contour[c];
    double sum = 0.0;
    for (int i = 0; i < l.num_vertices; ++i) {
      const gpc_vertex& a = l.vertex[i];
      const gpc_vertex& b = l.vertex[(i + 1) % l.num_vertices];
      sum += (a.x + b.x) * (b.y - a.y);
    }
    // Winding does not matter, only the hole flag sets the sign. Clipper's corner order for a unit
    // square sums to -2, giving area 1.
    const double area = 0.5 * std::fabs(sum);
    total += polygon.hole && polygon.hole[c] ? -area : area;
  }
  return total;
}

void swap(gpc_polygon& a, gpc_polygon& b) {
  gpc_polygon t = a;
  a = b;
  b = t;
}

// Joins strips through repeated points, whose triangles have no area. Strips a b c and d e f
// become a b c c c d d e f, so d e f starts at index 6, an even place that keeps its winding. With
// more set, the last strip is also prepared for a following call.
template <typename Point>
AABR<double> create_tristrip(gpc_polygon& polygon, std::vector<Point>& points, bool more) {
  AABR<double> bounds;
  gpc_tristrip strips;
  gpc_polygon_to_tristrip(&polygon, &strips);
  const bool was_empty = points.empty();
  for (int s = 0; s < strips.num_strips; ++s) {
    const gpc_vertex_list& strip = strips.strip[s];
    const bool last = s == strips.num_strips - 1;
    const Point first(strip.vertex[0].x, strip.vertex[0].y);
    const Point end(strip.vertex[strip.num_vertices - 1].x, strip.vertex[strip.num_vertices - 1].y);
    if (s > 0 || !was_empty) points.push_back(first);
    for (int v = 0; v < strip.num_vertices; ++v) {
      points.emplace_back(strip.vertex[v].x, strip.vertex[v].y);
      bounds.Include(points.back());
    }
    if (!last || more) {
      points.push_back(end);
      // An odd strip needs one more repeat to keep the winding of the next.
      if (strip.num_vertices % 2) points.push_back(end);
    }
  }
  gpc_free_tristrip(&strips);
  return bounds;
}

template AABR<double> create_tristrip<Vector2<double>>(gpc_polygon&, std::vector<Vector2<double>>&, bool);

}  // namespace GPC
}  // namespace core
