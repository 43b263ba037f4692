#pragma once
// Pictures the page tests make: a valid PNG of any size whose pixels are all
// zero, small on the wire however large it claims to be.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace pagetest {

// A 1-bit grey PNG of the given size, all black.
inline std::string ZeroPng(uint32_t width, uint32_t height) {
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(uint32_t(data.size())) + body +
           be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  const std::string ihdr = be32(width) + be32(height) + std::string{1, 0, 0, 0, 0};
  // Deflated a row at a time: the raw rows of a huge picture never exist.
  z_stream z{};
  deflateInit(&z, 9);
  const std::string row(1 + (width + 7) / 8, '\0');
  std::string packed;
  char out[1 << 16];
  for (uint32_t y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = last ? 0 : uInt(row.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      packed.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
}

}  // namespace pagetest
