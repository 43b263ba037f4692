/*
 * Walks a point layer's nodes from the root and offers each visible feature to the heap of the
 * leaf tile below it. The walk goes depth first and hands every label to a second descent, which
 * follows the label's position from the node's tile to a leaf. On the way back up, that descent
 * refreshes the full flag and rank threshold of each tile it passed. Both descents read these to
 * skip tiles, and trust them only when the tile carries the collection's stamp.
 */
#include "quillmoor/layer/point/point.collect.h"

#include "interfaces/layer/feature.h"
#include "quillmoor/base/misc/camera.h"
#include "quillmoor/base/node/enode.h"
#include "quillmoor/base/node/minimal.stack.h"
#include "quillmoor/layer/feature/feature.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

namespace {

// A tile first touched by this collection forgets the state an earlier
// one left.
void Stamp(base::Node* tile, uint32_t stamp) {
  if (tile->m_label_stamp == stamp) return;
  tile->m_label_stamp = stamp;
  tile->m_full = 0;
  tile->m_label_threshold = 0;
}

// Lower ranks are better and a tie does not get in: with a full tile and a threshold of 7, ranks 7
// and 9 are refused and 6 goes on. The threshold means nothing while the tile is not full.
bool Pruned(const base::Node* tile, uint32_t rank) { return tile->m_full && rank >= tile->m_label_threshold; }

// Hidden by the globe: the eye c and the point p on either side of the
// horizon plane through p.
bool BehindHorizon(const Vector3<double>& c, const Vector3<double>& p) {
  const Vector3<double> d(c.x - p.x, c.y - p.y, c.z - p.z);
  const double cc = c.x * c.x + c.y * c.y + c.z * c.z;
  const double pp = p.x * p.x + p.y * p.y + p.z * p.z;
  // With the eye farther out, the point is hidden when the eye lies below the plane through p: c =
  // (2,0,0) and p = (0,1,0) give -1, hidden, while p = (1,0,0) gives 1, in view. Otherwise the
  // plane goes through the eye, and a point below it is hidden.
  if (cc > pp) return p.x * d.x + p.y * d.y + p.z * d.z < 0;
  return c.x * d.x + c.y * d.y + c.z * d.z > 0;
}

struct Walk {
  Layer& layer;
  const PointCollection& c;
  uint32_t last_rank = 0;
};

// Returns false when the layer's budget is spent.
bool Insert(Walk& w, LayerNode* node, const base::ENode* e) {
  base::Node* tile = node->m_owner;
  if (!tile) return true;
  const auto* own = dynamic_cast<const base::ENode*>(tile);
  const base::ElevationMinimalStack* stack = own ? own->elevation() : nullptr;
  // The tile's own relief serves only once it is complete or can get no finer; until then the
  // ground handed down by the parent is used, and the children inherit the choice.
  const base::ENode* ground = stack && stack->is_complete_or_terminal() ? own : e;
  node->prepare3d(ground, true);
  const Vector4<double>& eye = w.c.camera->m_position;
  const Vector3<double> c(eye.x, eye.y, eye.z);
  for (const FeatureRef& span : node->m_spans) {
    if (!span.feature || 3 * size_t(span.first) + 3 > node->m_vertices_3d.size()) continue;
    // Noted before the visibility tests, so hidden features count too. Skipping the children by
    // this rank relies on them holding no better one.
    w.last_rank = span.feature->GetRank();
    const float* v = &node->m_vertices_3d[3 * size_t(span.first)];
    const Vector4<double> p4 = tile->m_frame * Vector4<double>(v[0], v[1], v[2], 1.0);
    if (!w.c.camera->IsVisible(p4)) continue;
    const Vector3<double> p(p4.x, p4.y, p4.z);
    if (BehindHorizon(c, p)) continue;
    BasePointLabel label;
    label.key1 = w.c.group;
    label.key2 = w.last_rank;
    label.feature = span.feature;
    label.position = p;
    // Only an accepted label costs budget. The false returned at zero passes up through every
    // level and ends the whole walk.
    if (InsertPointLabel(tile, label, node->m_vertices[span.first], w.c) && --w.layer.label_budget == 0) return false;
  }
  if (tile->m_label_stamp != w.c.stamp)
    Stamp(tile, w.c.stamp);
  else if (Pruned(tile, w.last_rank))
    return true;
  for (unsigned i = 0; i < 4; ++i) {
    if (!tile->is_child_traversed(i)) continue;
    LayerNode* child = node->load_child_simple(w.layer, i);
    if (child && !Insert(w, child, ground)) return false;
  }
  return true;
}

}  // namespace

bool InsertPointLabel(base::Node* tile, const BasePointLabel& label, const Vector2<double>& position,
                      const PointCollection& c) {
  if (tile->m_label_stamp != c.stamp)
    Stamp(tile, c.stamp);
  else if (Pruned(tile, label.key2))
    return false;
  if (tile->m_leaf) {
    // A leaf index the frame did not hand out takes nothing.
    if (tile->m_leaf_index >= c.leaf_count) return false;
    PointLabelHeap& heap = c.leaf_heaps[tile->m_leaf_index];
    heap.insert(label);
    if (heap.count() > 0 && heap.count() >= heap.limit()) {
      tile->m_full = 1;
      tile->m_label_threshold = heap[heap.count() - 1].key2;
    }
    return true;
  }
  const unsigned i = tile->get_child_index(position);
  base::Node* child = tile->m_children[i];
  if (!tile->is_child_traversed(i) || !child) return false;
  if (!InsertPointLabel(child, label, position, c)) return false;
  // Rebuilt from the traversed children: the tile is full only if all of them are stamped and
  // full, and its threshold is their worst. With full children at 5 and 9 it becomes 9, so rank 7
  // may still enter for the second child.
  tile->m_label_threshold = 0;
  tile->m_full = 1;
  for (unsigned k = 0; k < 4; ++k) {
    const base::Node* ch = tile->m_children[k];
    if (!tile->is_child_traversed(k) || !ch) continue;
    // An unstamped child has taken nothing in this collection and its threshold is left from an
    // earlier one, so it must not be read.
    if (ch->m_label_stamp != c.stamp) {
      tile->m_full = 0;
      continue;
    }
    if (!ch->m_full) tile->m_full = 0;
    if (ch->m_label_threshold > tile->m_label_threshold) tile->m_label_threshold = ch->m_label_threshold;
  }
  return true;
}

void CollectLayerPointLabels(Layer& layer, unsigned limit, const PointCollection& c) {
  // A limit of 0 has to stop here, since the budget is tested only after being decremented.
  if (limit == 0 || !c.camera || !layer.Init() || !layer.root) return;
  layer.label_budget = limit;
  Walk w{layer, c};
  Insert(w, layer.root, nullptr);
}

}  // namespace VectorLayer
