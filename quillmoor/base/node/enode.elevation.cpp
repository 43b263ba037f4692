// Elevation at a point: the deepest loaded tile over it and its grid.
#include <algorithm>
#include <cmath>

#include "quillmoor/base/node/enode.h"

namespace base {

namespace {
bool Contains(const AABR<double>& r, const Vector2<double>& p) {
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}
// The grid's last index as a coordinate.
const double kLast = ElevationMinimalStack::kGridSide - 1;
}  // namespace

float RegionSampler::Sample(double x, double y) const {
  // A window computed in floating point can land a hair outside the grid:
  // clamped, it never reads a neighbour past the last row or column.
  const double last = double(m_n - 1);
  x = std::isnan(x) ? 0 : std::min(std::max(x, 0.0), last);
  y = std::isnan(y) ? 0 : std::min(std::max(y, 0.0), last);
  unsigned ix = unsigned(std::floor(x)), iy = unsigned(std::floor(y));
  double fx = x - ix, fy = y - iy;
  const float* p = m_grid + ix + size_t(iy) * m_n;
  if (fx == 0 && fy == 0) return *p;
  if (fx == 0) return float(*p + fy * (p[m_n] - *p));
  if (fy == 0) return float(*p + fx * (p[1] - *p));
  double top = *p + fx * (p[1] - *p);
  double bottom = p[m_n] + fx * (p[m_n + 1] - p[m_n]);
  return float(top + fy * (bottom - top));
}

ENode* ENode::GetDeepestNode(ENode* start, const Vector2<double>& point) {
  ENode* n = start;
  while (n && !Contains(n->m_region, point)) n = n->parent();
  if (!n) return nullptr;
  for (;;) {
    ENode* next = nullptr;
    for (Node* c : n->m_children) {
      ENode* child = static_cast<ENode*>(c);
      if (!child || !Contains(child->m_region, point)) continue;
      ElevationMinimalStack* s = child->elevation();
      if (!s) return n;
      if (s->m_state == ElevationMinimalStack::kTerminal) return child;
      if (s->m_state == ElevationMinimalStack::kComplete) {
        next = child;
        break;
      }
    }
    if (!next) return n;
    n = next;
  }
}

double ENode::GetElevation(const float* grid, const Vector2<double>& point) const {
  Vector2<double> uv = m_region.normalize(point);
  RegionSampler sampler(grid, ElevationMinimalStack::kGridSide);
  double s = sampler.Sample(kLast * uv.x, kLast - kLast * uv.y);
  return m_elevation.min + (0.5 * s + 0.5) * (m_elevation.max - m_elevation.min);
}

double ENode::GetElevation(const Vector2<double>& point) const {
  const float* grid = elevation() ? elevation()->get_elevation_buffer() : nullptr;
  return grid ? GetElevation(grid, point) : m_elevation.max;
}

}  // namespace base
