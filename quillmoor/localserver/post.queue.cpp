/*
 * Keeps waiting requests in ascending priority, so that Pop can take the most urgent from the
 * back. Pop does not look for withdrawn requests, so callers run RemoveCancelled first.
 */
#include "quillmoor/localserver/post.queue.h"

#include "interfaces/postprocessor.h"
#include "quillmoor/localserver/requests/request.h"

namespace server {

namespace {
uint32_t PriorityOf(const ILocalServerRequest* r) { return r->m_processor ? r->m_processor->m_priority : 0; }
}  // namespace

// Among equal priorities the newest leaves first: pushing a 3 onto 1, 3, 5 gives 1, 3, new 3, 5.
void PostProcessQueue::Push(ILocalServerRequest* request) {
  uint32_t key = PriorityOf(request);
  // From the back: insert behind the first request not above the key.
  auto it = m_queue.end();
  while (it != m_queue.begin()) {
    auto before = it - 1;
    if (!(*before)->m_processor || PriorityOf(*before) <= key) break;
    it = before;
  }
  m_queue.insert(it, request);
}

ILocalServerRequest* PostProcessQueue::Pop() {
  if (m_queue.empty()) return nullptr;
  ILocalServerRequest* r = m_queue.back();
  m_queue.pop_back();
  return r;
}

bool PostProcessQueue::RemoveCancelled() {
  bool removed = false;
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    IPostProcessor* p = (*it)->m_processor;
    if (p && p->Has(IPostProcessor::kWithdrawn)) {
      // The processor is told of the skip before its request leaves the queue.
      p->Mark(IPostProcessor::kSkipped);
      (*it)->set_post_pending(false);
      it = m_queue.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

}  // namespace server
