// Refinement of the tile tree by projected size, and the draw list.
#include "quillmoor/client/planet/planet.h"
#include "framework/generic/math/vector.h"
#include "quillmoor/base/node/node.mgr.h"

namespace {
// The bubble bits of all four slots: a traversed descendant holds data of its own.
const uint32_t kBubbleBits = 0xFu << 4;
const unsigned kMostChildren = 4;
}  // namespace

void Planet::Subdivide() {
  if (base::ENode::m_nodemgr) base::ENode::m_nodemgr->IncTimeStamp();
  m_root.SetStacks();
  if (!m_root.elevation()) return;

  m_leaf_count = 0;
  m_root.BranchReset();
  m_root.BranchUpdate(m_fading_factor);

  // One stack for every frame; it is empty again at the end of each pass.
  static qm::rawarray<base::ENode*> stack;
  const Vector3<double> eye(m_visibility_camera.m_position.x, m_visibility_camera.m_position.y,
                            m_visibility_camera.m_position.z);

  stack.push_back(&m_root);
  unsigned touched = 1;
  while (!stack.empty()) {
    base::ENode* n = stack.back();
    stack.pop_back();
    n->recompute_projected_size(eye, m_pixels_per_radian);
    n->Update();
    n->RequestImageryAndTerrain(m_load_list, m_tile_load_slots);

    const double size = n->m_projected_size;
    if (!(n->m_branch_flags & kLayerBranch) && !(2.0 * m_subdivision_threshold < size)) {
      n->m_layer_level = 1;
      n->m_branch_flags |= kLayerBranch;
    }

    bool leaf =
        !n->m_seen || (n->m_level > 1 && !(size > m_subdivision_threshold)) || touched + kMostChildren > m_node_budget;
    unsigned count = 0;
    if (!leaf) {
      count = n->create_children();
      touched += count;
      for (unsigned c = 0; c < count; ++c) {
        base::ENode* child = static_cast<base::ENode*>(n->m_children[c]);
        child->SetStacks();
        if (!child->elevation()) leaf = true;
      }
    }
    if (!leaf) {
      for (unsigned c = 0; c < count; ++c) {
        base::ENode* child = static_cast<base::ENode*>(n->m_children[c]);
        child->BranchCopyFromParent();
        child->BranchUpdate(m_fading_factor);
        child->RecomputeBoundingBox();
        if (child->is_visible(m_visibility_camera)) {
          child->BranchBubble();
          n->m_traversed |= 1u << c;
          stack.push_back(child);
        }
      }
    } else {
      n->m_leaf_index = m_leaf_count++;
      n->m_leaf = 1;
    }
  }

  // Draw what holds data, nearest first: the nearest child is pushed last.
  const Vector2<double> camera(m_visibility_camera.m_longitude, m_visibility_camera.m_latitude);
  stack.push_back(&m_root);
  while (!stack.empty()) {
    base::ENode* n = stack.back();
    stack.pop_back();
    if (n->m_branch_flags & kBubbleBits) {
      const unsigned* order = base::SortNode(camera, n->m_region.Center(), n->m_split_mode);
      const unsigned count = n->get_child_count();
      for (unsigned i = 0; i < count; ++i)
        if (n->is_child_traversed(order[i])) stack.push_back(static_cast<base::ENode*>(n->m_children[order[i]]));
    } else {
      n->TransformVertices();
      m_draw_list.push_back(n);
      n->m_drawn = 1;
    }
  }
}
