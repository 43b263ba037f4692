#pragma once
// How many layer nodes and features every layer of the process holds, for
// benchmarks that show the layer trees follow the tile tree. Main thread
// only, like the layers themselves.
#include <cstddef>

#include "quillmoor/layer/layer.mgr.h"
#include "quillmoor/layer/node/layer.node.h"

namespace bench {

struct LayerCensus {
  size_t nodes = 0, features = 0;
};

inline size_t CountNodes(const VectorLayer::LayerNode* node) {
  if (!node) return 0;
  size_t n = 1;
  for (const VectorLayer::LayerNode* child : node->m_children) n += CountNodes(child);
  return n;
}

inline LayerCensus TakeLayerCensus() {
  LayerCensus c;
  VectorLayer::LayerMgr& mgr = VectorLayer::LayerMgr::Get();
  for (const VectorLayer::LayerContainer* list : {&mgr.areas, &mgr.lines, &mgr.points})
    for (const VectorLayer::Layer* layer : list->all()) {
      c.nodes += CountNodes(layer->root);
      c.features += layer->features.size();
    }
  return c;
}

}  // namespace bench
