#pragma once
// Data of another component attached to a tree node (pack tree nodes, vector
// layer nodes): records in a doubly linked list headed by the node. Main
// thread.

namespace base {

class Node;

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
