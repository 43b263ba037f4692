// Feeds arbitrary bytes to the response path: header detection, the read
// filter's header/body split and header processing.
#include <cstddef>
#include <cstdint>

#include "framework/core/http/connection.h"
#include "framework/core/http/request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::vector<unsigned char> buffer(data, data + size);
  http::Connection socket;
  socket.requests_left = 3;
  http::Request r;
  r.buffer = &buffer;
  r.socket = &socket;
  socket.request = &r;
  r.SetState(http::kWaitingForHeader);
  unsigned length = static_cast<unsigned>(buffer.size());
  socket.OnReceive(nullptr, buffer.data(), length);
  if (r.content_length == -1 && r.GetState() == http::kTransferring) r.ProcessHeader();
  r.GetHeaderField("Last-Modified");
  r.GetHeaderField("");
  return 0;
}
