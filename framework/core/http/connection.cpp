#include "framework/core/http/connection.h"

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/http/request.h"
#include "framework/core/port/port.h"
#include "framework/core/string/escaped.line.h"
#include "framework/core/system/timer.h"

namespace http {

bool Connection::OnReceive(port::Port*, unsigned char const* data, unsigned int& length) {
  Request* r = request;
  if (!r || !r->buffer || !r->socket) return false;
  const unsigned char* const start = data;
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
      debug::LogError("http", "Response header of \"%s\" is too large.\n", core::EscapedLine(r->path).c_str());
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
  if (state != kTransferring || length == 0) return false;
  if (!r->HeaderUsable()) {
    length = 0;  // no response: its bytes are nobody's body
    return false;
  }
  // Bytes past the announced length are no body: counted, never kept.
  unsigned keep = length;
  if (r->content_length >= 0) {
    const uint32_t announced = static_cast<uint32_t>(r->content_length);
    const uint32_t room = announced > r->bytes_written ? announced - r->bytes_written : 0;
    if (keep > room) keep = room;
  }
  r->bytes_dropped += length - keep;
  if (r->target_file) {
    if (keep > 0) {
      uint64_t written = r->target_file->Write(keep, data);
      if (written != keep) r->write_failed = true;
      r->bytes_written += static_cast<uint32_t>(written);
    }
    length = 0;
    return true;
  }
  if (keep < length && start == r->buffer->data()) {
    // The body stays in the port's buffer: the bytes past it are cut off
    // there. A buffer changed in size is one the port leaves as it is, so
    // the header in front of the body goes here too.
    const size_t header = static_cast<size_t>(data - start);
    r->buffer->resize(header + keep);
    port::TrimBufferFront(*r->buffer, static_cast<unsigned>(header));
  }
  return false;
}

}  // namespace http
