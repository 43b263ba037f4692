#pragma once
// Requests waiting for post-processing, lowest post-processor priority at the
// front; Pop serves the back: the highest priority, and of equals the most
// recently pushed. Touched only by the post-processing side.
#include "framework/generic/containers.h"

class ILocalServerRequest;

namespace server {

class PostProcessQueue {
 public:
  void Push(ILocalServerRequest* request);
  ILocalServerRequest* Pop();  // null when empty
  // Drops every request whose post-processor was withdrawn (marking it
  // skipped and clearing its pending flag); true when any was dropped.
  bool RemoveCancelled();
  size_t Size() const { return m_queue.size(); }
  bool Empty() const { return m_queue.empty(); }
  void Clear() { m_queue.clear(); }

 private:
  qm::deque<ILocalServerRequest*> m_queue;
};

}  // namespace server
