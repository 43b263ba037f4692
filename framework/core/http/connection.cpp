#include "framework/core/http/connection.h"

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/http/request.h"
#include "framework/core/system/timer.h"

namespace http {

bool Connection::OnReceive(port::Port*, unsigned char const* data, unsigned int& length) {
  Request* r = request;
  if (!r || !r->buffer || !r->socket) return false;
  last_data_time = core::Timer::Time();
  unsigned state = r->GetState();
  if (state == kWaitingForHeader) {
    int n = r->DetectHeader();
    if (n == 0) return false;
    if (n == -1) {
      // No HTTP status line: the header is left empty, so processing it
      // fails the request (these bytes are no body of a 200).
      length = 0;
    } else if (n == -2) {
      // Oversized header: left empty, so processing it fails the request.
      debug::LogError("http", "Response header of \"%s\" is too large.\n", r->path.c_str());
      length = 0;
    } else {
      unsigned header = static_cast<unsigned>(n) <= length ? static_cast<unsigned>(n) : length;
      r->response_header.assign(reinterpret_cast<const char*>(data), header);
      length -= header;
      data += header;
    }
    r->SetState(kTransferring);
    state = kTransferring;
  }
  if (state == kTransferring && r->target_file && length > 0) {
    uint64_t written = r->target_file->Write(length, data);
    if (written != length) r->write_failed = true;
    r->bytes_written += static_cast<uint32_t>(written);
    length = 0;
    return true;
  }
  return false;
}

}  // namespace http
