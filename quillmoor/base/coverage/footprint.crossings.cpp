/*
 * Counts crossing edge pairs for both footprint forms by turning them into one edge list and
 * sweeping it by x. The two forms differ in how a ring closes, which is settled while the edges
 * are gathered. The sweep reorders that list, so it is built anew for each count.
 */
#include "quillmoor/base/coverage/footprint.crossings.h"

#include <algorithm>
#include <vector>

namespace base {

namespace {

struct Edge {
  Vector2<double> a, b;
  double min_x, max_x;
};

// Twice the signed area of triangle p, q, r: positive when r lies left of p to q, zero when on the
// line. For (0,0), (2,0), (1,1) it is 2 * 1 - 0 * 1 = 2.
double Side(const Vector2<double>& p, const Vector2<double>& q, const Vector2<double>& r) {
  return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

// Each end of either edge lies strictly on one side of the other: edges
// that only touch (neighbours along a ring among them) do not cross.
bool Cross(const Edge& e, const Edge& f) {
  const double s1 = Side(e.a, e.b, f.a), s2 = Side(e.a, e.b, f.b);
  const double s3 = Side(f.a, f.b, e.a), s4 = Side(f.a, f.b, e.b);
  return ((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0));
}

// Swept west to east: only edges whose spans of longitude overlap meet.
size_t CountEdgeCrossings(std::vector<Edge>& edges, size_t limit) {
  std::sort(edges.begin(), edges.end(), [](const Edge& e, const Edge& f) { return e.min_x < f.min_x; });
  size_t crossings = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    // Sorting by min_x lets the inner loop stop early: if edge i ends at x = 3 and later ones
    // start at 1, 3 and 4, the first two are tested and nothing from 4 on can meet it.
    for (size_t j = i + 1; j < edges.size() && edges[j].min_x <= edges[i].max_x; ++j) {
      if (!Cross(edges[i], edges[j])) continue;
      if (++crossings > limit) return crossings;
    }
  }
  return crossings;
}

Edge MakeEdge(const Vector2<double>& a, const Vector2<double>& b) {
  return Edge{a, b, std::min(a.x, b.x), std::max(a.x, b.x)};
}

}  // namespace

size_t CountCrossings(const core::Shape& shape, size_t limit) {
  std::vector<Edge> edges;
  for (const core::Shape::Ring& ring : shape.rings) {
    if (ring.end > shape.points.size() || ring.end < ring.first + 2) continue;
    // Joins consecutive points only, so a closing edge is counted just when the ring repeats its
    // first point at the end.
    for (unsigned i = ring.first; i + 1 < ring.end; ++i)
      edges.push_back(MakeEdge(shape.points[i], shape.points[i + 1]));
  }
  return CountEdgeCrossings(edges, limit);
}

size_t CountCrossings(const gpc_polygon& polygon, size_t limit) {
  std::vector<Edge> edges;
  for (int c = 0; c < polygon.num_contours; ++c) {
    const gpc_vertex_list& contour = polygon.contour[c];
    if (contour.num_vertices < 2) continue;
    for (int i = 0; i < contour.num_vertices; ++i) {
      const gpc_vertex& a = contour.vertex[i];
      const gpc_vertex& b = contour.vertex[(i + 1) % contour.num_vertices];
      edges.push_back(MakeEdge(Vector2<double>(a.x, a.y), Vector2<double>(b.x, b.y)));
    }
  }
  return CountEdgeCrossings(edges, limit);
}

}  // namespace base
