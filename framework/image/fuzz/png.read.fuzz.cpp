// Arbitrary bytes as a PNG file: read as RGBA and touch the whole result.
#include <cstdint>
#include <cstdlib>

#include "framework/image/png.file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0;
  unsigned char* rgba = nullptr;
  char error[256];
  if (qmReadPngMemory(data, size, &width, &height, &rgba, error, sizeof error)) {
    volatile unsigned char sum = 0;
    const size_t n = size_t(width) * size_t(height) * 4;
    for (size_t i = 0; i < n; i += 61) sum = static_cast<unsigned char>(sum + rgba[i]);
    sum = static_cast<unsigned char>(sum + rgba[n - 1]);
    std::free(rgba);
  }
  return 0;
}
