#pragma once
// Small readers of a scene graph's tree for tests.
#include <cstdint>
#include <vector>

#include "quillmoor/scenegraph/scenegraph.h"

namespace scenetest {

// The ids of a node's child list in order; stops after more entries than
// the table holds, so a broken list cannot hang the test.
inline std::vector<uint32_t> Children(SceneGraph& graph, uint32_t id) {
  std::vector<uint32_t> out;
  ISceneNode* node = graph.GetSceneNode(id);
  if (!node) return out;
  for (uint32_t c = node->m_first_child; c && out.size() <= graph.m_nodes.size();) {
    out.push_back(c);
    ISceneNode* child = graph.GetSceneNode(c);
    if (!child) break;
    c = child->m_next_sibling;
  }
  return out;
}

inline InstanceNode* Instance(SceneGraph& graph, uint32_t id) {
  return dynamic_cast<InstanceNode*>(graph.GetSceneNode(id));
}

}  // namespace scenetest
