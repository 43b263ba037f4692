#pragma once
// Pictures the page tests make: a valid PNG or GIF of any size whose pixels
// are all zero, small on the wire however large it claims to be, and a PNG
// grown to a size on the wire.
#include <zlib.h>

#include <algorithm>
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

// The PNG with a private ancillary chunk before its end, so that it has
// `bytes` bytes in all (decoders skip the chunk).
inline std::string PaddedPng(const std::string& png, size_t bytes) {
  auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  const size_t end = png.size() - 12;  // the IEND chunk
  const std::string body = "qmPd" + std::string(bytes - png.size() - 12, '\0');
  const std::string chunk = be32(uint32_t(body.size() - 4)) + body +
                            be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  return png.substr(0, end) + chunk + png.substr(end);
}

// A GIF of a `screen_width` x `screen_height` screen holding one frame of
// `frame_width` x `frame_height` black pixels at its top left, which may
// be far larger than the screen; its data ends after `rows` of the frame's
// rows (all by default), as a file cut short. Coded as giflib codes it,
// each code standing for one more pixel than the last until the table is
// full, then cleared: a frame of 8,192 x 65,535 is 390 KB.
inline std::string ZeroGif(uint16_t screen_width, uint16_t screen_height, uint16_t frame_width,
                           uint16_t frame_height, bool interlaced = false, uint32_t rows = UINT32_MAX) {
  auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  std::string gif = "GIF89a" + le16(screen_width) + le16(screen_height) + std::string{char(0x80), 0, 0};
  gif += std::string{0, 0, 0, char(0xFF), char(0xFF), char(0xFF)};  // black and white
  gif += char(0x2C) + le16(0) + le16(0) + le16(frame_width) + le16(frame_height) + char(interlaced ? 0x40 : 0);
  gif += char(2);  // the smallest code size: 4 is clear, 5 the end
  std::string data;
  uint32_t pending = 0;
  int pending_bits = 0;
  int bits = 3, running = 6, limit = 8;
  auto put = [&](int code) {
    pending |= uint32_t(code) << pending_bits;
    for (pending_bits += bits; pending_bits >= 8; pending_bits -= 8, pending >>= 8) data += char(pending & 0xFF);
    if (running >= limit && code <= 4095) limit = 1 << ++bits;
  };
  put(4);
  uint64_t left = uint64_t(frame_width) * std::min<uint32_t>(rows, frame_height);
  uint64_t longest = 1;
  while (left > 0) {
    const uint64_t run = std::min(longest, left);
    put(run == 1 ? 0 : int(4 + run));
    left -= run;
    if (running >= 4095) {
      put(4);
      bits = 3, running = 6, limit = 8, longest = 1;
    } else {
      ++running;
      ++longest;
    }
  }
  put(5);
  if (pending_bits > 0) data += char(pending & 0xFF);
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t n = std::min<size_t>(255, data.size() - at);
    gif += char(n) + data.substr(at, n);
  }
  return gif + char(0) + char(0x3B);
}

// The GIF with a comment of `bytes` bytes before its frame (decoders skip
// it): as large on the wire as wanted, as slow to decode as the frame.
inline std::string WithComment(const std::string& gif, size_t bytes) {
  std::string comment = {char(0x21), char(0xFE)};
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min<size_t>(255, left);
    comment += char(n) + std::string(n, 'c');
    left -= n;
  }
  comment += char(0);
  const size_t frame = 13 + 6;  // after the screen and its two colours
  return gif.substr(0, frame) + comment + gif.substr(frame);
}

}  // namespace pagetest
