// Vertex editing of a node's spans (the in-memory layers' root): positions
// resolved against the span, the later spans kept contiguous, and the
// children and derived data dropped after every accepted edit.
#include <cmath>
#include <limits>

#include "framework/generic/math/douglaspeucker.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/area/layer.texture.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"

namespace VectorLayer {

namespace {

constexpr int kRefused = -1;

// An existing vertex: -n <= position < n.
bool ResolveExisting(int position, uint32_t n, uint32_t& out) {
  const int64_t p = position < 0 ? int64_t(position) + n : position;
  if (p < 0 || p >= int64_t(n)) return false;
  out = uint32_t(p);
  return true;
}

// An insertion point: -(n + 1) <= position <= n.
bool ResolveInsertion(int position, uint32_t n, uint32_t& out) {
  const int64_t p = position < 0 ? int64_t(position) + n + 1 : position;
  if (p < 0 || p > int64_t(n)) return false;
  out = uint32_t(p);
  return true;
}

bool Finite(const Vector2<double>& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

void LayerNode::release_children() {
  for (unsigned i = 0; i < 4; ++i) release_child2(i);
}

// The children go (they split the old vertices), and so does everything made
// from the vertices for drawing: the 3D vertices (drawing would read past a
// shorter array), the line colours, the polygons with their drape coverage
// (grouped again from the spans), the line label candidates and the drape
// of the node's tile, which is painted again.
static void Edited(LayerNode& node) {
  node.release_children();
  node.m_vertex_colours.clear();
  node.m_colour_filter = nullptr;
  node.m_colour_version = 0;
  node.m_vertices_3d.clear();
  node.m_3d_level = 0;
  // The line label candidates point into the 3D vertices just dropped: a
  // limit of 0 has the next drawing make them again.
  node.m_line_labels.setsize(0);
  node.group_features();
  node.m_prepared = false;
  if (!node.m_owner) return;
  for (LayerTexture* texture : LayerMgr::Get().texture_pool()) {
    if (texture->GetLastTileId() == node.m_owner->m_id) texture->Invalidate();
  }
}

// Moves the span's end and every later span by `delta` vertices.
static void Shift(qm::vector<FeatureRef>& spans, unsigned span, int64_t delta) {
  spans[span].end = uint32_t(int64_t(spans[span].end) + delta);
  for (size_t k = span + 1; k < spans.size(); ++k) {
    spans[k].first = uint32_t(int64_t(spans[k].first) + delta);
    spans[k].end = uint32_t(int64_t(spans[k].end) + delta);
  }
}

int LayerNode::get_vertex_count(unsigned span) const {
  if (span >= m_spans.size()) return kRefused;
  return int(m_spans[span].end - m_spans[span].first);
}

Vector2<double> LayerNode::get_vertex(unsigned span, int position) const {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  uint32_t p;
  if (span >= m_spans.size() || !ResolveExisting(position, m_spans[span].end - m_spans[span].first, p)) {
    return Vector2<double>(nan, nan);
  }
  return m_vertices[m_spans[span].first + p];
}

void LayerNode::get_vertices(qm::vector<Vector2<double>>& out, unsigned span) const {
  if (span >= m_spans.size()) return;
  out.assign(m_vertices.begin() + m_spans[span].first, m_vertices.begin() + m_spans[span].end);
}

// Inside the node's tile region, bounds included (the whole globe for a node
// on no tile); NaN is outside.
static bool InsideTile(const LayerNode& node, const Vector2<double>& p) {
  const double pi = 3.141592653589793, half_pi = 1.5707963267948966;
  const AABR<double> r = node.m_owner ? node.m_owner->m_region : AABR<double>(-pi, -half_pi, pi, half_pi);
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

int LayerNode::change_vertex(unsigned span, int position, Vector2<double> point) {
  uint32_t p;
  if (span >= m_spans.size() || !ResolveExisting(position, m_spans[span].end - m_spans[span].first, p)) {
    return kRefused;
  }
  if (!InsideTile(*this, point)) return kRefused;
  const uint32_t at = m_spans[span].first + p;
  m_vertices[at] = point;
  Edited(*this);
  return int(at);
}

int LayerNode::insert_vertex(unsigned span, int position, Vector2<double> point) {
  if (span >= m_spans.size() || !InsideTile(*this, point)) return kRefused;
  return insert_vertices(span, position, &point, 1);
}

int LayerNode::insert_vertices(unsigned span, int position, const Vector2<double>* points, size_t count) {
  uint32_t p;
  if (span >= m_spans.size() || !ResolveInsertion(position, m_spans[span].end - m_spans[span].first, p)) {
    return kRefused;
  }
  if (count > 0 && !points) return kRefused;
  // Non-finite points would reach the drape's cells and the 3D placement.
  for (size_t i = 0; i < count; ++i) {
    if (!Finite(points[i])) return kRefused;
  }
  if (count > size_t(std::numeric_limits<int32_t>::max()) - m_vertices.size()) return kRefused;
  const uint32_t at = m_spans[span].first + p;
  m_vertices.insert(m_vertices.begin() + at, points, points + count);
  Shift(m_spans, span, int64_t(count));
  Edited(*this);
  return int(at);
}

int LayerNode::remove_vertex(unsigned span, int position) { return remove_vertices(span, position, 1); }

int LayerNode::remove_vertices(unsigned span, int position, size_t count) {
  uint32_t p;
  if (span >= m_spans.size()) return kRefused;
  const uint32_t n = m_spans[span].end - m_spans[span].first;
  if (!ResolveExisting(position, n, p)) return kRefused;
  if (count > n - p) count = n - p;
  const uint32_t at = m_spans[span].first + p;
  m_vertices.erase(m_vertices.begin() + at, m_vertices.begin() + at + count);
  Shift(m_spans, span, -int64_t(count));
  Edited(*this);
  return int(at);
}

int LayerNode::clear_vertices(unsigned span) {
  if (span >= m_spans.size()) return kRefused;
  const uint32_t n = m_spans[span].end - m_spans[span].first;
  if (n == 0) return int(m_spans[span].first);
  return remove_vertices(span, 0, n);
}

int LayerNode::simplify(unsigned span, double tolerance) {
  if (span >= m_spans.size() || !(tolerance >= 0)) return kRefused;
  const FeatureRef& s = m_spans[span];
  const uint32_t n = s.end - s.first;
  if (n < 3) return kRefused;
  // Plain Douglas-Peucker, without the radial pre-filter of `simplify`: that
  // filter drops points near a kept one that the later pass may drop too,
  // and the result then strays past the tolerance.
  DouglasPeucker<Vector2<double>, double> dp;
  const size_t k = dp.simplify_pointers(m_vertices.data() + s.first, m_vertices.data() + s.end, tolerance);
  if (k >= n || k == 0) return int(s.first);
  // The kept points are in order, each at or after its new place.
  Vector2<double>* out = m_vertices.data() + s.first;
  for (size_t i = 0; i < k; ++i) out[i] = *dp.result_pointers()[i];
  const uint32_t first = s.first;
  m_vertices.erase(m_vertices.begin() + first + k, m_vertices.begin() + first + n);
  Shift(m_spans, span, -int64_t(n - k));
  Edited(*this);
  return int(first);
}

unsigned LayerNode::add_feature_ref(Feature* feature) {
  FeatureRef span;
  span.feature = feature;
  if (feature) feature->retain();
  span.first = span.end = uint32_t(m_vertices.size());
  m_spans.push_back(span);
  Edited(*this);
  return unsigned(m_spans.size() - 1);
}

}  // namespace VectorLayer
