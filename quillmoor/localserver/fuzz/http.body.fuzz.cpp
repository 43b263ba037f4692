// A response as the tile road takes it after the request went out: the
// bytes arrive in pieces (the first input bytes say where it is cut), the
// connection filter splits header from body, the body is judged after each
// piece (with or without a size limit, the connection open until the last
// piece or closed with it), and a finished body is read as the tile
// requests read it: its bytes, an error body, its Last-Modified date.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/http/connection.h"
#include "framework/core/http/request.h"
#include "quillmoor/localserver/localserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t flags = data[0];
  const uint8_t cuts[3] = {data[1], data[2], data[3]};
  data += 4;
  size -= 4;

  qm::vector<unsigned char> buffer;
  http::Connection socket;
  socket.requests_left = 3;
  http::Request r;
  r.buffer = &buffer;
  r.socket = &socket;
  socket.request = &r;
  r.path = "/fuzz";
  if (flags & 1) r.limits.body_bytes = 64;
  r.SetState(http::kWaitingForHeader);

  http::Request::BodyStep step;
  size_t at = 0;
  for (int piece = 0; piece < 4 && !step.done; ++piece) {
    size_t n = piece < 3 ? std::min<size_t>(cuts[piece], size - at) : size - at;
    const bool last = piece == 3 || at + n == size;
    buffer.insert(buffer.end(), data + at, data + at + n);
    at += n;
    // As the port does: the filter sees the whole buffer and says how much
    // of it is left for the body, unless it trimmed the buffer itself.
    if (!buffer.empty()) {
      unsigned given = static_cast<unsigned>(buffer.size());
      unsigned left = given;
      socket.OnReceive(nullptr, buffer.data(), left);
      if (buffer.size() == given && left < given) buffer.erase(buffer.begin(), buffer.begin() + (given - left));
    }
    if (r.GetState() == http::kTransferring) {
      // Open until the last piece; then closed, unless the input keeps it.
      step = r.CheckBody(!last || (flags & 2));
    }
    if (last) break;
  }
  if (!step.done) return 0;
  if (step.state != http::kComplete && step.state != http::kFailed) std::abort();
  if (r.limits.body_bytes && step.state == http::kComplete && buffer.size() > r.limits.body_bytes) std::abort();
  if (r.content_length >= 0 && step.state == http::kComplete && buffer.size() != size_t(r.content_length)) {
    std::abort();
  }
  r.SetState(step.state);
  unsigned body = 0;
  const unsigned char* bytes = nullptr;
  if (server::LocalServer::GetHttpData(&r, body, bytes) && bytes && body > buffer.size()) {
    // The tile requests clamp to the buffer; the claim alone is no read.
    body = static_cast<unsigned>(buffer.size());
  }
  server::LocalServer::GetHttpTime(&r);
  return 0;
}
