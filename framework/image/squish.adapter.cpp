// DXT block coding through libsquish: the one place the image module calls it.
// Only whole 4 x 4 blocks are coded, so the block data is exactly the size the
// image's description gives (width x height / 2 bytes for DXT1, one byte a
// pixel for DXT3 and DXT5). libsquish is a system library that no sanitizer
// watches: every buffer is measured against what it will read or write
// before it is called, and anything short is refused, never overrun.
#include <squish.h>

#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/generic/containers.h"
#include "framework/image/image.h"

namespace image {
namespace {

int SquishFormat(unsigned special) {
  switch (special) {
    case ImageInfo::kDxt1:
      return squish::kDxt1;
    case ImageInfo::kDxt3:
      return squish::kDxt3;
    case ImageInfo::kDxt5:
      return squish::kDxt5;
    default:
      return 0;
  }
}

bool WholeBlocks(unsigned width, unsigned height) {
  return width > 0 && height > 0 && width % 4 == 0 && height % 4 == 0 && width <= 16384 && height <= 16384;
}

// The bytes of the 4 x 4 blocks of a width x height image (whole blocks).
uint64_t BlockBytes(unsigned width, unsigned height, unsigned special) {
  return uint64_t{width / 4} * (height / 4) * (special == ImageInfo::kDxt1 ? 8 : 16);
}

// True when `given` holds `needed` bytes; else logged, naming the buffer.
bool Holds(const char* what, uint64_t needed, uint64_t given, unsigned width, unsigned height, unsigned special) {
  if (given >= needed) return true;
  debug::LogError("image", "DXT%u blocks of a %ux%u image: the %s needs %llu bytes, %llu given; not coded\n",
                  special == ImageInfo::kDxt1   ? 1u
                  : special == ImageInfo::kDxt3 ? 3u
                                                : 5u,
                  width, height, what, static_cast<unsigned long long>(needed), static_cast<unsigned long long>(given));
  return false;
}

}  // namespace

bool compress_nvtt(void* out, uint64_t out_size, const void* in, uint64_t in_size, unsigned width, unsigned height,
                   bool bgr, unsigned channels, unsigned special, unsigned quality) {
  const int format = SquishFormat(special);
  if (!format || !out || !in || !WholeBlocks(width, height) || (channels != 3 && channels != 4)) return false;
  if (!Holds("source", uint64_t{width} * height * channels, in_size, width, height, special) ||
      !Holds("block buffer", BlockBytes(width, height, special), out_size, width, height, special)) {
    return false;
  }
  // squish reads R, G, B, A bytes; DXT1 blocks with transparency are avoided
  // for opaque sources by giving every pixel alpha 255.
  const size_t pixels = size_t{width} * height;
  qm::vector<unsigned char> rgba(pixels * 4);
  const unsigned char* p = static_cast<const unsigned char*>(in);
  for (size_t i = 0; i < pixels; ++i, p += channels) {
    rgba[i * 4 + 0] = bgr ? p[2] : p[0];
    rgba[i * 4 + 1] = p[1];
    rgba[i * 4 + 2] = bgr ? p[0] : p[2];
    rgba[i * 4 + 3] = channels == 4 ? p[3] : 255;
  }
  // Quality 0 asks for speed; every other value for squish's default fit.
  const int fit = quality == 0 ? squish::kColourRangeFit : squish::kColourClusterFit;
  squish::CompressImage(rgba.data(), static_cast<int>(width), static_cast<int>(height), out, format | fit);
  return true;
}

bool decompress_dxt(void* out, uint64_t out_size, const void* in, uint64_t in_size, unsigned width, unsigned height,
                    unsigned special) {
  const int format = SquishFormat(special);
  if (!format || !out || !in || !WholeBlocks(width, height)) return false;
  if (!Holds("block data", BlockBytes(width, height, special), in_size, width, height, special) ||
      !Holds("RGBA buffer", uint64_t{width} * height * 4, out_size, width, height, special)) {
    return false;
  }
  squish::DecompressImage(static_cast<unsigned char*>(out), static_cast<int>(width), static_cast<int>(height), in,
                          format);
  return true;
}

}  // namespace image
