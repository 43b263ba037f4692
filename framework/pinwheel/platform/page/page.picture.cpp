/*
 * Turns a PNG or JPEG body into a Picture of four bytes a pixel. DecodePicture picks the decoder
 * from the leading bytes, and both decoders hold each side to kMaxPictureSide. A failure returns
 * false with a reason and leaves the caller's picture as it was.
 */
#include "framework/pinwheel/platform/page/page.picture.h"

#include <cstdlib>
#include <cstring>

#include "framework/image/image.h"
#include "framework/image/png.file.h"

namespace page {

namespace {

const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The casts come before the shifts, so a top byte of 0x80 or more is not shifted into an int's
// sign bit; 00 00 01 00 gives 256.
uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool DecodePng(const std::string& bytes, Picture* out, std::string* reason) {
  // The signature, then the IHDR chunk: length (4), type (4), width, height.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // 24 bytes reach the end of the height field, so the reads at offsets 12, 16 and 20 stay inside
  // the body.
  if (bytes.size() < 24 || std::memcmp(p + 12, "IHDR", 4) != 0) {
    *reason = "PNG: expected an IHDR chunk at offset 8, found " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  const uint32_t width = BigEndian32(p + 16), height = BigEndian32(p + 20);
  // Judged on the header's claim before the codec runs, so a small file cannot ask for a huge
  // pixel buffer; a side of exactly 4096 passes.
  if (width > uint32_t(kMaxPictureSide) || height > uint32_t(kMaxPictureSide)) {
    *reason = "PNG: expected at most " + std::to_string(kMaxPictureSide) + " pixels a side, found " +
              std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  int w = 0, h = 0;
  unsigned char* rgba = nullptr;
  char error[256] = "";
  if (!qmReadPngMemory(bytes.data(), bytes.size(), &w, &h, &rgba, error, sizeof error)) {
    *reason = std::string("PNG: ") + error;
    return false;
  }
  out->width = w;
  out->height = h;
  out->rgba.assign(rgba, rgba + static_cast<size_t>(w) * h * 4);
  // The codec's buffer is this function's to free, once its pixels are copied.
  std::free(rgba);
  return true;
}

bool DecodeJpeg(const std::string& bytes, Picture* out, std::string* reason) {
  image::Image decoded;
  if (!decoded.LoadJPG(bytes.data(), static_cast<unsigned>(bytes.size()), kMaxPictureSide)) {
    *reason = "JPEG: not decodable, or a side over " + std::to_string(kMaxPictureSide) + " pixels";
    return false;
  }
  const image::ImageInfo& info = decoded.GetImageInfo();
  out->width = static_cast<int>(info.width);
  out->height = static_cast<int>(info.height);
  out->rgba.resize(static_cast<size_t>(info.width) * info.height * 4);
  for (uint32_t y = 0; y < info.height; ++y) {
    const unsigned char* row = decoded.Map(y);
    uint8_t* dest = out->rgba.data() + static_cast<size_t>(y) * info.width * 4;
    for (uint32_t x = 0; x < info.width; ++x, dest += 4) {
      // Three channels are copied as they are; otherwise the first sample fills red, green and
      // blue, so a grey of 90 becomes 90, 90, 90, 255.
      const unsigned char* s = row + static_cast<size_t>(x) * info.channels;
      dest[0] = s[0];
      dest[1] = info.channels == 3 ? s[1] : s[0];
      dest[2] = info.channels == 3 ? s[2] : s[0];
      dest[3] = 255;
    }
  }
  return true;
}

}  // namespace

bool DecodePicture(const std::string& bytes, Picture* out, std::string* reason) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) return DecodePng(bytes, out, reason);
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
      static_cast<unsigned char>(bytes[2]) == 0xFF)
    return DecodeJpeg(bytes, out, reason);
  *reason = "neither PNG nor JPEG";
  return false;
}

}  // namespace page
