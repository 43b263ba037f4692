#include "framework/core/gpc/gpc.core.h"

#include <cmath>
#include <cstdlib>

namespace core {
namespace GPC {

void Bounds::Add(double x, double y) {
  if (empty) {
    min_x = max_x = x;
    min_y = max_y = y;
    empty = false;
    return;
  }
  if (x < min_x) min_x = x;
  if (x > max_x) max_x = x;
  if (y < min_y) min_y = y;
  if (y > max_y) max_y = y;
}

void set_merge_threshold(double metres) {
  const double epsilon = 2.0 * metres * M_PI / 40008000.0;
  gpc_set_default_epsilon(epsilon);
  gpc_set_epsilon(epsilon);
}

double get_merge_threshold() { return gpc_get_epsilon(); }

Clipper::Clipper() : Clipper(Bounds()) {}

Clipper::Clipper(const Bounds& rect) {
  m_hole = hole;
  m_list.num_vertices = 4;
  m_list.vertex = m_vertices;
  m_polygon.num_contours = 1;
  m_polygon.hole = &m_hole;
  m_polygon.contour = &m_list;
  Set(rect);
}

void Clipper::Set(const Bounds& r) {
  m_vertices[0] = {r.min_x, r.min_y};
  m_vertices[1] = {r.min_x, r.max_y};
  m_vertices[2] = {r.max_x, r.max_y};
  m_vertices[3] = {r.max_x, r.min_y};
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

Bounds create_tristrip(gpc_polygon& polygon, std::vector<gpc_vertex>& points, bool more) {
  Bounds bounds;
  gpc_tristrip strips;
  gpc_polygon_to_tristrip(&polygon, &strips);
  const bool was_empty = points.empty();
  for (int s = 0; s < strips.num_strips; ++s) {
    const gpc_vertex_list& strip = strips.strip[s];
    const bool last = s == strips.num_strips - 1;
    if (s > 0 || !was_empty) points.push_back(strip.vertex[0]);
    for (int v = 0; v < strip.num_vertices; ++v) {
      points.push_back(strip.vertex[v]);
      bounds.Add(strip.vertex[v].x, strip.vertex[v].y);
    }
    if (!last || more) {
      points.push_back(strip.vertex[strip.num_vertices - 1]);
      // An odd strip needs one more repeat to keep the winding of the next.
      if (strip.num_vertices % 2) points.push_back(strip.vertex[strip.num_vertices - 1]);
    }
  }
  gpc_free_tristrip(&strips);
  return bounds;
}

}  // namespace GPC
}  // namespace core
