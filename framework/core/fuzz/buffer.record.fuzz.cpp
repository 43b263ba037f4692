// Feeds arbitrary bytes to the byte buffer's record reader, record after record.
#include <cstddef>
#include <cstdint>

#include "framework/core/file/file.h"
#include "framework/core/util/buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  core::File file;
  file.OpenReadOnly(data, size);
  core::Buffer buffer;
  for (int i = 0; i < 64; ++i) {
    uint64_t n = buffer.read(file);
    if (n < 4) break;
    if (buffer.size()) {
      volatile unsigned char last = *buffer(buffer.size() - 1);  // the whole record is addressable
      (void)last;
    }
  }
  return 0;
}
