// BMP files: a 14-byte file header, a 40-byte (or longer) info header, then
// the pixel rows, bottom row first unless the height is negative.
#include <cstring>

#include "framework/core/debug/log.h"
#include "framework/core/file/file.h"
#include "framework/core/file/le.reader.h"
#include "framework/image/image.h"
#include "framework/image/image.limits.h"

namespace image {

namespace {

void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

constexpr unsigned kFileHeader = 14;
constexpr unsigned kInfoHeader = 40;

}  // namespace

bool Image::LoadBMP(const void* data, unsigned size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  if (size < kFileHeader + kInfoHeader) {
    debug::LogError("image", "BMP: expected at least %u bytes of headers, found %u\n", kFileHeader + kInfoHeader, size);
    Reset();
    return false;
  }
  core::LEReader info(bytes + kFileHeader, kInfoHeader);
  uint32_t header = 0;
  int32_t width = 0, height = 0;
  uint16_t planes = 0, bits = 0;
  info.U32(&header);
  info.I32(&width);
  info.I32(&height);
  info.U16(&planes);
  info.U16(&bits);
  uint32_t channels = bits == 32 ? 4 : bits == 24 ? 3 : bits == 8 ? 1 : 0;
  // Top-down files (negative height) hold their rows top row first.
  bool top_down = height < 0;
  uint32_t rows = top_down ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height);
  if (!CheckDimension("BMP", "width", width) || !CheckDimension("BMP", "height", static_cast<int64_t>(rows))) {
    return false;
  }
  if (channels == 0) {
    debug::LogError("image", "BMP: expected 8, 24 or 32 bits per pixel, found %u\n", bits);
    return false;
  }
  // Rows follow a 40-byte info header; a longer one (as newer writers make)
  // is skipped whole when the file really holds it.
  uint64_t offset = kFileHeader + kInfoHeader;
  if (header > kInfoHeader && uint64_t{kFileHeader} + header <= size) offset = kFileHeader + header;
  ImageInfo described(static_cast<uint32_t>(width), rows, 1, channels, 4, ImageInfo::kU8, ImageInfo::kBgr);
  if (!CheckPixelBytes("BMP", described.GetDataSize(), size - offset)) return false;
  if (!Create(described)) return false;
  uint64_t row_size = m_info.GetRowSizeAligned();
  const unsigned char* cursor = bytes + offset;
  const unsigned char* end = bytes + size;
  // Reading stops quietly at the end of the data; the rows a cut file lacks
  // stay black rather than showing whatever the heap held.
  if (end - cursor < static_cast<ptrdiff_t>(m_info.GetDataSize())) Clear();
  for (uint32_t i = 0; i < rows && static_cast<uint64_t>(end - cursor) >= row_size; ++i) {
    std::memcpy(Map(top_down ? i : rows - 1 - i), cursor, static_cast<size_t>(row_size));
    cursor += row_size;
  }
  return true;
}

bool Image::SaveBMP(core::File& file, bool top_down) const {
  if (m_info.special > ImageInfo::kBgr || (m_info.type != ImageInfo::kU8 && m_info.type != ImageInfo::kS8) ||
      (m_info.channels != 3 && m_info.channels != 4) || !m_data) {
    return false;
  }
  const uint32_t width = m_info.width, height = m_info.height, channels = m_info.channels;
  const uint64_t out_row = ((uint64_t{width} * channels - 1) & ~uint64_t{3}) + 4;
  const uint64_t pixel_bytes = out_row * height;
  if (pixel_bytes + 54 > 0xFFFFFFFFu) return false;
  unsigned char header[54] = {'B', 'M'};
  PutU32(header + 2, static_cast<uint32_t>(54 + pixel_bytes));
  PutU32(header + 10, 54);
  PutU32(header + 14, kInfoHeader);
  PutU32(header + 18, width);
  PutU32(header + 22, top_down ? 0u - height : height);
  PutU16(header + 26, 1);
  PutU16(header + 28, static_cast<uint16_t>(8 * channels));
  if (file.Write(sizeof(header), header) != sizeof(header)) return false;
  if (m_info.special == ImageInfo::kBgr && m_info.alignment == 4) {
    return file.Write(pixel_bytes, m_data) == pixel_bytes;
  }
  qm::vector<unsigned char> rows(static_cast<size_t>(pixel_bytes), 0);
  const bool swap = m_info.special == ImageInfo::kRgb;
  for (uint32_t y = 0; y < height; ++y) {
    const unsigned char* in = Map(y);
    unsigned char* out = rows.data() + out_row * y;
    for (uint32_t x = 0; x < width; ++x, in += channels, out += channels) {
      if (channels == 3) {
        swap ? RgbToBgr(in, out) : BgrToBgr(in, out);
      } else {
        swap ? RgbaToBgra(in, out) : BgraToBgra(in, out);
      }
    }
  }
  return file.Write(pixel_bytes, rows.data()) == pixel_bytes;
}

}  // namespace image
