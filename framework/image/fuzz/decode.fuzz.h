#pragma once
// The body of the image decoders' fuzz targets: decode arbitrary bytes in one
// format and touch the whole result.
#include <cstddef>
#include <cstdint>

#include "framework/image/image.h"

inline int FuzzDecode(image::Image::FileFmt format, const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  image::Image image;
  if (image.Load(data, static_cast<unsigned>(size), format) && !image.Empty()) {
    const unsigned char* bytes = static_cast<const unsigned char*>(image.GetData());
    uint64_t n = image.GetImageInfo().GetDataSize();
    volatile unsigned char sum = 0;
    for (uint64_t i = 0; i < n; i += 61) sum = static_cast<unsigned char>(sum + bytes[i]);
    sum = static_cast<unsigned char>(sum + bytes[n - 1]);
  }
  return 0;
}
