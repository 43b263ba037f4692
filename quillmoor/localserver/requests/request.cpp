/*
 * Builds the base part of a request, releases its post-processor and destroys pooled requests,
 * among them those refused at the start.
 */
#include "quillmoor/localserver/requests/request.h"

#include "framework/core/system/memory.h"
#include "interfaces/postprocessor.h"

ILocalServerRequest::ILocalServerRequest(const qm::string& name, const qm::string& server, IPostProcessor* processor)
    : m_request_name(name), m_server_string(server), m_processor(processor) {}

// The processor is not destroyed here: Finish or Terminate must have destroyed it or passed it on.
ILocalServerRequest::~ILocalServerRequest() = default;

void ILocalServerRequest::DestroyProcessor() {
  mem::unmake(m_processor);
  m_processor = nullptr;
}

namespace server {

void StartOrFinish(ILocalServerRequest* request) {
  if (!request->Start()) {
    request->Finish();
    DestroyRequest(request);
  }
}

void DestroyRequest(ILocalServerRequest* request) { mem::pool_delete(request); }

}  // namespace server
