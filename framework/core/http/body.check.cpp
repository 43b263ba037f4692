// Judging a response body as it arrives: complete, still coming, or failed.
#include <algorithm>

#include "framework/core/debug/log.h"
#include "framework/core/http/request.h"
#include "framework/core/string/escaped.line.h"

namespace http {

namespace {
// Reserve no more than this up front, whatever Content-Length claims.
const int32_t kMaxReserve = 16 * 1024 * 1024;

Request::BodyStep Ends(unsigned state, bool close) {
  Request::BodyStep step;
  step.done = true;
  step.state = state;
  step.close = close;
  return step;
}
}  // namespace

Request::BodyStep Request::CheckBody(bool connected) {
  if (!HeaderUsable()) return Ends(kFailed, true);
  if (limits.body_bytes && content_length > 0 && static_cast<uint32_t>(content_length) > limits.body_bytes) {
    debug::LogError("http", "The body of \"%s\" is announced as %d bytes, more than the %u allowed.\n", core::EscapedLine(path).c_str(),
                    content_length, limits.body_bytes);
    return Ends(kFailed, true);
  }
  if (content_length > 0 && !target_file && buffer && !body_taken_out) buffer->reserve(std::min(content_length, kMaxReserve));
  if (write_failed) {
    debug::LogError("http", "Writing the body of \"%s\" failed.\n", core::EscapedLine(path).c_str());
    return Ends(kFailed, true);
  }
  const uint64_t received = bytes_written + (buffer ? buffer->size() : 0);
  if (limits.body_bytes && content_length == -2 && received > limits.body_bytes) {
    // No length was announced: the body is counted as it comes.
    debug::LogError("http", "The body of \"%s\" grew past the %u bytes allowed.\n", core::EscapedLine(path).c_str(), limits.body_bytes);
    return Ends(kFailed, true);
  }
  const bool ok = status >= 200 && status < 400;
  if (content_length == -2) {
    // Delimited by the closing connection, unless the status has no body.
    bool complete = !(connected && status >= 200 && status < 300 && status != 204);
    if (!complete) return BodyStep();
    // The rest of an undelimited body must not reach the next request.
    return Ends(ok ? kComplete : kFailed, connected);
  }
  const uint64_t length = static_cast<uint64_t>(content_length);
  if (received < length) {
    if (connected) return BodyStep();
    debug::LogError("http", "Connection closed before the body of \"%s\" was complete.\n", core::EscapedLine(path).c_str());
    return Ends(kFailed, true);
  }
  if (received > length) {
    // The connection stops at the length; a caller that fed the buffer itself may not have.
    bytes_dropped += received - length;
    if (!target_file && buffer) buffer->resize(length - bytes_written);
  }
  if (bytes_dropped == 0) return Ends(ok ? kComplete : kFailed, false);
  debug::LogWarning("http", "%llu bytes past the %d-byte body of \"%s\" were dropped; the connection is closed.\n",
                    static_cast<unsigned long long>(bytes_dropped), content_length, core::EscapedLine(path).c_str());
  return Ends(ok ? kComplete : kFailed, true);  // bytes past the body: the stream is out of step
}

}  // namespace http
