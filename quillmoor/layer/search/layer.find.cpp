/*
 * Walks a layer's nodes and their tiles together from the root down, offering each fitting vertex,
 * segment or polygon to the search record. The functions at the end check that the layer is ready,
 * then pass its root to the recursive helpers. Nearest searches skip tiles outside the radius,
 * which DataSearch::insert narrows once the list is full; polygon searches ignore the radius,
 * report distance 0 and stop at a full list. Nothing here empties the list, so new hits join those
 * already in the record.
 */
#include "quillmoor/layer/search/layer.find.h"

#include <cstring>

#include "framework/generic/math/geometry.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/search/data.search.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

// The feature-record count the node's tile carried (bytes 24-27 of the tile,
// 16-19 of the node header); 0 for a node that came from no tile.
uint32_t TileFeatureCount(const LayerNode& node) {
  // Copied byte by byte, so the header needs no alignment for a 32-bit read.
  uint32_t f;
  std::memcpy(&f, node.m_node_header + 16, 4);
  return f;
}

// Null for a child in any other state, even when m_children holds a node for it.
LayerNode* FinalChild(LayerNode& node, unsigned i) {
  return node.child_state(i) == LayerNode::kFinal ? node.m_children[i] : nullptr;
}

bool AnnouncesChildren(const LayerNode& node) { return node.m_tile_header.GetChildMask() != 0; }

// The child tiles of the node's tile, made when missing; null without a tile.
base::Node* ChildTiles(LayerNode& node) {
  base::Node* tile = node.m_owner;
  if (!tile) return nullptr;
  tile->create_children();
  return tile;
}

// Asks for child `i` as drawing does (its tile when announced and missing
// or older); answers the child when it is final.
LayerNode* LoadChild(Layer& layer, LayerNode& node, unsigned i) {
  node.load_child(layer, i, false);
  return FinalChild(node, i);
}

double Distance2(const Vector2<double>& a, const Vector2<double>& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

SearchResult Hit(double distance, uint32_t vertex, const Vector2<double>& point, IFeature* feature) {
  SearchResult r;
  r.distance = distance;
  r.vertex = vertex;
  r.point = point;
  r.feature = feature;
  return r;
}

// ---- points ----

void FindNearestPoint(const LayerNode& node, DataSearch& s) {
  // Bounded by both counts: 5 features in the tile but 3 spans in the node searches 3. A count of
  // 0 finds nothing, which is why an in-memory root needs the root flag.
  const size_t n = std::min<size_t>(TileFeatureCount(node), node.m_spans.size());
  for (size_t k = 0; k < n; ++k) {
    const FeatureRef& span = node.m_spans[k];
    if (!span.feature || span.first >= span.end || span.first >= node.m_vertices.size()) continue;
    const Vector2<double>& v = node.m_vertices[span.first];
    const double d = Distance2(v, s.location);
    // Equality counts here, so a radius of 0 still finds a point exactly at the location. On a
    // full list outside unique mode, a tie goes in ahead of its equals and pushes the last result
    // out.
    if (s.AcceptsOrEquals(d)) s.insert(Hit(d, span.first, v, span.feature));
  }
}

// Offers every vertex of a span, not just its first, and needs no tile count. A hit exactly at the
// radius is refused, unlike in FindNearestPoint.
void FindNearestPoint2(const LayerNode& node, DataSearch& s) {
  for (const FeatureRef& span : node.m_spans) {
    if (!span.feature) continue;
    for (uint32_t i = span.first; i < span.end && i < node.m_vertices.size(); ++i) {
      const double d = Distance2(node.m_vertices[i], s.location);
      if (s.Accepts(d)) s.insert(Hit(d, i, node.m_vertices[i], span.feature));
    }
  }
}

void FindNearestPoints(Layer& layer, LayerNode& node, DataSearch& s, bool visible) {
  // The radius on entry serves all four children. Hits found meanwhile may narrow the record's own
  // radius, which is what each later hit is tested against; a child may be visited in vain, but no
  // nearer hit is lost.
  const double limit = s.max_distance;
  FindNearestPoint(node, s);
  if (!AnnouncesChildren(node)) return;
  // A visible search takes the child tiles as they stand and creates none; the other kind makes
  // missing ones so that their data can be asked for.
  base::Node* tile = visible ? node.m_owner : ChildTiles(node);
  if (!tile) return;
  for (unsigned i = 0; i < 4; ++i) {
    base::Node* child_tile = tile->m_children[i];
    if (!child_tile || (visible && !tile->is_child_traversed(i))) continue;
    if (!(point_to_aabr(child_tile->m_region, s.location) < limit)) continue;
    if (LayerNode* child = LoadChild(layer, node, i)) FindNearestPoints(layer, *child, s, visible);
  }
}

// ---- lines ----

void FindNearestSegment(const LayerNode& node, DataSearch& s) {
  for (const FeatureRef& span : node.m_spans) {
    if (!span.feature || span.first >= span.end) continue;
    // A segment is reported by its end vertex: a span with first 4 and end 7 gives 4-5 and 5-6,
    // reported as 5 and 6. A single vertex gives no segment.
    for (uint32_t i = span.first + 1; i < span.end && i < node.m_vertices.size(); ++i) {
      const Vector2<double>& a = node.m_vertices[i - 1];
      const Vector2<double>& b = node.m_vertices[i];
      const double d = point_to_segment_sq(a, b, s.location);
      if (s.Accepts(d)) s.insert(Hit(d, i, nearest_point_on_segment(a, b, s.location), span.feature));
    }
  }
}

void FindNearestLines(Layer& layer, LayerNode& node, DataSearch& s) {
  const double limit = s.max_distance;
  // A node that announces children does not offer its own segments; a quarter whose child is not
  // final adds nothing to this search.
  if (!AnnouncesChildren(node)) return FindNearestSegment(node, s);
  base::Node* tile = ChildTiles(node);
  if (!tile) return;
  for (unsigned i = 0; i < 4; ++i) {
    base::Node* child_tile = tile->m_children[i];
    if (!child_tile || !(point_to_aabr(child_tile->m_region, s.location) < limit)) continue;
    if (LayerNode* child = LoadChild(layer, node, i)) FindNearestLines(layer, *child, s);
  }
}

void FindNearestLinesVisible(LayerNode& node, DataSearch& s) {
  const double limit = s.max_distance;
  base::Node* tile = node.m_owner;
  if (!tile || tile->m_leaf) return FindNearestSegment(node, s);
  for (unsigned i = 0; i < 4; ++i) {
    base::Node* child_tile = tile->m_children[i];
    if (!child_tile || !tile->is_child_traversed(i)) continue;
    if (!(point_to_aabr(child_tile->m_region, s.location) < limit)) continue;
    // This path loads nothing. Where the frame went deeper but no child node exists, this node's
    // segments stand in, searched whole and not cut to the quarter.
    if (LayerNode* child = node.m_children[i]) {
      FindNearestLinesVisible(*child, s);
    } else {
      FindNearestSegment(node, s);
    }
  }
}

// ---- areas ----

bool Contains(const AABR<double>& r, const Vector2<double>& p) {
  // All four edges count as inside, so a location on the border of two tiles is looked for in
  // both.
  return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;
}

// The rectangle round the polygon's rings, made once per grouping.
const AABR<double>& Bounds(const LayerNode& node, PolygonX& polygon) {
  if (polygon.bounded) return polygon.bounds;
  AABR<double> r;
  // Rings without a feature are included too: the rectangle may be larger than the rings
  // PointInPolygon tests, but not smaller.
  for (uint32_t k = polygon.first; k < polygon.end && k < node.m_spans.size(); ++k) {
    const FeatureRef& ring = node.m_spans[k];
    for (uint32_t v = ring.first; v < ring.end && v < node.m_vertices.size(); ++v) r.Include(node.m_vertices[v]);
  }
  // Stored in the polygon itself, so `bounded` must be reset when the rings or their vertices
  // change, or the old rectangle keeps answering.
  polygon.bounds = r;
  polygon.bounded = true;
  return polygon.bounds;
}

// Odd-even over the rings that have a feature. A point outside the rings'
// rectangle crosses each ring an even number of times, so the rectangle
// answers for most polygons without a look at their edges.
bool PointInPolygon(const LayerNode& node, PolygonX& polygon, const Vector2<double>& point) {
  if (!Contains(Bounds(node, polygon), point)) return false;
  bool inside = false;
  for (uint32_t k = polygon.first; k < polygon.end && k < node.m_spans.size(); ++k) {
    const FeatureRef& ring = node.m_spans[k];
    if (!ring.feature || ring.end <= ring.first || ring.end > node.m_vertices.size()) continue;
    // Each ring round the point flips the answer: the outer ring alone gives one flip and true,
    // the outer ring and a hole give two and false.
    if (is_point_inside_contour(point, node.m_vertices.data() + ring.first, int(ring.end - ring.first))) {
      inside = !inside;
    }
  }
  return inside;
}

// The first ring speaks for the whole polygon. Null is a valid answer: insert keeps such a hit,
// and in unique mode all featureless polygons share one result.
IFeature* FirstRingFeature(const LayerNode& node, const PolygonX& polygon) {
  return polygon.first < polygon.end && polygon.first < node.m_spans.size() ? node.m_spans[polygon.first].feature
                                                                              : nullptr;
}

void InsertPolygons(const LayerNode& node, DataSearch& s) {
  for (const PolygonX& polygon : node.m_polygons) {
    // Without this stop, a newcomer at equal distance would, outside unique mode, go in front and
    // push out the last result. A list filled with polygons also leaves the record's radius at 0,
    // so a nearest search on it needs the radius set again.
    if (s.Full()) return;
    s.insert(Hit(0, 0, s.location, FirstRingFeature(node, polygon)));
  }
}

void FindInside(Layer& layer, LayerNode& node, DataSearch& s) {
  if (!AnnouncesChildren(node)) {
    for (PolygonX& polygon : node.m_polygons) {
      if (s.Full()) return;
      if (PointInPolygon(node, polygon, s.location)) s.insert(Hit(0, 0, s.location, FirstRingFeature(node, polygon)));
    }
    return;
  }
  base::Node* tile = ChildTiles(node);
  if (!tile) return;
  for (unsigned i = 0; i < 4; ++i) {
    base::Node* child_tile = tile->m_children[i];
    if (!child_tile || !Contains(child_tile->m_region, s.location)) continue;
    if (LayerNode* child = LoadChild(layer, node, i)) FindInside(layer, *child, s);
  }
}

void FindAllVisible(Layer& layer, LayerNode& node, DataSearch& s) {
  base::Node* tile = node.m_owner;
  if (!tile || tile->m_leaf) return InsertPolygons(node, s);
  // The mask picks the children to visit: 5 (binary 0101) means children 0 and 2.
  const unsigned traversed = tile->m_traversed;
  LayerNode* children[4];
  node.load_children(layer, traversed, traversed, children);
  for (unsigned i = 0; i < 4; ++i) {
    LayerNode* child = node.m_children[i];
    if (!child || !((traversed >> i) & 1u)) continue;
    // A child that is not final is not descended into; the polygons it holds are offered as they
    // are.
    if (FinalChild(node, i)) {
      FindAllVisible(layer, *child, s);
    } else {
      InsertPolygons(*child, s);
    }
  }
}

// The layer's root when its load step reports it ready.
LayerNode* ReadyRoot(Layer& layer) { return layer.Init() ? layer.root : nullptr; }

}  // namespace

void FindNearestPoints(Layer& layer, DataSearch& search, bool visible) {
  LayerNode* root = ReadyRoot(layer);
  if (!root) return;
  // The root flag overrides `visible`: the tiles are then not looked at.
  if (search.flags & DataSearch::kRoot) return FindNearestPoint2(*root, search);
  FindNearestPoints(layer, *root, search, visible);
}

void FindNearestLines(Layer& layer, DataSearch& search) {
  if (LayerNode* root = ReadyRoot(layer)) FindNearestLines(layer, *root, search);
}

void FindNearestLinesVisible(Layer& layer, DataSearch& search) {
  LayerNode* root = ReadyRoot(layer);
  if (!root) return;
  if (search.flags & DataSearch::kRoot) return FindNearestSegment(*root, search);
  FindNearestLinesVisible(*root, search);
}

// The radius and the root flag play no part: the location alone steers the walk.
void FindInside(Layer& layer, DataSearch& search) {
  if (LayerNode* root = ReadyRoot(layer)) FindInside(layer, *root, search);
}

void FindInsideVisible(Layer& layer, DataSearch&) { layer.Init(); }

void FindAllVisible(Layer& layer, DataSearch& search) {
  if (LayerNode* root = ReadyRoot(layer)) FindAllVisible(layer, *root, search);
}

}  // namespace VectorLayer
