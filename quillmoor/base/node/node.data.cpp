/*
 * Maintains the list of records hanging on a node, with each change made under one recursive lock.
 * New records go in at the head, and news of a child's release travels from the tail back.
 */
#include "quillmoor/base/node/node.data.h"

#include "quillmoor/base/node/node.h"

namespace base {

std::recursive_mutex& NodeDataLock() {
  static std::recursive_mutex lock;
  return lock;
}

NodeData::~NodeData() {
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  // No owner means never attached or already detached by the node, so no list needs mending.
  if (m_owner) {
    if (m_prev)
      m_prev->m_next = m_next;
    else
      m_owner->m_data = m_next;
    if (m_next) m_next->m_prev = m_prev;
  }
  m_next = m_prev = nullptr;
  m_owner = nullptr;
}

// The record must not be in a list already, since its old neighbours are not relinked.
void NodeData::attach(Node* node) {
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  m_owner = node;
  m_prev = nullptr;
  m_next = node->m_data;
  if (m_next) m_next->m_prev = this;
  node->m_data = this;
}

void NodeData::release_child_and_siblings(unsigned index) {
  std::lock_guard<std::recursive_mutex> hold(NodeDataLock());
  NodeData* last = this;
  while (last->m_next) last = last->m_next;
  for (NodeData* d = last; d;) {
    // Read the link first: a record may leave the list while it is told.
    NodeData* prev = d == this ? nullptr : d->m_prev;
    d->release_child2(index);
    d = prev;
  }
}

}  // namespace base
