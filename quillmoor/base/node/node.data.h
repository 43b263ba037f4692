#pragma once
// Data of another component attached to a tree node (pack tree nodes, vector
// layer nodes): records in a doubly linked list headed by the node. The
// lists and the tree's child pointers are written by the main thread and by
// the tile server's loading thread (which attaches pack records), so both
// hold the node-data lock around them.
#include <mutex>

namespace base {

class Node;

// The one lock over every node's data list and child pointers. Recursive:
// releasing a child destroys records whose destructors unlink themselves.
std::recursive_mutex& NodeDataLock();

class NodeData {
 public:
  NodeData() : m_next(nullptr), m_prev(nullptr), m_owner(nullptr) {}
  // Unlinks the record from its owner's list.
  virtual ~NodeData();
  // The owner is about to release its child with this index.
  virtual void release_child2(unsigned index) = 0;

  // Adds the record at the head of node's list.
  void attach(Node* node);
  // release_child2(index) on every record from this one on, the last first
  // and this one last.
  void release_child_and_siblings(unsigned index);

  NodeData* m_next;
  NodeData* m_prev;
  Node* m_owner;

 private:
  NodeData(const NodeData&) = delete;
  NodeData& operator=(const NodeData&) = delete;
};

}  // namespace base
