/*
 * Derives byte sizes from the description alone. Bits per component lead to the padded row, and
 * rows times height and slices to the whole image; the compressed formats skip that path and use a
 * fixed rate per pixel.
 */
#include "framework/image/image.info.h"

namespace image {

uint32_t ImageInfo::GetBits() const {
  static const uint32_t kByType[] = {0, 8, 16, 32, 8, 16, 32, 16, 32};
  static const uint32_t kBySpecial[] = {0, 0, 16, 4, 8, 8};
  if (special <= kBgr) return type < sizeof(kByType) / sizeof(kByType[0]) ? kByType[type] : 0;
  return special < sizeof(kBySpecial) / sizeof(kBySpecial[0]) ? kBySpecial[special] : 0;
}

uint64_t ImageInfo::GetRowSizeAligned() const {
  // Five pixels of three U8 channels take 15 bytes, rounded up to 16 at alignment 4.
  uint64_t row = uint64_t{width} * channels * GetBits() / 8;
  uint64_t align = alignment ? alignment : 1;
  return (row + align - 1) / align * align;
}

uint64_t ImageInfo::GetDataSize() const {
  uint64_t pixels = uint64_t{width} * height;
  if (type == kCompressed) {
    switch (special) {
      case kR5G6B5: return pixels * 2;
      case kDxt1: return pixels / 2;
      case kDxt3:
      case kDxt5: return pixels;
      case kPvrtc2: return pixels / 4;
      case kPvrtc4: return pixels / 2;
      default: break;
    }
  }
  return GetRowSizeAligned() * height * depth;
}

}  // namespace image
