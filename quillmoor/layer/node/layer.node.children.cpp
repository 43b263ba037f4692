// A node's children as the drawing and the searches walk them: split
// locally where the data stops, asked for from the tile server where it
// goes on. Main thread.
#include "quillmoor/base/node/node.h"
#include "quillmoor/layer/node/layer.node.h"
#include "quillmoor/layer/vector.layer.h"

namespace VectorLayer {

unsigned LayerNode::load_children(Layer& layer, unsigned wanted, unsigned split_mask, LayerNode* out[4]) {
  for (unsigned i = 0; i < 4; ++i) out[i] = nullptr;
  wanted &= 15u;
  if (wanted == 0) return 0;
  const unsigned announced = m_tile_header.GetChildMask();
  const bool dynamic = (layer.flags & Layer::kDynamic) != 0;
  const bool local = announced == 0 || dynamic;
  const bool may_split = layer.file_info.geometry_type != 0 || dynamic;
  if (!local) {
    wanted &= announced;
    if (wanted == 0) return 0;
  }
  // Local children are final; children of a node with tiles below are
  // provisional until their tiles replace them.
  if (may_split && needs_split(split_mask)) split(layer, layer.tessellation_factor, split_mask);
  if (!local) {
    for (unsigned i = 0; i < 4; ++i) {
      if (!(wanted & (1u << i)) || (m_loading & (1u << i))) continue;
      // A node of an older header asks for nothing: its own reload comes
      // first.
      if (version() != layer.file_info.version) break;
      LayerNode* child = m_children[i];
      if (child && child->version() < layer.file_info.version)
        layer.LoadNode(this, i, child->version() != 0);
      else if (!child && child_state(i) <= kProvisional)
        layer.LoadNode(this, i, false);
    }
  }
  for (unsigned i = 0; i < 4; ++i)
    if (wanted & (1u << i)) out[i] = m_children[i];
  return wanted;
}

LayerNode* LayerNode::load_child(Layer& layer, unsigned child, bool only) {
  if (child >= 4) return nullptr;
  LayerNode* out[4];
  load_children(layer, 1u << child, only ? 1u << child : 15u, out);
  return m_children[child];
}

LayerNode* LayerNode::load_child_simple(Layer& layer, unsigned child) {
  if (child >= 4) return nullptr;
  const bool announced = (m_tile_header.GetChildMask() & (1u << child)) != 0;
  if (announced && !(m_loading & (1u << child)) && version() == layer.file_info.version) {
    LayerNode* c = m_children[child];
    if (c && c->version() < layer.file_info.version)
      layer.LoadNode(this, child, c->version() != 0);
    else if (child_state(child) <= kProvisional)
      layer.LoadNode(this, child, false);
  }
  return m_children[child];
}

}  // namespace VectorLayer
