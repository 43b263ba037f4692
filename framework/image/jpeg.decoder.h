#pragma once
// A JPEG stream in memory decoded row by row through libjpeg (API 62), with
// the checks every caller needs before it allocates a pixel: 1 or 3
// components, sides within bounds, no more pixels than the stream's size
// makes believable, and at most a bounded number of progressive scans. A
// stream cut short keeps the rows it holds (the rest grey), with a warning.
// A library of its own, beside neither the log nor the files: the page
// worker decodes with it in a process that loads nothing else of the
// framework. One thread per decoder; the caller owns the bytes (which must
// outlive the decoder) and the rows it decodes into.
#include <cstddef>
#include <cstdint>
#include <string>

namespace image {

class JpegDecoder {
 public:
  // `warn`, when given, hears each warning the library reports (a stream
  // that ends early, a damaged marker); `context` is passed back to it.
  using Warn = void (*)(void* context, const char* text);
  explicit JpegDecoder(Warn warn = nullptr, void* context = nullptr);
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Reads the header of `size` bytes at `data` and checks it; false, with
  // the reason in Error(), for a damaged header or a picture past the
  // bounds (a side above `max_side` or above the decoders' largest).
  bool ReadHeader(const void* data, size_t size, uint32_t max_side);
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  // 1 (grey) or 3 (R, G, B): the bytes a pixel takes in a row.
  uint32_t Components() const { return m_components; }

  // After ReadHeader: decodes the next row, Width() * Components() bytes,
  // into `row`; false, with the reason, when the stream cannot be decoded
  // (the decoder is then finished).
  bool ReadRow(unsigned char* row);
  // Rows read so far.
  uint32_t RowsRead() const { return m_rows; }

  // Why the last call failed ("" when none did).
  const std::string& Error() const { return m_error; }

 private:
  struct State;
  void Fail(const char* why);
  void Release();

  State* m_state;
  Warn m_warn;
  void* m_context;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  uint32_t m_components = 0;
  uint32_t m_rows = 0;
  bool m_started = false;
  std::string m_error;
};

}  // namespace image
