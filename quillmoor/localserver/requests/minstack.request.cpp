#include "quillmoor/localserver/requests/minstack.request.h"

#include "framework/core/string/formatted.string.h"
#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"
#include "quillmoor/base/node/node.h"
#include "quillmoor/localserver/localserver.h"

namespace server {

LocalMinStackRequest::LocalMinStackRequest(base::Node* node, const base::StackInfo& info, bool flag,
                                           IPostProcessor* processor)
    : ILocalServerRequest(
          core::FormattedString::Build("Minimal Stack: uid='%llu'", static_cast<unsigned long long>(node->m_id)),
          g_local_server->GetServer(), processor),
      m_node(node),
      m_stack_info(info),
      m_flag(flag) {}

bool LocalMinStackRequest::Start() {
  m_node->add_refcount(1);
  LocalServer* s = g_local_server;
  s->Enqueue(this);
  return true;
}

bool LocalMinStackRequest::Update() {
  if (m_phase == 0) {
    if (cancel()) {
      if (m_processor) m_processor->Mark(IPostProcessor::kSkipped);
      return true;
    }
    m_phase = 1;
    g_local_server->PostProcessRequest(this);
    return false;
  }
  if (!post_pending()) return true;
  // A superseded request still waiting is dropped by the queue's next sweep.
  // The bit is only ever set here: clearing it could undo the owner's own
  // withdrawal, and the mark is never taken back.
  if (m_processor && cancel()) m_processor->Mark(IPostProcessor::kWithdrawn);
  return false;
}

void LocalMinStackRequest::PostProcess() {
  m_results[0] = g_local_server->GetClientmap().GetMinimalStack(m_stack_info, m_node->m_id, m_node->m_level,
                                                                &m_results[1], &m_results[2]);
  if (m_processor) m_processor->PostProcess(m_results, 3);  // a count of values, not bytes
}

void LocalMinStackRequest::Finish() {
  if (m_processor) {
    m_processor->Complete(static_cast<unsigned>(TileResult::Loaded));
    DestroyProcessor();
  }
  m_node->add_refcount(-1);
  m_node = nullptr;
}

void LocalMinStackRequest::Terminate() {
  m_node->add_refcount(-1);
  m_node = nullptr;
  if (m_processor) {
    m_processor->Complete(static_cast<unsigned>(TileResult::Cancelled));
    DestroyProcessor();
  }
}

}  // namespace server
