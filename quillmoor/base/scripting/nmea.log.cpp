#include "quillmoor/base/scripting/nmea.log.h"

#include "framework/core/debug/log.h"
#include "framework/core/file/text.file.h"

namespace {

// Control bytes mark a receiver's binary records. Bytes above ASCII do not:
// a log's comments may be UTF-8 (the reader drops them all the same).
bool Binary(unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F; }

}  // namespace

NmeaLogSkips FeedNmeaLog(const char* bytes, size_t size, size_t max_line_bytes, NMEAParser& parser) {
  NmeaLogSkips skips;
  bool binary_since_sentence = false;
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    bool binary = false;
    while (end < size && bytes[end] != '\n' && bytes[end] != '\r') binary |= Binary(bytes[end++]);
    // The line end goes to the reader too: it ends a sentence without a
    // checksum.
    const size_t next = end < size ? end + 1 : end;
    if (!binary && end - start > max_line_bytes) {
      ++skips.long_lines;
      start = end;  // only its line end reaches the reader
    }
    for (size_t i = start; i < next; ++i) {
      binary_since_sentence |= Binary(bytes[i]);
      if (parser.feed(bytes[i]) && binary_since_sentence) {
        ++skips.binary_stretches;
        binary_since_sentence = false;
      }
    }
    start = next;
  }
  if (binary_since_sentence) ++skips.binary_stretches;
  return skips;
}

bool ReadNmeaLog(const std::string& path, qm::vector<Vector2<double>>* points, std::string* error) {
  std::string bytes;
  if (!core::ReadBoundedFile(path, kNmeaLogBounds.max_bytes, &bytes, error)) return false;
  NMEAParser parser(points);
  const NmeaLogSkips skips = FeedNmeaLog(bytes.data(), bytes.size(), kNmeaLogBounds.max_line_bytes, parser);
  if (skips.long_lines || skips.binary_stretches) {
    debug::LogWarning("nmea", "%s: read past %zu line%s longer than %zu bytes and %zu stretch%s of binary data\n",
                      path.c_str(), skips.long_lines, skips.long_lines == 1 ? "" : "s", kNmeaLogBounds.max_line_bytes,
                      skips.binary_stretches, skips.binary_stretches == 1 ? "" : "es");
  }
  return true;
}
