#include "quillmoor/base/node/node.mgr.h"

#include "framework/core/system/memory.h"
#include "quillmoor/base/node/node.h"

namespace base {

namespace {
Node* MakePlainNode() { return mem::make<Node>(); }

// Eviction order: unpinned before pinned, older before newer, deeper before
// shallower.
bool EvictsBefore(const Node* a, const Node* b) {
  if (a->m_refcount != b->m_refcount) return a->m_refcount < b->m_refcount;
  if (a->m_timestamp != b->m_timestamp) return a->m_timestamp < b->m_timestamp;
  return a->m_level > b->m_level;
}
}  // namespace

NodeMgr::NodeMgr(unsigned nodes, unsigned textures, unsigned buffers, NodeFactory factory)
    : m_frame(0), m_textures(textures), m_buffers(buffers), m_factory(factory ? factory : MakePlainNode) {
  m_nodes.reserve(nodes);
  m_free.reserve(nodes);
  for (unsigned i = 0; i < nodes; ++i) m_free.push_back(CreateNode());
}

NodeMgr::~NodeMgr() {
  for (Node*& n : m_nodes) mem::_do_free(n);
}

Node* NodeMgr::CreateNode() {
  Node* n = m_factory();
  m_nodes.push_back(n);
  return n;
}

Node* NodeMgr::GetFreeNode() {
  if (m_free.empty()) {
    if (m_nodes.empty()) return CreateNode();
    Node* victim = m_nodes[0];
    for (Node* n : m_nodes)
      if (EvictsBefore(n, victim)) victim = n;
    // Touched this frame, pinned or the root: every node is in use.
    if (victim->m_timestamp == m_frame || !victim->release(true)) return CreateNode();
  }
  // Eviction recycles through the tree's release_child; a tree that frees
  // instead leaves nothing here.
  if (m_free.empty()) return CreateNode();
  Node* n = m_free.back();
  m_free.pop_back();
  return n;
}

void NodeMgr::RecycleNode(Node* node) { m_free.push_back(node); }

}  // namespace base
