// DDS files are read as compressed data: the first mipmap level of each face.
// There is no DDS writer.
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/le.reader.h"
#include "framework/image/image.h"
#include "framework/image/image.limits.h"

namespace image {

namespace {

constexpr unsigned kMagicAndHeader = 128;

uint32_t SpecialOf(const unsigned char* fourcc) {
  if (std::memcmp(fourcc, "DXT1", 4) == 0) return ImageInfo::kDxt1;
  if (std::memcmp(fourcc, "DXT3", 4) == 0) return ImageInfo::kDxt3;
  if (std::memcmp(fourcc, "DXT5", 4) == 0) return ImageInfo::kDxt5;
  return ImageInfo::kRgb;
}

}  // namespace

bool Image::LoadDDS(const void* data, unsigned size) {
  if (size < kMagicAndHeader) {
    debug::LogError("image", "DDS: expected at least %u bytes of magic and header, found %u\n", kMagicAndHeader, size);
    return false;
  }
  const unsigned char* header = static_cast<const unsigned char*>(data) + 4;
  uint32_t height = core::LEReader::Le32(header + 8);
  uint32_t width = core::LEReader::Le32(header + 12);
  uint32_t caps1 = core::LEReader::Le32(header + 104);
  uint32_t caps2 = core::LEReader::Le32(header + 108);
  if (!CheckDimension("DDS", "width", width) || !CheckDimension("DDS", "height", height)) return false;
  bool cube = (caps1 & 0x8) && (caps2 & 0xFC00);
  ImageInfo described(width, height, cube ? 6 : 1, 1, m_info.alignment, ImageInfo::kNone, SpecialOf(header + 80));
  uint64_t wanted = described.GetDataSize();
  uint64_t available = size - kMagicAndHeader;
  if (!CheckPixelBytes("DDS", wanted, available)) return false;
  if (!Create(described)) return false;
  // A cut file keeps the bytes that are there; the blocks it lacks are zero
  // (black), never whatever the heap held.
  const uint64_t kept = wanted < available ? wanted : available;
  if (kept) std::memcpy(m_data, header + 124, static_cast<size_t>(kept));
  if (wanted > kept) std::memset(m_data + kept, 0, static_cast<size_t>(wanted - kept));
  return true;
}

bool Image::SaveDDS(core::File&) const {
  // No DXT writer exists; reporting success for an empty file would lose data.
  return false;
}

}  // namespace image
