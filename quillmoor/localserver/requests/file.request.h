#pragma once
// A file download through the server's HTTP client: into "<out>.temp", moved
// to `out` once the transfer succeeded, or, with no output path, the body as
// text. The callback receives {"state", "status", "server", "request", "out"}
// once on the main thread, also across restarts (a terminated request is
// replaced by a fresh copy).
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/core/system/event.h"
#include "quillmoor/localserver/requests/request.h"

namespace server {

class LocalFileRequest : public ILocalServerRequest {
 public:
  LocalFileRequest(const qm::string& server, const qm::string& request, const qm::string& out, Callback callback,
                   IPostProcessor* processor);
  ~LocalFileRequest() override;

  bool Start() override;
  bool Update() override;
  void PostProcess() override;
  void Finish() override;
  void Terminate() override;

  qm::string m_server;
  qm::string m_request;
  qm::string m_out;
  qm::string m_out_argument;  // the caller's out, which a replacement starts from
  core::File m_file;
  int32_t m_result = 0;  // an http::State: 0 none yet, 4 done, 5 failed, 6 timed out
  Callback m_callback;
  uint16_t m_status = 0;
  uint8_t m_phase = 0;  // 0 not issued, 1 transferring, 2 post-processing

 private:
  bool Issue();
  bool Received();
  void RemoveTemporary();
};

}  // namespace server
