#pragma once
// The description of a block of pixels: seven 32-bit fields, also the layout
// in which tile containers store it.
#include <cstdint>

namespace image {

struct ImageInfo {
  enum Type : uint32_t {
    kNone = 0,
    kU8 = 1,
    kU16 = 2,
    kU32 = 3,
    kS8 = 4,
    kS16 = 5,
    kS32 = 6,
    kF16 = 7,
    kF32 = 8,
    kCompressed = 9,
  };
  enum Special : uint32_t {
    kRgb = 0,  // channels in R, G, B, A order
    kBgr = 1,
    kR5G6B5 = 2,
    kDxt1 = 3,
    kDxt3 = 4,
    kDxt5 = 5,
    kPvrtc2 = 6,
    kPvrtc4 = 7,
  };
  typedef uint32_t CompressionQuality;

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;     // slices: 1, or 6 for a cube map
  uint32_t channels = 0;  // 1 for block-compressed data
  uint32_t alignment = 1; // of each row, a power of two
  uint32_t type = kNone;
  uint32_t special = kRgb;

  ImageInfo() = default;
  ImageInfo(uint32_t w, uint32_t h, uint32_t d, uint32_t c, uint32_t a, uint32_t t, uint32_t s)
      : width(w), height(h), depth(d), channels(c), alignment(a), type(t), special(s) {}

  bool operator==(const ImageInfo& o) const {
    return width == o.width && height == o.height && depth == o.depth && channels == o.channels &&
           alignment == o.alignment && type == o.type && special == o.special;
  }
  bool operator!=(const ImageInfo& o) const { return !(*this == o); }

  // Bits per component (per pixel for specials 2 to 5, which have channels 1).
  uint32_t GetBits() const;
  // Bytes of one row including the filler up to the alignment. Sizes are
  // 64-bit: descriptions come from untrusted headers.
  uint64_t GetRowSizeAligned() const;
  // Bytes of the whole image (every slice); compressed data by its block rate.
  uint64_t GetDataSize() const;
};
static_assert(sizeof(ImageInfo) == 28, "seven 32-bit fields");

}  // namespace image
