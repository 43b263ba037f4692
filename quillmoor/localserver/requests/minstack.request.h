#pragma once
// Computes the minimal imagery stack of one node off the main thread: the
// maps of a stack that each add visible area to the node's tile, on the
// server's coverage map. The processor receives the three stack ids
// (minimal, potential, own) on the post-processing side and Complete on the
// main thread.
#include <cstdint>

#include "quillmoor/base/coverage/stack.h"
#include "quillmoor/localserver/requests/request.h"

namespace base {
class Node;
}

namespace server {

class LocalMinStackRequest : public ILocalServerRequest {
 public:
  LocalMinStackRequest(base::Node* node, const base::StackInfo& info, bool flag, IPostProcessor* processor);

  bool Start() override;
  bool Update() override;
  void PostProcess() override;
  void Finish() override;
  void Terminate() override;

  base::Node* m_node;
  base::StackInfo m_stack_info;
  // Handed to the processor as one block, in this order.
  uint32_t m_results[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // minimal, potential, own
  bool m_flag;                                                      // kept with the request; nothing acts on it
  unsigned m_phase = 0;  // 0 before the hand-over to post-processing, 1 after
};

}  // namespace server
