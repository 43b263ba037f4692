#pragma once
// One tile's worth of a vector layer, hung on the tile's data list
// (base::NodeData): the node tile's vertices cut into feature spans, the
// polygons or line index pairs, and the bookkeeping of its four children
// (their states and which are loading). Main thread only; list links change
// under the node-data lock because the server's loading thread also writes
// the lists. A node owns its children; a span holds one reference on its
// feature.
#include <cstdint>

#include "framework/generic/containers.h"
#include "framework/generic/math/aabr.h"
#include "framework/generic/math/vector.h"
#include "interfaces/tile.header.h"
#include "quillmoor/base/node/node.data.h"
#include "quillmoor/layer/area/cpoly.h"
#include "quillmoor/layer/format/node.tile.h"
#include "quillmoor/layer/labels/bounded.heap.h"

namespace base {
class ENode;
}

namespace VectorLayer {

class Feature;
class IFeatureFilter;
class Layer;

// A run of vertices belonging to one feature (none: null).
struct FeatureRef {
  Feature* feature = nullptr;
  uint32_t first = 0, end = 0;
  float r0 = 0, r1 = 0;
};

// A polygon: rings [first, end) of the node's spans, its colour and its
// coverage of the tile's drape grid.
struct PolygonX {
  // Bits 0-1: the coverage kind.
  enum Coverage : uint32_t { kEmpty = 0, kWhole = 1, kPartial = 2, kCoverageBits = 3 };
  uint32_t flags = 0;
  uint32_t colour = 0xffffffffu;
  uint32_t first = 0, end = 0;
  cpoly scan;
  // The rectangle round its rings, made by the first search that wants it;
  // any change of the vertices groups the polygons anew.
  AABR<double> bounds;
  bool bounded = false;
  unsigned coverage() const { return flags & kCoverageBits; }
};

// A line label candidate: a segment of a node's simplified lines, its ends
// pointing into the node's 3D vertices (three floats each), which are
// placed again in place, never moved.
struct LineLabel {
  IFeature* feature = nullptr;
  const float* first = nullptr;
  const float* second = nullptr;
  float length2 = 0;  // squared, in the tile's frame
};

// Longer first; a length that compares unordered goes before the others.
struct LineLabelBefore {
  bool operator()(const LineLabel& a, const LineLabel& b) const { return !(a.length2 <= b.length2); }
};
typedef heap<LineLabel, LineLabelBefore> LineLabelHeap;

class LayerNode : public base::NodeData {
 public:
  // Child states (2 bits each).
  enum ChildState : unsigned { kNone = 0, kProvisional = 1, kFinal = 2, kFailed = 3 };

  LayerNode(const Layer* layer, LayerNode* parent) : m_layer(layer), m_parent(parent), m_serial(NextSerial()) {}
  // Destroys the children, lets go of the spans' features, leaves the list.
  ~LayerNode() override;
  void release_child2(unsigned index) override;

  // Takes a decoded tile in: features found or made in the layer's map
  // (refilled when stale), one reference per span.
  void Take(DecodedTile& tile, Layer& layer);
  void release_contents();

  // Puts `node` into `slot` on `tile`: in place of the node there (taking
  // over its children, their states and loading bits, and its place in
  // the tile's list), or at the head of the tile's list.
  static void replace_node(LayerNode*& slot, LayerNode* node, base::Node* tile);
  // Children the tile header does not announce: released, and final.
  void refresh_children();

  // The wanted children (mask) put into `out` (null where none is yet),
  // after splitting this node's own content into the children of
  // `split_mask` that need it and asking for the tiles of announced
  // children that are missing or older than the header. Returns the mask
  // put into `out`.
  unsigned load_children(Layer& layer, unsigned wanted, unsigned split_mask, LayerNode* out[4]);
  // load_children for one child: split only it when `only`, else all four.
  LayerNode* load_child(Layer& layer, unsigned child, bool only);
  // The child, after asking for its announced tile when this node is of
  // the header's version and the child is missing, provisional or older.
  LayerNode* load_child_simple(Layer& layer, unsigned child);
  // A child in the mask (2 and 3 only for a tile in quadrants) is in state
  // none.
  bool needs_split(unsigned mask) const;
  // Cuts this node's content into new children of the mask (those empty
  // that the tile has), by the tile's split mode, densified with the
  // factor times the tile's size.
  void split(const Layer& layer, float factor, unsigned mask);
  // Consecutive spans of one feature (or none) form one polygon each.
  void group_features();
  // Index pairs along every span; none (and marked) past 16-bit indices.
  void generate_indices();

  unsigned child_state(unsigned i) const { return (m_child_states >> (2 * i)) & 3u; }
  void set_child_state(unsigned i, unsigned s) {
    m_child_states = uint8_t((m_child_states & ~(3u << (2 * i))) | ((s & 3u) << (2 * i)));
  }
  uint32_t version() const { return m_tile_header.GetVersion(); }
  // This layer's node on the tile's data list, or null.
  static LayerNode* Find(base::Node* tile, const Layer* layer);

  // Editing an in-memory layer's root, span by span (layer.node.edit.cpp).
  // Positions count from the span's start; negative ones from its end (-1
  // the last vertex, or after the last for an insertion). Edits answer the
  // node-wide index of the first vertex concerned, or -1 when refused
  // (nothing changed); every accepted edit drops the children and the data
  // made from the vertices.
  int get_vertex_count(unsigned span) const;
  // (NaN, NaN) for no such vertex.
  Vector2<double> get_vertex(unsigned span, int position) const;
  void get_vertices(qm::vector<Vector2<double>>& out, unsigned span) const;
  // These two refuse a point outside the node's tile region, or NaN.
  int change_vertex(unsigned span, int position, Vector2<double> point);
  int insert_vertex(unsigned span, int position, Vector2<double> point);
  // No region check, but a batch holding a non-finite point is refused.
  int insert_vertices(unsigned span, int position, const Vector2<double>* points, size_t count);
  int remove_vertex(unsigned span, int position);
  // A count past the span's end is cut to it.
  int remove_vertices(unsigned span, int position, size_t count);
  int clear_vertices(unsigned span);
  // Douglas-Peucker in radians; a negative or NaN tolerance, or a span of
  // fewer than 3 vertices, changes nothing.
  int simplify(unsigned span, double tolerance);
  // An empty span for the feature (a reference taken) at the end; its index.
  unsigned add_feature_ref(Feature* feature);
  void release_children();

  // The node's own tile when its relief is complete (or can get no finer),
  // else `inherited`: where the node's vertices take their height from.
  const base::ENode* get_better_elevation(const base::ENode* inherited) const;
  // Places the vertices on the relief as three floats each in the tile's
  // local frame: on the sphere without `elevation` (once), else on its
  // ground whenever it is finer than the one used last. Vertex colours
  // start opaque white. In collect mode with `elevation` the node's own
  // tile, each vertex takes the ground of the deepest relief holding it,
  // placed again whenever the tile's relief changed.
  void prepare3d(const base::ENode* elevation, bool collect);
  // Line nodes, once the 3D vertices exist: the line label candidates, made
  // once. Runs of spans of one label joined end to end are simplified as
  // one line; its four longest segments are kept.
  void prepare_cache();

  // Colours the polygons (areas) or the spans' vertices (lines) with the
  // filter when it or its version changed since the last colouring; true
  // when a colour changed.
  bool filter_color(const IFeatureFilter* filter);

  const Layer* m_layer;
  LayerNode* m_parent;
  // Given at construction, unique among the nodes alive (dynamic point
  // labels are keyed by it plus the vertex's index).
  const uint32_t m_serial;
  LayerNode* m_children[4] = {nullptr, nullptr, nullptr, nullptr};
  uint8_t m_child_states = 0;
  uint8_t m_loading = 0;  // bit i: child i's tile is in flight
  TileHeader m_tile_header;
  uint8_t m_node_header[32] = {};
  qm::vector<FeatureRef> m_spans;
  qm::vector<PolygonX> m_polygons;
  qm::vector<Vector2<double>> m_vertices;
  qm::vector<uint16_t> m_line_indices;
  bool m_unindexed = false;  // too many vertices for 16-bit index pairs
  // Line nodes: one packed colour per vertex, from the feature filter.
  qm::vector<uint32_t> m_vertex_colours;
  // The filter the node was last coloured with (identity only) and its
  // version then.
  const IFeatureFilter* m_colour_filter = nullptr;
  uint32_t m_colour_version = 0;
  bool m_prepared = false;  // the polygons' drape coverage is computed
  qm::vector<float> m_vertices_3d;  // x, y, z per vertex in the tile's frame
  unsigned m_3d_level = 0;          // the elevation level + 1 they were placed with
  // Collection: the elevation bubble of the own tile the vertices were
  // last placed with.
  int32_t m_elevation_stamp = 0;
  // Bumped whenever the placed vertices or the index pairs change.
  uint32_t m_geometry_stamp = 0;
  // Line nodes: the sphere (world) around the placed vertices, made for
  // m_bound_stamp's geometry.
  Vector3<double> m_bound_centre;
  double m_bound_radius = 0;
  uint32_t m_bound_stamp = ~0u;
  // Line nodes: the index pairs with runs too short for the view merged at
  // 2^m_merged_step world units (line/short.segments.h) and, when
  // m_merged_unique, repeated segments left out (line/repeated.segments.h),
  // made for m_merged_stamp's geometry.
  qm::vector<uint16_t> m_merged_indices;
  uint32_t m_merged_stamp = ~0u;
  int m_merged_step = 0;
  bool m_merged_unique = false;
  // Line nodes: the drawn pairs the globe does not hide from m_shown_eye,
  // made for m_shown_stamp's geometry and the merging of m_shown_step and
  // m_shown_unique (line/hidden.segments.h).
  qm::vector<uint16_t> m_shown_indices;
  // Line nodes: the placed vertices in the world (x, y, z per vertex), made
  // for m_world_stamp's geometry; what the shown pairs are tested on.
  qm::vector<double> m_world_vertices;
  uint32_t m_world_stamp = ~0u;
  Vector3<double> m_shown_eye;
  uint32_t m_shown_stamp = ~0u;
  int m_shown_step = 0;
  bool m_shown_unique = false;
  // Line nodes: the four longest segments of the simplified lines, made
  // once (its limit is set then).
  LineLabelHeap m_line_labels;

 private:
  // Steps by 2^16 so that a node's keys (serial + vertex index) stay apart
  // from the next node's.
  static uint32_t NextSerial();
};

}  // namespace VectorLayer
