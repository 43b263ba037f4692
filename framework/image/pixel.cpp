// Pixel conversions: r5g6b5 packing for imagery tiles, the entry points of the
// PVRTC coder (which has no real implementation on this platform; DXT lives
// in squish.adapter.cpp), row flips, channel swaps, and the in-place
// conversions built on them.
#include <cstdlib>
#include <cstring>

#include "framework/core/system/memory.h"
#include "framework/generic/containers.h"
#include "framework/image/image.h"

namespace image {

// Red is held in a local before the first write, so `s` and `d` may be the same pixel.
void RgbToBgr(const unsigned char* s, unsigned char* d) {
  unsigned char r = s[0];
  d[0] = s[2];
  d[1] = s[1];
  d[2] = r;
}
void RgbaToBgra(const unsigned char* s, unsigned char* d) {
  RgbToBgr(s, d);
  d[3] = s[3];
}
void BgrToBgr(const unsigned char* s, unsigned char* d) { std::memmove(d, s, 3); }
void BgraToBgra(const unsigned char* s, unsigned char* d) { std::memmove(d, s, 4); }

// Keeps the top 5, 6 and 5 bits of a pixel's first three bytes: 255, 128, 8 give 0xF800 | 0x0400 |
// 0x0001 = 0xFC01. Output rows are packed, matching the two bytes per pixel GetDataSize() counts;
// a fourth channel is stepped over.
bool compress_r5g6b5(void* out, void* in, unsigned width, unsigned height, unsigned channels, uint64_t row_size) {
  const uint64_t stride = row_size ? row_size : uint64_t{width} * channels;
  uint16_t* o = static_cast<uint16_t*>(out);
  for (unsigned y = 0; y < height; ++y) {
    const unsigned char* p = static_cast<const unsigned char*>(in) + stride * y;
    for (unsigned x = 0; x < width; ++x, p += channels) {
      *o++ = static_cast<uint16_t>((p[0] & 0xF8) << 8 | (p[1] & 0xFC) << 3 | p[2] >> 3);
    }
  }
  return true;
}

// Gathers the source into packed RGBA rows, last row first, and hands those to the coder;
// decompress_pvr() reverses the rows again.
bool compress_pvr(void* out, void* in, unsigned width, unsigned height, unsigned channels, unsigned special, bool bgr,
                  uint64_t row_size) {
  const uint64_t stride = row_size ? row_size : uint64_t{width} * channels;
  qm::vector<unsigned char> scratch(static_cast<size_t>(uint64_t{width} * height * 4));
  for (unsigned y = 0; y < height; ++y) {
    const unsigned char* p = static_cast<const unsigned char*>(in) + stride * (height - 1 - y);
    unsigned char* o = scratch.data() + uint64_t{width} * 4 * y;
    for (unsigned x = 0; x < width; ++x, p += channels, o += 4) {
      o[0] = bgr ? p[2] : p[0];
      o[1] = p[1];
      o[2] = bgr ? p[0] : p[2];
      // Three-channel pixels become opaque; p[3] would be the next pixel's first byte, or past the
      // end at the last one.
      o[3] = channels == 4 ? p[3] : 255;
    }
  }
  return PVRTC::compress(out, scratch.data(), width, height, special);
}

bool decompress_pvr(void* out, void* in, unsigned width, unsigned height, unsigned special) {
  qm::vector<unsigned char> scratch(static_cast<size_t>(uint64_t{width} * height * 4));
  if (!PVRTC::decompress(scratch.data(), in, width, height, special)) return false;
  // Undoes the row reversal of compress_pvr().
  flip4(out, scratch.data(), width, height);
  return true;
}

// Output row y comes from input row height - 1 - y: of 4 rows, row 0 is copied from row 3. The
// buffers must not overlap, since rows are copied with memcpy, not swapped.
void flip4(void* out, void* in, unsigned width, unsigned height) {
  const size_t row = size_t{width} * 4;
  for (unsigned y = 0; y < height; ++y) {
    std::memcpy(static_cast<unsigned char*>(out) + row * y, static_cast<unsigned char*>(in) + row * (height - 1 - y),
                row);
  }
}

namespace PVRTC {
bool compress(void*, void*, unsigned, unsigned, unsigned) { return true; }
bool decompress(void*, void*, unsigned, unsigned, unsigned) { return true; }
}  // namespace PVRTC

// The old pixels stay in place until the coder has succeeded, so a false return leaves the image
// as it was.
bool Image::Compress(ImageInfo::Special special, ImageInfo::CompressionQuality quality) {
  if (!m_data || m_info.type != ImageInfo::kU8 || (m_info.channels != 3 && m_info.channels != 4) || m_info.depth != 1 ||
      special < ImageInfo::kR5G6B5 || special > ImageInfo::kPvrtc4) {
    return false;
  }
  // Channels stay at the source's 3 or 4, the counts Decompress() accepts; the compressed size
  // ignores them.
  ImageInfo target = m_info;
  target.type = ImageInfo::kCompressed;
  target.special = special;
  // The extra byte keeps the request above zero, so null can only mean a failed allocation.
  void* block = std::malloc(static_cast<size_t>(target.GetDataSize()) + 1);
  if (!block) return false;
  const bool bgr = m_info.special == ImageInfo::kBgr;
  const uint64_t row = m_info.GetRowSizeAligned();  // rows may carry alignment filler
  bool ok;
  // The range tests rely on the order of Special: 2 is r5g6b5, 3 to 5 DXT, 6 and 7 PVRTC.
  if (special == ImageInfo::kR5G6B5) {
    ok = compress_r5g6b5(block, m_data, m_info.width, m_info.height, m_info.channels, row);
  } else if (special <= ImageInfo::kDxt5) {
    ok = compress_nvtt(block, target.GetDataSize(), m_data, m_info.GetDataSize(), m_info.width, m_info.height, bgr,
                       m_info.channels, special, quality);
  } else {
    ok = compress_pvr(block, m_data, m_info.width, m_info.height, m_info.channels, special, bgr, row);
  }
  if (!ok) {
    std::free(block);
    return false;
  }
  // The image owns `block` from here on.
  Create(target, block, true);
  return true;
}

// Gives 8-bit RGBA whatever the stored channel count; r5g6b5 is refused. A 256 x 256 DXT1 image
// grows from 32768 to 262144 bytes.
bool Image::Decompress() {
  if (!m_data || m_info.type != ImageInfo::kCompressed || m_info.special < ImageInfo::kDxt1 ||
      m_info.special > ImageInfo::kPvrtc4 || m_info.depth != 1 || (m_info.channels != 3 && m_info.channels != 4)) {
    return false;
  }
  ImageInfo target(m_info.width, m_info.height, m_info.depth, 4, m_info.alignment, ImageInfo::kU8, ImageInfo::kRgb);
  void* block = std::malloc(static_cast<size_t>(target.GetDataSize()) + 1);
  if (!block) return false;
  bool ok = m_info.special <= ImageInfo::kDxt5
                ? decompress_dxt(block, target.GetDataSize(), m_data, m_info.GetDataSize(), m_info.width, m_info.height,
                                 m_info.special)
                : decompress_pvr(block, m_data, m_info.width, m_info.height, m_info.special);
  if (!ok) {
    std::free(block);
    return false;
  }
  Create(target, block, true);
  return true;
}

}  // namespace image
