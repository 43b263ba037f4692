/*
 * Moves decoded tiles into layer nodes, hangs the nodes on their tiles and colours what they hold.
 * Contents and children have separate lives: refilling a node leaves its children alone, and
 * replacing a node hands them to its successor. The tile header must be set before a node is put
 * in place, because that step ends by dropping the children the header does not announce. Colours
 * come later from the feature filter, and refilling a node makes it due for colouring again.
 */
#include "quillmoor/layer/node/layer.node.h"

#include <atomic>
#include <mutex>

#include "interfaces/layer/feature.filters.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

uint32_t LayerNode::NextSerial() {
  static std::atomic<uint32_t> next{0};
  // fetch_add returns the value before the addition, so the step is added again: the first serial
  // is 65536, the next 131072.
  return next.fetch_add(1u << 16, std::memory_order_relaxed) + (1u << 16);
}

namespace {

// Fills a feature from its record: what a tile says about it.
void Fill(Feature& f, const DecodedRecord& record) {
  f.ReleaseContents();
  f.m_rank = record.rank;
  f.SetLabelText(record.label.c_str(), uint32_t(record.label.size()));
  f.m_colour = 0xffffffffu;
  if (!record.has_values) return;
  for (unsigned c = 0; c < record.values.size(); ++c) {
    const DecodedValue& v = record.values[c];
    // A value of neither kind is passed over while `c` still advances, so later values keep their
    // own column.
    if (v.kind == DecodedValue::kNumber) f.SetValue(c, v.number);
    if (v.kind == DecodedValue::kBytes) f.SetValue(c, v.bytes.data(), uint32_t(v.bytes.size()));
  }
}

}  // namespace

LayerNode::~LayerNode() {
  for (unsigned i = 0; i < 4; ++i) release_child2(i);
  release_contents();
}

void LayerNode::release_child2(unsigned index) {
  if (index >= 4) return;
  set_child_state(index, kNone);
  m_loading = uint8_t(m_loading & ~(1u << index));
  LayerNode* child = m_children[index];
  m_children[index] = nullptr;
  // The child's destructor releases its own children in turn, so the whole subtree goes.
  delete child;
}

void LayerNode::release_contents() {
  for (FeatureRef& ref : m_spans)
    if (ref.feature) ref.feature->dec_ref();
  m_spans.clear();
  m_polygons.clear();
  m_vertices.clear();
  m_line_indices.clear();
  // Bounds, merged and shown pairs carry the stamp they were made for; the new number marks them
  // as outdated.
  ++m_geometry_stamp;
  m_unindexed = false;
  m_vertex_colours.clear();
  // Forgetting the filter makes filter_color run on the next contents even when the same filter
  // comes back at the same version.
  m_colour_filter = nullptr;
  m_colour_version = 0;
  m_prepared = false;
  m_vertices_3d.clear();
  m_world_vertices.clear();
  // Any elevation node's level + 1 is above 0, so prepare3d will place the next vertices on the
  // first ground it is given.
  m_3d_level = 0;
  std::memset(m_node_header, 0, sizeof m_node_header);
}

void LayerNode::Take(DecodedTile& tile, Layer& layer) {
  release_contents();
  std::memcpy(m_node_header, tile.node_header, sizeof m_node_header);
  // Each record's feature, found or made once.
  qm::vector<Feature*> features(tile.records.size(), nullptr);
  // `features` runs parallel to the records, since spans name their feature by record index. A
  // feature already in the map is refilled only when stale; one that could not be created stays
  // null, and its spans go without.
  for (size_t i = 0; i < tile.records.size(); ++i) {
    const DecodedRecord& record = tile.records[i];
    Feature* f = layer.features.get(record.id);
    if (f) {
      if (f->m_flags & Feature::kStale) Fill(*f, record);
    } else if ((f = layer.features.create(record.id))) {
      Fill(*f, record);
    }
    features[i] = f;
  }
  // The vertices, like the line indices below, are swapped out of the tile, so a decoded tile can
  // be taken only once.
  m_vertices.swap(tile.vertices);
  m_spans.reserve(tile.spans.size());
  for (const DecodedSpan& s : tile.spans) {
    FeatureRef ref;
    ref.feature = s.record >= 0 ? features[size_t(s.record)] : nullptr;
    // Two spans of one record take two references, matching the release per span in
    // release_contents.
    if (ref.feature) ref.feature->inc_ref();
    ref.first = s.first;
    ref.end = s.end;
    ref.r0 = s.r0;
    ref.r1 = s.r1;
    m_spans.push_back(ref);
  }
  for (const DecodedPolygon& p : tile.polygons) {
    PolygonX polygon;
    polygon.first = p.first_span;
    polygon.end = p.end_span;
    m_polygons.push_back(polygon);
  }
  m_line_indices.swap(tile.line_indices);
  ++m_geometry_stamp;
  m_unindexed = tile.unindexed;
}

LayerNode* LayerNode::Find(base::Node* tile, const Layer* layer) {
  if (!tile) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(base::NodeDataLock());
  for (base::NodeData* d = tile->m_data; d; d = d->m_next) {
    // The list may hold other kinds of data and other layers' nodes, so both type and layer must
    // match.
    LayerNode* node = dynamic_cast<LayerNode*>(d);
    if (node && node->m_layer == layer) return node;
  }
  return nullptr;
}

void LayerNode::replace_node(LayerNode*& slot, LayerNode* node, base::Node* tile) {
  {
    std::lock_guard<std::recursive_mutex> hold(base::NodeDataLock());
    LayerNode* old = slot;
    if (old) {
      for (unsigned i = 0; i < 4; ++i) {
        // `node` must arrive without children: its slots are overwritten, not released. Emptying
        // the old slots keeps the delete below from destroying the children just moved.
        node->m_children[i] = old->m_children[i];
        if (node->m_children[i]) node->m_children[i]->m_parent = node;
        old->m_children[i] = nullptr;
      }
      node->m_child_states = old->m_child_states;
      node->m_loading = old->m_loading;
      // An old node already on a list decides the place, and `tile` is then not looked at.
      if (old->m_owner) {
        node->m_owner = old->m_owner;
        node->m_prev = old->m_prev;
        node->m_next = old->m_next;
        if (node->m_prev)
          node->m_prev->m_next = node;
        else
          node->m_owner->m_data = node;
        if (node->m_next) node->m_next->m_prev = node;
        // The old node is cut off first, so that its destructor finds no list to leave and the new
        // links stay whole.
        old->m_owner = nullptr;
        old->m_prev = old->m_next = nullptr;
      } else if (tile) {
        node->attach(tile);
      }
      old->m_child_states = 0;
      old->m_loading = 0;
      delete old;
    } else if (tile) {
      node->attach(tile);
    }
    slot = node;
  }
  // The states were copied from the old node, while the new header may announce other children.
  node->refresh_children();
}

void LayerNode::refresh_children() {
  unsigned announced = m_tile_header.GetChildMask();
  for (unsigned i = 0; i < 4; ++i) {
    if (announced & (1u << i)) continue;
    release_child2(i);
    // With an announced mask of 0101 in binary, children 1 and 3 are released and marked final, so
    // they are neither split nor asked for. With a mask of 0 they stay in state none, which lets
    // split make them locally.
    if (announced != 0) set_child_state(i, kFinal);
  }
}

}  // namespace VectorLayer

namespace VectorLayer {

bool LayerNode::filter_color(const IFeatureFilter* filter) {
  if (!filter) return false;
  const uint32_t version = filter->GetVersion();
  if (filter == m_colour_filter && version == m_colour_version) return false;
  m_colour_filter = filter;
  m_colour_version = version;
  bool changed = false;
  // An in-memory layer's polygons and lines are coloured as the tiled ones.
  switch (m_layer ? m_layer->held_type() : 0) {
    case 3:
      for (PolygonX& p : m_polygons) {
        // A polygon takes the colour of its first ring's feature; the filter is asked with null
        // when there is none.
        const Feature* f = p.first < m_spans.size() ? m_spans[p.first].feature : nullptr;
        const uint32_t colour = filter->GetColor(f);
        changed |= colour != p.colour;
        p.colour = colour;
      }
      break;
    case 1:
    case 2:
      // Only added entries start white; a vertex outside every span keeps the colour it had.
      m_vertex_colours.resize(m_vertices.size(), 0xffffffffu);
      for (FeatureRef& span : m_spans) {
        const uint32_t colour = filter->GetColor(span.feature);
        if (span.feature) span.feature->m_colour = colour;
        for (uint32_t v = span.first; v < span.end && v < m_vertex_colours.size(); ++v) {
          // Only a differing vertex colour counts as a change, not the colour stored on the
          // feature above.
          changed |= m_vertex_colours[v] != colour;
          m_vertex_colours[v] = colour;
        }
      }
      break;
    default:
      break;  // points stay white
  }
  return changed;
}

}  // namespace VectorLayer
