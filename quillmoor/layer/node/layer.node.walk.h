#pragma once
// The walk of a layer's tree along the tiles the planet traversed this
// frame, shared by the passes that draw on the relief: a node whose tile
// has no traversed children is drawn; otherwise its traversed children are
// loaded (split from it where missing) and a final child is walked on,
// any other drawn as it stands. Each node draws with the finest relief
// known on its way down. Main thread.
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/node/layer.node.h"

namespace VectorLayer {

// `draw(LayerNode*, const base::ENode*)` draws one node; `visit` (same
// arguments) sees every node the walk enters, before its drawing or its
// children.
template <typename Draw, typename Visit>
void WalkFrameTiles(Layer& layer, LayerNode* node, const base::ENode* elevation, const Draw& draw,
                    const Visit& visit) {
  base::Node* tile = node ? node->m_owner : nullptr;
  if (!tile) return;
  const base::ENode* e = node->get_better_elevation(elevation);
  visit(node, e);
  const unsigned traversed = tile->m_traversed;
  if (traversed == 0) return draw(node, e);
  LayerNode* children[4];
  const unsigned got = node->load_children(layer, traversed, traversed, children);
  for (unsigned i = 0; i < 4; ++i) {
    LayerNode* child = (got & (1u << i)) ? children[i] : nullptr;
    if (!child) continue;
    if (node->child_state(i) == LayerNode::kFinal)
      WalkFrameTiles(layer, child, e, draw, visit);
    else
      draw(child, child->get_better_elevation(e));
  }
}

template <typename Draw>
void WalkFrameTiles(Layer& layer, LayerNode* node, const base::ENode* elevation, const Draw& draw) {
  WalkFrameTiles(layer, node, elevation, draw, [](LayerNode*, const base::ENode*) {});
}

}  // namespace VectorLayer
