// The node table and the tree: ids are table indexes, reused after removal;
// children form lists threaded through the table, in the order added.
#include <cstdint>

#include "framework/core/system/memory.h"
#include "quillmoor/scenegraph/object3d.h"
#include "quillmoor/scenegraph/scenegraph.h"

namespace {
template <typename T>
void Destroy(T* node) {
  mem::_do_free(node);
}
}  // namespace

// An id past the table and the id of a removed node both give null.
ISceneNode* SceneGraph::GetSceneNode(uint32_t id) { return id < m_nodes.size() ? m_nodes[id] : nullptr; }

// Searches the whole table, so the cost grows with the number of nodes. A node that is not in the
// table gives -1, as null does.
int32_t SceneGraph::GetSceneNodeID(ISceneNode* node) {
  if (!node) return -1;
  for (size_t i = 0; i < m_nodes.size(); ++i)
    if (m_nodes[i] == node) return static_cast<int32_t>(i);
  return -1;
}

// Reuses the lowest empty slot, so an id kept after its node was removed may later name another
// node. The slot stays empty until the caller fills it; a second call before that returns the same
// id.
uint32_t SceneGraph::GenNode() {
  for (size_t i = 0; i < m_nodes.size(); ++i)
    if (!m_nodes[i]) return static_cast<uint32_t>(i);
  m_nodes.push_back(nullptr);
  return static_cast<uint32_t>(m_nodes.size() - 1);
}

// Expects the new node's own sibling link to be 0, which ends the list. Walking to the last child
// keeps the order of adding, at a cost that grows with the number of children.
void SceneGraph::Append(uint32_t parent, uint32_t id) {
  ISceneNode* p = m_nodes[parent];
  if (!p->m_first_child) {
    p->m_first_child = id;
    return;
  }
  uint32_t last = p->m_first_child;
  while (m_nodes[last]->m_next_sibling) last = m_nodes[last]->m_next_sibling;
  m_nodes[last]->m_next_sibling = id;
}

// Does not check the parent; the public functions do so before they build a node, so that a
// refused call leaves nothing to free.
uint32_t SceneGraph::AddNode(uint32_t parent, ISceneNode* node) {
  uint32_t id = GenNode();
  m_nodes[id] = node;
  node->m_graph = this;
  // Screen space passes down only through relative nodes: an absolute node under a screen-space
  // parent belongs to the globe again.
  node->SetFlag(ISceneNode::kScreenSpace, node->IsRelative() && m_nodes[parent]->IsScreenSpace());
  node->m_parent = parent;
  Append(parent, id);
  Changed();
  return id;
}

uint32_t SceneGraph::AddNode(uint32_t parent, bool relative) {
  if (!IsNode(parent)) return kNoNode;
  return AddNode(parent, mem::make<SceneNode>(relative));
}

uint32_t SceneGraph::AddVehicleNode(uint32_t parent, bool relative) {
  if (!IsNode(parent)) return kNoNode;
  return AddNode(parent, mem::make<VehicleNode>(relative));
}

uint32_t SceneGraph::AddObject3DNode(uint32_t parent, IObject3D* object, bool relative) {
  if (!IsNode(parent)) {
    // The caller's reference is taken over even on failure, so it has to be given back here.
    if (object) object->Release();
    return kNoNode;
  }
  Object3DNode* node = mem::make<Object3DNode>(relative, object);
  node->m_tests = 0x0F;
  return AddNode(parent, node);
}

uint32_t SceneGraph::AddTriangleMesh(const TriangleMesh& mesh, uint32_t parent, bool relative) {
  if (!IsNode(parent)) return kNoNode;
  m_triangle_meshes.push_back(mesh);
  // This reference into the table stays good through AddNode, which adds to the node table only.
  TriangleMesh& copy = m_triangle_meshes.back();
  InstanceNode* node = mem::make<InstanceNode>(relative, ISceneObject::kTriangleMesh,
                                               static_cast<uint32_t>(m_triangle_meshes.size() - 1));
  uint32_t id = AddNode(parent, node);
  // Node and mesh point at each other: the node holds the mesh's index and the mesh the node's id.
  // DropInstance has to keep the indexes true when entries move.
  copy.m_node = id;
  Vector4<double> lo = copy.m_local * Vector4<double>(g_UnitBox.min, 1);
  Vector4<double> hi = copy.m_local * Vector4<double>(g_UnitBox.max, 1);
  node->m_box = AABB<double>(lo.xyz(), hi.xyz());
  SendBoundBoxUp(node);
  return id;
}

uint32_t SceneGraph::AddDynamicMesh(uint32_t parent, bool relative) {
  if (!IsNode(parent)) return kNoNode;
  m_dynamic_meshes.push_back(DynamicMesh());
  // The index is that of the entry just added at the end. The mesh starts with no vertices, and
  // its box grows as they are appended.
  InstanceNode* node = mem::make<InstanceNode>(relative, ISceneObject::kDynamicMesh,
                                               static_cast<uint32_t>(m_dynamic_meshes.size() - 1));
  node->m_tests = 0x0F;
  uint32_t id = AddNode(parent, node);
  m_dynamic_meshes.back().m_node = id;
  return id;
}

uint32_t SceneGraph::AddCamera(uint32_t parent, bool relative) {
  if (!IsNode(parent)) return kNoNode;
  m_cameras.push_back(Camera());
  InstanceNode* node =
      mem::make<InstanceNode>(relative, ISceneObject::kCamera, static_cast<uint32_t>(m_cameras.size() - 1));
  uint32_t id = AddNode(parent, node);
  m_cameras.back().m_node = id;
  return id;
}

bool SceneGraph::IsInSubtree(uint32_t id, uint32_t ancestor) const {
  // Bounded by the table size, so a broken link can never make it loop.
  for (size_t steps = 0; steps <= m_nodes.size(); ++steps) {
    // Tested before the stop at the root, so a node counts as inside its own subtree and an
    // ancestor of 0 can be found.
    if (id == ancestor) return true;
    if (id == 0 || !IsNode(id)) return false;
    id = m_nodes[id]->m_parent;
  }
  return false;
}

// Takes the node out of its parent's child list but leaves m_parent as it was. With children 2, 5,
// 7, unlinking 5 makes 2 point to 7.
void SceneGraph::Unlink(ISceneNode* node) {
  uint32_t id = static_cast<uint32_t>(GetSceneNodeID(node));
  ISceneNode* parent = GetSceneNode(node->m_parent);
  if (!parent) return;
  if (parent->m_first_child == id) {
    parent->m_first_child = node->m_next_sibling;
  } else {
    uint32_t s = parent->m_first_child;
    while (s && m_nodes[s]->m_next_sibling != id) s = m_nodes[s]->m_next_sibling;
    // s is 0 when the node was not in the list, as after an earlier RemoveChild; then there is
    // nothing to bridge.
    if (s) m_nodes[s]->m_next_sibling = node->m_next_sibling;
  }
  // Without this, appending the node elsewhere would drag its former siblings along into the new
  // list.
  node->m_next_sibling = 0;
}

// Only detaches: the node and its children keep their ids and stay in the table, so AdoptChildNode
// can put them back. Use RemoveNode to free them.
bool SceneGraph::RemoveChild(uint32_t id) {
  if (id == 0 || !IsNode(id)) return false;
  Unlink(m_nodes[id]);
  Changed();
  return true;
}

// The root and 0 as an end mark share a value: the root must never become a
// child, nor a node its own ancestor, or every parent walk would loop.
bool SceneGraph::AbandonParentNode(uint32_t id) {
  if (id == 0 || !IsNode(id)) return false;
  ISceneNode* node = m_nodes[id];
  // Must come before m_parent changes, since Unlink finds the old list through it.
  Unlink(node);
  node->m_parent = 0;
  node->SetFlag(ISceneNode::kRelative, false);
  Append(0, id);
  Changed();
  return true;
}

bool SceneGraph::AdoptChildNode(uint32_t child, uint32_t parent) {
  if (child == 0 || !IsNode(child) || !IsNode(parent)) return false;
  // Refuses a parent that is the child itself or lies below it. If 3 is a child of 2, making 2 a
  // child of 3 would cut both off in a loop.
  if (IsInSubtree(parent, child)) return false;
  ISceneNode* node = m_nodes[child];
  Unlink(node);
  node->m_parent = parent;
  node->SetFlag(ISceneNode::kRelative, true);
  Append(parent, child);
  Changed();
  return true;
}

void SceneGraph::SetNodeCullMode(uint32_t id, CULL_MODE mode) {
  if (!IsNode(id)) return;
  ISceneNode* node = m_nodes[id];
  // The mode is stored on instances only. Other nodes pass it down to their children, and the
  // descent stops at the first instance on each branch.
  if (node->GetKind() == ISceneNode::kInstance) {
    static_cast<InstanceNode*>(node)->m_cull_mode = mode;
    Changed();
    return;
  }
  for (uint32_t c = node->m_first_child; c; c = m_nodes[c]->m_next_sibling) SetNodeCullMode(c, mode);
}

void SceneGraph::DropInstance(InstanceNode* node) {
  const uint32_t i = node->m_index;
  switch (node->m_object_kind) {
    case ISceneObject::kTriangleMesh:
      // The mesh copy gives its texture and buffer holds back as it goes.
      m_triangle_meshes.erase(m_triangle_meshes.begin() + i);
      break;
    case ISceneObject::kDynamicMesh:
      m_dynamic_meshes.erase(m_dynamic_meshes.begin() + i);
      break;
    case ISceneObject::kCamera:
      // An index to the removed camera becomes -1, and a higher one moves down with the table:
      // removing camera 1 turns a current camera of 2 into 1.
      for (int* index : {&m_current_camera, &m_visibility_camera_index}) {
        if (*index == static_cast<int>(i))
          *index = -1;
        else if (*index > static_cast<int>(i))
          --*index;
      }
      m_cameras.erase(m_cameras.begin() + i);
      break;
  }
  for (ISceneNode* other : m_nodes) {
    if (!other || other == node || other->GetKind() != ISceneNode::kInstance) continue;
    InstanceNode* instance = static_cast<InstanceNode*>(other);
    // Erasing closed the gap, so later entries of the same kind sit one place lower: after entry 1
    // of three goes, the node that held 2 must hold 1. Other kinds have their own tables and are
    // left alone.
    if (instance->m_object_kind == node->m_object_kind && instance->m_index >= i) --instance->m_index;
  }
}

// Removes the subtree from the leaves up. Each child unlinks itself, so the first child changes
// until none is left. The root cannot be removed.
void SceneGraph::RemoveNode(uint32_t id) {
  if (id == 0 || !IsNode(id)) return;
  ISceneNode* node = m_nodes[id];
  while (node->m_first_child) RemoveNode(node->m_first_child);
  if (node->GetKind() == ISceneNode::kInstance) DropInstance(static_cast<InstanceNode*>(node));
  // Unlink looks the id up by searching the table for the node, so the slot may be emptied only
  // afterwards, and the node freed last.
  Unlink(node);
  m_nodes[id] = nullptr;
  Destroy(node);
  Changed();
}

void SceneGraph::SetCameraPose(const Vector3<double>& lla, const Vector3<double>& hpr) {
  if (m_current_camera < 0) {
    uint32_t id = AddCamera(0, false);
    // UseCamera takes an index into the camera table, not a node id, so it is read from the new
    // node.
    UseCamera(m_nodes[id]->GetKind() == ISceneNode::kInstance
                  ? static_cast<int>(static_cast<InstanceNode*>(m_nodes[id])->m_index)
                  : -1);
  }
  ISceneNode* node = GetCurrentCameraNode();
  if (!node) return;
  node->m_orientation.m_lla = lla;
  node->m_orientation.m_hpr = hpr;
  // Called after both the position and the angles are stored, so that it works from the new pose.
  node->m_orientation.SetEarth();
  Changed();
}

// Null when no camera is in use, so callers have to check.
ISceneNode* SceneGraph::GetCurrentCameraNode() {
  Camera* camera = GetCurrentCamera();
  return camera ? GetSceneNode(camera->m_node) : nullptr;
}
