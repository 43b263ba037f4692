// Bytes on the page worker's socket as its request handler reads them: the
// stream cut into messages, each handed to WorkerEngine::Handle as the
// worker's loop hands it (a style sheet, a page, a picture, a relayout, a
// draw, a link or block asked for), until one does not read as its kind.
// A draw names the shared memory's size, which the application grows
// before it asks: one naming more than the memory here is left out, as the
// application never sends it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.fonts.h"
#include "framework/pinwheel/platform/page/shared/page.worker.protocol.h"
#include "framework/pinwheel/platform/page/worker/page.worker.engine.h"

namespace {

constexpr size_t kMemoryBytes = 256 << 10;

int Memory() {
  static const int fd = [] {
    const int memory = memfd_create("fuzz-page-pixels", MFD_CLOEXEC);
    if (memory >= 0 && ftruncate(memory, kMemoryBytes) != 0) return -1;
    return memory;
  }();
  return fd;
}

// The memory a draw request names (its last integer), or 0.
size_t NamedMemory(const std::string& payload) {
  constexpr size_t kAt = 3 * 8 + 2 * 4;
  if (payload.size() < kAt + 4) return 0;
  uint32_t bytes = 0;
  for (int i = 0; i < 4; ++i) bytes |= uint32_t(uint8_t(payload[kAt + i])) << (8 * i);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static page::PageFonts fonts(QM_PAGE_FONT_DIR);
  // Pictures get a small budget, so that one input stays quick.
  page::WorkerEngine engine(&fonts, 1 << 20, 0.5, Memory());
  page::MessageStream stream(page::kMaxRequestBytes);
  stream.Feed(reinterpret_cast<const char*>(data), size);
  page::MessageHeader header;
  std::string payload, error, reply;
  while (stream.Take(&header, &payload, &error) == page::MessageStream::Next::kMessage) {
    if (header.kind == uint32_t(page::MessageKind::kDraw) && NamedMemory(payload) > kMemoryBytes) continue;
    reply.clear();
    if (!engine.Handle(header, payload, &reply, &error)) break;
  }
  return 0;
}
