// Local subdivision: a node's own content cut into its children along the
// tile's split lines, for layers whose tiles stop above the drawn level
// (and in-memory layers). Main thread.
#include <cmath>
#include <mutex>

#include "framework/core/debug/log.h"
#include "framework/generic/math/clipping.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

using Points = qm::vector<Vector2<double>>;

// The children a split makes: chosen when the mask asks for them, the slot
// is empty and the tile has that child (and, for a node whose tile has
// tiles of its own, the header announces it).
struct split_data {
  bool local = false;
  unsigned mask = 0;
  unsigned count = 0;
  unsigned index[4] = {};
  LayerNode* node[4] = {};
};

// Appends the points as one span of the feature, densified so no segment
// is longer than `step` (0: as they are) within the point limits; a cut
// short densification sets `capped`.
void add_feature_ref(LayerNode& node, const FeatureRef& from, const Points& points, double step, bool& capped) {
  if (points.empty()) return;
  FeatureRef ref;
  ref.feature = from.feature;
  if (ref.feature) ref.feature->inc_ref();
  ref.r0 = from.r0;
  ref.r1 = from.r1;
  ref.first = uint32_t(node.m_vertices.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (i > 0 && step > 0) {
      const Vector2<double> a = points[i - 1], b = points[i];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      if (length > step) {
        double parts = std::floor(length / step) + 1;
        if (parts > kMaxSegmentPoints + 1) {
          parts = kMaxSegmentPoints + 1;
          capped = true;
        }
        if (node.m_vertices.size() + size_t(parts) > kMaxNodeVertices) {
          parts = 1;
          capped = true;
        }
        const unsigned whole = unsigned(parts);
        for (unsigned j = 1; j < whole; ++j) {
          const double f = double(j) / whole;
          node.m_vertices.push_back(Vector2<double>(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f));
        }
      }
    }
    node.m_vertices.push_back(points[i]);
  }
  ref.end = uint32_t(node.m_vertices.size());
  node.m_spans.push_back(ref);
}

// One cut line: x = value (axis 0) or y = value (axis 1). `low` receives
// what lies below the line, `high` the rest (a point on the line goes
// east or north); a null side drops its part.
struct Cut {
  unsigned axis;
  double value;
  bool* capped;
  bool High(const Vector2<double>& p) const { return (axis == 0 ? p.x : p.y) >= value; }
  Vector2<double> Crossing(const Vector2<double>& a, const Vector2<double>& b) const {
    return axis == 0 ? clip_segment2d_to_vertical_line(value)(a, b) : clip_segment2d_to_horizontal_line(value)(a, b);
  }
};

Points SpanPoints(const LayerNode& node, const FeatureRef& span) {
  Points p;
  for (uint32_t v = span.first; v < span.end && v < node.m_vertices.size(); ++v) p.push_back(node.m_vertices[v]);
  return p;
}

void split_points(const LayerNode& from, const Cut& cut, LayerNode* side[2]) {
  for (const FeatureRef& span : from.m_spans) {
    Points parts[2];
    for (const Vector2<double>& p : SpanPoints(from, span)) parts[cut.High(p) ? 1 : 0].push_back(p);
    for (unsigned s = 0; s < 2; ++s)
      if (side[s]) add_feature_ref(*side[s], span, parts[s], 0, *cut.capped);
  }
}

void split_line(const LayerNode& from, const Cut& cut, LayerNode* side[2], double step) {
  for (const FeatureRef& span : from.m_spans) {
    const Points points = SpanPoints(from, span);
    Points piece;
    unsigned on = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      const unsigned s = cut.High(points[i]) ? 1 : 0;
      if (i > 0 && s != on) {
        const Vector2<double> c = cut.Crossing(points[i - 1], points[i]);
        piece.push_back(c);
        if (side[on] && piece.size() >= 2) add_feature_ref(*side[on], span, piece, step, *cut.capped);
        piece.assign(1, c);
      }
      on = s;
      piece.push_back(points[i]);
    }
    if (side[on] && piece.size() >= 2) add_feature_ref(*side[on], span, piece, step, *cut.capped);
  }
}

void split_polygon(const LayerNode& from, const Cut& cut, LayerNode* side[2], double step) {
  for (const FeatureRef& span : from.m_spans) {
    Points ring = SpanPoints(from, span);
    if (ring.empty()) continue;
    // An open ring is filled as if closed by its last edge: that edge is
    // cut too.
    const bool open = ring.front() != ring.back();
    if (open) ring.push_back(ring.front());
    Points lists[2];
    const unsigned start = cut.High(ring[0]) ? 1 : 0;
    unsigned on = start;
    bool crossed = false;
    for (size_t i = 0; i < ring.size(); ++i) {
      const unsigned s = cut.High(ring[i]) ? 1 : 0;
      if (i > 0 && s != on) {
        const Vector2<double> c = cut.Crossing(ring[i - 1], ring[i]);
        lists[0].push_back(c);
        lists[1].push_back(c);
        crossed = true;
      }
      on = s;
      lists[s].push_back(ring[i]);
    }
    // The side the ring did not start on is left open where it last
    // crossed back: close it.
    Points& other = lists[1 - start];
    if (crossed && !other.empty() && other.front() != other.back()) other.push_back(other.front());
    // Not cut: the ring goes on as it came.
    if (!crossed && open) lists[start].pop_back();
    for (unsigned s = 0; s < 2; ++s)
      if (side[s]) add_feature_ref(*side[s], span, lists[s], step, *cut.capped);
  }
}

void split_by(const LayerNode& from, unsigned type, const Cut& cut, LayerNode* side[2], double step) {
  if (type == 0)
    split_points(from, cut, side);
  else if (type == 3)
    split_polygon(from, cut, side, step);
  else
    split_line(from, cut, side, step);
}

}  // namespace

void LayerNode::group_features() {
  m_polygons.clear();
  m_prepared = false;  // new polygons: their coverage is still to come
  for (uint32_t i = 0; i < m_spans.size(); ++i) {
    if (i == 0 || m_spans[i].feature != m_spans[i - 1].feature) {
      PolygonX polygon;
      polygon.first = i;
      m_polygons.push_back(polygon);
    }
    m_polygons.back().end = i + 1;
  }
}

void LayerNode::generate_indices() {
  m_line_indices.clear();
  ++m_geometry_stamp;
  m_unindexed = m_vertices.size() > 65536;
  if (m_unindexed) return;
  for (const FeatureRef& span : m_spans)
    for (uint32_t i = span.first; i + 1 < span.end; ++i) {
      m_line_indices.push_back(uint16_t(i));
      m_line_indices.push_back(uint16_t(i + 1));
    }
}

bool LayerNode::needs_split(unsigned mask) const {
  if (!m_owner) return false;
  const unsigned count = m_owner->get_child_count();
  for (unsigned i = 0; i < count && i < 4; ++i)
    if ((mask & (1u << i)) && child_state(i) == kNone) return true;
  return false;
}

void LayerNode::split(const Layer& layer, float factor, unsigned mask) {
  const unsigned type = layer.file_info.geometry_type;
  // An in-memory layer (header type 0) is cut as what it holds: its lines
  // cut as points would leave one lone vertex on each side of the cut, its
  // rings would give the children no polygons to fill.
  const unsigned cut_as = layer.held_type();
  base::Node* tile = m_owner;
  if (!tile || (type == 0 && m_vertices.empty())) return;
  const unsigned announced = m_tile_header.GetChildMask();
  split_data d;
  d.local = announced == 0;
  d.mask = mask;
  const unsigned count = tile->get_child_count();
  for (unsigned i = 0; i < count && i < 4; ++i) {
    const bool chosen = (d.local || (announced & (1u << i))) && (mask & (1u << i)) && !m_children[i] &&
                        tile->m_children[i];
    if (!chosen) continue;
    d.index[d.count] = i;
    d.node[d.count] = new LayerNode(m_layer, this);
    ++d.count;
  }
  if (d.count == 0) return;
  LayerNode* child[4] = {};
  for (unsigned k = 0; k < d.count; ++k) child[d.index[k]] = d.node[k];

  const AABR<double> region = base::Node::compute_region(tile->m_id, false);
  const Vector2<double> c = region.Center();
  const double width = region.max.x - region.min.x, height = region.max.y - region.min.y;
  double step = 0;
  bool capped = false;
  switch (tile->m_split_mode) {
    case base::Node::kSideBySide: {
      step = double(factor) * height;
      LayerNode* side[2] = {child[0], child[1]};
      split_by(*this, cut_as, Cut{0, c.x, &capped}, side, std::isfinite(step) && step > 0 ? step : 0);
      break;
    }
    case base::Node::kStacked: {
      step = double(factor) * width;
      LayerNode* side[2] = {child[0], child[1]};
      split_by(*this, cut_as, Cut{1, c.y, &capped}, side, std::isfinite(step) && step > 0 ? step : 0);
      break;
    }
    case base::Node::kQuadrants: {
      step = 0.5 * double(factor) * height;
      step = std::isfinite(step) && step > 0 ? step : 0;
      // West and east halves first (not densified twice), then each into
      // south and north.
      LayerNode west(m_layer, nullptr), east(m_layer, nullptr);
      LayerNode* halves[2] = {&west, &east};
      split_by(*this, cut_as, Cut{0, c.x, &capped}, halves, 0);
      LayerNode* west_side[2] = {child[0], child[2]};
      LayerNode* east_side[2] = {child[1], child[3]};
      split_by(west, cut_as, Cut{1, c.y, &capped}, west_side, step);
      split_by(east, cut_as, Cut{1, c.y, &capped}, east_side, step);
      break;
    }
    default: break;
  }

  if (capped)
    debug::LogWarning("layer", "%s tile %llu: densification capped at %u points a segment and %zu a tile!\n",
                      layer.url.c_str(), static_cast<unsigned long long>(tile->m_id), kMaxSegmentPoints,
                      kMaxNodeVertices);
  // Provisional while their own tiles are still to come; final when this
  // node's content is all there is. Empty local area and line children are
  // not kept.
  const bool drop_empty = cut_as != 0;
  for (unsigned k = 0; k < d.count; ++k) {
    const unsigned i = d.index[k];
    LayerNode* node = d.node[k];
    set_child_state(i, d.local ? kFinal : kProvisional);
    if (d.local && drop_empty && node->m_vertices.empty()) {
      delete node;
      continue;
    }
    if (cut_as == 3) node->group_features();
    if (type == 1 || type == 2) node->generate_indices();
    m_children[i] = node;
    node->attach(tile->m_children[i]);
  }
}

}  // namespace VectorLayer
