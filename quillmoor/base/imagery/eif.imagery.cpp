// Imagery payloads after the EIF header: formats raw, dxt1, pvr2 and pvr4
// carry an image::ImageInfo (seven little-endian u32) and then the pixels
// from offset 56; jpeg and png carry the stream from offset 28.
#include <climits>
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/le.reader.h"
#include "framework/image/image.h"
#include "quillmoor/base/imagery/eif.h"

namespace base {
namespace Eif {

namespace {

// Tiles are at most this wide and high: far beyond the 256 x 256 the
// server makes, far below sizes whose byte counts overflow.
const uint32_t kMaxTileSide = 4096;

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The description as the tile states it, checked before anything is
// allocated from it.
bool ReadPixelInfo(core::LEReader& in, image::ImageInfo& info) {
  uint32_t f[7];
  for (uint32_t& v : f) {
    if (!in.U32(&v)) {
      debug::LogError("eif", "Imagery tile: the image description needs 28 bytes, %zu left\n", in.remaining());
      return false;
    }
  }
  info = image::ImageInfo(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
  const char* bad = nullptr;
  if (info.width == 0 || info.width > kMaxTileSide || info.height == 0 || info.height > kMaxTileSide)
    bad = "width or height";
  else if (info.depth != 1)
    bad = "depth";
  else if (info.channels < 1 || info.channels > 4)
    bad = "channels";
  else if (!IsPowerOfTwo(info.alignment) || info.alignment > 8)
    bad = "row alignment";
  else if (info.type < image::ImageInfo::kU8 || info.type > image::ImageInfo::kCompressed)
    bad = "component type";
  else if (info.special > image::ImageInfo::kPvrtc4)
    bad = "special format";
  else if (info.GetDataSize() == 0 || info.GetDataSize() > UINT32_MAX)
    bad = "data size";
  if (bad) {
    debug::LogError("eif", "Imagery tile: bad %s in the image description (%ux%u, depth %u, %u channels, "
                    "alignment %u, type %u, special %u)\n",
                    bad, info.width, info.height, info.depth, info.channels, info.alignment, info.type, info.special);
    return false;
  }
  return true;
}

// The description of a payload with pixels, and where they start; null
// when the payload is too short for what it describes.
const unsigned char* DescribedPixels(image::ImageInfo& info, const unsigned char* payload, size_t length) {
  core::LEReader in(payload, length);
  if (!ReadPixelInfo(in, info)) return nullptr;
  const uint64_t size = info.GetDataSize();
  if (in.remaining() < size) {
    debug::LogError("eif", "Imagery tile: the pixels need %llu bytes, %zu left\n",
                    static_cast<unsigned long long>(size), in.remaining());
    return nullptr;
  }
  return payload + (length - in.remaining());
}

bool LoadPixels(image::Image& img, const unsigned char* payload, size_t length) {
  image::ImageInfo info;
  const unsigned char* pixels = DescribedPixels(info, payload, length);
  if (!pixels || !img.Create(info) || img.Empty()) return false;
  std::memcpy(img.GetData(), pixels, static_cast<size_t>(info.GetDataSize()));
  return true;
}

}  // namespace

bool VerifyImagery(const void*, size_t) { return true; }

bool LoadImagery(image::Image& img, Header& header, const void* data, size_t length) {
  if (length < kHeaderSize) return false;
  Header read;
  std::memcpy(read.m_bytes, data, kHeaderSize);
  if (!read.Verify()) return false;
  header = read;
  const unsigned char* payload = static_cast<const unsigned char*>(data) + kHeaderSize;
  const size_t rest = length - kHeaderSize;
  switch (read.GetFormat()) {
    case kRaw:
    case kDxt1:
    case kPvr2:
    case kPvr4:
      return LoadPixels(img, payload, rest);
    case kJpeg:
      return rest <= UINT_MAX && img.LoadJPG(payload, unsigned(rest), kMaxTileSide);
    case kPng:
      return rest <= UINT_MAX && img.LoadPNG(payload, unsigned(rest));
    default:
      debug::LogError("eif", "%s is not a valid imagery data format!\n", GetFormatString(read.GetFormat()));
      return false;
  }
}

bool LoadImageryInPlace(image::Image& img, Header& header, const void* data, size_t length) {
  if (length < kHeaderSize) return false;
  Header read;
  std::memcpy(read.m_bytes, data, kHeaderSize);
  if (!read.Verify()) return false;
  if (read.GetFormat() != kRaw) return LoadImagery(img, header, data, length);
  header = read;
  image::ImageInfo info;
  const unsigned char* pixels =
      DescribedPixels(info, static_cast<const unsigned char*>(data) + kHeaderSize, length - kHeaderSize);
  if (!pixels) return false;
  // The image has no read-only form; this one is only read (see the header).
  img.Create(info, const_cast<unsigned char*>(pixels), false);
  return true;
}

}  // namespace Eif
}  // namespace base
