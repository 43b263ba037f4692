#pragma once
// A page's pictures from their bytes: PNG (any colour type and depth,
// interlaced or not) and JPEG (baseline and progressive) through the
// project's codecs, GIF (its first frame) through giflib, recognised by
// their signatures. Every size is read from the file's header and checked
// against the bounds below before a pixel is allocated; past a bound the
// picture is refused with the reason and its box stays empty.
// Decoding reads only the bytes given (no files, no sockets), so it may run
// in the page worker. Any thread; the result is the caller's, and a budget
// belongs to the one page whose pictures it counts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/pinwheel/platform/page/shared/page.canvas.h"

namespace page {

// The bytes of one picture (what the loader fetches for it at most).
constexpr size_t kMaxPictureBytes = 2u << 20;
// The largest side, and the most pixels, of one picture: 4096 x 4096 is
// 64 MiB decoded.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;
// What all the pictures of one page may decode to together (128 MiB), and
// how many pictures of a page are fetched.
constexpr int64_t kMaxPagePicturePixels = int64_t{32} << 20;
constexpr size_t kMaxPagePictures = 64;

// How long all the pictures of one page may take to decode together, in
// seconds of the monotonic clock.
constexpr double kMaxPagePictureSeconds = 5;

// The pixels a page's pictures may still take, and their decoding time:
// a picture is decoded only while the page has time left, which is
// checked as it goes (between rows), and its time is taken from what is
// left whether it was kept or not.
class PictureBudget {
 public:
  explicit PictureBudget(int64_t pixels = kMaxPagePicturePixels, double seconds = kMaxPagePictureSeconds)
      : m_left(pixels), m_seconds_total(seconds), m_seconds_left(seconds) {}
  int64_t PixelsLeft() const { return m_left; }
  bool Fits(int64_t pixels) const { return pixels <= m_left; }
  void Take(int64_t pixels) { m_left -= pixels; }
  double SecondsTotal() const { return m_seconds_total; }
  double SecondsLeft() const { return m_seconds_left; }
  void Spend(double seconds) { m_seconds_left = seconds < m_seconds_left ? m_seconds_left - seconds : 0; }

 private:
  int64_t m_left;
  double m_seconds_total;
  double m_seconds_left;
};

// The size a picture's header announces; false, with the reason (offset,
// expected, found), when the bytes are no picture we read or the header is
// damaged.
bool PictureSize(const std::string& bytes, int* width, int* height, std::string* reason);

// Decodes the picture into `out`. False, with the reason, for another
// format, a damaged or truncated file, a size past the bounds above,
// pixels past what `budget` has left (nothing is taken from it then), or
// a decode that outlasts the budget's time (looked at between rows, or
// before each piece of a PNG's file); a decoded picture's pixels are taken
// from the budget when one is given, and every decode's time.
bool DecodePicture(const std::string& bytes, Picture* out, std::string* reason, PictureBudget* budget = nullptr);

}  // namespace page
