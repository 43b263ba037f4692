// EIF imagery tiles: header checks, raw descriptions and JPEG payloads.
#include <cstddef>
#include <cstdint>

#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image::Image img;
  base::Eif::Header header;
  base::Eif::LoadImagery(img, header, data, size);
  return 0;
}
