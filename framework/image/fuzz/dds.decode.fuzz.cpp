// Arbitrary bytes as a DDS file.
#include "framework/image/fuzz/decode.fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzDecode(image::Image::kDDS, data, size);
}
