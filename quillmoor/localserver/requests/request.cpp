#include "quillmoor/localserver/requests/request.h"

#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"

ILocalServerRequest::ILocalServerRequest(const qm::string& name, const qm::string& server, IPostProcessor* processor)
    : m_request_name(name), m_server_string(server), m_processor(processor) {}

ILocalServerRequest::~ILocalServerRequest() = default;

void ILocalServerRequest::DestroyProcessor() {
  if (!m_processor) return;
  void* block = dynamic_cast<void*>(m_processor);
  m_processor->~IPostProcessor();
  mem::free(block);
  m_processor = nullptr;
}

namespace server {

void DestroyRequest(ILocalServerRequest* request) {
  void* block = dynamic_cast<void*>(request);
  request->~ILocalServerRequest();
  mem::Pool::recycle(block);
}

}  // namespace server
