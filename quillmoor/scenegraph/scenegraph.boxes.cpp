// The scale a node inherits and the bounding boxes: a node's box is the
// union of its relative descendants' boxes, in its own frame.
#include "quillmoor/scenegraph/scenegraph.h"

// Scales are gathered by walking up the parent links, and boxes are carried up the same links one
// level at a time. Both walks end at the first world node or the root, and both are capped at the
// node count so that a loop in the links cannot hang them. Boxes go through m_local alone, so they
// need no up-to-date world matrices.
Vector3<double> SceneGraph::GetNodeScale(const ISceneNode* node) const {
  const SceneNode* own = dynamic_cast<const SceneNode*>(node);
  Vector3<double> s = own ? own->m_local.get_scale().xyz() : Vector3<double>(1, 1, 1);
  uint32_t p = node->m_parent;
  for (size_t steps = 0; steps < m_nodes.size() && IsNode(p); ++steps) {
    const ISceneNode* parent = m_nodes[p];
    const SceneNode* scene = dynamic_cast<const SceneNode*>(parent);
    Vector4<double> k = parent->IsRelative() && scene ? scene->m_local.get_scale() : parent->World().get_scale();
    s = Vector3<double>(s.x * k.x, s.y * k.y, s.z * k.z);
    // A world node's matrix already holds its whole scale, so nothing above it counts. Local
    // scales 2 and 3 under a world node scaled by 4 give 24.
    if (!parent->IsRelative() || p == 0) break;
    p = parent->m_parent;
  }
  return s;
}

void SceneGraph::SendBoundBoxUp(ISceneNode* node) {
  for (size_t steps = 0; steps < m_nodes.size() && node->IsRelative(); ++steps) {
    ISceneNode* parent = GetSceneNode(node->m_parent);
    if (!parent || parent == node) return;
    const SceneNode* scene = static_cast<const SceneNode*>(node);
    const AABB<double> box = node->m_box;
    // The bits of i pick the corner: 5 is max x, min y, max z. All eight are needed because a
    // rotation can make any of them the outermost.
    for (int i = 0; i < 8; ++i) {
      Vector3<double> corner(i & 1 ? box.max.x : box.min.x, i & 2 ? box.max.y : box.min.y,
                             i & 4 ? box.max.z : box.min.z);
      parent->m_box.Include((scene->m_local * Vector4<double>(corner, 1)).xyz());
    }
    if (node->m_parent == 0) return;
    node = parent;
  }
}

void SceneGraph::RebuildBoundBoxes() {
  // Include can only grow a box, so old extents must go first. Instance boxes are the input and
  // stay.
  for (ISceneNode* node : m_nodes)
    if (node && node->GetKind() != ISceneNode::kInstance) node->m_box = g_NullBox;
  for (const TriangleMesh& mesh : m_triangle_meshes) {
    ISceneNode* node = GetSceneNode(mesh.m_node);
    // Infinite corners times a zero matrix entry would give NaN, so null boxes are not sent up.
    if (node && node->m_box != g_NullBox) SendBoundBoxUp(node);
  }
  for (const DynamicMesh& mesh : m_dynamic_meshes) {
    ISceneNode* node = GetSceneNode(mesh.m_node);
    if (node && node->m_box != g_NullBox) SendBoundBoxUp(node);
  }
}
