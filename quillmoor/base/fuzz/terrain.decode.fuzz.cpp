// EIF terrain tiles: the payload head, the ranges and the packed samples.
#include <cstddef>
#include <cstdint>

#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  image::Image img;
  base::Eif::Header header;
  Range<double> range;
  base::Eif::LoadTerrain(img, header, range, data, size);
  return 0;
}
