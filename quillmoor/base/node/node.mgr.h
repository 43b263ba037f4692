#pragma once
// The pools of the tile tree: tree nodes that are recycled, never freed,
// while the globe runs; tile textures and terrain vertex buffers handed out
// least recently used first; and the frame counter nodes are stamped with.
// Made by the planet at start-up. Main thread, no locks.
#include <cstdint>

#include "framework/generic/containers.h"
#include "quillmoor/base/node/gpu.resources.h"
#include "quillmoor/base/node/object.manager.h"

namespace base {

class Node;

class NodeMgr {
 public:
  // Makes one node of the tree's own class.
  typedef Node* (*NodeFactory)();

  // Pools of `textures` textures and `buffers` buffers, and `nodes` nodes
  // made up front and put on the free list. Without a factory the nodes are
  // plain base::Node.
  NodeMgr(unsigned nodes, unsigned textures, unsigned buffers, NodeFactory factory = nullptr);
  // Destroys every node ever made.
  ~NodeMgr();
  NodeMgr(const NodeMgr&) = delete;
  NodeMgr& operator=(const NodeMgr&) = delete;

  // A new node, counted among all nodes, not on the free list.
  Node* CreateNode();
  // A node from the free list; with none free, the oldest unpinned node is
  // evicted with its subtree, or a new node made when every node is in use.
  Node* GetFreeNode();
  void RecycleNode(Node* node);
  uint64_t IncTimeStamp() { return ++m_frame; }

  managed_object_accessorLM<MTx> GetFreeTexture() { return m_textures.create(); }
  managed_object_accessorLM<MVb> GetFreeBuffer() { return m_buffers.create(); }

  uint64_t m_frame;
  qm::vector<Node*> m_nodes;
  qm::vector<Node*> m_free;
  object_managerLM<MTx> m_textures;
  object_managerLM<MVb> m_buffers;

 private:
  NodeFactory m_factory;
};

}  // namespace base
